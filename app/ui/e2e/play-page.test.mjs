// The Play page in Chromium on `tarnwick --headless` with the Play tests'
// game disc: reached from the side bar and left by the back key; Start shows
// a moving picture, ArrowRight on the focused picture moves the block and
// leaving the picture lets every key go, Pause,
// Resume, Reset, the volume and Mute reach the game, a killed emulator
// program shows the stopped banner whose Restart plays again, Stop ends it; the
// controls that can't work yet are disabled with their reason (Undock
// headless); before the game has a memory card the page says so, and once
// one is there Open in Save editor opens it there. Change controls… opens Settings' Play controls, where a key and
// a gamepad button (a faked capture) are rebound, swapping with the button
// that had them; the Play window's own page shows its compact toolbar.
// Photographed at 1024 and 1280 px running and stopped.

import assert from "node:assert/strict";
import { writeFile } from "node:fs/promises";
import { describe, test } from "node:test";
import { blankCard } from "./cards.mjs";
import { callInPage, openFromWelcome, resizeTo, screenshot, useEditorSession, waitRoute, walkAtWidths, withPage, playsGame } from "./harness.mjs";
import { GAME, GAME_LOOK_SOURCE, waitGameLook } from "./play-game.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const START_X = GAME.startX;

/** What the canvas shows now (see play-game.mjs). */
function canvasLook(page) {
  return page.evaluate((source) => {
    const canvas = document.querySelector("canvas[data-play-canvas]");
    const { width, height, data } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
    return new Function("px", "width", "height", source)(data, width, height);
  }, GAME_LOOK_SOURCE);
}

/** Waits until the canvas shows the game and its look passes `test` (source over `look` and `arg`). */
const waitLook = (page, test, arg = null) => waitGameLook(page, "canvas[data-play-canvas]", test, arg);

/** Waits until the page's last status passes `test` (source over `s`). */
async function waitStatus(page, test) {
  await page.waitForFunction((source) => {
    const s = window.__twPlay?.status;
    return s ? new Function("s", `return (${source});`)(s) : false;
  }, test);
}

// Its tests play the game: each holds one of the machine's game slots.
playsGame();

describe("the Play page", () => {
  test("side bar → Play, Start, picture, keys, Pause, Reset, volume, Stop, back", async () => {
    await withPage(session, "play-page", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-play"]);
      await waitRoute(page, "/p/overview");
      const nav = page.getByRole("navigation", { name: "Workspace" });
      await nav.getByRole("link", { name: "Play", exact: true }).click();
      await waitRoute(page, "/p/play");
      await page.getByRole("heading", { name: "Play", exact: true }).waitFor();
      const toolbar = page.getByRole("toolbar", { name: "Game controls" });

      // Not running: Start, and the controls that can't work yet say why.
      const start = toolbar.getByRole("button", { name: "Start" });
      await start.waitFor();
      assert.equal(await start.isEnabled(), true);
      // Headless, the Play window can't open.
      const undock = toolbar.getByRole("button", { name: "Undock" });
      await page.waitForFunction(() => {
        const b = [...document.querySelectorAll("button")].find((x) => x.textContent === "Undock");
        return b?.disabled && b.parentElement?.title === "Undocking needs the desktop window.";
      });
      assert.equal(await undock.isDisabled(), true);
      await walkAtWidths(page, "play-stopped", [".play-side"]);

      // Start: the picture moves.
      await start.click();
      await toolbar.getByRole("button", { name: "Pause" }).waitFor();
      const first = await waitLook(page, "look.block !== null && look.counter > 0");
      assert.deepEqual(first.block[0], START_X);
      await waitLook(page, "look.counter > arg + 20", first.counter);
      // The game hasn't written its card: nothing to open, and the page says so.
      const cardSection = page.getByRole("region", { name: "Memory card" });
      await cardSection.getByText("The game hasn't saved to its memory card yet: save in the game, and the card can be opened in the Save editor.").waitFor();
      const card = page.getByRole("button", { name: "Open in Save editor" });
      assert.equal(await card.count(), 0, "no card to open before the game saved");
      // Once a card is there, it can be opened.
      await writeFile(await page.evaluate(() => window.__twPlay.status.cardFile), blankCard());
      await card.waitFor();
      assert.equal(await card.isEnabled(), true);

      // ArrowRight on the focused picture moves the block; released, it stays.
      const canvas = page.locator("canvas[data-play-canvas]");
      await canvas.click();
      await page.keyboard.down("ArrowRight");
      const moved = await waitLook(page, "look.block && look.block[0] >= arg", START_X + 20);
      await page.keyboard.up("ArrowRight");
      assert.equal(moved.block[1], first.block[1]);

      // ArrowLeft held, then the focus leaves the picture: every button is let go.
      await canvas.click();
      await page.keyboard.down("ArrowLeft");
      const left = await waitLook(page, "look.block && look.block[0] <= arg - 10", moved.block[0]);
      await page.keyboard.press("Tab");
      // Pictures already on their way still show the block moving: half a second of the game's frames passes first.
      const away = await waitLook(page, "look.counter >= arg + 30", left.counter);
      const still = await waitLook(page, "look.counter >= arg + 15", away.counter);
      assert.deepEqual(still.block, away.block, "the block stops once the picture loses focus, ArrowLeft still down");
      await page.keyboard.up("ArrowLeft");
      await waitStatus(page, "s.stats && s.stats.frames > 0 && s.views >= 1");
      await walkAtWidths(page, "play-running", [".play-side"]);

      // Pause and Resume.
      await toolbar.getByRole("button", { name: "Pause" }).click();
      await toolbar.getByRole("button", { name: "Resume" }).waitFor();
      await waitStatus(page, "s.paused === true");
      await page.getByRole("region", { name: "Emulator" }).getByText("paused", { exact: true }).waitFor();
      await toolbar.getByRole("button", { name: "Resume" }).click();
      await toolbar.getByRole("button", { name: "Pause" }).waitFor();
      const resumed = await canvasLook(page);
      await waitLook(page, "look.counter > arg + 10", resumed.counter);

      // The connection drops while the game runs: the picture's view is opened again on the new socket, and the game goes on.
      const views = await page.evaluate(() => window.__tw.asked("inproc_view_open"));
      assert.equal(await page.evaluate(() => window.__tw.drop()), 1);
      await page.waitForFunction((n) => window.__tw.asked("inproc_view_open") > n, views, { timeout: MINUTE });
      const dropped = await canvasLook(page);
      await waitLook(page, "look.counter > arg + 30", dropped.counter);

      // Reset: the game starts over, the block back at its start.
      const before = await canvasLook(page);
      await toolbar.getByRole("button", { name: "Reset" }).click();
      await waitLook(page, "look.counter < arg && look.block && look.block[0] === " + START_X, before.counter);

      // Volume to 80 %, then Mute.
      await toolbar.getByRole("slider", { name: "Volume" }).fill("80");
      await waitStatus(page, "Math.abs(s.volume - 0.8) < 0.001");
      await toolbar.getByRole("button", { name: "Mute" }).click();
      await waitStatus(page, "s.muted === true");
      // The status can be read before the page has drawn it: wait for the drawn slider.
      await toolbar.getByRole("slider", { name: "Volume", disabled: true }).waitFor({ timeout: MINUTE });
      await toolbar.getByRole("button", { name: "Unmute" }).click();
      await waitStatus(page, "s.muted === false");

      // A killed emulator program: the stopped banner, and Restart plays again.
      const host = await page.evaluate(() => window.__twPlay.status.stats.hostPid);
      process.kill(host, "SIGKILL");
      const banner = page.getByRole("alert").filter({ hasText: "The emulator program stopped (" });
      await banner.waitFor();
      assert.match(await banner.innerText(), /Tarnwick is fine; start the game again to carry on/);
      await screenshot(page, "play-page-stopped-banner");
      await banner.getByRole("button", { name: "Restart" }).click();
      await toolbar.getByRole("button", { name: "Pause" }).waitFor();
      await banner.waitFor({ state: "detached" });
      const restarted = await canvasLook(page);
      await waitLook(page, "look.counter > arg + 10", restarted.counter);

      // Open in Save editor: the Save editor on the game's memory card; back to the game, still running.
      const cardFile = await page.evaluate(() => window.__twPlay.status.cardFile);
      await card.click();
      await waitRoute(page, "/p/saves");
      assert.equal(await page.evaluate(() => new URLSearchParams(location.hash.split("?")[1]).get("card")), cardFile);
      await page.getByRole("heading", { name: "Save editor" }).waitFor();
      await screenshot(page, "play-page-save-editor");
      await resizeTo(page, 800, 600);
      await screenshot(page, "play-page-save-editor-800");
      await resizeTo(page, 1280, 1000);
      await page.goBack();
      await waitRoute(page, "/p/play");
      await toolbar.getByRole("button", { name: "Pause" }).waitFor();

      // Stop.
      await toolbar.getByRole("button", { name: "Stop" }).click();
      await toolbar.getByRole("button", { name: "Start" }).waitFor();
      await waitStatus(page, "s.running === false");
      await page.getByRole("region", { name: "Emulator" }).getByText("stopped", { exact: true }).waitFor();

      // Back to where the side bar was used.
      await page.goBack();
      await waitRoute(page, "/p/overview");
    });
  });

  test("Change controls… → Settings' Play controls: a key and a gamepad button rebound; the Play window's page", async () => {
    await withPage(session, "play-controls", [], async (page) => {
      // The gamepad capture answers at once with the left shoulder... as if pressed.
      await page.addInitScript(() => {
        const send = WebSocket.prototype.send;
        WebSocket.prototype.send = function (data) {
          if (typeof data === "string" && data.includes('"inproc_gamepad_capture"')) {
            const call = JSON.parse(data);
            window.__twCaptureArgs = call.args;
            // Answered once the page's send has returned, as a socket would.
            queueMicrotask(() => this.dispatchEvent(new MessageEvent("message", { data: JSON.stringify({ type: "resolve", id: call.id, value: "south" }) })));
            return undefined;
          }
          return send.call(this, data);
        };
      });
      await openFromWelcome(session, page, session.discs["usa-play"]);
      await waitRoute(page, "/p/overview");
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Play", exact: true }).click();
      await waitRoute(page, "/p/play");
      await page.getByRole("button", { name: "Change controls…" }).click();
      await page.waitForFunction(() => location.hash === "#/settings#play-controls");
      const section = page.getByRole("region", { name: "Play controls" });
      await section.waitFor();
      assert.ok(await section.evaluate((el) => el.getBoundingClientRect().top < window.innerHeight), "the section is in view");

      // Cross takes Circle's key C; Circle takes Cross's X.
      const cross = section.getByRole("button", { name: "Cross key" });
      await cross.click();
      await section.getByRole("button", { name: "Cross key" }).filter({ hasText: "Press a key…" }).waitFor();
      await page.keyboard.press("KeyC");
      await section.getByRole("button", { name: "Cross key" }).filter({ hasText: /^C$/ }).waitFor();
      await section.getByRole("button", { name: "Circle key" }).filter({ hasText: /^X$/ }).waitFor();
      await section.getByText(/C ✕ · X ○/).waitFor();
      const stored = await callInPage(page, "inproc_input");
      assert.equal(stored.ok, true);
      assert.equal(stored.value.keys.cross, "KeyC");
      assert.equal(stored.value.keys.circle, "KeyX");

      // L1 takes the pressed gamepad button (Cross's); Cross takes L1's.
      await section.getByRole("button", { name: "L1 gamepad button" }).click();
      await section.getByRole("button", { name: "L1 gamepad button" }).filter({ hasText: "A / ✕" }).waitFor();
      await section.getByRole("button", { name: "Cross gamepad button" }).filter({ hasText: "LB / L1" }).waitFor();
      assert.deepEqual(await page.evaluate(() => window.__twCaptureArgs), { timeoutMs: 8000 });
      await walkAtWidths(page, "play-controls", [".settings-section"]);

      // Escape while waiting for a key keeps the binding.
      await section.getByRole("button", { name: "Start key" }).click();
      await page.keyboard.press("Escape");
      await section.getByRole("button", { name: "Start key" }).filter({ hasText: "Enter" }).waitFor();
      assert.equal(await page.evaluate(() => location.hash), "#/settings#play-controls", "Escape for the key left Settings open");

      const reset = await callInPage(page, "inproc_input_set", {
        keys: { cross: "KeyX", circle: "KeyC" },
        gamepad: { cross: "south", l1: "leftShoulder" },
      });
      assert.equal(reset.ok, true);

      // The Play window's own page: its compact toolbar and Dock, no title bar.
      await page.goto(`${session.editor.address}#/play-window`);
      await page.getByRole("heading", { name: "Play", exact: true }).waitFor();
      await page.getByText("own window", { exact: true }).waitFor();
      await page.getByRole("toolbar", { name: "Game controls" }).getByRole("button", { name: "Dock" }).waitFor();
      await page.getByText(/F1–F8 load a state, Shift\+F1–F8 save\./).waitFor();
      assert.equal(await page.title(), "Play · Tarnwick");
      assert.equal(await page.locator(".titlebar").count(), 0);
      await walkAtWidths(page, "play-window", []);
    });
  });
});
