// The overview's header buttons, its emulator card and its new-game start in
// Chromium on `tarnwick --headless`, with the Play tests' game disc: Export
// BPS and Snapshots answer with their notices, Test in Redux and Build & test
// lead to the build page; with the game running in the editor the emulator
// card says so, Push changes syncs the project into it and Open Play leads to the Play page; on the retail
// project (the game tables' image) the start card reads what a new game starts with and offers no
// change. Photographed at 1024 and 1280 px during play.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callOk, openFromWelcome, resizeTo, screenshot, useEditorSession, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

describe("the overview's cards", () => {
  test("header buttons, the emulator card during play and its Push changes, the start card", async () => {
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
});
