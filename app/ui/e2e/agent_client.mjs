// An agent's side of the editor's MCP server for the page tests: a client of
// the MCP SDK (which lives with the agent server's own Node tests;
// tools/mcp-node-tests.sh installs it) and a tool's JSON answer.

import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { callOk, freePort, openFromWelcome, waitRoute } from "./harness.mjs";

const sdk = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  "../../editor/mcp/node-tests/node_modules/@modelcontextprotocol/sdk/dist/esm/client",
);
export const { Client } = await import(pathToFileURL(path.join(sdk, "index.js")).href);
export const { StreamableHTTPClientTransport } = await import(pathToFileURL(path.join(sdk, "streamableHttp.js")).href);

/** A connected client of the server on `port`. */
export async function agentClient(port, name) {
  const client = new Client({ name, version: "1.0.0" });
  await client.connect(new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp`)));
  return client;
}

/** The JSON text of a tool's answer, read; an error answer fails the test. */
export async function toolJson(client, name, args) {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.isError, false, `${name}: ${JSON.stringify(result.content)}`);
  return JSON.parse(result.content[0].text);
}

/**
 * Opens `disc` (a name of the session's discs) from the welcome page with a
 * project, switches the agents' server on with edits allowed and answers a
 * client connected to it.
 */
export async function openWithAgent(session, page, disc, name) {
  await openFromWelcome(session, page, session.discs[disc]);
  await waitRoute(page, "/p/overview");
  const port = await freePort();
  await callOk(page, "agents_configure", { agents: { enabled: true, port, allowEdits: true } });
  return agentClient(port, name);
}

/** Runs `body` with an agent client of the editor the page shows, edits allowed, and switches the agents' server off after. */
export async function asAgent(page, name, body) {
  const port = await freePort();
  await callOk(page, "agents_configure", { agents: { enabled: true, port, allowEdits: true } });
  const client = await agentClient(port, name);
  try {
    await body(client);
  } finally {
    await client.close();
    await callOk(page, "agents_configure", { agents: { enabled: false, port, allowEdits: false } });
  }
}
