// An agent's round through the story and script tools over the MCP SDK, on
// the usa-story image (npc/3: the dialogue pack; npc/6: two silent story
// pages): the story's places, a page of npc/6, a line of npc/3 rewritten, a
// script checked and staged for the page's actor, both read back by the
// agent and by the pages' commands, and shown by the Text and Events pages
// that were open while the agent changed them.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { agentClient, toolJson } from "./agent_client.mjs";
import { callOk as ok, freePort, openFromWelcome, useEditorSession, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

/**
 * Waits (a minute at most) until the field `selector` shows a text that is not
 * empty and holds `has` (and not `lacks`), as the page draws it.
 */
async function waitForValue(page, selector, { has, lacks }, what) {
  try {
    await page.waitForFunction(
      ([sel, want]) => {
        const v = document.querySelector(sel)?.value ?? "";
        return v.length > 0 && (want.has === undefined || v.includes(want.has)) && (want.lacks === undefined || !v.includes(want.lacks));
      },
      [selector, { has, lacks }],
      { timeout: MINUTE },
    );
  } catch (e) {
    const shown = await page.evaluate((sel) => document.querySelector(sel)?.value ?? null, selector);
    assert.fail(`${what}: the field shows ${JSON.stringify(shown)} (${e.message})`);
  }
}

describe("an agent on the story", () => {
  test("reads the story and a page, changes a line and a script of its actor, and both are read back", async () => {
    await withPage(session, "agent-story", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-story"]);
      await waitRoute(page, "/p/overview");
      const port = await freePort();
      await ok(page, "agents_configure", { agents: { enabled: true, port, allowEdits: true } });
      const client = await agentClient(port, "tw-e2e-story");
      try {
        const overview = await toolJson(client, "get_story", {});
        const place = overview.places.find((p) => p.packs.includes(6));
        assert.ok(place, JSON.stringify(overview));
        const shown = await toolJson(client, "get_story", { place: ` ${place.place.toUpperCase()} ` });
        assert.equal(shown.place, place.place);
        const first = shown.pages.find((p) => p.id.startsWith("6."));
        assert.ok(first, JSON.stringify(shown.pages));
        const story = await toolJson(client, "get_page", { id: first.id });
        assert.equal(story.pack, 6);

        // A line of the dialogue pack rewritten while the Text page shows it.
        const dialogue = await toolJson(client, "get_dialogue", { pack: 3, query: "bye" });
        const bye = dialogue.lines[0];
        await page.evaluate((off) => (location.hash = `#/p/text?pack=3&offset=${off}`), bye.offset);
        await waitForValue(page, "#text-markup", { lacks: "Said by the agent" }, "the Text page before the edit");
        const edited = await toolJson(client, "edit_dialogue", { pack: 3, lines: [{ offset: bye.offset, text: "Said by the agent" }] });
        assert.equal(edited.saved, true);
        await waitForValue(page, "#text-markup", { has: "Said by the agent" }, "the Text page after the agent's edit");

        // The page's actor's program, open on the Events page while the agent stages it.
        await page.evaluate(([a]) => (location.hash = `#/p/events?pack=6&actor=${a}`), [story.actor]);
        const source = '[aria-label="Program source"]';
        await waitForValue(page, source, { lacks: "Staged by the agent" }, "the Events page before the edit");

        // A line added to the page's actor's script, checked, then staged.
        const script = await toolJson(client, "get_script", { pack: 6, actor: story.actor });
        const dsl = `${script.dsl}say "Staged by the agent"\n`;
        const checked = await toolJson(client, "check_script", { pack: 6, actor: story.actor, dsl });
        assert.equal(checked.ok, true, JSON.stringify(checked.diagnostics));
        const saved = await toolJson(client, "edit_script", { pack: 6, actor: story.actor, dsl });
        assert.equal(saved.plan.identical, false);
        await waitForValue(page, source, { has: 'say "Staged by the agent"' }, "the Events page after the agent's edit");

        const back = await toolJson(client, "get_script", { pack: 6, actor: story.actor });
        assert.equal(back.edited, true);
        assert.equal(back.dsl, saved.saved);
        const lines = await toolJson(client, "get_dialogue", { pack: 3 });
        assert.equal(lines.lines.find((l) => l.offset === bye.offset).text, "Said by the agent");
        const again = await toolJson(client, "get_page", { id: first.id });
        const say = again.flow.find((n) => n.t === "say");
        assert.ok(say && say.lines[0].text === "Staged by the agent", JSON.stringify(again.flow));
        const uses = await toolJson(client, "story_uses", { kind: "text", id: say.lines[0].offset, pack: 6 });
        assert.ok(uses.uses.some((u) => u.page === first.id && u.node === "say"), JSON.stringify(uses));

        // The pages read the same project.
        const rows = await ok(page, "npc_dialogue", { index: 3 });
        assert.ok(rows.some((r) => r.plain === "Said by the agent"), JSON.stringify(rows.map((r) => r.plain)));
      } finally {
        await client.close();
        await ok(page, "agents_configure", { agents: { enabled: false, port, allowEdits: false } });
      }
    });
  });
});
