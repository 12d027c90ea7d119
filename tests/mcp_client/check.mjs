// Talks to the endpoint in VP_MCP_ENDPOINT with the token in VP_MCP_TOKEN through the MCP
// client package and prints what it saw as one JSON object; the test compares it.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const endpoint = process.env.VP_MCP_ENDPOINT;
const token = process.env.VP_MCP_TOKEN;
const seen = {};
try {
  const transport = new StreamableHTTPClientTransport(new URL(endpoint), {
    requestInit: { headers: { Authorization: `Bearer ${token}` } },
  });
  const client = new Client({ name: "vp-client-check", version: "1.0.0" });
  await client.connect(transport);
  seen.serverInfo = client.getServerVersion();
  seen.instructions = client.getInstructions();
  seen.tools = (await client.listTools()).tools.map((t) => t.name);
  seen.resources = (await client.listResources()).resources.map((r) => r.uri);
  const schema = await client.readResource({ uri: "vorn-plix://schema" });
  seen.schemaTables = Object.keys(JSON.parse(schema.contents[0].text).tables);
  const trades = await client.callTool({ name: "list_trades", arguments: {} });
  seen.listTrades = { text: trades.content[0].text, isError: trades.isError ?? false };
  const refused = await client.callTool({ name: "run_select", arguments: { sql: "DELETE FROM trades" } });
  seen.refusedIsError = refused.isError === true;
  await transport.terminateSession();
  await client.close();
  seen.closed = true;
} catch (e) {
  seen.failure = String(e && e.stack ? e.stack : e);
}
process.stdout.write(JSON.stringify(seen));
