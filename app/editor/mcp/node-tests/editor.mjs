// A headless editor with its agent server on, for tests that reach it as an
// MCP client would: the page tests' harness starts it with private user
// folders, after a settings.json that turns agents on at a free port.

import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { buildDir, freePort, pageCall, scratch, startEditor } from "../../../ui/e2e/harness.mjs";

export { pageCall };

export { buildDir, freePort, scratch };

export const TARNWICK = () => path.join(buildDir(), "app/editor/tarnwick");

/** Waits until GET /health answers 200 on `port`. */
async function waitForServer(port, timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const answer = await fetch(`http://127.0.0.1:${port}/health`);
      if (answer.status === 200) return answer.json();
    } catch {
      // Not listening yet.
    }
    if (Date.now() > deadline) throw new Error(`no agent server on 127.0.0.1:${port} within ${timeoutMs} ms`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/**
 * Starts `tarnwick --headless` in `root` with `agents` as its agent settings
 * (enabled on a free port unless given). Answers the editor, the port and the
 * endpoint's URL.
 */
export async function startAgentEditor(root, agents = {}) {
  const port = agents.port ?? (await freePort());
  const settingsDir = path.join(root, "home", ".local", "share", "com.tarnwick.editor");
  await mkdir(settingsDir, { recursive: true });
  await writeFile(
    path.join(settingsDir, "settings.json"),
    JSON.stringify({ agents: { enabled: true, port, allowEdits: true, ...agents } }),
  );
  const editor = await startEditor(root);
  await waitForServer(port);
  return { editor, port, url: new URL(`http://127.0.0.1:${port}/mcp`) };
}

