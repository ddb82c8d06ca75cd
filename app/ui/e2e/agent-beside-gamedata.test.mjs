// An agent saves while the user's edit on the Game data page waits its two
// seconds to be saved (enemy/17 of usa-tables, HP base typed and left). The
// page's clock is held while the edit waits, so the agent's save always lands
// inside the wait; the clock then runs on and the page saves. What the user
// typed stays, what the agent saved elsewhere stays, and a value both changed
// keeps the user's with a notice saying so, which the agent's next read shows.
// An agent's save that lands as the wait ends holds the page's save until the
// tables it brings are in, so the page never sends the agent's fields back as
// they were.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { openWithAgent, toolJson } from "./agent_client.mjs";
import { noticeShown, recordNotices, SCREENS, useEditorSession, waitForSuccesses, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const CLASH = "Your edit is kept over an agent's";

/** Stops the page's timers where they are: a change waits to save until `resume`. */
async function holdTime(page) {
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
}

/** How many successful answers of `cmd` the page has had. */
const answered = (page, cmd) =>
  page.evaluate((c) => window.__tw.settled(c).filter((s) => s.ok).length, cmd);

/** Waits a minute at most until the page has had more than `seen` answers of `cmd`. */
describe("an agent saving while a Game data edit waits", () => {
  test("on the Game data page: same enemy, same field, another enemy, and an agent saving as the wait ends", async () => {
    await withPage(session, "agent-beside-gamedata", [], async (page) => {
      await recordNotices(page);
      const client = await openWithAgent(session, page, "usa-tables", "tw-e2e-beside-data");
      await page.clock.install();
      try {
        await page.evaluate(() => (location.hash = "#/p/data/enemies?enemy=17"));
        const form = page.getByRole("region", { name: "Enemy profile" });
        const hp = form.getByRole("textbox", { name: /^HP base/ });
        await hp.waitFor({ timeout: MINUTE });
        const start = await toolJson(client, "get_enemy", { index: 17 });
        const other = await toolJson(client, "get_enemy", { index: 18 });

        const cases = [
          // [what, the user's HP base, the agent's edit, what the page's field shows after, whether both changed one value]
          ["another field of the same enemy", 41, { index: 17, fields: { level: start.fields.level + 3 } }, false],
          ["the same field", 42, { index: 17, fields: { hpBase: 777 } }, true],
          ["another enemy", 43, { index: 18, fields: { gold: other.fields.gold + 5 } }, false],
        ];
        for (const [what, mine, edit, clash] of cases) {
          await holdTime(page);
          await hp.fill(String(mine));
          await hp.press("Tab");
          const reads = await answered(page, "data_enemies");
          const agent = await toolJson(client, "edit_enemy", edit);
          assert.equal(agent.fields[Object.keys(edit.fields)[0]], Object.values(edit.fields)[0], what);
          // The page reads the tables again for the agent's change; the typed value is still there.
          await waitForSuccesses(page, "data_enemies", reads);
          await page.waitForFunction(() => !document.querySelector(".gamedata-state"));
          assert.match(await hp.inputValue(), new RegExp(`^\\+?${mine}$`), `${what}: the typed HP base after the agent's save`);
          if (clash) await noticeShown(page, CLASH);

          const saves = await answered(page, "edits_enemy_stage");
          await page.clock.resume();
          await waitForSuccesses(page, "edits_enemy_stage", saves);
          // (The enemy form scrolls inside its column at 800 px: that column's layout is not this test's.)
          if (clash) await walkAtWidths(page, "agent-beside-gamedata-clash", [".gamedata-header"], SCREENS);
          const seventeen = await toolJson(client, "get_enemy", { index: 17 });
          assert.equal(seventeen.fields.hpBase, mine, `${what}: the user's HP base is saved`);
          const theirs = await toolJson(client, "get_enemy", { index: edit.index });
          for (const [field, value] of Object.entries(edit.fields)) {
            if (!clash) assert.equal(theirs.fields[field], value, `${what}: the agent's ${field} stays`);
          }
        }
        // The agent saves just as the wait ends: the page's save waits for the tables the agent's change brings.
        await holdTime(page);
        await hp.fill("44");
        await hp.press("Tab");
        const level = (await toolJson(client, "get_enemy", { index: 17 })).fields.level + 2;
        const heldReads = await page.evaluate(() => window.__tw.held().filter((c) => c === "data_enemies").length);
        await page.evaluate(() => window.__tw.hold("data_enemies"));
        await toolJson(client, "edit_enemy", { index: 17, fields: { level } });
        await page.waitForFunction((n) => window.__tw.held().filter((c) => c === "data_enemies").length > n, heldReads, { timeout: MINUTE });
        const asked = await page.evaluate(() => window.__tw.asked("edits_enemy_stage"));
        const saves = await answered(page, "edits_enemy_stage");
        await page.clock.runFor(2500);
        assert.equal(await page.evaluate(() => window.__tw.asked("edits_enemy_stage")), asked, "no save before the agent's tables are in");
        await page.evaluate(() => window.__tw.unhold("data_enemies"));
        await page.clock.resume();
        await waitForSuccesses(page, "edits_enemy_stage", saves);
        const both = await toolJson(client, "get_enemy", { index: 17 });
        assert.deepEqual([both.fields.hpBase, both.fields.level], [44, level], "the user's HP base and the agent's level");

        const notices = await page.evaluate(() => window.__twNoticesSeen.join("\n"));
        assert.match(notices, /An agent changed enemy\/17 HP base while your edit waited to save/);
      } finally {
        await client.close();
      }
    });
  });
});
