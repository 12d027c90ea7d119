// The endpoint's bounds through the MCP client package: a query that runs past the deadline
// inside one function call, a page from another site, and clients that go without ending
// their sessions. Prints what it saw as one JSON object; the test compares it.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const endpoint = process.env.VP_MCP_ENDPOINT;
const token = process.env.VP_MCP_TOKEN;
const abandoned = Number(process.env.VP_MCP_ABANDONED || "100");
const seen = {};

function newTransport() {
  return new StreamableHTTPClientTransport(new URL(endpoint), {
    requestInit: { headers: { Authorization: `Bearer ${token}` } },
  });
}

async function initializeWithOrigin(origin) {
  const response = await fetch(endpoint, {
    method: "POST",
    headers: {
      Authorization: `Bearer ${token}`,
      "Content-Type": "application/json",
      Accept: "application/json, text/event-stream",
      Origin: origin,
    },
    body: JSON.stringify({
      jsonrpc: "2.0", id: 1, method: "initialize",
      params: { protocolVersion: "2025-03-26", capabilities: {}, clientInfo: { name: "origin-check", version: "1" } },
    }),
  });
  const sessionId = response.headers.get("mcp-session-id");
  if (sessionId) {
    await fetch(endpoint, { method: "DELETE", headers: { Authorization: `Bearer ${token}`, "Mcp-Session-Id": sessionId } });
  }
  return response.status;
}

try {
  const transport = newTransport();
  const client = new Client({ name: "vp-limits-check", version: "1.0.0" });
  await client.connect(transport);
  const started = Date.now();
  const long = await client.callTool({
    name: "run_select",
    arguments: { sql: "SELECT instr(hex(zeroblob(4000000)), hex(zeroblob(2000000)) || '1')" },
  });
  seen.longQuery = { text: long.content[0].text, isError: long.isError ?? false, ms: Date.now() - started };
  await transport.terminateSession();
  await client.close();

  seen.evilOrigin = await initializeWithOrigin("http://evil.example");
  seen.localOrigin = await initializeWithOrigin("http://localhost:5173");

  // Connected and then left without ending the session, as a client that is killed does.
  for (let i = 0; i < abandoned; i++) {
    const c = new Client({ name: "vp-abandoned", version: "1.0.0" });
    await c.connect(newTransport());
  }
  seen.abandoned = abandoned;
} catch (e) {
  seen.failure = String(e && e.stack ? e.stack : e);
}
process.stdout.write(JSON.stringify(seen));
process.exit(0);
