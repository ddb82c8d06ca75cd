// An agent's side of the editor's MCP server for the page tests: a free
// local port to start the server on, and a client of the MCP SDK (which
// lives with the agent server's own Node tests; tools/mcp-node-tests.sh
// installs it).

import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const sdk = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  "../../editor/mcp/node-tests/node_modules/@modelcontextprotocol/sdk/dist/esm/client",
);
export const { Client } = await import(pathToFileURL(path.join(sdk, "index.js")).href);
export const { StreamableHTTPClientTransport } = await import(pathToFileURL(path.join(sdk, "streamableHttp.js")).href);

export { freePort } from "./harness.mjs";

/** A connected client of the server on `port`. */
export async function agentClient(port, name) {
  const client = new Client({ name, version: "1.0.0" });
  await client.connect(new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp`)));
  return client;
}
