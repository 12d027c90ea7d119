// Reaches the endpoint in VP_MCP_ENDPOINT through the mcp-remote bridge (stdio to HTTP, the
// way AI clients without HTTP support connect) and prints what it saw as one JSON object.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { fileURLToPath } from "node:url";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const proxy = fileURLToPath(new URL("./node_modules/mcp-remote/dist/proxy.js", import.meta.url));
const seen = {};
try {
  const transport = new StdioClientTransport({
    command: process.execPath,
    args: [proxy, process.env.VP_MCP_ENDPOINT, "--header", `Authorization:Bearer ${process.env.VP_MCP_TOKEN}`,
           "--transport", "http-only"],
    // The bridge keeps its state under the config folder: a fresh one, never the user's.
    env: { ...process.env, MCP_REMOTE_CONFIG_DIR: mkdtempSync(join(tmpdir(), "vp-mcp-remote-")) },
    stderr: "ignore",
  });
  const client = new Client({ name: "vp-bridge-check", version: "1.0.0" });
  await client.connect(transport);
  seen.serverInfo = client.getServerVersion();
  seen.tools = (await client.listTools()).tools.map((t) => t.name);
  const sheets = await client.callTool({ name: "list_sheets", arguments: {} });
  seen.listSheets = { text: sheets.content[0].text, isError: sheets.isError ?? false };
  await client.close();
  seen.closed = true;
} catch (e) {
  seen.failure = String(e && e.stack ? e.stack : e);
}
process.stdout.write(JSON.stringify(seen));
