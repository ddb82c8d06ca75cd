// The Story page and the game: with no game its live card says how to start
// one and its flag switches are off with that reason; with the fake game
// started on the Play page (booted to the village) it reads the game's script
// every second and shows it idle on chunk 78, and a flag set and cleared from
// the page reads back through inproc_flags. Then the story addresses an
// agent's show_in_app builds, on the story disc: a place's story map with a
// state picked, a page with its node, an unknown place and the plain page.
// Photographed at 800, 1024 and 1280 px.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { agentClient, toolJson } from "./agent_client.mjs";
import { SCREENS, callInPage, callOk, freePort, openFromWelcome, untilStatus, useEditorSession, waitRoute, walkAtWidths, withPage, holdGameSlot } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const walk = (page, name) => walkAtWidths(page, `story-live-${name}`, [".story-chapters", ".story-detail", ".story-live"], SCREENS);

/** Waits until the live card's two lines pass `test` (source over `headline` and `details`). */
async function waitLive(page, test, what) {
  try {
    await page.waitForFunction(
      (source) => {
        const card = document.querySelector(".story-live");
        if (!card) return false;
        const headline = card.querySelector(".story-live-headline")?.textContent ?? "";
        const details = card.querySelector(".story-live-details")?.textContent ?? "";
        return new Function("headline", "details", `return (${source});`)(headline, details);
      },
      test,
      { timeout: MINUTE },
    );
  } catch (e) {
    const shown = await page.locator(".story-live").textContent().catch(() => null);
    assert.fail(`${what}: the live card shows ${JSON.stringify(shown)} (${e.message})`);
  }
}

/** Waits until a button's wrapper says `title` and the button is off (or on, for null). */
async function waitSwitch(page, name, title) {
  await page.waitForFunction(
    ([name, title]) => {
      const b = [...document.querySelectorAll(".story-live-flag button")].find((x) => x.textContent === name);
      return b && (title === null ? !b.disabled : b.disabled && b.parentElement?.title === title);
    },
    [name, title],
    { timeout: MINUTE },
  );
}

const flagsSet = async (page) => (await callOk(page, "inproc_flags")).flags;

describe("the Story page and the running game", () => {
  test("no game: how to start one; the game on the Play page: its script read every second, a flag set and cleared from the page", async (t) => {
    await holdGameSlot();
    if (!session.discs["usa-fake"]) {
      t.skip("the fake game was not compiled");
      return;
    }
    await withPage(session, "story-live-game", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-fake"]);
      await waitRoute(page, "/p/overview");
      const nav = page.getByRole("navigation", { name: "Workspace" });
      try {
        await nav.getByRole("link", { name: "Story", exact: true }).click();
        await waitRoute(page, "/p/story");
        const card = page.getByRole("region", { name: "In the game" });
        await waitLive(page, `headline === "No game runs." && details === "Start the game on the Play screen first."`, "no game");
        await card.getByLabel("Flag").fill("0x086");
        await waitSwitch(page, "Set", "Start the game on the Play screen first.");
        await waitSwitch(page, "Clear", "Start the game on the Play screen first.");
        await walk(page, "no-game");
        await card.getByRole("button", { name: "Open Play" }).click();
        await waitRoute(page, "/p/play");

        // Start on the Play page, then Boot to village: the fake game plays its opening to the village.
        const toolbar = page.getByRole("toolbar", { name: "Game controls" });
        await toolbar.getByRole("button", { name: "Start" }).click();
        const boot = toolbar.getByRole("button", { name: "Boot to village" });
        await page.waitForFunction(() => [...document.querySelectorAll("button")].some((b) => b.textContent === "Boot to village" && !b.disabled), null, { timeout: MINUTE });
        await boot.click();
        await untilStatus(page, (s) => s.running && !s.booting && s.chunk === 78, "the game stands in the village", 3 * MINUTE);
        await nav.getByRole("link", { name: "Story", exact: true }).click();
        await waitRoute(page, "/p/story");
        await waitLive(page, `headline === "No script runs: the game is idle." && /^chunk 78 · npc\\/7 loaded · \\d+ flags? set of 512$/.test(details)`, "idle in the village");
        const polled = await page.evaluate(() => window.__tw.calls("inproc_script").length);
        await page.waitForFunction((n) => window.__tw.calls("inproc_script").length >= n + 2, polled, { timeout: MINUTE });

        // 0x086 set from the page, read back by inproc_flags, then cleared.
        if ((await flagsSet(page)).includes(0x86)) await callOk(page, "inproc_flag_set", { flag: 0x86, on: false });
        await card.getByLabel("Flag").fill("0x086");
        await card.locator(".story-live-flag-state", { hasText: /^clear$/ }).waitFor({ timeout: MINUTE });
        await waitSwitch(page, "Clear", "0x086 is already clear in the game.");
        await waitSwitch(page, "Set", null);
        await card.getByRole("button", { name: "Set", exact: true }).click();
        await card.getByText("0x086 set in the game.").waitFor({ timeout: MINUTE });
        assert.ok((await flagsSet(page)).includes(0x86), "inproc_flags reads 0x086 set");
        const setCalls = await page.evaluate(() => window.__tw.calls("inproc_flag_set"));
        assert.deepEqual(setCalls.at(-1), { flag: 0x86, on: true });
        await card.locator(".story-live-flag-state", { hasText: /^set$/ }).waitFor({ timeout: MINUTE });
        await waitSwitch(page, "Set", "0x086 is already set in the game.");
        await walk(page, "idle");

        await card.getByRole("button", { name: "Clear", exact: true }).click();
        await card.getByText("0x086 cleared in the game.").waitFor({ timeout: MINUTE });
        assert.ok(!(await flagsSet(page)).includes(0x86), "inproc_flags reads 0x086 clear");

        // Flag 0 is the game's "always": the command's refusal shows in the card.
        await card.getByLabel("Flag").fill("0");
        const zero = (await card.locator(".story-live-flag-state", { hasText: /^(set|clear)$/ }).textContent({ timeout: MINUTE })) === "set" ? "Clear" : "Set";
        await waitSwitch(page, zero, null);
        await card.getByRole("button", { name: zero, exact: true }).click();
        const refusal = card.getByRole("alert");
        await refusal.getByText("Couldn’t change 0x000").waitFor({ timeout: MINUTE });
        assert.equal(await refusal.locator(".error-details").textContent(), "FLAG_ALWAYS");

        // Back to the Play page and stopped: the card goes back to how to start a game.
        await nav.getByRole("link", { name: "Play", exact: true }).click();
        await waitRoute(page, "/p/play");
        await callOk(page, "inproc_stop");
        await untilStatus(page, (s) => !s.running, "the game stopped");
        await nav.getByRole("link", { name: "Story", exact: true }).click();
        await waitLive(page, `headline === "No game runs."`, "stopped");
      } finally {
        // A game left running would be the next test's game.
        await callInPage(page, "inproc_stop");
      }
    });
  });

  test("the story addresses of show_in_app: a place's map with a state, a page with its node, an unknown place, the plain page", async () => {
    await withPage(session, "story-live-addresses", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-story"]);
      await waitRoute(page, "/p/overview");
      const port = await freePort();
      await callOk(page, "agents_configure", { agents: { enabled: true, port, allowEdits: false } });
      const client = await agentClient(port, "tw-e2e-story-live");
      try {
        const overview = await toolJson(client, "get_story", {});
        const place = overview.places.find((p) => p.packs.includes(6)).place;
        const show = async (args, want) => {
          const shown = await toolJson(client, "show_in_app", { screen: "story", ...args });
          assert.equal(shown.shown, want);
          await page.waitForFunction((w) => location.hash === `#${w}`, want, { timeout: MINUTE });
        };

        // The place's map, the state 0x041 (both npc/6 pages set it) picked out.
        await show({ place: ` ${place} `, flag: "0x041" }, `/p/story?view=map&place=${encodeURIComponent(place)}&state=65`);
        const map = page.getByRole("region", { name: "Story map" });
        await map.getByRole("heading", { name: place, exact: true }).waitFor({ timeout: MINUTE });
        assert.equal(await map.locator(".story-map-state").textContent(), "State 0x041: set by 6.2, 6.3.");
        const chips = page.locator(".story-chip");
        assert.deepEqual(await chips.locator(".mono").allTextContents(), ["6.2", "6.3"]);
        assert.deepEqual(await chips.locator(".story-chip-role").allTextContents(), ["sets", "sets"]);
        assert.equal(await page.getByRole("combobox", { name: "Story map" }).inputValue(), place);
        await walk(page, "map");

        // A page opened from the map keeps the map beside it.
        await chips.first().click();
        const detail = page.getByRole("region", { name: "Story page" });
        await detail.getByRole("heading", { name: "6.2", exact: true }).waitFor();
        assert.equal(await page.evaluate(() => location.hash), `#/p/story?view=map&place=${encodeURIComponent(place)}&state=65&page=6.2`);
        await map.waitFor();
        assert.equal(await detail.locator(".story-game-flags").textContent(), "In the gameStart the game on the Play screen first.");
        await walk(page, "map-page");

        // A page with its node picked: the flow marks the node at that address.
        const story = await toolJson(client, "get_page", { id: "6.3" });
        const node = story.flow.find((n) => n.t === "flag") ?? story.flow[0];
        const at = typeof node.at === "number" ? node.at : parseInt(String(node.at).replace(/^0x/i, ""), 16);
        await show({ page: "6.3", at: node.at }, `/p/story?page=6.3&at=${at}`);
        await detail.getByRole("heading", { name: "6.3", exact: true }).waitFor({ timeout: MINUTE });
        assert.equal(await detail.locator(".story-flow li.is-at").count(), 1);
        assert.equal(await map.count(), 0);

        // A place the story doesn't have, and the plain page.
        await show({ place: "Nowhere", flag: 3 }, "/p/story?view=map&place=Nowhere&state=3");
        await page.getByText(`No place “Nowhere” in the story. Its places: `).waitFor({ timeout: MINUTE });
        await show({ place: "  " }, "/p/story");
        await page.getByRole("region", { name: "Unset flags" }).waitFor({ timeout: MINUTE });
        assert.equal(await map.count(), 0);

        // The map picked from the header, and back to every place.
        const picker = page.getByRole("combobox", { name: "Story map" });
        await picker.selectOption(place);
        await map.getByRole("heading", { name: place, exact: true }).waitFor({ timeout: MINUTE });
        await map.getByRole("button", { name: "All places" }).click();
        await waitRoute(page, "/p/story");
        await map.waitFor({ state: "detached" });
      } finally {
        await client.close();
      }
    });
  });
});
