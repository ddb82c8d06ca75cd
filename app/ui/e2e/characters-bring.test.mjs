// Characters really brought on `tarnwick --headless` through the page client:
// from another pack and from a character file (the pack and sys/7 in one
// revision of the manifest), then worn by an actor added on a walkable cell;
// a blocked cell is refused and stages nothing.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callInPage, callOk as call, openFromWelcome, useEditorSession, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();

const stagedIds = async (page) => (await call(page, "project_manifest", {})).map((row) => row.id).sort();

describe("bringing characters", () => {
  test("from a pack and a file, worn by an actor on a walkable cell", async () => {
    await withPage(session, "characters-bring", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-chars"]);
      await waitRoute(page, "/p/overview");

      // npc/5 offers its animated look once and its still one; not the actor without a model.
      const sources = await call(page, "chars_sources", {});
      assert.deepEqual(
        sources.filter((s) => s.pack === 5).map((s) => s.slot),
        [2, 4],
      );

      const fromPack = await call(page, "chars_bring", { pack: 4, source: 5, slot: 2, free: false });
      assert.equal(fromPack.index, 0);
      assert.equal(fromPack.state.characters.length, 1);
      assert.deepEqual(await stagedIds(page), ["npc/4"]);
      const rev = fromPack.project.manifestRev;

      const fromFile = await call(page, "chars_bring_file", {
        pack: 4,
        path: session.discs["wanderer.twchar"],
        free: false,
      });
      assert.equal(fromFile.index, 1);
      assert.deepEqual(
        fromFile.state.characters.map((c) => c.label),
        [fromPack.state.characters[0].label, "Wanderer"],
      );
      assert.equal(fromFile.project.manifestRev, rev + 1, "the pack and its textures in one write");
      assert.deepEqual(await stagedIds(page), ["npc/4", "sys/7"]);

      // A copy of actor 2 wearing the file's character, on a floor cell of chunk 2.
      const added = await call(page, "edits_actor_add", { chunk: 2, from: 2, col: 64, row: 60, dir: 1024, character: 1 });
      assert.equal(added.pack, 4);
      assert.equal(added.slot, 5);
      const pack = await call(page, "npc_pack", { index: 4 });
      const worn = pack.actors.find((a) => a.slot === 5);
      assert.ok(worn, "the added actor is in the pack");
      assert.equal((worn.b >>> 16) & 0xff, 2, "the second brought model, after the pack's own one");
      assert.equal(worn.d & 0xffff, 0x0100, "the character's flags");
      assert.equal(worn.b & 0xffff, 2, "its home is chunk 2");

      // A blocked cell is refused in a sentence; nothing is staged.
      const before = await call(page, "project_manifest", {});
      const blocked = await callInPage(page, "edits_actor_add", { chunk: 2, from: 2, col: 90, row: 90, dir: 0 });
      assert.equal(blocked.ok, false);
      assert.equal(blocked.error.code, "ACTOR_NOT_WALKABLE");
      assert.match(blocked.error.message, /Place the actor on the floor\.$/);
      assert.deepEqual(await call(page, "project_manifest", {}), before);

      // Taking the character out takes the actor wearing it along.
      const removed = await call(page, "chars_remove", { pack: 4, index: 1 });
      assert.equal(removed.state.characters.length, 1);
      assert.equal((await call(page, "npc_pack", { index: 4 })).actors.length, 5);
    });
  });
});
