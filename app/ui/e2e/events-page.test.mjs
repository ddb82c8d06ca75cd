// The Events page walked from the side bar on the packs disc at 1024 and 1280
// px: the pack list (the files that aren't event packs greyed, with the
// reason, and not opened), npc/3's actors and text pool, an actor picked, and back;
// an actor's program edited, checked, staged, kept over a reload and put back
// to retail; a flag's uses in the story opening the Story page, and the
// Events and Flags pages going back to the story page that opened them; with
// a program open at 800×600, 1024×768 and 1280×800, the program in the
// window, every speaker read whole and the program's text wrapped.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callInPage, callOk, openFromWelcome, resizeTo, SCREENS, useEditorSession, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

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
      // Files of the pack table that aren't event packs are listed greyed, with the reason, and don't open.
      const notPacks = list.getByRole("button").filter({ hasText: "Not an event pack" });
      const shut = await notPacks.evaluateAll((bs) => bs.map((b) => ({ id: b.querySelector(".mono").textContent, disabled: b.disabled, title: b.title, colour: getComputedStyle(b).color })));
      assert.ok(shut.length > 0, "the disc has files that aren't event packs");
      const open = await three.evaluate((b) => getComputedStyle(b).color);
      for (const s of shut) {
        assert.equal(s.disabled, true, `${s.id} can't be opened`);
        assert.equal(s.title, "Not an event pack: the file has no pack header, so it holds no actors, text or tables.", s.id);
        assert.notEqual(s.colour, open, `${s.id} is greyed`);
      }
      // A link naming one says so, instead of failing to read it.
      const shutIndex = shut[0].id.split("/")[1];
      await page.evaluate((i) => (location.hash = `#/p/events?pack=${i}`), shutIndex);
      await page.getByText(`${shut[0].id}: Not an event pack: the file has no pack header`).waitFor({ timeout: MINUTE });
      assert.equal(await page.getByText(/^Couldn.t read npc\//).count(), 0);
      await page.evaluate(() => history.back());
      await waitRoute(page, "/p/events");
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
      await detail.locator(".events-table tbody tr").nth(2).focus();
      await page.keyboard.press("Enter");
      await page.waitForFunction(() => location.hash.includes("actor=2"));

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
      // The pack's detail says what the project changed against retail.
      await detail.locator(".events-edited", { hasText: /^The project changed 1 program\b/ }).waitFor({ timeout: MINUTE });
      await walkAtWidths(page, "events-script-staged", [".events-list", ".events-detail", ".events-script"]);

      await putBack.click();
      await page.getByText("Retail program restored").waitFor({ timeout: MINUTE });
      await page.waitForFunction(() => !document.querySelector(".events-script .badge"), null, { timeout: MINUTE });
      assert.equal(await text.inputValue(), retail);
      assert.equal(await putBack.getAttribute("title"), "This actor already runs its retail program.");
    });
  });

  test("with a program open, at each window size the program is in the window, the speakers read whole and its text wraps", async () => {
    await withPage(session, "events-program-sizes", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-packs"]);
      await waitRoute(page, "/p/overview");
      const layout = await callOk(page, "events_pack", { index: 3 });
      const speakers = layout.actors.map((a) => a.error ?? a.speaker ?? "no speaker");
      assert.ok(speakers.some((s) => s.length > 8), `a speaker long enough to be cut: ${JSON.stringify(speakers)}`);
      await page.goto(`${session.editor.address}#/p/events?pack=3&actor=1`);
      const program = page.getByRole("region", { name: "Program" });
      const text = program.getByLabel("Program source");
      await text.waitFor({ timeout: MINUTE });
      // A line longer than any window: it wraps, it doesn't scroll the field sideways.
      await text.fill(`${await text.inputValue()}say "${"A long line that the field has to wrap, ".repeat(6)}"\n`);
      const detail = page.getByRole("region", { name: "Pack" });
      const cells = detail.locator(".events-table tbody tr td:nth-child(2)");
      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        await page.evaluate(() => document.querySelector(".workspace-main")?.scrollTo(0, 0));
        const at = `${width}×${height}`;
        const box = await program.boundingBox();
        const heading = await program.getByRole("heading", { name: "Program of actor 1" }).boundingBox();
        assert.ok(heading.y >= 0 && box.y + 120 <= height, `${at}: the program starts at y ${Math.round(box.y)}, below the window`);
        // Every speaker's whole text on its row: nothing cut or ellipsised.
        assert.deepEqual(await cells.allInnerTexts(), speakers, `${at}: the Speaker column`);
        const cut = await cells.evaluateAll((tds) => tds.filter((td) => td.scrollWidth > td.clientWidth + 1 || td.scrollHeight > td.clientHeight + 1).map((td) => td.textContent));
        assert.deepEqual(cut, [], `${at}: speakers cut`);
        const [scroll, client] = await text.evaluate((el) => [el.scrollWidth, el.clientWidth]);
        assert.ok(scroll <= client + 1, `${at}: the program's text scrolls sideways (${scroll} px in ${client})`);
        await walkAtWidths(page, "events-program", [".events-list", ".events-detail", ".events-script"], [[width, height]]);
      }
    });
  });

  test("an actor's program edited as a tree: statements added, changed, moved and staged; a kept tree outlives a reload", async () => {
    await withPage(session, "events-tree", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-packs"]);
      await waitRoute(page, "/p/overview");
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Events", exact: true }).click();
      await page.getByRole("navigation", { name: "Event packs" }).getByRole("button", { name: /^npc\/3 / }).click();
      await page.getByRole("region", { name: "Pack" }).locator(".events-table tbody tr").nth(1).click();
      const program = page.getByRole("region", { name: "Program" });
      const text = program.getByLabel("Program source");
      await text.waitFor({ timeout: MINUTE });
      const retail = await callInPage(page, "edits_script_source", { index: 3, slot: 1 });
      const toTree = program.getByRole("button", { name: "Tree", exact: true });
      const toText = program.getByRole("button", { name: "Source text", exact: true });
      const stage = program.getByRole("button", { name: "Stage", exact: true });

      // Unsaved text keeps the tree closed, and says why.
      await text.fill(`${await text.inputValue()}end\n`);
      assert.ok(await toTree.isDisabled());
      assert.match(await toTree.getAttribute("title"), /^Stage or discard your text changes first/);
      await program.getByRole("button", { name: "Discard changes" }).click();
      await toTree.click();
      const tree = program.getByRole("group", { name: "Program tree" });
      const rows = tree.locator(".tree-node");
      await rows.first().waitFor({ timeout: MINUTE });
      const before = await rows.count();
      assert.ok(before >= 1);
      assert.equal(await stage.getAttribute("title"), "Nothing changed.");
      assert.ok(await program.getByRole("button", { name: "Put back the retail program" }).isDisabled());

      // A statement added at the end, made a flag set, given a bad flag, then a line, and moved above the end.
      await tree.getByRole("button", { name: "+ Statement", exact: true }).click();
      assert.equal(await rows.count(), before + 1);
      const added = rows.nth(before);
      await added.getByRole("combobox", { name: `Statement ${before + 1}` }).selectOption({ label: "set" });
      const flag = added.locator(":scope > .tree-row .tree-arg input");
      assert.equal(await flag.inputValue(), "0x000");
      await flag.fill("0x10000");
      assert.equal(await flag.getAttribute("aria-invalid"), "true");
      assert.match(await stage.getAttribute("title"), /^Fix the field marked in red first\. A flag is a number 0–65535/);
      assert.ok(await toText.isDisabled());
      assert.match(await toText.getAttribute("title"), /^Stage or discard your tree changes first/);
      await flag.fill("0x041");
      // The tree is checked as it changes: a statement after the program's end can't be read back.
      await program.getByRole("list", { name: "Findings" }).getByText(/The program stops here: /).waitFor({ timeout: MINUTE });
      assert.match(await stage.getAttribute("title"), /^Fix the errors first\. The program stops here: /);
      await added.getByRole("combobox", { name: `Statement ${before + 1}` }).selectOption({ label: "say" });
      await added.locator(":scope > .tree-row .tree-arg input").fill("Howdy from the tree");
      await added.getByRole("button", { name: "Move up" }).click();
      await program.getByRole("button", { name: "Stage", exact: true, disabled: false }).waitFor({ timeout: MINUTE });
      assert.equal(await stage.getAttribute("title"), null);
      assert.match(await program.locator(".events-script-status").textContent(), /^No problems found\. Goes at D\+0x/);
      assert.equal(await rows.nth(before - 1).locator(":scope > .tree-row .tree-arg input").inputValue(), "Howdy from the tree");
      assert.ok(await rows.nth(before).getByRole("button", { name: "Move down" }).isDisabled());
      await walkAtWidths(page, "events-tree-edit", [".events-list", ".events-detail", ".events-script"]);

      // The tree is kept over a reload and opens as a tree.
      await page.reload();
      await program.getByText("Your unsaved tree is kept.").waitFor({ timeout: MINUTE });
      await rows.nth(before - 1).waitFor({ timeout: MINUTE });
      assert.equal(await rows.nth(before - 1).locator(":scope > .tree-row .tree-arg input").inputValue(), "Howdy from the tree");

      // Leaving says the tree is kept; back on the Events page the pack list and the actors' table mark it.
      const workspace = page.getByRole("navigation", { name: "Workspace" });
      await workspace.getByRole("link", { name: "Text", exact: true }).click();
      await page.getByText("Your unsaved program of npc/3 actor 1 is kept").waitFor({ timeout: MINUTE });
      await workspace.getByRole("link", { name: "Events", exact: true }).click();
      const packList = page.getByRole("navigation", { name: "Event packs" });
      const keptPack = packList.getByRole("button", { name: /^npc\/3 / });
      await keptPack.getByText("Unsaved program kept: actor 1", { exact: true }).waitFor({ timeout: MINUTE });
      assert.equal(await packList.getByText(/^Unsaved programs? kept/).count(), 1, "only the pack with the kept tree is marked");
      await keptPack.click();
      const keptRow = page.getByRole("region", { name: "Pack" }).locator(".events-table tbody tr").nth(1);
      const keptMark = keptRow.locator(".badge", { hasText: "unsaved" });
      await keptMark.waitFor({ timeout: MINUTE });
      assert.equal(await keptMark.getAttribute("title"), "Your unsaved program is kept: pick the actor to go on with it.");
      await keptRow.click();
      await program.getByText("Your unsaved tree is kept.").waitFor({ timeout: MINUTE });
      await rows.nth(before - 1).waitFor({ timeout: MINUTE });

      // Staged through the tree: the text view shows the new line.
      await stage.click();
      await page.getByText("Program staged").waitFor({ timeout: MINUTE });
      await program.locator(".badge", { hasText: "edited" }).waitFor({ timeout: MINUTE });
      const staged = (await callInPage(page, "edits_script_source", { index: 3, slot: 1 })).value;
      assert.match(staged.dsl, /say @0x0070 {2}\/\/ "Yes"\nsay "Howdy from the tree"\n/);
      assert.equal(await stage.getAttribute("title"), "Nothing changed.");
      await walkAtWidths(page, "events-tree-staged", [".events-list", ".events-detail", ".events-script"]);
      await toText.click();
      assert.equal(await text.inputValue(), staged.dsl);

      // A jump to a label the program lacks, added above the end: the check says so as staging would, and Stage says why it is off.
      await toTree.click();
      await rows.first().waitFor({ timeout: MINUTE });
      const now = await rows.count();
      const clean = () => page.waitForFunction(() => /^No problems found\./.test(document.querySelector(".events-script-status")?.textContent ?? ""), null, { timeout: MINUTE });
      await rows.nth(now - 2).getByRole("button", { name: "Add a statement below" }).click();
      const jump = rows.nth(now - 1);
      const jumpTo = jump.locator(":scope > .tree-row .tree-arg input");
      await jump.getByRole("combobox", { name: `Statement ${now}` }).selectOption({ label: "goto" });
      await jumpTo.fill("Nowhere");
      const findings = program.getByRole("list", { name: "Findings" });
      await findings.getByText("No label `Nowhere` in this program.").waitFor({ timeout: MINUTE });
      assert.match(await program.locator(".events-script-status").textContent(), /^1 error: the program can't be staged yet\./);
      assert.equal(await stage.getAttribute("title"), "Fix the errors first. No label `Nowhere` in this program.");
      // The finding's code sits on a details line under its sentence.
      const finding = findings.locator(".events-finding").first();
      const [said, code] = await Promise.all([finding.locator(".badge").boundingBox(), finding.locator(".error-details").boundingBox()]);
      assert.ok(code.y >= said.y + said.height, "the code shares the sentence's line");
      for (const width of [1024, 1280]) {
        await resizeTo(page, width, 860);
        await findings.scrollIntoViewIfNeeded();
        await walkAtWidths(page, "events-tree-finding", [".events-list", ".events-detail", ".events-script"], [width]);
      }

      // A label added below the jump takes the name, and renaming it takes the jump with it.
      await jump.getByRole("button", { name: "Add a statement below" }).click();
      const mark = rows.nth(now);
      await mark.getByRole("combobox", { name: `Statement ${now + 1}` }).selectOption({ label: "label" });
      const markName = mark.locator(":scope > .tree-row .tree-arg input");
      await markName.fill("Nowhere");
      await clean();
      await markName.fill("Somewhere");
      assert.equal(await jumpTo.inputValue(), "Somewhere");
      await clean();
      for (const width of [1024, 1280]) {
        await resizeTo(page, width, 860);
        await markName.scrollIntoViewIfNeeded();
        await walkAtWidths(page, "events-tree-label", [".events-list", ".events-detail", ".events-script"], [width]);
      }
      await program.getByRole("button", { name: "Stage", exact: true, disabled: false }).waitFor({ timeout: MINUTE });
      // Deleting the label leaves the jump without one again.
      await mark.getByRole("button", { name: "Delete" }).click();
      await findings.getByText("No label `Somewhere` in this program.").waitFor({ timeout: MINUTE });
      assert.deepEqual((await callInPage(page, "edits_script_source", { index: 3, slot: 1 })).value, staged);

      // The jump made an if block: a condition, and a statement added to its then lane.
      await jump.getByRole("combobox", { name: `Statement ${now}` }).selectOption({ label: "if … then … else" });
      assert.equal(await jump.getByRole("combobox", { name: "Condition" }).inputValue(), String(0x0b));
      assert.equal(await jump.locator(":scope > .tree-row .tree-arg input").inputValue(), "0x000");
      await jump.getByRole("button", { name: "+ Statement in then" }).click();
      const inner = jump.locator(".tree-lane").first().locator(".tree-node");
      assert.equal(await inner.count(), 1);
      assert.equal(await inner.locator(".tree-arg input").inputValue(), "New line");
      assert.equal(await jump.locator(".tree-lane").nth(1).locator(".tree-node").count(), 0);
      await jump.getByRole("combobox", { name: "Condition" }).selectOption({ label: "yes" });
      assert.equal(await jump.locator(":scope > .tree-row .tree-arg input").count(), 0);
      assert.equal(await inner.count(), 1, "another condition keeps the lanes");
      await walkAtWidths(page, "events-tree-block", [".events-list", ".events-detail", ".events-script"]);
      await program.getByRole("button", { name: "Discard changes" }).click();
      assert.equal(await rows.count(), now);

      await program.getByRole("button", { name: "Put back the retail program" }).click();
      await page.getByText("Retail program restored").waitFor({ timeout: MINUTE });
      await page.waitForFunction(() => !document.querySelector(".events-script .badge"), null, { timeout: MINUTE });
      assert.equal(await rows.count(), before);
      assert.deepEqual((await callInPage(page, "edits_script_source", { index: 3, slot: 1 })).value, retail.value);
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
