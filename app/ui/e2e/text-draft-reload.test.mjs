// A line typed on the Text page (usa-story, npc/3) whose save hadn't gone
// when the page was reloaded, with an agent's save of the same line in
// between: the page keeps the line with the text it was typed over, and once
// it has read the pack again it saves the line naming that text as its base,
// so the editor finds the agent's change, keeps the user's text and the page
// says so. Lines kept in the form without a base (an earlier version of the
// page) are not sent by any save until the user chooses: saved over what the
// project holds, or dropped for the project's text; one that reads as the
// line does goes by itself.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { openWithAgent, toolJson } from "./agent_client.mjs";
import { noticeShown, noticesRisen, recordNotices, SCREENS, useEditorSession, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const CLASH = "Your text is kept over an agent's";
const KEPT = "This text was kept from an earlier session and isn’t saved.";

const stages = (page) => page.evaluate(() => window.__tw.calls("edits_text_stage").filter((a) => !a.dryRun));
const draftKey = (page) => page.evaluate(() => Object.keys(localStorage).find((k) => k.startsWith("tarnwick.text-draft:") && k.endsWith(":npc/3")) ?? null);

describe("a typed line kept over a reload of the Text page", () => {
  test("saved with its base once the page reads again: an agent's save in between ends in the clash notice; a line kept without a base waits for the user", async () => {
    await withPage(session, "text-draft-reload", [], async (page) => {
      await recordNotices(page);
      const client = await openWithAgent(session, page, "usa-story", "tw-e2e-text-reload");
      try {
        await page.evaluate(() => (location.hash = "#/p/text?pack=3"));
        const lineList = page.getByRole("navigation", { name: "Lines" });
        await lineList.locator(".text-line .mono").first().waitFor({ timeout: MINUTE });
        const listed = await lineList.locator(".text-line .mono").allTextContents();
        const dialogue = await toolJson(client, "get_dialogue", { pack: 3 });
        // Two lines the agent reads too, and a third the page lists.
        const [typed, kept] = dialogue.lines.filter((l) => listed.includes(l.offset));
        const third = listed.find((off) => off !== typed?.offset && off !== kept?.offset);
        assert.ok(kept && third, `three listed lines: ${JSON.stringify(listed)} ${JSON.stringify(dialogue.lines)}`);
        const dropped = { offset: third };
        const droppedText = await lineList.locator(".text-line").filter({ hasText: third }).locator(".text-line-text").textContent();
        const at = (l) => String(Number(l.offset));
        const open = async (l) => {
          await page.evaluate((off) => (location.hash = `#/p/text?pack=3&offset=${off}`), l.offset);
          await page.locator("h2", { hasText: `D+${l.offset}` }).waitFor({ timeout: MINUTE });
        };
        const markup = page.locator("#text-markup");
        const badge = (l) => lineList.locator(".text-line").filter({ hasText: l.offset }).locator(".badge");
        const agentText = async (l) => (await toolJson(client, "get_dialogue", { pack: 3 })).lines.find((x) => x.offset === l.offset)?.text;

        // Typed, and the page reloaded before its save left: the line is kept with what it was typed over.
        await open(typed);
        await page.evaluate(() => window.__tw.hold("edits_text_stage"));
        await markup.fill("PAGE KEPT OVER A RELOAD");
        await page.waitForFunction(() => window.__tw.held().includes("edits_text_stage"), null, { timeout: MINUTE });
        const key = await draftKey(page);
        assert.ok(key, "the typed line is kept on this computer");
        const stored = JSON.parse(await page.evaluate((k) => localStorage.getItem(k), key));
        assert.deepEqual(stored, { lines: { [at(typed)]: "PAGE KEPT OVER A RELOAD" }, over: { [at(typed)]: null } }, "kept with the text it was typed over (retail's)");
        assert.equal((await toolJson(client, "edit_dialogue", { pack: 3, lines: [{ offset: typed.offset, text: "AGENT IN BETWEEN" }] })).saved, true);
        await page.reload();

        // Read again, the page saves the kept line naming its base: the editor finds the agent's change.
        await noticeShown(page, CLASH);
        await noticesRisen(page);
        const [save] = (await stages(page)).slice(-1);
        assert.equal(save.edits[at(typed)], "PAGE KEPT OVER A RELOAD");
        assert.equal(save.base[at(typed)], undefined, "the base is the retail text the user typed over, not the agent's line the page read");
        assert.equal(await agentText(typed), "PAGE KEPT OVER A RELOAD", "the user's text is saved over the agent's");
        await badge(typed).filter({ hasText: "edited" }).waitFor({ timeout: MINUTE });
        assert.equal(await draftKey(page), null, "nothing is left kept once saved");
        const notices = await page.evaluate(() => window.__twNoticesSeen.join("\n"));
        assert.match(notices, new RegExp(`An agent changed npc/3 at ${typed.offset} while your edit waited to save`));
        await walkAtWidths(page, "text-draft-reload-clash", [".text-editor"], SCREENS);

        // Lines kept in the first form, without a base: an agent saved one of them meanwhile.
        assert.equal((await toolJson(client, "edit_dialogue", { pack: 3, lines: [{ offset: kept.offset, text: "AGENT KEPT" }] })).saved, true);
        await page.evaluate(
          ([k, lines]) => localStorage.setItem(k, JSON.stringify(lines)),
          [key, { [at(kept)]: "OLD FORM MINE", [at(dropped)]: "OLD FORM DROPPED", [at(typed)]: "PAGE KEPT OVER A RELOAD" }],
        );
        await page.reload();
        await open(kept);
        const note = page.getByRole("group", { name: "Kept text" });
        await note.getByText(KEPT).waitFor({ timeout: MINUTE });
        await note.getByText("The project holds: “AGENT KEPT”").waitFor();
        assert.equal(await markup.inputValue(), "OLD FORM MINE");
        await badge(kept).filter({ hasText: "unsaved · check" }).waitFor();
        await badge(dropped).filter({ hasText: "unsaved · check" }).waitFor();
        // The one that reads as the line does (the line saved above) is no edit: it goes.
        await badge(typed).filter({ hasText: "edited" }).waitFor();
        await walkAtWidths(page, "text-draft-reload-kept", [".text-editor"], SCREENS);

        // A save of another line sends neither kept line.
        await open(typed);
        await markup.fill("PAGE AGAIN");
        await page.waitForFunction(() => window.__tw.settled("edits_text_stage").filter((s) => s.ok).length >= 2, null, { timeout: MINUTE });
        const [again] = (await stages(page)).slice(-1);
        assert.equal(again.edits[at(typed)], "PAGE AGAIN");
        assert.equal(again.edits[at(kept)], "AGENT KEPT", "the kept line is sent as the project holds it");
        assert.equal(again.edits[at(dropped)], undefined, "the other kept line is sent as the project holds it: its retail text");
        assert.equal(await agentText(kept), "AGENT KEPT");

        // Chosen: one saved over the project's text, the other dropped for it.
        await open(kept);
        await note.getByRole("button", { name: "Save my text over it" }).click();
        await badge(kept).filter({ hasText: "edited" }).waitFor({ timeout: MINUTE });
        assert.equal(await agentText(kept), "OLD FORM MINE");
        await open(dropped);
        await note.getByRole("button", { name: "Keep the project’s text" }).click();
        await page.waitForFunction((off) => ![...document.querySelectorAll(".text-line")].some((b) => b.textContent.includes(off) && b.querySelector(".badge")), third, { timeout: MINUTE });
        assert.equal(await markup.inputValue(), droppedText);
        assert.equal(await note.count(), 0);
        assert.equal(await draftKey(page), null);
      } finally {
        await client.close();
      }
    });
  });
});
