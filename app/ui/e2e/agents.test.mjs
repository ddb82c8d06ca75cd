// The agent server seen from the page: `agents_configure` sent by the page
// starts it, and a tool call made with the MCP SDK comes back to the page as
// an `agents://activity` event.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { Client, StreamableHTTPClientTransport } from "./agent_client.mjs";
import { freePort, useEditorSession, withPage } from "./harness.mjs";

const session = useEditorSession();

describe("AI agents", () => {
  test("the page starts the agent server, and an agent's call reaches it as activity", async () => {
    await withPage(session, "agents-activity", [], async (page) => {
      await page.goto(session.editor.address);
      const port = await freePort();

      // One socket of the page's own: it sends agents_configure and keeps every event it hears.
      const configured = await page.evaluate(
        (port) =>
          new Promise((resolve) => {
            const q = new URLSearchParams(location.search);
            const ws = new WebSocket(`ws://${location.host}/ipc?token=${q.get("token")}&label=main`);
            window.__agentEvents = [];
            ws.onopen = () =>
              ws.send(
                JSON.stringify({
                  type: "call",
                  id: 1,
                  cmd: "agents_configure",
                  args: { agents: { enabled: true, port, allowEdits: true } },
                }),
              );
            ws.onmessage = (e) => {
              const m = JSON.parse(e.data);
              if (m.type === "event") window.__agentEvents.push(m);
              else if (m.id === 1) resolve(m.type === "resolve" ? { ok: true, value: m.value } : { ok: false, error: m.error });
            };
          }),
        port,
      );
      assert.ok(configured.ok, JSON.stringify(configured.error));
      assert.equal(configured.value.running, true);
      assert.equal(configured.value.url, `http://127.0.0.1:${port}/mcp`);
      assert.equal(configured.value.tools, 58);

      const client = new Client({ name: "tw-e2e-agent", title: "E2E agent", version: "3.1.4" });
      await client.connect(new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp`)));
      try {
        const result = await client.callTool({ name: "get_reference", arguments: { topic: "text_markup" } });
        assert.equal(result.isError, false);
      } finally {
        await client.close();
      }

      const handle = await page.waitForFunction(() =>
        window.__agentEvents.find((e) => e.event === "agents://activity" && e.payload.tool === "get_reference"),
      );
      const { payload } = await handle.jsonValue();
      assert.equal(payload.client, "E2E agent");
      assert.equal(payload.ok, true);
      assert.equal(payload.summary, "text_markup");
    });
  });
});
