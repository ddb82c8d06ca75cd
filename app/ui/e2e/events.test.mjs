// The event pack, flag index and story commands from a page's own socket,
// against the usa-packs image (npc/3: the dialogue pack). The flag index and
// the story graph are read back with jq; without a disc each answers NO_DISC.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { callInPage, openFromWelcome, scratch, useEditorSession, withPage } from "./harness.mjs";

const session = useEditorSession();
const noDisc = { code: "NO_DISC", message: "No disc is open." };
const jq = (file, filter) => execFileSync("jq", ["-c", filter, file], { encoding: "utf8" }).trim();

describe("event packs and story", () => {
  test("without a disc every command answers NO_DISC", async () => {
    await withPage(session, "events-no-disc", [], async (page) => {
      await page.goto(`${session.editor.address}#/welcome`);
      for (const [cmd, args] of [
        ["events_packs", {}],
        ["events_pack", { index: 3 }],
        ["flags_index", {}],
        ["story_graph", {}],
      ]) {
        assert.deepEqual(await callInPage(page, cmd, args), { ok: false, error: noDisc }, cmd);
      }
    });
  });

  test("the packs, one pack, the flag index and the story graph of the open disc", async () => {
    await withPage(session, "events-disc", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-packs"]);
      await page.waitForFunction(() => location.hash === "#/p/overview", null, { timeout: 60000 });

      const packs = await callInPage(page, "events_packs");
      assert.ok(packs.ok, JSON.stringify(packs.error));
      const three = packs.value.find((p) => p.id === "npc/3");
      assert.equal(three.summary.actors, 3);
      assert.equal(three.staged, false);

      const one = await callInPage(page, "events_pack", { index: 3 });
      assert.ok(one.ok, JSON.stringify(one.error));
      assert.equal(one.value.capSectors, 98);
      assert.equal(one.value.actors.length, 3);
      assert.equal(one.value.edited, null);
      const retail = await callInPage(page, "events_pack", { index: 3, retail: true });
      assert.deepEqual(retail.value.pool, one.value.pool);

      const folder = await scratch();
      try {
        const index = await callInPage(page, "flags_index");
        assert.ok(index.ok && index.bytes, "a binary reply");
        const indexFile = join(folder.root, "flags.json");
        writeFileSync(indexFile, Buffer.from(index.bytes));
        assert.equal(jq(indexFile, ".packs"), "[3]");
        assert.equal(jq(indexFile, ".cats | length"), "512");
        assert.equal(jq(indexFile, "keys_unsorted"), JSON.stringify(["packs", "cats", "sites", "says", "speakers", "wipes", "hints", "known", "objectives"]));

        const story = await callInPage(page, "story_graph");
        assert.ok(story.ok, JSON.stringify(story.error));
        const storyFile = join(folder.root, "story.json");
        writeFileSync(storyFile, JSON.stringify(story.value));
        assert.equal(jq(storyFile, "keys_unsorted"), JSON.stringify(["pages", "links", "unset", "exits"]));
        assert.equal(jq(storyFile, "[.pages[] | select(.pack == 17)] | length"), "0");
      } finally {
        await folder.dispose();
      }
    });
  });
});
