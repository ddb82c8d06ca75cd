// A headless editor with its agent server on, for tests that reach it as an
// MCP client would: the page tests' harness starts it with private user
// folders, after a settings.json that turns agents on at a free port.

import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { buildDir, freePort, scratch, startEditor } from "../../../ui/e2e/harness.mjs";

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

/** Calls an editor command over the page's own socket; resolves {ok, value|error}. */
export function pageCall(address, cmd, args = {}) {
  const page = new URL(address);
  // The page server takes only its own origin; Node's WebSocket accepts headers besides the standard's.
  const socket = new WebSocket(
    `ws://${page.host}/ipc?token=${page.searchParams.get("token")}&label=${page.searchParams.get("label")}`,
    { headers: { Origin: page.origin } },
  );
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      socket.close();
      reject(new Error(`${cmd}: no answer within a minute`));
    }, 60000);
    socket.onerror = () => {
      clearTimeout(timer);
      reject(new Error(`${cmd}: the page socket failed`));
    };
    socket.onopen = () => socket.send(JSON.stringify({ type: "call", id: 1, cmd, args }));
    socket.onmessage = (event) => {
      if (typeof event.data !== "string") return;
      const m = JSON.parse(event.data);
      if (m.id !== 1) return;
      clearTimeout(timer);
      socket.close();
      resolve(m.type === "resolve" ? { ok: true, value: m.value } : { ok: false, error: m.error });
    };
  });
}
