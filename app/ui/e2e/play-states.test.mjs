// The Play page's save states, village buttons, re-entry and live sync in
// Chromium on `tarnwick --headless` with the Play tests' game disc: reached
// from the side bar; Load village and Re-enter say why they can't run yet;
// Remastered is disabled with the status's reason as its hover text; the
// States popover saves slot 1 with its thumbnail, Shift+F2 saves slot 2
// and F1 loads slot 1 while typing in a field does nothing; Sync project
// answers with its toast. Photographed at 1024 and 1280 px with the
// popover open.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { openFromWelcome, screenshot, useEditorSession, waitRoute, walkAtWidths, withPage, playsGame } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

// Its tests play the game: each holds one of the machine's game slots.
playsGame();

describe("the Play page's states and sync", () => {
  test("side bar → Play, Start, States, F-keys, Sync project", async () => {
    await withPage(session, "play-states", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-play"]);
      await waitRoute(page, "/p/overview");
      const nav = page.getByRole("navigation", { name: "Workspace" });
      await nav.getByRole("link", { name: "Play", exact: true }).click();
      await waitRoute(page, "/p/play");
      const toolbar = page.getByRole("toolbar", { name: "Game controls" });
      await toolbar.getByRole("button", { name: "Start" }).click();
      await toolbar.getByRole("button", { name: "Pause" }).waitFor({ timeout: MINUTE });
      const notices = page.getByRole("region", { name: "Notices" });

      // The game shows no field map and no snapshot was made: each says why.
      const reasons = [
        ["Load village", "No village snapshot yet: run Boot to village once."],
        ["Re-enter", "The game isn't on a field map."],
      ];
      for (const [name, reason] of reasons) {
        const b = toolbar.getByRole("button", { name, exact: true });
        assert.equal(await b.isDisabled(), true, `${name} is disabled`);
        assert.equal(await b.getAttribute("title"), reason);
      }
      // The Play tests' game isn't the retail EXE: Remastered says why it is off.
      const remastered = toolbar.getByRole("button", { name: "Remastered", exact: true });
      assert.equal(await remastered.isDisabled(), true);
      const blocked = await page.evaluate(() => window.__twPlay.status.remasterBlocked);
      assert.ok(blocked, "the status names why Remastered is blocked");
      assert.equal(await remastered.getAttribute("title"), blocked);
      for (const name of ["Boot to village", "States", "Sync project"]) {
        assert.equal(await toolbar.getByRole("button", { name, exact: true }).isEnabled(), true, `${name} works`);
      }

      // The popover: eight empty slots; Save fills slot 1 with a thumbnail.
      await toolbar.getByRole("button", { name: "States" }).click();
      const panel = page.getByRole("dialog", { name: "Save states" });
      await panel.waitFor();
      for (let n = 1; n <= 8; n++) await panel.getByLabel(`Slot ${n}`, { exact: true }).waitFor();
      const one = panel.getByLabel("Slot 1", { exact: true });
      assert.equal(await one.getByRole("button", { name: "Load" }).isDisabled(), true);
      assert.equal(await one.getByRole("button", { name: "Load" }).getAttribute("title"), "This slot is empty.");
      await one.getByRole("button", { name: "Save" }).click();
      await notices.locator(".notice", { hasText: "Saved to slot 1" }).waitFor({ timeout: MINUTE });
      await notices.getByText("Shift+F1 saves here, F1 loads it.").waitFor();
      await one.locator("img").waitFor();
      await one.getByText("just now", { exact: false }).waitFor();
      assert.equal(await one.getByRole("button", { name: "Load" }).isEnabled(), true);
      await panel.getByText("F1–F8 load a slot · Shift+F1–F8 save to it. The memory card isn't part of a state.").waitFor();
      await walkAtWidths(page, "play-states-open", [".play-side"]);
      await page.keyboard.press("Escape");
      await panel.waitFor({ state: "detached" });

      // Shift+F2 saves slot 2, F1 loads slot 1.
      await page.locator("canvas[data-play-canvas]").click();
      await page.keyboard.press("Shift+F2");
      await notices.locator(".notice", { hasText: "Saved to slot 2" }).waitFor({ timeout: MINUTE });
      await page.keyboard.press("F1");
      await notices.locator(".notice", { hasText: "Loaded slot 1" }).waitFor({ timeout: MINUTE });

      // Typing in a field keeps its function keys.
      const volume = toolbar.getByRole("slider", { name: "Volume" });
      await page.evaluate(() => {
        const field = document.createElement("input");
        field.id = "typing";
        document.body.append(field);
      });
      await page.locator("#typing").focus();
      await page.keyboard.press("Shift+F3");
      await toolbar.getByRole("button", { name: "States" }).click();
      await panel.getByLabel("Slot 3", { exact: true }).getByText("Empty").waitFor();
      await page.keyboard.press("Escape");
      await page.evaluate(() => document.querySelector("#typing")?.remove());
      await volume.waitFor();

      // Sync project with nothing changed.
      await toolbar.getByRole("button", { name: "Sync project" }).click();
      const synced = notices.locator(".notice", { hasText: "Nothing changed" });
      await synced.waitFor({ timeout: MINUTE });
      assert.match(await synced.innerText(), /0 sectors in \d+ ms/);
      await screenshot(page, "play-states-synced");

      await toolbar.getByRole("button", { name: "Stop" }).click();
      await toolbar.getByRole("button", { name: "Start" }).waitFor();
      await page.goBack();
      await waitRoute(page, "/p/overview");
    });
  });
});
