// A game that faults, on the Play page in Chromium on `tarnwick --headless`
// with the Play tests' game disc: holding its four shoulder buttons runs an
// instruction the console doesn't have. The page then shows the game stopped
// in one sentence with the emulator's text in the details line, offers only
// Reset and Stop, and Reset plays again. Photographed at 800, 1024 and 1280 px.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { openFromWelcome, SCREENS, useEditorSession, waitRoute, walkAtWidths, withPage, playsGame } from "./harness.mjs";
import { waitGameLook } from "./play-game.mjs";

const session = useEditorSession();
const SHOULDERS = ["KeyQ", "KeyW", "Digit1", "Digit2"];

// Its tests play the game: each holds one of the machine's game slots.
playsGame();

describe("a game that faults", () => {
  test("is shown stopped with its sentence, Reset and Stop", async () => {
    await withPage(session, "play-fault", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-play"]);
      await waitRoute(page, "/p/overview");
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Play", exact: true }).click();
      await waitRoute(page, "/p/play");
      const toolbar = page.getByRole("toolbar", { name: "Game controls" });
      await toolbar.getByRole("button", { name: "Start" }).click();
      await toolbar.getByRole("button", { name: "Pause" }).waitFor();
      await waitGameLook(page, "canvas[data-play-canvas]", "look.block !== null && look.counter > 10");

      const canvas = page.locator("canvas[data-play-canvas]");
      await canvas.click();
      for (const key of SHOULDERS) await page.keyboard.down(key);
      const banner = page.getByRole("alert", { name: "The game stopped" });
      await banner.waitFor({ timeout: 60000 });
      for (const key of SHOULDERS) await page.keyboard.up(key);
      const text = await banner.innerText();
      assert.match(text, /The game stopped: its code hit an instruction the console doesn't have\./);
      assert.match(text, /unimplemented SPECIAL funct 0x01 at pc=/, "the emulator's text is in the details line");
      await page.getByRole("region", { name: "Emulator" }).getByText("stopped on a fault", { exact: true }).waitFor();
      // The title bar's chip says so too, not "Playing".
      await page.locator(".titlebar").getByText("Game stopped", { exact: true }).waitFor({ timeout: 60000 });
      assert.equal(await toolbar.getByRole("button", { name: "Pause" }).count(), 0, "a faulted game can't be paused");
      assert.equal(await toolbar.getByRole("button", { name: "Sync project" }).count(), 0);
      assert.equal(await toolbar.getByRole("button", { name: "Reset" }).isEnabled(), true);
      assert.equal(await toolbar.getByRole("button", { name: "Stop" }).isEnabled(), true);
      await walkAtWidths(page, "play-fault", [".play-side"], SCREENS);

      // Reset plays again: the banner goes and the counter runs.
      await banner.getByRole("button", { name: "Reset" }).click();
      await banner.waitFor({ state: "detached", timeout: 60000 });
      await toolbar.getByRole("button", { name: "Pause" }).waitFor();
      await waitGameLook(page, "canvas[data-play-canvas]", "look.block !== null && look.counter > 10");
      await toolbar.getByRole("button", { name: "Stop" }).click();
      await toolbar.getByRole("button", { name: "Start" }).waitFor();
    });
  });
});
