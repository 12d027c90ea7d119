// Sessions that the endpoint closed after VP_MCP_IDLE_MS without a request: the mcp-remote
// bridge (as Claude Desktop runs it) starts a new one by itself on the 404 and its next call
// succeeds; a bare client of the MCP package sees the 404. Prints one JSON object.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { fileURLToPath } from "node:url";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const endpoint = process.env.VP_MCP_ENDPOINT;
const token = process.env.VP_MCP_TOKEN;
const pastIdle = Number(process.env.VP_MCP_IDLE_MS) * 3;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const proxy = fileURLToPath(new URL("./node_modules/mcp-remote/dist/proxy.js", import.meta.url));
const seen = {};

async function listSheets(client) {
  try {
    const r = await client.callTool({ name: "list_sheets", arguments: {} });
    return r.isError ? `error: ${r.content[0].text}` : "ok";
  } catch (e) {
    return `failed: ${e.code ?? ""} ${e.message ?? e}`;
  }
}

try {
  const bridged = new Client({ name: "vp-renew-check", version: "1.0.0" });
  await bridged.connect(
    new StdioClientTransport({
      command: process.execPath,
      args: [proxy, endpoint, "--header", `Authorization:Bearer ${token}`, "--transport", "http-only"],
      env: { ...process.env, MCP_REMOTE_CONFIG_DIR: mkdtempSync(join(tmpdir(), "vp-mcp-remote-")) },
      stderr: "ignore",
    }),
  );
  seen.bridgeFirst = await listSheets(bridged);

  const bareTransport = new StreamableHTTPClientTransport(new URL(endpoint), {
    requestInit: { headers: { Authorization: `Bearer ${token}` } },
  });
  const bare = new Client({ name: "vp-renew-bare", version: "1.0.0" });
  await bare.connect(bareTransport);

  await sleep(pastIdle);
  seen.bridgeAfterExpiry = await listSheets(bridged);
  seen.bridgeAgain = await listSheets(bridged);
  try {
    await bare.listTools();
    seen.bareAfterExpiry = "answered";
  } catch (e) {
    seen.bareAfterExpiry = e.code ?? String(e);
  }
  await bridged.close();
  await bare.close();
} catch (e) {
  seen.failure = String(e && e.stack ? e.stack : e);
}
process.stdout.write(JSON.stringify(seen));
process.exit(0);
