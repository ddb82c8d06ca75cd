// The Settings page walked at 800x600, 1024 and 1280 px: its six sections in
// order; a theme chosen there survives a reload and reaches settings.json;
// an address anchor scrolls to its section; the compact side bar; and AI
// agents turned on from the page (the server answers on the port typed
// there), agent edits turned off (an edit answers AGENT_EDITS_OFF) and an
// agent's calls listed as activity, then cleared; the Play controls follow
// the gamepads while shown and copy their report.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { Client, StreamableHTTPClientTransport } from "./agent_client.mjs";
import { callInPage, freePort, openFromWelcome, resizeTo, screenshot, useEditorSession, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();
const SECTIONS = ["Appearance", "Workspace", "Emulator", "Play controls", "Updates", "AI agents"];
const EDITS_OFF =
  "The user turned off agent edits in Tarnwick (Settings → AI agents → Let agents change the project). Reading still works; ask them to turn it on. (AGENT_EDITS_OFF)";

/** Turns a switch of the page to `on` by its label, as a user does, and waits until it shows so. */
async function flip(scope, name, on) {
  const input = scope.getByRole("switch", { name });
  if ((await input.isChecked()) !== on) await input.locator("xpath=..").click();
  await scope.getByRole("switch", { name, checked: on, disabled: false }).waitFor();
}

const texts = (result) => result.content.filter((c) => c.type === "text").map((c) => c.text);

describe("the Settings page", () => {
  test("six sections in order; the theme kept over a reload; an anchor; the compact side bar", async () => {
    await withPage(session, "settings-page", [], async (page) => {
      await openFromWelcome(session, page, session.discs.usa);
      await waitRoute(page, "/p/overview");
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Settings", exact: true }).click();
      await waitRoute(page, "/settings");
      await page.getByRole("region", { name: "AI agents" }).getByText("Agents can't connect while this is off.").waitFor();
      const titles = await page.locator("main section.settings-section > h2").allTextContents();
      assert.deepEqual(titles, SECTIONS);
      assert.equal(await page.locator("main > p.settings-footer").textContent(), "Kept on this computer, not in your projects.");
      await walkAtWidths(page, "settings", [".settings-section"]);
      await resizeTo(page, 800, 600);
      await screenshot(page, "settings-800");

      // Glass: stored by the page and in settings.json, and still chosen after a reload.
      const theme = page.getByRole("radiogroup", { name: "Theme" });
      await theme.getByRole("radio", { name: "Glass" }).click();
      await page.waitForFunction(() => document.documentElement.dataset.themePref === "glass" && document.documentElement.dataset.theme === "dark");
      // settings_get reads settings.json anew; the page's save may still be on its way.
      const started = Date.now();
      while ((await callInPage(page, "settings_get")).value?.theme !== "glass") {
        assert.ok(Date.now() - started < 60000, "settings.json never took the theme");
      }
      await page.reload();
      await page.getByRole("radiogroup", { name: "Theme" }).getByRole("radio", { name: "Glass", checked: true }).waitFor();
      assert.equal(await page.evaluate(() => localStorage.getItem("tw.theme")), "glass");
      await screenshot(page, "settings-glass-800");

      // The compact side bar, kept by the page.
      await flip(page, "Compact sidebar", true);
      await page.locator("nav.sidebar.sidebar-compact").waitFor();
      assert.equal(await page.evaluate(() => localStorage.getItem("tw.sidebar.compact")), "1");
      await resizeTo(page, 1024, 768);
      await screenshot(page, "settings-compact-1024");
      await flip(page, "Compact sidebar", false);
      await page.locator("nav.sidebar:not(.sidebar-compact)").waitFor();

      // The interiors tile size goes where the World page reads it.
      await page.getByRole("radiogroup", { name: "Interior tile size" }).getByRole("radio", { name: "Large" }).click();
      assert.equal(await page.evaluate(() => localStorage.getItem("tw.world.interiorSize")), "l");

      // Back to Light, then an anchor in the address opens on its section.
      await theme.getByRole("radio", { name: "Light" }).click();
      await page.waitForFunction(() => document.documentElement.dataset.theme === "light");
      await resizeTo(page, 800, 600);
      await page.goto(`${session.editor.address}#/settings#agents`);
      const agents = page.getByRole("region", { name: "AI agents" });
      await agents.getByText("Agents can't connect while this is off.").waitFor();
      await page.waitForFunction(() => {
        const box = document.getElementById("agents").getBoundingClientRect();
        return box.top >= 0 && box.top < window.innerHeight / 2;
      });
      await screenshot(page, "settings-anchor-agents-800");
    });
  });

  test("Play controls: the gamepads followed while shown, their report copied", async () => {
    await withPage(session, "settings-gamepads", [], async (page) => {
      await page.goto(`${session.editor.address}#/settings#play-controls`);
      await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(page.url()).origin });
      const controls = page.getByRole("region", { name: "Play controls" });
      await controls.getByText("none connected").waitFor();
      for (const [width, height] of [[800, 600], [1024, 768], [1280, 800]]) {
        await resizeTo(page, width, height);
        // The pads are asked for again and again while the section is shown.
        const asked = await page.evaluate(() => window.__tw.asked("inproc_pads"));
        await page.waitForFunction((n) => window.__tw.asked("inproc_pads") >= n + 3, asked, { timeout: 60000 });
        await controls.getByRole("button", { name: "Copy report" }).click();
        await page.getByText("Gamepad report copied").last().waitFor({ timeout: 60000 });
        const report = await page.evaluate(() => navigator.clipboard.readText());
        assert.match(report, /^Tarnwick \S+ on \S+ \S+\nGamepads connected: 0\nConnects and disconnects \(last \d+\):\n/);
        await controls.getByRole("button", { name: "Copy report" }).scrollIntoViewIfNeeded();
        await screenshot(page, `settings-gamepads-${width}`);
      }
    });
  });

  test("AI agents: turned on, edits off, activity listed and cleared", async () => {
    await withPage(session, "settings-agents", [], async (page) => {
      await page.goto(`${session.editor.address}#/settings#agents`);
      const section = page.getByRole("region", { name: "AI agents" });
      await section.getByText("Agents can't connect while this is off.").waitFor();
      const port = await freePort();

      // A port out of range is refused in place; a good one is kept for the server.
      const portBox = section.getByRole("textbox", { name: "Port" });
      await portBox.fill("80");
      await section.getByText("Pick a port from 1024 to 65535.").waitFor();
      assert.equal(await section.getByRole("button", { name: "Use port" }).isDisabled(), true);
      await portBox.fill(String(port));
      await section.getByRole("button", { name: "Use port" }).click();
      await section.getByText("The server moves to a new port at once").waitFor();

      await flip(section, "Allow agents to connect", true);
      const url = `http://127.0.0.1:${port}/mcp`;
      await section.getByText(`Listening on ${url} · 58 tools · No agent active in the last 5 minutes.`).waitFor();
      await section.getByText(/--mcp --port \d+/).waitFor();
      await walkAtWidths(page, "settings-agents-on", [".settings-section"]);

      const client = new Client({ name: "tw-e2e-agent", title: "E2E agent", version: "3.1.4" });
      await client.connect(new StreamableHTTPClientTransport(new URL(url)));
      try {
        const read = await client.callTool({ name: "get_reference", arguments: { topic: "text_markup" } });
        assert.equal(read.isError, false);
        const list = page.getByRole("list", { name: "Agent activity" });
        await list.getByText("get_reference").waitFor();
        await list.getByText("· E2E agent").first().waitFor();

        // Edits off: an editing tool is refused, reading still works, and both calls are listed.
        await flip(section, "Let agents change the project", false);
        const edit = await client.callTool({ name: "snapshot_project", arguments: {} });
        assert.equal(edit.isError, true);
        assert.deepEqual(texts(edit), [EDITS_OFF]);
        await list.getByText("snapshot_project").waitFor();
        await list.locator('[aria-label="failed"]').waitFor();
        assert.equal(await list.locator("li").count(), 2);
        await walkAtWidths(page, "settings-agents-activity", [".settings-section"]);
        await resizeTo(page, 800, 600);
        await list.scrollIntoViewIfNeeded();
        await screenshot(page, "settings-agents-activity-800");

        // Clear empties the list.
        await section.getByRole("button", { name: "Clear" }).click();
        await section.getByText("No agent has called a tool since Tarnwick opened.").waitFor();
      } finally {
        await client.close();
      }

      // Edits on again and agents off: the server stops.
      await flip(section, "Let agents change the project", true);
      await flip(section, "Allow agents to connect", false);
      await section.getByText("Agents can't connect while this is off.").waitFor();
      await assert.rejects(fetch(url, { method: "POST", body: "{}" }));
    });
  });
});
