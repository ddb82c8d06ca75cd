// An agent saves beside the user on the Game data page (enemy/17 of
// usa-tables, a field typed and left). The page's clock is held so the
// agent's save lands where each case needs it: while the user's edit waits its
// two seconds to be saved, or after the page has sent its save from what it
// read and before the editor takes it (the save held in the page). What the
// user typed is saved, what the agent saved elsewhere stays, a value both
// changed keeps the user's with a notice naming it, and the page shows what
// the project holds. Undo then takes back only the user's own field: an
// agent's field of the same enemy or of another one stays, and where the
// agent changed the very field since, Undo leaves it and says so.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { openWithAgent, toolJson } from "./agent_client.mjs";
import { noticeShown, noticesRisen, recordNotices, SCREENS, useEditorSession, waitForSuccesses, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const CLASH = "Your edit is kept over an agent's";
const LEFT = "An agent's edit is left in place";

/** Stops the page's timers where they are: a change waits to save until `resume`. */
async function holdTime(page) {
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
}

/** How many successful answers of `cmd` the page has had. */
const answered = (page, cmd) => page.evaluate((c) => window.__tw.settled(c).filter((s) => s.ok).length, cmd);

/** Waits a minute at most until the form's fields (by the start of their names) show the numbers of `want`: the
 * page checks them at each frame it draws. */
async function formShows(page, field, want) {
  const labels = Object.keys(want);
  const inputs = await Promise.all(labels.map((label) => field(label).elementHandle({ timeout: MINUTE })));
  const numbers = labels.map((label) => want[label]);
  const shown = ([els, ns]) => els.every((e, i) => Number(e.value.replace(/^\+/, "")) === ns[i]);
  const held = await page.waitForFunction(shown, [inputs, numbers], { timeout: MINUTE }).then(() => true, () => false);
  if (!held) {
    const seen = {};
    for (const label of labels) seen[label] = Number((await field(label).inputValue()).replace(/^\+/, ""));
    assert.fail(`the form shows ${JSON.stringify(seen)}, the project holds ${JSON.stringify(want)}`);
  }
}

describe("an agent saving beside a Game data edit", () => {
  test("in the wait and just before the save both edits are kept and a clash is named; Undo takes back only the user's field", async () => {
    await withPage(session, "agent-beside-gamedata", [], async (page) => {
      await recordNotices(page);
      const client = await openWithAgent(session, page, "usa-tables", "tw-e2e-beside-data");
      await page.clock.install();
      try {
        await page.evaluate(() => (location.hash = "#/p/data/enemies?enemy=17"));
        const form = page.getByRole("region", { name: "Enemy profile" });
        const field = (label) => form.getByRole("textbox", { name: new RegExp(`^${label}`) });
        await field("HP base").waitFor({ timeout: MINUTE });
        const enemy = async (index) => (await toolJson(client, "get_enemy", { index })).fields;

        // The agent saves while the typed value waits its two seconds ("in the wait"),
        // or once the page has sent its save from the values it read and before the
        // editor takes it ("before the save": the page's save is held until the agent's is in).
        const level = async (more) => ({ index: 17, fields: { level: (await enemy(17)).level + more } });
        const gold = async (more) => ({ index: 18, fields: { gold: (await enemy(18)).gold + more } });
        const cases = [
          // [when, what, the user's field (its label and name), the user's value, the agent's edit, whether both changed one value]
          ["in the wait", "another field of the same enemy", ["HP base", "hpBase"], 41, () => level(3), false],
          ["in the wait", "the same field", ["HP base", "hpBase"], 42, async () => ({ index: 17, fields: { hpBase: 777 } }), true],
          ["in the wait", "another enemy", ["HP base", "hpBase"], 43, () => gold(5), false],
          ["before the save", "another field of the same enemy", ["EXP", "exp"], 51, () => level(4), false],
          ["before the save", "the same field", ["EXP", "exp"], 52, async () => ({ index: 17, fields: { exp: 888 } }), true],
          ["before the save", "another enemy", ["EXP", "exp"], 53, () => gold(6), false],
        ];
        let walked = false;
        for (const [when, about, [label, name], mine, agentEdit, clash] of cases) {
          const what = `${when}, ${about}`;
          const edit = await agentEdit();
          const read = (await enemy(17))[name];
          await holdTime(page);
          await field(label).fill(String(mine));
          await field(label).press("Tab");
          const saves = await answered(page, "edits_enemy_stage");
          const sent = await page.evaluate(() => window.__tw.calls("edits_enemy_stage").length);
          if (when === "in the wait") {
            const reads = await answered(page, "data_enemies");
            await toolJson(client, "edit_enemy", edit);
            // The page reads the tables again for the agent's change; the typed value is still there.
            await waitForSuccesses(page, "data_enemies", reads);
            await page.waitForFunction(() => !document.querySelector(".gamedata-state"));
            assert.match(await field(label).inputValue(), new RegExp(`^\\+?${mine}$`), `${what}: the typed value after the agent's save`);
            assert.equal(await page.evaluate(() => window.__tw.calls("edits_enemy_stage").length), sent, `${what}: nothing saved in the wait`);
            await page.clock.resume();
          } else {
            await page.evaluate(() => window.__tw.hold("edits_enemy_stage"));
            await page.clock.resume();
            await page.waitForFunction((n) => window.__tw.calls("edits_enemy_stage").length > n, sent, { timeout: MINUTE });
            await toolJson(client, "edit_enemy", edit);
            await page.evaluate(() => window.__tw.unhold("edits_enemy_stage"));
          }
          await waitForSuccesses(page, "edits_enemy_stage", saves);
          // The save names the user's field as the draft was made from it, and changes nothing else.
          const call = await page.evaluate(() => window.__tw.calls("edits_enemy_stage").at(-1));
          const changed = Object.keys(call.fields).filter((f) => call.fields[f] !== call.read[f]);
          assert.deepEqual([call.index, changed, call.read[name], call.fields[name], call.undo], [17, [name], read, mine, undefined], what);
          if (clash) {
            await noticeShown(page, `An agent changed enemy/17 ${label} while your edit waited to save`);
            if (!walked) {
              walked = true;
              await noticesRisen(page);
              // (The enemy form scrolls inside its column at 800 px: that column's layout is not this test's.)
              await walkAtWidths(page, "agent-beside-gamedata-clash", [".gamedata-header"], SCREENS);
            }
          }
          const seventeen = await enemy(17);
          assert.equal(seventeen[name], mine, `${what}: the user's value is saved`);
          const theirs = await enemy(edit.index);
          if (!clash) for (const [f, value] of Object.entries(edit.fields)) assert.equal(theirs[f], value, `${what}: the agent's ${f} stays`);
          // What the page shows is what the project holds.
          await formShows(page, field, { [label]: mine, Level: seventeen.level, "HP base": seventeen.hpBase });
        }

        // Undo after the agent saved another field of the same enemy, and a field of another.
        const undo = page.getByRole("button", { name: "Undo", exact: true });
        const redo = page.getByRole("button", { name: "Redo", exact: true });
        const was = (await enemy(17)).hpBase;
        let saves = await answered(page, "edits_enemy_stage");
        await field("HP base").fill("61");
        await field("HP base").press("Tab");
        await waitForSuccesses(page, "edits_enemy_stage", saves);
        const agentLevel = (await enemy(17)).level + 5;
        const agentGold = (await enemy(18)).gold + 7;
        await toolJson(client, "edit_enemy", { index: 17, fields: { level: agentLevel } });
        await toolJson(client, "edit_enemy", { index: 18, fields: { gold: agentGold } });
        for (const [what, button, hpBase] of [
          ["undone", undo, was],
          ["redone", redo, 61],
        ]) {
          saves = await answered(page, "edits_enemy_stage");
          await button.click();
          await waitForSuccesses(page, "edits_enemy_stage", saves);
          const call = await page.evaluate(() => window.__tw.calls("edits_enemy_stage").at(-1));
          // Only the HP base changes between what the undo read and what it wants.
          const changed = Object.keys(call.fields).filter((f) => call.fields[f] !== call.read[f]);
          assert.deepEqual([call.index, call.undo, changed, call.fields.hpBase], [17, true, ["hpBase"], hpBase], what);
          assert.deepEqual([(await enemy(17)).hpBase, (await enemy(17)).level, (await enemy(18)).gold], [hpBase, agentLevel, agentGold], `${what}: the agent's level and gold stay`);
          await formShows(page, field, { "HP base": hpBase, Level: agentLevel });
        }

        // Undo after the agent saved the same field: the agent's value stays, and the page says so.
        saves = await answered(page, "edits_enemy_stage");
        await field("HP base").fill("62");
        await field("HP base").press("Tab");
        await waitForSuccesses(page, "edits_enemy_stage", saves);
        await toolJson(client, "edit_enemy", { index: 17, fields: { hpBase: 999 } });
        saves = await answered(page, "edits_enemy_stage");
        await undo.click();
        await waitForSuccesses(page, "edits_enemy_stage", saves);
        await noticeShown(page, LEFT);
        await noticeShown(page, "An agent changed enemy/17 HP base since your edit, so it is left as the agent saved it.");
        assert.equal((await enemy(17)).hpBase, 999, "the agent's HP base stays");
        await formShows(page, field, { "HP base": 999 });
        await noticesRisen(page);
        await walkAtWidths(page, "agent-beside-gamedata-undo", [".gamedata-header"], SCREENS);

        // Only enemy/17, which the user edited, was ever saved from the page; no notice named a field the user left alone.
        const indexes = await page.evaluate(() => [...new Set(window.__tw.calls("edits_enemy_stage").map((a) => a.index))]);
        assert.deepEqual(indexes, [17]);
        const notices = await page.evaluate(() => window.__twNoticesSeen.join("\n"));
        assert.doesNotMatch(notices, /enemy\/17 level|enemy\/18/);
        assert.match(notices, new RegExp(CLASH));
      } finally {
        await client.close();
      }
    });
  });
});
