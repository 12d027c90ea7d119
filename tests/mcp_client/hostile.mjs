// Hostile and malformed requests against the endpoint in VP_MCP_ENDPOINT, next to a client
// of the MCP package that must keep working throughout. Prints what it saw as one JSON
// object; the test compares it.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import http from "node:http";
import net from "node:net";

const endpoint = process.env.VP_MCP_ENDPOINT;
const token = process.env.VP_MCP_TOKEN;
const url = new URL(endpoint);
const seen = {};

const deep = (n) => "[".repeat(n) + "]".repeat(n);
const errorMessage = (text) => {
  try {
    return JSON.parse(text).error.message;
  } catch {
    return null;
  }
};

async function post(body, headers = {}) {
  try {
    const response = await fetch(endpoint, {
      method: "POST",
      headers: {
        Authorization: `Bearer ${token}`,
        "Content-Type": "application/json",
        Accept: "application/json, text/event-stream",
        ...headers,
      },
      body,
    });
    const bytes = Buffer.from(await response.arrayBuffer());
    const text = bytes.toString("utf8");
    return { status: response.status, bytes: bytes.length, text, message: errorMessage(text) };
  } catch (e) {
    return { status: 0, failure: String(e.cause?.code ?? e) };
  }
}

// A request with a Host header of our choosing, which fetch does not let us set.
function rawRequest(path, headers) {
  return new Promise((resolve) => {
    const request = http.request({ host: url.hostname, port: url.port, path, method: "POST", headers }, (response) => {
      let text = "";
      response.on("data", (chunk) => (text += chunk));
      response.on("end", () => resolve({ status: response.statusCode, message: errorMessage(text) }));
    });
    request.on("error", (e) => resolve({ status: 0, failure: String(e) }));
    request.end("{}");
  });
}

async function listSheets(client) {
  const r = await client.callTool({ name: "list_sheets", arguments: {} });
  return r.isError ? `error: ${r.content[0].text}` : "ok";
}

try {
  const transport = new StreamableHTTPClientTransport(new URL(endpoint), {
    requestInit: { headers: { Authorization: `Bearer ${token}` } },
  });
  const client = new Client({ name: "vp-hostile-check", version: "1.0.0" });
  await client.connect(transport);
  const session = { "Mcp-Session-Id": transport.sessionId };

  // Nested far past any real message: refused before it is parsed, without a session too.
  const deepInit = await post(
    `{"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},` +
      `"clientInfo":{"name":"deep","version":"1"},"x":${deep(100000)}}}`,
  );
  seen.deepInitialize = { status: deepInit.status, message: deepInit.message };
  const deepPing = await post(`{"jsonrpc":"2.0","id":1,"method":"ping","params":{"x":${deep(70000)}}}`, session);
  seen.deepPing = { status: deepPing.status, message: deepPing.message };
  const deepCall = await post(
    `{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"list_sheets","arguments":{"x":${deep(100000)}}}}`,
    session,
  );
  seen.deepToolsCall = { status: deepCall.status, message: deepCall.message };
  seen.afterDeep = await listSheets(client);

  const batch = Array.from({ length: 1000 }, (_, i) => ({ jsonrpc: "2.0", id: 100 + i, method: "ping" }));
  const batchAnswer = await post(JSON.stringify(batch), session);
  seen.batchOf1000 = { status: batchAnswer.status, message: batchAnswer.message };
  const notObject = await post("42", session);
  seen.notAnObject = { status: notObject.status, message: notObject.message };
  const bigString = await post(
    `{"jsonrpc":"2.0","id":3,"method":"ping","params":{"s":"${"x".repeat(50 * 1024 * 1024)}"}}`,
    session,
  );
  seen.bigString = { status: bigString.status, message: bigString.message ?? bigString.failure };
  const wide = Object.fromEntries(Array.from({ length: 10000 }, (_, i) => [`a${i}`, i]));
  const manyArguments = await client.callTool({ name: "list_sheets", arguments: wide });
  seen.manyArguments = manyArguments.isError ? "error" : "ok";

  // An answer whose cells are all quotes takes four times their bytes on the wire.
  const capped = await post(
    JSON.stringify({
      jsonrpc: "2.0",
      id: 4,
      method: "tools/call",
      params: {
        name: "run_select",
        arguments: {
          sql:
            "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 30) " +
            "SELECT replace(hex(zeroblob(100000)), '0', '\"') AS q FROM r",
        },
      },
    }),
    session,
  );
  const cappedAnswer = JSON.parse(JSON.parse(capped.text).result.content[0].text);
  seen.capped = { bytes: capped.bytes, truncated: cappedAnswer.truncated, rowCount: cappedAnswer.rowCount };

  // A client that asks and never reads its answer, holding its connection open.
  const stuck = net.connect({ host: url.hostname, port: Number(url.port) });
  await new Promise((resolve) => stuck.on("connect", resolve));
  stuck.pause();
  const stuckBody = JSON.stringify({
    jsonrpc: "2.0",
    id: 5,
    method: "tools/call",
    params: { name: "run_select", arguments: { sql: "SELECT replace(hex(zeroblob(1000000)), '0', 'x')" } },
  });
  stuck.write(
    `POST /mcp HTTP/1.1\r\nHost: ${url.host}\r\nAuthorization: Bearer ${token}\r\nContent-Type: application/json\r\n` +
      `Mcp-Session-Id: ${transport.sessionId}\r\nContent-Length: ${Buffer.byteLength(stuckBody)}\r\n\r\n${stuckBody}`,
  );
  await new Promise((resolve) => setTimeout(resolve, 500));
  seen.whileOneNeverReads = await listSheets(client);
  stuck.destroy();

  // Refusals say why.
  const noToken = await fetch(endpoint, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: "{}",
  });
  seen.noToken = { status: noToken.status, message: errorMessage(await noToken.text()) };
  seen.otherHost = await rawRequest("/mcp", { Host: "evil.example:80", Authorization: `Bearer ${token}` });
  const otherPath = await fetch(`${url.origin}/other`, { method: "POST", body: "{}" });
  seen.otherPath = { status: otherPath.status, message: errorMessage(await otherPath.text()) };

  seen.atTheEnd = await listSheets(client);
  await transport.terminateSession();
  await client.close();
} catch (e) {
  seen.failure = String(e && e.stack ? e.stack : e);
}
process.stdout.write(JSON.stringify(seen));
process.exit(0);
