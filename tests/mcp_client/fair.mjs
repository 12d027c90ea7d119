// Many sessions each running a query to its deadline, and one more session asking a typed
// tool: that answer must not wait behind the queries. Prints one JSON object.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const endpoint = process.env.VP_MCP_ENDPOINT;
const token = process.env.VP_MCP_TOKEN;
const sessions = Number(process.env.VP_MCP_SESSIONS || "24");
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const seen = {};

async function connected(name) {
  const client = new Client({ name, version: "1.0.0" });
  await client.connect(
    new StreamableHTTPClientTransport(new URL(endpoint), {
      requestInit: { headers: { Authorization: `Bearer ${token}` } },
    }),
  );
  return client;
}

try {
  const busy = await Promise.all(Array.from({ length: sessions }, (_, i) => connected(`vp-busy-${i}`)));
  const endless = "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c) SELECT count(*) FROM c";
  const queries = busy.map((c) =>
    c.callTool({ name: "run_select", arguments: { sql: endless } }, undefined, { timeout: 120000 }),
  );
  await sleep(300);
  const other = await connected("vp-other");
  const started = Date.now();
  const sheets = await other.callTool({ name: "list_sheets", arguments: {} });
  seen.listSheetsMs = Date.now() - started;
  seen.listSheets = sheets.content[0].text;
  const answers = await Promise.all(queries);
  seen.queriesEndedAtTheDeadline = answers.filter((a) => a.isError && /interrupted/.test(a.content[0].text)).length;
} catch (e) {
  seen.failure = String(e && e.stack ? e.stack : e);
}
process.stdout.write(JSON.stringify(seen));
process.exit(0);
