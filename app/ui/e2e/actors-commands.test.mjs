// The actor and character commands through the page client on `tarnwick
// --headless`: retail actors taken out and put back, refusals that stage
// nothing, a character file that isn't a regular file, and the other packs'
// characters listed.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callInPage, callOk as call, openFromWelcome, useEditorSession, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();

const staged = async (page) => (await call(page, "project_manifest", {})).filter((row) => row.id === "npc/3");

describe("actor and character commands", () => {
  test("take out, refusals and put back on npc/3", async () => {
    await withPage(session, "actors-commands", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-packs"]);
      await waitRoute(page, "/p/overview");
      const retail = await call(page, "world_roster", { id: 0, pack: 3 });
      assert.deepEqual(retail.removed, []);
      const before = await staged(page);

      // Refusals stage nothing: a party member, a folder as a character file, a missing file, an unknown source pack.
      const refusals = [
        ["edits_remove_actors", { pack: 3, slots: [0], restore: false }, "REMOVE_PARTY"],
        ["chars_bring_file", { pack: 3, path: "/tmp", free: false }, "CHARFILE_READ"],
        ["chars_bring_file", { pack: 3, path: "/nonexistent/hero.twchar", free: false }, "CHARFILE_READ"],
        ["chars_remove", { pack: 3, index: 0 }, "CHARACTER_UNKNOWN"],
      ];
      for (const [cmd, args, code] of refusals) {
        const r = await callInPage(page, cmd, args);
        assert.equal(r.ok, false, `${cmd} ${JSON.stringify(args)} is refused`);
        assert.equal(r.error.code, code);
        assert.match(r.error.message, /\.$/, "the refusal is a sentence");
        assert.deepEqual(await staged(page), before, `${cmd} staged nothing`);
      }

      // Taken out, read back, and put back.
      const out = await call(page, "edits_remove_actors", { pack: 3, slots: [2], restore: false });
      assert.deepEqual(out.removed, [2]);
      assert.ok(out.project);
      assert.deepEqual((await call(page, "world_roster", { id: 0, pack: 3 })).removed, [2]);
      assert.equal((await staged(page)).length, 1);
      await call(page, "edits_remove_actors", { pack: 3, slots: [2], restore: true });
      assert.deepEqual((await call(page, "world_roster", { id: 0, pack: 3 })).removed, []);

      // The character state and the sources answer; no source is pack 17 or a slot below 2.
      const state = await call(page, "chars_state", { pack: 3 });
      assert.equal(state.pack, 3);
      assert.deepEqual(state.characters, []);
      const sources = await call(page, "chars_sources", {});
      assert.ok(Array.isArray(sources));
      for (const s of sources) assert.ok(s.pack !== 17 && s.slot >= 2, JSON.stringify(s));
    });
  });
});
