// The Play page when the editor goes away under a running game, in Chromium:
// once `tarnwick --headless` is killed, the page shows the game stopped with
// the reason, its live figures gone, no control that would ask the game
// anything (Start disabled, saying why), and the title bar no longer says
// Playing. Photographed at 800, 1024 and 1280 px.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { openFromWelcome, SCREENS, useKillableEditors, waitRoute, walkAtWidths, watchCalls, playsGame } from "./harness.mjs";

const killable = useKillableEditors();
const MINUTE = 60000;
const REASON = "The game isn't running here: the connection to Tarnwick was lost.";

// Its tests play the game: each holds one of the machine's game slots.
playsGame();

describe("the Play page when the editor goes away", () => {
  test("shows the game stopped, says why and offers nothing that would reach it", async () => {
    const editor = await killable.start();
    const page = await killable.browser.newPage();
    await watchCalls(page);
    await openFromWelcome({ editor }, page, killable.discs["usa-play"]);
    await waitRoute(page, "/p/overview");
    await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Play", exact: true }).click();
    await waitRoute(page, "/p/play");
    const toolbar = page.getByRole("toolbar", { name: "Game controls" });
    await toolbar.getByRole("button", { name: "Start" }).click();
    await toolbar.getByRole("button", { name: "Pause" }).waitFor({ timeout: MINUTE });
    const chip = () => page.locator(".titlebar-chip").textContent();
    await page.waitForFunction(() => /^Playing/.test(document.querySelector(".titlebar-chip")?.textContent ?? ""), null, { timeout: MINUTE });

    await killable.kill(editor);
    await page.getByRole("alert", { name: "Connection lost" }).waitFor({ timeout: MINUTE });
    const banner = page.getByRole("alert").filter({ hasText: REASON });
    await banner.waitFor({ timeout: MINUTE });
    assert.doesNotMatch(await banner.innerText(), /Tarnwick is fine/);
    const restart = banner.getByRole("button", { name: "Restart" });
    assert.equal(await restart.isDisabled(), true);
    for (const name of ["Pause", "Stop", "Reset", "Sync project"]) {
      assert.equal(await toolbar.getByRole("button", { name, exact: true }).count(), 0, `${name} is gone`);
    }
    const start = toolbar.getByRole("button", { name: "Start" });
    assert.equal(await start.isDisabled(), true);
    assert.match((await start.locator("xpath=..").getAttribute("title")) ?? "", /The connection to Tarnwick was lost\./);
    const side = page.getByRole("complementary", { name: "Game status" });
    await side.getByText("stopped", { exact: true }).waitFor();
    assert.equal(await side.getByText(/fps$/).count(), 0, "no speed of a game that isn't there");
    assert.doesNotMatch((await chip()) ?? "", /^Playing/);
    await walkAtWidths(page, "play-connection-lost", [".play-side"], SCREENS);
    await page.close();
  });
});
