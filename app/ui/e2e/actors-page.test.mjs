// The Actors page walked from the side bar on the packs disc at 1024 and 1280
// px: npc/3's actors, a retail actor taken out and put back, the programs, the
// other packs' characters with the page busy while they are read, and a
// character file asked for by a typed path when no dialog can be shown.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callInPage, openFromWelcome, resizeTo, useEditorSession, waitForHeld, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const walkWidths = (page, name) => walkAtWidths(page, `actors-${name}`, [".events-list", ".events-detail"]);

describe("the Actors page", () => {
  test("from the side bar: npc/3's actors taken out and put back, its characters and programs", async () => {
    await withPage(session, "actors-page", ["chars_sources"], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-packs"]);
      await waitRoute(page, "/p/overview");
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Actors", exact: true }).click();
      await waitRoute(page, "/p/actors");
      const three = page.getByRole("navigation", { name: "Packs" }).getByRole("button", { name: /^npc\/3 / });
      await three.waitFor({ timeout: MINUTE });
      await walkWidths(page, "list");
      await three.click();
      const detail = page.getByRole("region", { name: "Pack actors" });
      await detail.getByRole("heading", { name: "npc/3" }).waitFor({ timeout: MINUTE });
      const rows = detail.locator(".actors-table tbody tr");
      assert.equal(await rows.count(), 3);

      // Nothing chosen: both edits are off and say why.
      const takeOut = detail.getByRole("button", { name: /^Take out/ });
      const putBack = detail.getByRole("button", { name: /^Put back/ });
      assert.ok(await takeOut.isDisabled());
      assert.equal(await takeOut.getAttribute("title"), "Choose retail actors that are in the game to take out.");
      assert.ok(await putBack.isDisabled());
      assert.equal(await putBack.getAttribute("title"), "Choose actors that were taken out to put them back.");
      const boxes = detail.locator(".actors-table tbody input[type=checkbox]");
      for (let i = 0; i < (await boxes.count()); i++) {
        if (await boxes.nth(i).isDisabled()) assert.ok((await boxes.nth(i).getAttribute("title"))?.length > 0, `box ${i} says why it is off`);
      }

      // The last actor taken out, read back from the project, and put back.
      const last = rows.last();
      const slot = Number(await last.locator("td").nth(1).textContent());
      await last.locator("input[type=checkbox]").check();
      await takeOut.click();
      await last.locator(".badge", { hasText: "taken out" }).waitFor({ timeout: MINUTE });
      const roster = await callInPage(page, "world_roster", { id: 0, pack: 3 });
      assert.deepEqual(roster.value.removed, [slot]);
      await walkWidths(page, "taken-out");
      await last.locator("input[type=checkbox]").check();
      await putBack.click();
      await page.waitForFunction(() => ![...document.querySelectorAll(".actors-table .badge")].some((b) => b.textContent === "taken out"), null, { timeout: MINUTE });
      assert.deepEqual((await callInPage(page, "world_roster", { id: 0, pack: 3 })).value.removed, []);

      // The other packs' characters: the page says it is reading while the call runs.
      const show = detail.getByRole("button", { name: "Show characters of other packs" });
      await show.click();
      await waitForHeld(page, "chars_sources");
      await detail.getByRole("status").filter({ hasText: "Reading the characters of every other pack" }).waitFor({ timeout: MINUTE });
      assert.ok(await detail.getByRole("button", { name: "Show characters of other packs" }).isDisabled());
      assert.equal(await detail.getByRole("button", { name: "Show characters of other packs" }).getAttribute("title"), "The other packs are being read.");
      await page.evaluate(() => window.__tw.release());
      await detail.getByRole("list", { name: "Characters of other packs" }).waitFor({ timeout: MINUTE });
      const sources = await callInPage(page, "chars_sources");
      assert.equal(await detail.locator(".actors-sources li").count(), Math.max(1, sources.value.length));

      // A character file: headless, the page asks for its path; a missing file is refused in a sentence.
      await detail.getByRole("button", { name: "Bring a character from a file…" }).click();
      const input = page.getByLabel("Bring a character from a file (a .twchar file)");
      await input.waitFor({ timeout: MINUTE });
      await input.fill("/nonexistent/hero.twchar");
      await page.getByRole("button", { name: "Bring", exact: true }).click();
      await page.locator(".notice-danger").first().waitFor({ timeout: MINUTE });

      // A program opened and decoded.
      const program = detail.locator(".events-pool button").first();
      await program.click();
      await detail.locator(".actors-program").waitFor({ timeout: MINUTE });
      await walkWidths(page, "pack");

      await page.keyboard.press("Alt+ArrowLeft");
      await page.waitForFunction(() => location.hash === "#/p/actors");
      await page.keyboard.press("Alt+ArrowLeft");
      await waitRoute(page, "/p/overview");
      await resizeTo(page, 1280, 1000);
    });
  });
});
