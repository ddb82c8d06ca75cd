// An agent saves a line of npc/3 (usa-story) between the Text page's read of
// the pack's text and the page's save of a line the user typed over it: the
// page's save is held once it has left the page, naming the layer the user
// typed over as its base, the agent saves, and the save goes on. The user's
// line is saved, a line only the agent changed stays the agent's and the page
// shows it, and when both changed the same line the user is told the typed
// text was saved over the agent's, which the agent's next read shows. A line
// typed on while its save is on its way is saved next, measured from what
// that save wrote.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { openWithAgent, toolJson } from "./agent_client.mjs";
import { noticeShown, noticesRisen, recordNotices, SCREENS, useEditorSession, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const CLASH = "Your text is kept over an agent's";

/** How many calls of `cmd` the page has held, and how many answered with success. */
const counts = (page, cmd) =>
  page.evaluate((c) => ({ held: window.__tw.held().filter((h) => h === c).length, ok: window.__tw.settled(c).filter((s) => s.ok).length }), cmd);

describe("an agent saving between the Text page's read and its save", () => {
  test("the same line keeps the user's text with a notice; another line keeps the agent's; typing on saves next", async () => {
    await withPage(session, "agent-beside-text", [], async (page) => {
      await recordNotices(page);
      const client = await openWithAgent(session, page, "usa-story", "tw-e2e-beside-text");
      await page.clock.install();
      try {
        // Two lines the page lists, as the agent names them.
        await page.evaluate(() => (location.hash = "#/p/text?pack=3"));
        const listedLine = page.getByRole("navigation", { name: "Lines" }).locator(".text-line .mono");
        await listedLine.first().waitFor({ timeout: MINUTE });
        const listed = await listedLine.allTextContents();
        const dialogue = await toolJson(client, "get_dialogue", { pack: 3 });
        const [typedLine, otherLine] = dialogue.lines.filter((l) => listed.includes(l.offset));
        assert.ok(otherLine, `${JSON.stringify(listed)} ${JSON.stringify(dialogue.lines)}`);
        await page.evaluate((off) => (location.hash = `#/p/text?pack=3&offset=${off}`), typedLine.offset);
        const markup = page.locator("#text-markup");
        await markup.waitFor({ timeout: MINUTE });

        const cases = [
          // [what, the line the agent writes, its text, the user's text on the first line, whether both changed one line]
          ["the same line", typedLine, "AGENT SAME LINE", "PAGE SAME LINE", true],
          ["another line", otherLine, "AGENT OTHER LINE", "PAGE AGAIN", false],
        ];
        for (const [what, line, agentText, mine, clash] of cases) {
          const before = await counts(page, "edits_text_stage");
          await page.evaluate(() => window.__tw.hold("edits_text_stage"));
          await markup.fill(mine);
          // The page's dry run, made from what it read, waits to go; its save follows it.
          await page.waitForFunction(([c, n]) => window.__tw.held().filter((h) => h === c).length > n, ["edits_text_stage", before.held], { timeout: MINUTE });
          const edited = await toolJson(client, "edit_dialogue", { pack: 3, lines: [{ offset: line.offset, text: agentText }] });
          assert.equal(edited.saved, true, what);
          await page.evaluate(() => window.__tw.unhold("edits_text_stage"));
          // The dry run, then the save.
          await page.waitForFunction(([c, n]) => window.__tw.settled(c).filter((s) => s.ok).length >= n, ["edits_text_stage", before.ok + 2], { timeout: MINUTE });
          // The save names the layer the user typed over, not one read after the agent's save.
          const call = await page.evaluate(() => window.__tw.calls("edits_text_stage").at(-1));
          const at = (off) => String(Number(off));
          assert.equal(call.dryRun, false, what);
          assert.equal(call.edits[at(typedLine.offset)], mine, what);
          assert.notEqual(call.base[at(line.offset)], agentText, `${what}: the base is the read the user typed over`);
          if (!clash) assert.equal(call.edits[at(line.offset)], call.base[at(line.offset)], `${what}: the agent's line is no change of the page's`);
          if (clash) {
            await noticeShown(page, CLASH);
            await noticesRisen(page);
            await walkAtWidths(page, "agent-beside-text-clash", [".text-editor"], SCREENS);
          }
          const back = await toolJson(client, "get_dialogue", { pack: 3 });
          const text = (off) => back.lines.find((l) => l.offset === off)?.text;
          assert.equal(text(typedLine.offset), mine, `${what}: the user's line is saved`);
          if (!clash) assert.equal(text(line.offset), agentText, `${what}: the agent's line stays`);
          assert.equal(await markup.inputValue(), mine, what);
          // The list shows each line as the project now holds it.
          const shown = page.getByRole("navigation", { name: "Lines" }).locator(".text-line").filter({ hasText: line.offset }).locator(".text-line-text");
          await shown.filter({ hasText: clash ? mine : agentText }).waitFor({ timeout: MINUTE });
        }
        // Typed on while its save is on its way: the next save waits for it and is measured from what it saved.
        const before = await counts(page, "edits_text_stage");
        await page.evaluate(() => window.__tw.hold("edits_text_stage"));
        await markup.fill("TYPED ONCE");
        await page.waitForFunction(([c, n]) => window.__tw.held().filter((h) => h === c).length > n, ["edits_text_stage", before.held], { timeout: MINUTE });
        await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
        await markup.fill("TYPED ONCE MORE");
        // The page's pause after typing ends while the first save is held.
        await page.clock.runFor(1000);
        await page.clock.resume();
        await page.evaluate(() => window.__tw.unhold("edits_text_stage"));
        await page.waitForFunction(([c, n]) => window.__tw.settled(c).filter((s) => s.ok).length >= n, ["edits_text_stage", before.ok + 4], { timeout: MINUTE });
        const stages = await page.evaluate(() => window.__tw.calls("edits_text_stage").filter((a) => !a.dryRun));
        const typedAt = String(Number(typedLine.offset));
        assert.deepEqual(stages.slice(-2).map((a) => [a.base[typedAt], a.edits[typedAt]]), [["PAGE AGAIN", "TYPED ONCE"], ["TYPED ONCE", "TYPED ONCE MORE"]]);
        const typedOn = (await toolJson(client, "get_dialogue", { pack: 3 })).lines.find((l) => l.offset === typedLine.offset);
        assert.equal(typedOn.text, "TYPED ONCE MORE");

        const notices = await page.evaluate(() => window.__twNoticesSeen.join("\n"));
        assert.match(notices, new RegExp(`An agent changed npc/3 at ${typedLine.offset} while your edit waited to save`));
      } finally {
        await client.close();
      }
    });
  });
});
