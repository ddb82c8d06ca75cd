// The opening-flyover page over a prologue that is in the project: the page's
// socket answers the pack commands itself with a sample pack (the test disc
// doesn't hold the retail files a real pack patches), so the walk covers the
// edits, the check, a circling leg fixed by sharp turns, the add and delete
// limits, the keyboard and saving.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { openFromWelcome, resizeTo, screenshot, useEditorSession, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

/** Answers packs_list, pack_fetch and pack_flyover_set in the page with one applied sample pack. */
async function sampleFlyoverPack(page) {
  await page.addInitScript(() => {
    const wp = (more) => ({ mode: 0, page: 0, chunk: 40, x: 0, h: -600, z: 0, pitch: 0, yaw: 1024, roll: 0, ...more });
    const state = {
      saves: [],
      saved: {
        waypoints: [wp({ x: -1500 }), wp({ x: 0, page: 1 }), wp({ x: 200, z: 400 })],
        pages: [["the knight wakes", "far to the east"]],
      },
      edited: false,
    };
    window.__flyover = state;
    const row = () => ({
      id: "jp-prologue",
      title: "Knight & Baby's prologue",
      summary: "",
      release: "usa",
      files: ["ovr/1", "ovr/25"],
      state: { kind: "applied", edited: state.edited },
      downloaded: true,
      downloadBytes: 4080,
      flyover: { flyover: state.saved, room: { waypoints: 4, textBytes: 64, lines: 2 } },
      playAs: null,
    });
    const answers = {
      packs_list: () => [row()],
      pack_fetch: () => null,
      pack_flyover_set: (args) => {
        state.saves.push(args.flyover);
        state.saved = args.flyover;
        state.edited = true;
        return { project: null, notice: null };
      },
    };
    const send = WebSocket.prototype.send;
    WebSocket.prototype.send = function (data) {
      if (typeof data === "string") {
        let call = null;
        try {
          call = JSON.parse(data);
        } catch {
          // Not a call.
        }
        if (call && call.type === "call" && answers[call.cmd]) {
          const value = answers[call.cmd](call.args ?? {});
          // Answered after `send` returns, as the editor's answer would be.
          queueMicrotask(() => this.dispatchEvent(new MessageEvent("message", { data: JSON.stringify({ type: "resolve", id: call.id, value }) })));
          return;
        }
      }
      return send.call(this, data);
    };
  });
}

describe("opening flyover page", () => {
  test("edits, checks and saves the flight", async () => {
    await withPage(session, "flyover", [], async (page) => {
      await sampleFlyoverPack(page);
      await openFromWelcome(session, page, session.discs.usa);
      await waitRoute(page, "/p/overview");

      // From the Overview's panel, then from the side bar.
      const opening = page.getByRole("region", { name: "Opening" });
      await opening.getByText(/^In English, after the stork movie · about \d+ s$/).waitFor({ timeout: MINUTE });
      for (const width of [1024, 1280]) {
        await resizeTo(page, width, 900);
        await opening.scrollIntoViewIfNeeded();
        // The card is wide enough for its two buttons side by side.
        const takeOut = await opening.getByRole("button", { name: "Take out" }).boundingBox();
        const edit = await opening.getByRole("button", { name: "Edit flyover" }).boundingBox();
        assert.equal(Math.round(takeOut.y), Math.round(edit.y), `one row of buttons at ${width} px`);
        await screenshot(page, `flyover-opening-${width}`);
      }
      await opening.getByRole("button", { name: "Edit flyover" }).click({ timeout: MINUTE });
      await waitRoute(page, "/p/scenes/flyover");
      await page.getByRole("link", { name: "Overview" }).click();
      await waitRoute(page, "/p/overview");
      await page.getByRole("navigation").getByRole("link", { name: "Opening flyover" }).click();
      await waitRoute(page, "/p/scenes/flyover");

      const flight = page.getByRole("region", { name: "Flight" });
      await flight.getByText("3 of 4").waitFor({ timeout: MINUTE });
      const save = page.getByRole("button", { name: "Save", exact: true });
      assert.equal(await save.isDisabled(), true, "nothing to save yet");
      await flight.getByText("The camera circles waypoint 2: the game would never finish the flight.").waitFor();

      // The circling leg becomes a sharp-turn leg.
      const rows = page.getByRole("listbox", { name: "Waypoint list" }).getByRole("option");
      await rows.nth(2).click();
      await page.getByText(/can't line up with this waypoint/).waitFor();
      for (const width of [1024, 1280]) {
        await resizeTo(page, width, 900);
        await screenshot(page, `flyover-circling-${width}`);
      }
      await page.getByLabel("Flies").selectOption({ label: "Fly, sharp turns" });
      await page.getByText("Unsaved").waitFor();
      assert.equal(await flight.getByText(/circles waypoint/).count(), 0);
      assert.equal(await save.isEnabled(), true);

      // Add up to the room, then delete down to two.
      const add = page.getByRole("button", { name: "Add", exact: true });
      await add.click();
      await flight.getByText("4 of 4").waitFor();
      assert.equal(await add.isDisabled(), true);
      assert.equal(await add.getAttribute("title"), "The flyover has room for 4 waypoints.");
      const del = page.getByRole("button", { name: "Delete", exact: true });
      await del.click();
      await del.click();
      await flight.getByText("2 of 4").waitFor();
      assert.equal(await del.isDisabled(), true);
      await page.getByRole("button", { name: "Discard" }).click();
      await flight.getByText("3 of 4").waitFor();

      // The keyboard moves the selection.
      await rows.nth(2).click();
      await page.getByRole("listbox", { name: "Waypoint list" }).press("ArrowUp");
      assert.equal(await rows.nth(1).getAttribute("aria-selected"), "true");

      // A character the caption font lacks blocks saving.
      await page.getByRole("tab", { name: "Pages" }).click();
      const line = page.getByLabel("Page 1, line 1");
      await line.fill("the knight wakes~");
      await flight.getByText('Page 1, line 1: the caption font has no "~".').waitFor();
      assert.equal(await save.isDisabled(), true);
      await line.fill("the knight wakes up");
      for (const width of [1024, 1280]) {
        await resizeTo(page, width, 900);
        await screenshot(page, `flyover-pages-${width}`);
      }

      // Ctrl+S saves; the list's new flight is then the saved one.
      await line.press("Control+s");
      await page.getByText("ovr/25 staged; build the disc to fly it.").waitFor({ timeout: MINUTE });
      await page.waitForFunction(() => !document.body.innerText.includes("Unsaved"), null, { timeout: MINUTE });
      const saves = await page.evaluate(() => window.__flyover.saves);
      assert.equal(saves.length, 1);
      assert.deepEqual(saves[0].pages, [["the knight wakes up", "far to the east"]]);
    });
  });
});
