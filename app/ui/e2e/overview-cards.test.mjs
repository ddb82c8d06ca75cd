// The overview's header buttons, its emulator card and its new-game start in
// Chromium on `tarnwick --headless`, with the Play tests' game disc: Export
// BPS and Snapshots answer with their notices, Test in Redux and Build & test
// lead to the build page; with the game running in the editor the emulator
// card says so, Push changes syncs the project into it and Open Play leads to the Play page; on the retail
// project (the game tables' image) the start card reads what a new game starts with and offers no
// change. Photographed at 1024 and 1280 px during play.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callOk, openFromWelcome, resizeTo, screenshot, useEditorSession, waitRoute, walkAtWidths, withPage, holdGameSlot } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

describe("the overview's cards", () => {
  test("header buttons, the emulator card during play and its Push changes, the start card", async () => {
    await holdGameSlot();
    await withPage(session, "overview-cards", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-play"]);
      await waitRoute(page, "/p/overview");
      const notices = page.getByRole("region", { name: "Notices" });
      const header = page.locator(".page-header");

      await header.getByRole("button", { name: "Export BPS" }).click();
      await notices.getByText("Builds a patch from the last build. Open the patcher to choose options.").waitFor({ timeout: MINUTE });
      const history = page.getByRole("region", { name: "History" });
      await history.getByRole("button", { name: "Snapshots" }).click();
      await notices.getByText("Snapshots open from the project menu.").waitFor({ timeout: MINUTE });
      await header.getByRole("button", { name: "Test in Redux" }).click();
      await waitRoute(page, "/p/build");
      await page.goBack();
      await waitRoute(page, "/p/overview");

      const card = page.getByRole("region", { name: "Emulator" });
      await card.getByText("Not connected").waitFor({ timeout: MINUTE });
      const push = card.getByRole("button", { name: "Push changes" });
      assert.equal(await push.isDisabled(), true);
      await card.getByRole("button", { name: "Build & test" }).click();
      await waitRoute(page, "/p/build");
      await page.goBack();
      await waitRoute(page, "/p/overview");

      // In-editor play: the card follows it.
      await callOk(page, "inproc_start", { stateLoad: false });
      await card.getByText("Playing · live").waitFor({ timeout: MINUTE });
      await card.getByText("Tarnwick · Guardian’s Crusade").waitFor({ timeout: MINUTE });
      await card.getByText(/^built-in · (chunk \d+|not on a field map)$/).waitFor({ timeout: MINUTE });
      await page.waitForFunction(() => {
        const b = [...document.querySelectorAll("section[aria-label=Emulator] button")].find((x) => x.textContent === "Push changes");
        return b && !b.disabled;
      }, null, { timeout: MINUTE });
      await push.click();
      await notices.getByText("Nothing changed").waitFor({ timeout: MINUTE });
      await walkAtWidths(page, "overview-playing", ["section[aria-label=Emulator]"]);
      await resizeTo(page, 800, 600);
      await card.scrollIntoViewIfNeeded();
      await screenshot(page, "overview-playing-800");

      await card.getByRole("button", { name: "Open Play" }).click();
      await waitRoute(page, "/p/play");
      await callOk(page, "inproc_stop");
    });
  });

  test("a retail project's start card reads the retail opening and offers no change", async () => {
    await withPage(session, "overview-start-card", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-tables"]);
      await waitRoute(page, "/p/overview");
      // The start card of a retail project: the retail opening, nothing to change.
      const answer = await callOk(page, "start_get");
      const start = page.getByRole("group", { name: "Starts with" });
      await start.getByText(`Knight lv ${answer.knight.level}, alone`).waitFor({ timeout: MINUTE });
      await start.getByText(/^A retail project starts with the retail opening/).waitFor({ timeout: MINUTE });
      assert.equal(await start.getByRole("button", { name: "Change…" }).count(), 0);
      assert.equal(await page.getByRole("group", { name: "Start position" }).count(), 0, "a retail project shows no start position");

      await walkAtWidths(page, "overview-start-card", ["[aria-label='Starts with']"]);
    });
  });

  test("on a base: the start moved and what it starts with saved, both read back", async () => {
    await withPage(session, "overview-base-start", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-tables"]);
      await waitRoute(page, "/p/overview");
      const disc = page.getByRole("region", { name: "Disc" });
      await disc.getByRole("button", { name: "Build on a base…" }).click();
      const picker = page.getByRole("dialog", { name: "Choose a base" });
      await picker.getByRole("button", { name: "Choose a folder…" }).click();
      await picker.getByLabel("Type the path of a base folder").fill(session.discs["boot-base"]);
      await picker.getByRole("button", { name: "Choose", exact: true }).click();
      await page.getByText("Now built on brimvale@1.2").first().waitFor({ timeout: MINUTE });
      const notices = page.getByRole("region", { name: "Notices" });

      const position = page.getByRole("group", { name: "Start position" });
      await position.getByText(/^chunk\/12 · npc\/5 · ↙/).waitFor({ timeout: MINUTE });
      await position.getByRole("button", { name: "Change…" }).click();
      const where = page.getByRole("dialog", { name: "Where a new game starts" });
      const startHere = where.getByRole("button", { name: "Start here" });
      await where.getByLabel("Chunk").fill("13");
      await where.getByText("A chunk of the game").first().waitFor({ timeout: MINUTE });
      for (const [pack, enabled] of [["17", false], ["50", false], ["5", true]]) {
        await where.getByLabel("NPC pack").fill(pack);
        assert.equal(await startHere.isEnabled(), enabled, `pack ${pack}`);
      }
      await where.getByLabel("x", { exact: true }).fill("16");
      await where.getByLabel("z", { exact: true }).fill("48");
      await where.getByLabel("Facing").selectOption("2");
      await walkAtWidths(page, "overview-start-position", []);
      await startHere.click();
      await notices.getByText("A new game starts on chunk/13").waitFor({ timeout: MINUTE });
      await where.waitFor({ state: "detached", timeout: MINUTE });
      // Read back: the row, and the command's own answer.
      await position.getByText(/^chunk\/13 · npc\/5 · →/).waitFor({ timeout: MINUTE });
      const boot = await callOk(page, "boot_get");
      assert.deepEqual([boot.chunk, boot.x, boot.z, boot.facing, boot.pack], [13, 16, 48, 2, 5]);

      const start = page.getByRole("group", { name: "Starts with" });
      await start.getByRole("button", { name: "Change…" }).click();
      const what = page.getByRole("dialog", { name: "What a new game starts with" });
      const save = what.getByRole("button", { name: "Save the start" });
      const level = what.getByLabel("Knight's level");
      await level.fill("150");
      assert.equal(await level.inputValue(), "99");
      await level.fill("0");
      assert.equal(await save.isDisabled(), true);
      await level.fill("7");
      await what.getByLabel("Rubies").fill("1000000");
      assert.equal(await save.isDisabled(), true);
      await what.getByLabel("Rubies").fill("2500");
      const flag = what.getByLabel("Story flags set at the start");
      await flag.fill("0xFD");
      await what.getByText("SET 0xFD wipes flags 0–63 instead.").waitFor();
      await flag.fill("0x20");
      await flag.press("Enter");
      await walkAtWidths(page, "overview-start-card-dialog", []);
      await save.click();
      await notices.getByText("Saved what a new game starts with").waitFor({ timeout: MINUTE });
      await what.waitFor({ state: "detached", timeout: MINUTE });
      await start.getByText("Knight lv 7, alone").waitFor({ timeout: MINUTE });
      await start.getByText("2,500 rubies · 1 flag").waitFor({ timeout: MINUTE });
      const card = await callOk(page, "start_get");
      assert.deepEqual([card.knight.level, card.rubies, card.flags], [7, 2500, [0x20]]);
      await walkAtWidths(page, "overview-base-start", ["[aria-label='Starts with']"]);
    });
  });
});
