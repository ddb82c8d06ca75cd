// Where a new game begins and what it starts with, from a page's own socket
// against the usa-tables image (the game tables, no boot map): without a
// disc every command answers NO_DISC; with the disc open and its project
// not made yet, moving the start answers NO_PROJECT; on the retail project
// the start is the retail opening and the start card reads only.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callInPage, openFromWelcome, useEditorSession, waitForHeld, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();
const noDisc = { code: "NO_DISC", message: "No disc is open." };
const move = { chunk: 326, x: 508, z: 76, facing: 5, pack: null };
const retailReason =
  "A retail project starts with the retail opening: the Knight alone at level 1, and the story gives the Baby. " +
  "Build the project on a Brimvale base (Build on a base\u2026) to set the start here.";

describe("the new game's start", () => {
  test("without a disc every command answers NO_DISC", async () => {
    await withPage(session, "boot-start-no-disc", [], async (page) => {
      await page.goto(`${session.editor.address}#/welcome`);
      for (const [cmd, args] of [
        ["boot_get", {}],
        ["boot_pack_of", { chunk: 326 }],
        ["boot_set", move],
        ["start_get", {}],
        ["start_set", { edit: { level: 1, babyLevel: 1, baby: false, items: [], flags: [] } }],
      ]) {
        assert.deepEqual(await callInPage(page, cmd, args), { ok: false, error: noDisc }, cmd);
      }
    });
  });

  test("a retail project starts with the retail opening and its card only reads", async () => {
    await withPage(session, "boot-start-retail", ["project_create"], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-tables"]);
      await waitForHeld(page, "project_create");
      assert.deepEqual(await callInPage(page, "boot_set", move), {
        ok: false,
        error: { code: "NO_PROJECT", message: "Open or create a project to save edits." },
      });

      await page.evaluate(() => window.__tw.release());
      await waitRoute(page, "/p/overview");
      const boot = await callInPage(page, "boot_get");
      assert.deepEqual(boot, {
        ok: true,
        value: {
          supported: false,
          chunk: 326,
          x: 508,
          z: 76,
          facing: 5,
          pack: 7,
          tablePack: true,
          starter: null,
          areasNamed: 0,
          areaCapacity: 0,
        },
      });
      const card = await callInPage(page, "start_get");
      assert.ok(card.ok, JSON.stringify(card.error));
      const c = card.value;
      assert.deepEqual(
        [c.supported, c.reason, c.pack, c.starter, c.rubies, c.rubiesNow, c.items, c.flags, c.extraOps],
        [false, retailReason, null, null, null, 100, [], [], 0],
      );
      assert.deepEqual([c.baseEquipped, c.baseKeyItems, c.itemRoom, c.keyRoom], [[19, 73, 121, 127], [514, 515], 16, 18]);
      assert.equal(c.knight.levels.length, 99);
      assert.equal(c.babyMember.levels.length, 99);
      assert.deepEqual(
        await callInPage(page, "start_set", { edit: { level: 1, babyLevel: 1, baby: false, items: [], flags: [] } }),
        { ok: false, error: { code: "START_NEEDS_BRIMVALE", message: retailReason } },
      );
      assert.deepEqual(await callInPage(page, "boot_set", move), {
        ok: false,
        error: {
          code: "BOOT_NEEDS_BRIMVALE",
          message: "Moving the start needs a Brimvale base with a boot map (v1). Put the project on one first.",
        },
      });
    });
  });
});
