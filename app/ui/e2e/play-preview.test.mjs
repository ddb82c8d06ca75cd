// The game seen from outside the Play page, on `tarnwick --headless` with the
// Play commands' fake game (the usa-fake image): the title bar's emulator
// chip names where the game stands and its panel opens Play or stops the
// game; the World editor's and the World page's live previews tag the chunk
// the game stands on, and "Warp here" sends the game to the page's chunk;
// stopped, the chip's "Play in Tarnwick" starts the project from the village
// snapshot and shows the Play page. Photographed at 1024 and 1280 px.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callInPage, callOk, openFromWelcome, screenshot, untilStatus, useEditorSession, waitRoute, walkAtWidths, withPage, playsGame } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

// Its tests play the game: each holds one of the machine's game slots.
playsGame();

describe("the running game outside the Play page", () => {
  test("the emulator chip, the live previews and their Warp here", async (t) => {
    if (!session.discs["usa-fake"]) {
      t.skip("the fake game was not compiled");
      return;
    }
    await withPage(session, "play-preview", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-fake"]);
      await waitRoute(page, "/p/overview");
      try {
        await previewsAndChip(page);
      } finally {
        // A game left running would be the next test's game.
        await callInPage(page, "inproc_stop");
      }
    });
  });

  test("a build runs as it was built: Sync project says why it is off, and the chip plays the project instead", async () => {
    await withPage(session, "play-build", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-play"]);
      await waitRoute(page, "/p/overview");
      const staged = await callInPage(page, "project_stage_file", {}, { headers: { "x-id": "sys/1" }, bytes: [...new Uint8Array(100).fill(7)] });
      assert.equal(staged.ok, true, JSON.stringify(staged.error));
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Build", exact: true }).click();
      await waitRoute(page, "/p/build");
      await page.getByRole("cell", { name: "sys/1", exact: true }).waitFor({ timeout: MINUTE });
      await page.getByRole("button", { name: "Build", exact: true }).click();
      await page.getByText(/^Build #1 · .* built$/).waitFor({ timeout: 2 * MINUTE });

      await callOk(page, "inproc_start", { stateLoad: true, build: 1 });
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Play", exact: true }).click();
      await waitRoute(page, "/p/play");
      await page.getByText("build #1", { exact: true }).waitFor({ timeout: MINUTE });
      const sync = page.getByRole("toolbar", { name: "Game controls" }).getByRole("button", { name: "Sync project" });
      await page.waitForFunction(() => {
        const b = [...document.querySelectorAll("button")].find((x) => x.textContent === "Sync project");
        return b?.disabled === true;
      }, null, { timeout: MINUTE });
      assert.equal(await sync.getAttribute("title"), "Build #1 runs as it was built: Play the project to sync changes in");
      const chip = page.locator(".titlebar-chip");
      await chip.click();
      const panel = page.getByRole("dialog", { name: "Emulator" });
      await page.waitForFunction(() => /^Playing build #1\b/.test(document.querySelector(".titlebar-pop p")?.textContent ?? ""), null, { timeout: MINUTE });
      await walkAtWidths(page, "play-build", [".play-side"]);

      // Stopped, the chip plays the project, not the build.
      await panel.getByRole("button", { name: "Stop" }).click();
      await panel.getByRole("button", { name: "Play in Tarnwick" }).click();
      await untilStatus(page, (s) => s.running && (s.build ?? null) === null, "the project plays");
      await page.getByText("built-in emulator", { exact: true }).waitFor({ timeout: MINUTE });
      await page.waitForFunction(() => {
        const b = [...document.querySelectorAll("button")].find((x) => x.textContent === "Sync project");
        return b && !b.disabled;
      }, null, { timeout: MINUTE });
      await callOk(page, "inproc_stop");
    });
  });
});

/** The chip, the World editor's and the World page's previews and Warp here, then Stop and a start from the chip. */
async function previewsAndChip(page) {
    const titleBar = page.locator(".titlebar");
    const chip = titleBar.locator(".titlebar-chip");
    const panel = page.getByRole("dialog", { name: "Emulator" });

    // No game: the chip's panel offers to play the project.
    assert.equal(await chip.textContent(), "Emulator");
    await chip.click();
    await panel.getByRole("heading", { name: "Tarnwick" }).waitFor();
    assert.equal(
      await panel.locator("p").textContent(),
      "Guardian’s Crusade in Tarnwick’s own emulator, with your project’s changes. No PCSX-Redux or BIOS needed.",
    );
    assert.equal(await panel.getByRole("button", { name: "Play in Tarnwick" }).isEnabled(), true);
    await page.keyboard.press("Escape");
    await panel.waitFor({ state: "detached" });

    // The game, booted to the village (the snapshot is kept for later).
    await callOk(page, "inproc_start", { stateLoad: false });
    await callOk(page, "inproc_boot_village");
    await untilStatus(page, (s) => !s.booting && s.stateSaved && s.chunk === 78, "the boot run reached the village", 3 * MINUTE);
    await page.waitForFunction(() => document.querySelector(".titlebar-chip")?.textContent === "Playing · chunk 78", null, { timeout: MINUTE });
    await chip.click();
    assert.equal(await panel.locator("p").textContent(), "Playing the project on chunk 78. Game camera panes show it live.");
    assert.equal(await panel.getByRole("button", { name: "Stop" }).isEnabled(), true);
    await walkAtWidths(page, "play-preview-chip", []);
    await panel.getByRole("button", { name: "Open Play" }).click();
    await waitRoute(page, "/p/play");
    await panel.waitFor({ state: "detached" });

    // The World editor on chunk 79: the preview says where the game is; Warp here brings it.
    await page.evaluate(() => {
      location.hash = "#/p/world/edit?chunk=79";
    });
    await waitRoute(page, "/p/world/edit");
    const editor = page.getByRole("complementary", { name: "Actor inspector" }).getByRole("figure", { name: "Live preview" });
    await editor.locator("canvas[data-play-canvas]").waitFor({ timeout: MINUTE });
    assert.equal(await editor.locator(".live-preview-tag").textContent(), "Live · chunk 78");
    assert.equal(await editor.locator("figcaption").textContent(), "The game is on chunk 78Warp here");
    await walkAtWidths(page, "play-preview-world-edit", [".we-inspector"]);
    await editor.scrollIntoViewIfNeeded();
    await screenshot(page, "play-preview-world-edit-away");
    await editor.getByRole("button", { name: "Warp here" }).click();
    await page.getByText("Emulator warped to chunk 79").first().waitFor({ timeout: MINUTE });
    await editor.locator(".live-preview-tag").filter({ hasText: /^Live$/ }).waitFor({ timeout: MINUTE });
    assert.equal(await editor.locator("figcaption").textContent(), "Game camera · live from the built-in emulator");
    assert.equal(await editor.getByRole("button", { name: "Warp here" }).count(), 0);
    await screenshot(page, "play-preview-world-edit-here");
    // The editor's own Game camera view shows the game large, its line without the view's name.
    await page.getByRole("radiogroup", { name: "View" }).getByRole("radio", { name: "Game camera" }).click();
    const line = page.locator(".world-camera-line");
    await line.getByText("Live from the built-in emulator · click it to play with the keyboard", { exact: true }).waitFor({ timeout: MINUTE });
    await page.locator(".world-camera-live canvas[data-play-canvas]").waitFor({ timeout: MINUTE });
    await page.getByRole("radiogroup", { name: "View" }).getByRole("radio", { name: "Top" }).click();
    // A status read made while the game's memory is busy gives no chunk; the next one does.
    await untilStatus(page, (s) => s.chunk === 79, "the game stands on chunk 79 after the warp");
    await page.waitForFunction(() => document.querySelector(".titlebar-chip")?.textContent === "Playing · chunk 79", null, { timeout: MINUTE });

    // The World page's inspector box is the same preview, on the chunk it selects.
    await page.evaluate(() => {
      location.hash = "#/p/world?chunk=78";
    });
    await waitRoute(page, "/p/world");
    const box = page.getByRole("complementary", { name: "Chunk inspector" }).getByRole("figure", { name: "Live preview" });
    await box.locator("canvas[data-play-canvas]").waitFor({ timeout: MINUTE });
    assert.equal(await box.locator(".live-preview-tag").textContent(), "Live · chunk 79");
    await walkAtWidths(page, "play-preview-world", [".world-inspector"]);
    await box.getByRole("button", { name: "Warp here" }).click();
    await box.locator(".live-preview-tag").filter({ hasText: /^Live$/ }).waitFor({ timeout: MINUTE });

    // Stop from the chip: the previews go, and Play in Tarnwick starts from the snapshot on the Play page.
    await chip.click();
    await panel.getByRole("button", { name: "Stop" }).click();
    await page.waitForFunction(() => document.querySelector(".titlebar-chip")?.textContent === "Emulator", null, { timeout: MINUTE });
    await box.waitFor({ state: "detached", timeout: MINUTE });
    await panel.getByRole("button", { name: "Play in Tarnwick" }).click();
    await waitRoute(page, "/p/play");
    const back = await untilStatus(page, (s) => s.running && s.chunk === 78, "a start from the chip stands in the village");
    assert.equal(back.stateSaved, true);
    await page.waitForFunction(() => document.querySelector(".titlebar-chip")?.textContent === "Playing · chunk 78", null, { timeout: MINUTE });
    await screenshot(page, "play-preview-started");
}
