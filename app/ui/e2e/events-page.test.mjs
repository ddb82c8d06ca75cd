// The Events page walked from the side bar on the packs disc at 1024 and 1280
// px: the pack list, npc/3's actors and text pool, an actor picked, and back;
// an actor's program edited, checked, staged, kept over a reload and put back
// to retail; a flag's uses in the story opening the Story page, and the
// Events and Flags pages going back to the story page that opened them.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callInPage, openFromWelcome, resizeTo, useEditorSession, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const walkWidths = (page, name) => walkAtWidths(page, `events-${name}`, [".events-list", ".events-detail"]);

describe("the Events page", () => {
  test("from the side bar: the packs, npc/3's actors and pool, an actor, and back", async () => {
    await withPage(session, "events-page", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-packs"]);
      await waitRoute(page, "/p/overview");

      const nav = page.getByRole("navigation", { name: "Workspace" });
      await nav.getByRole("link", { name: "Events", exact: true }).click();
      await waitRoute(page, "/p/events");
      const list = page.getByRole("navigation", { name: "Event packs" });
      const three = list.getByRole("button", { name: /^npc\/3 / });
      await three.waitFor({ timeout: MINUTE });
      assert.match(await three.textContent(), /^npc\/3 ?3 actors · \d+ lines/);
      await walkWidths(page, "list");

      await three.click();
      const detail = page.getByRole("region", { name: "Pack" });
      await detail.getByRole("heading", { name: "npc/3" }).waitFor({ timeout: MINUTE });
      assert.equal(await detail.locator(".events-table tbody tr").count(), 3);
      assert.ok(await detail.getByText("Hello there").first().isVisible());
      await detail.locator(".events-table tbody tr").nth(1).click();
      await page.waitForFunction(() => location.hash.includes("actor=1"));
      assert.equal(await detail.locator(".events-table tbody tr.is-selected td").first().textContent(), "1");
      await walkWidths(page, "pack");

      await page.keyboard.press("Alt+ArrowLeft");
      await page.waitForFunction(() => location.hash === "#/p/events");
      await page.keyboard.press("Alt+ArrowLeft");
      await waitRoute(page, "/p/overview");
      await resizeTo(page, 1280, 1000);
    });
  });

  test("an actor's program edited, staged and put back; unsaved text outlives a reload", async () => {
    await withPage(session, "events-script", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-packs"]);
      await waitRoute(page, "/p/overview");
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Events", exact: true }).click();
      await page.getByRole("navigation", { name: "Event packs" }).getByRole("button", { name: /^npc\/3 / }).click();
      const detail = page.getByRole("region", { name: "Pack" });
      await detail.locator(".events-table tbody tr").nth(1).click();

      const program = page.getByRole("region", { name: "Program" });
      const text = program.getByLabel("Program source");
      await text.waitFor({ timeout: MINUTE });
      const retail = await text.inputValue();
      assert.match(retail, /^\/\/ npc\/3 · actor 1 · D\+0x[0-9A-F]{4}\n/);
      const stage = program.getByRole("button", { name: "Stage", exact: true });
      const putBack = program.getByRole("button", { name: "Put back the retail program" });
      const status = program.getByRole("status");
      await page.waitForFunction(() => document.querySelector(".events-script-status")?.textContent?.startsWith("No problems found."), null, { timeout: MINUTE });
      assert.equal(await stage.getAttribute("title"), "Nothing changed.");
      assert.ok(await stage.isDisabled());
      assert.equal(await putBack.getAttribute("title"), "This actor already runs its retail program.");

      // A program that doesn't parse: findings, and Stage says why it is off.
      await text.fill("say (\n");
      await page.waitForFunction(() => /can't be staged yet/.test(document.querySelector(".events-script-status")?.textContent ?? ""), null, { timeout: MINUTE });
      assert.match(await stage.getAttribute("title"), /^Fix the errors first\. Line 1: /);
      assert.ok(await program.getByRole("list", { name: "Findings" }).isVisible());
      await program.getByRole("button", { name: "Discard changes" }).click();
      assert.equal(await text.inputValue(), retail);

      // An added line: checked, kept over a reload, then staged.
      await text.fill(`${retail}say "Howdy, stranger"\n`);
      await page.waitForFunction(() => /^No problems found\. Goes at D\+0x/.test(document.querySelector(".events-script-status")?.textContent ?? ""), null, { timeout: MINUTE });
      await page.reload();
      await text.waitFor({ timeout: MINUTE });
      await program.getByText("Your unsaved text is kept.").waitFor({ timeout: MINUTE });
      assert.equal(await text.inputValue(), `${retail}say "Howdy, stranger"\n`);
      await page.waitForFunction(() => document.querySelector(".events-script-status")?.textContent?.startsWith("No problems found."), null, { timeout: MINUTE });
      await walkAtWidths(page, "events-script-edit", [".events-list", ".events-detail", ".events-script"]);
      await stage.click();
      await page.getByText("Program staged").waitFor({ timeout: MINUTE });
      await program.locator(".badge", { hasText: "edited" }).waitFor({ timeout: MINUTE });
      assert.equal(await text.inputValue(), (await callInPage(page, "edits_script_source", { index: 3, slot: 1 })).value.dsl);
      assert.match(await text.inputValue(), /Howdy, stranger/);
      await walkAtWidths(page, "events-script-staged", [".events-list", ".events-detail", ".events-script"]);

      await putBack.click();
      await page.getByText("Retail program restored").waitFor({ timeout: MINUTE });
      await page.waitForFunction(() => !document.querySelector(".events-script .badge"), null, { timeout: MINUTE });
      assert.equal(await text.inputValue(), retail);
      assert.equal(await putBack.getAttribute("title"), "This actor already runs its retail program.");
    });
  });

  test("a flag's uses in the story open the Story page there; Events and Flags go back to the story page", async () => {
    await withPage(session, "events-uses", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-story"]);
      await waitRoute(page, "/p/overview");
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Story", exact: true }).click();
      await waitRoute(page, "/p/story");
      await page.locator(".story-chip", { hasText: "6.2" }).click();
      const story = page.getByRole("region", { name: "Story page" });
      await story.getByRole("heading", { name: "6.2", exact: true }).waitFor({ timeout: MINUTE });

      // A flag of the page on the Flags page: the story pages using it, and the way back.
      await story.locator(".story-flag", { hasText: "0x041" }).click();
      await waitRoute(page, "/p/flags");
      const uses = page.getByRole("region", { name: "Used in the story" });
      const use = uses.getByRole("link", { name: "6.2", exact: true });
      await use.waitFor({ timeout: MINUTE });
      await walkAtWidths(page, "flags-uses", [".flags-list", ".flag-detail"]);
      await page.getByRole("button", { name: "← Back to Story" }).click();
      await waitRoute(page, "/p/story");
      await story.getByRole("heading", { name: "6.2", exact: true }).waitFor({ timeout: MINUTE });
      await page.keyboard.press("Alt+ArrowLeft");
      await waitRoute(page, "/p/flags");

      // The use opens the story page at its node.
      await use.click();
      await waitRoute(page, "/p/story");
      await page.waitForFunction(() => /[?&]at=\d+/.test(location.hash));
      await story.locator(".story-flow li.is-at").first().waitFor({ timeout: MINUTE });

      // The page's actor on the Events page, with its program, and back to the story page.
      await story.getByRole("button", { name: "Open in Events" }).click();
      await waitRoute(page, "/p/events");
      await page.getByRole("region", { name: "Program" }).getByLabel("Program source").waitFor({ timeout: MINUTE });
      await walkAtWidths(page, "events-from-story", [".events-list", ".events-detail", ".events-script"]);
      await page.getByRole("button", { name: "← Back to Story" }).click();
      await waitRoute(page, "/p/story");
      await story.getByRole("heading", { name: "6.2", exact: true }).waitFor({ timeout: MINUTE });
      await resizeTo(page, 1280, 1000);
    });
  });
});
