// An agent saves a line of npc/3 (usa-story) while a line the user typed on
// the Text page waits to be saved: the page's save is held just before it
// reads the pack's text again, the agent saves, and the save goes on. The
// user's line is saved, a line only the agent changed stays the agent's, and
// when both changed the same line the user is told the typed text was saved
// over the agent's, which the agent's next read shows.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { openWithAgent, toolJson } from "./agent_client.mjs";
import { noticeShown, recordNotices, SCREENS, useEditorSession, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const CLASH = "Your text is kept over an agent's";

/** How many calls of `cmd` the page has held, and how many answered with success. */
const counts = (page, cmd) =>
  page.evaluate((c) => ({ held: window.__tw.held().filter((h) => h === c).length, ok: window.__tw.settled(c).filter((s) => s.ok).length }), cmd);

describe("an agent saving while a typed line waits", () => {
  test("the same line keeps the user's text with a notice; another line keeps the agent's", async () => {
    await withPage(session, "agent-beside-text", [], async (page) => {
      await recordNotices(page);
      const client = await openWithAgent(session, page, "usa-story", "tw-e2e-beside-text");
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
          const before = await counts(page, "edits_text_state");
          const saves = (await counts(page, "edits_text_stage")).ok;
          await page.evaluate(() => window.__tw.hold("edits_text_state"));
          await markup.fill(mine);
          // The save has priced the line and waits to read the pack's text again.
          await page.waitForFunction(([c, n]) => window.__tw.held().filter((h) => h === c).length > n, ["edits_text_state", before.held], { timeout: MINUTE });
          const edited = await toolJson(client, "edit_dialogue", { pack: 3, lines: [{ offset: line.offset, text: agentText }] });
          assert.equal(edited.saved, true, what);
          await page.evaluate(() => window.__tw.unhold("edits_text_state"));
          // The dry run, then the save.
          await page.waitForFunction(([c, n]) => window.__tw.settled(c).filter((s) => s.ok).length >= n, ["edits_text_stage", saves + 2], { timeout: MINUTE });
          if (clash) {
            await noticeShown(page, CLASH);
            await walkAtWidths(page, "agent-beside-text-clash", [".text-editor"], SCREENS);
          }
          const back = await toolJson(client, "get_dialogue", { pack: 3 });
          const text = (off) => back.lines.find((l) => l.offset === off)?.text;
          assert.equal(text(typedLine.offset), mine, `${what}: the user's line is saved`);
          if (!clash) assert.equal(text(line.offset), agentText, `${what}: the agent's line stays`);
          assert.equal(await markup.inputValue(), mine, what);
        }
        const notices = await page.evaluate(() => window.__twNoticesSeen.join("\n"));
        assert.match(notices, new RegExp(`An agent changed npc/3 at ${typedLine.offset} while your edit waited to save`));
      } finally {
        await client.close();
      }
    });
  });
});
