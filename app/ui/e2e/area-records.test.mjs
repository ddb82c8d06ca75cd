// The pack record commands through the page client on `tarnwick --headless`
// against the usa-areas image (npc/4 serves chunk 2, floor but for a blocked
// square at cells 90-91; every other pack small and without doors): the
// blank slate over npc/4 taken out, reported and put back; an examine spot,
// a moved placement rung and a moved door box staged into npc/4, each answer
// read from the staged bytes, and refusals that stage nothing; a door link
// and a trigger move sent at once on npc/4 both kept. Without a disc every
// command answers NO_DISC, and with a disc but no project NO_PROJECT.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callInPage, callOk as call, openFromWelcome, useEditorSession, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();
const noDisc = { code: "NO_DISC", message: "No disc is open." };
const noProject = { code: "NO_PROJECT", message: "Open or create a project to save edits." };

// The usa-areas image open with a project (the one the file's first test made, or a new one).
async function openWithProject(page) {
  await openFromWelcome(session, page, session.discs["usa-areas"]);
  await waitRoute(page, "/p/overview");
  if ((await call(page, "project_current", {})) === null) {
    await call(page, "project_create", { name: "Area records" });
  }
}
const stagedIds = async (page) => (await call(page, "project_manifest", {})).map((row) => row.id).sort();

const sign = { kind: "sign", line: "Keep out!" };
// npc/4's trigger records as staged (or the disc's with `retail`): writes name the disc's places.
const records = async (page, retail = false) =>
  (await call(page, "events_pack", { index: 4, retail })).triggers.flatMap((g) => g.rungs.flatMap((r) => r.records));
const retailDoor = async (page) => (await records(page, true)).find((r) => r.kind === "door" && r.to === 2);
const everything = { actors: true, objects: true, scenes: true, flags: true, doors: true };
const staging = [
  ["edits_spot_add", { chunk: 2, col: 64, row: 64, dir: 0, preset: sign }],
  ["edits_place_stage", { pack: 4, writes: [] }],
  ["edits_trigger_stage", { pack: 4, writes: [] }],
  ["edits_ladder_stage", { pack: 4, slot: 0, rungs: null }],
  ["blank_apply", { scope: { kind: "pack", pack: 4 }, options: everything, starter: false }],
  ["blank_restore", { scope: { kind: "pack", pack: 4 } }],
];

describe("pack record commands", () => {
  test("NO_DISC before NO_PROJECT", async () => {
    await withPage(session, "area-records-no-disc", [], async (page) => {
      await page.goto(`${session.editor.address}#/welcome`);
      for (const [cmd, args] of [...staging, ["blank_status", {}]]) {
        assert.deepEqual(await callInPage(page, cmd, args), { ok: false, error: noDisc }, cmd);
      }
      await openFromWelcome(session, page, session.discs["usa-areas"]);
      await waitRoute(page, "/p/overview");
      if ((await call(page, "project_current", {})) === null) {
        for (const [cmd, args] of staging) {
          assert.deepEqual(await callInPage(page, cmd, args), { ok: false, error: noProject }, cmd);
        }
      }
    });
  });

  test("the blank slate over npc/4 out, reported and back", async () => {
    await withPage(session, "area-records-blank", [], async (page) => {
      await openWithProject(page);
      assert.deepEqual(await stagedIds(page), []);
      const before = await call(page, "blank_status", {});
      assert.deepEqual(before.packs, []);

      const scope = { kind: "pack", pack: 4 };
      const out = await call(page, "blank_apply", { scope, options: everything, starter: false });
      assert.deepEqual(out.packs, [4]);
      assert.ok(out.project, "the apply staged npc/4");
      assert.equal(out.starter, null);
      assert.ok(out.report.actors > 0, JSON.stringify(out.report));
      assert.ok(out.report.doors > 0, JSON.stringify(out.report));
      assert.deepEqual(await stagedIds(page), ["npc/4"]);
      const status = await call(page, "blank_status", {});
      assert.deepEqual(status.packs, [4]);
      assert.deepEqual(status.report, out.report);

      // A scope that names no pack of the disc answers one sentence and stages nothing.
      const rev = (await call(page, "project_current", {})).manifestRev;
      const missing = await callInPage(page, "blank_apply", { scope: { kind: "pack", pack: 60 }, options: everything, starter: false });
      assert.equal(missing.ok, false);
      assert.equal(missing.error.code, "TABLE_UNKNOWN_ENTRY");
      assert.equal((await call(page, "project_current", {})).manifestRev, rev);

      const back = await call(page, "blank_restore", { scope });
      assert.deepEqual(back.packs, [4]);
      assert.deepEqual(await stagedIds(page), [], "npc/4 is the disc's again");
      assert.deepEqual((await call(page, "blank_status", {})).packs, []);
    });
  });

  test("a spot, a moved placement and a moved trigger staged into npc/4", async () => {
    await withPage(session, "area-records", [], async (page) => {
      await openWithProject(page);
      assert.deepEqual(await stagedIds(page), []);

      // An examine spot on the floor of chunk 2 takes the pack's next slot.
      const roster = await call(page, "world_roster", { id: 2 });
      assert.equal(roster.pack, 4);
      const spot = await call(page, "edits_spot_add", { chunk: 2, col: 64, row: 64, dir: 0, preset: sign });
      assert.equal(spot.pack, 4);
      assert.equal(spot.slot, roster.actors.length);
      assert.equal(spot.label, "Sign");
      assert.equal(spot.wake, null);
      assert.deepEqual(await stagedIds(page), ["npc/4"]);

      // The placement rung the people share moves; each of them is listed from the staged bytes.
      const branch = roster.actors[0].branches[0];
      const sharing = roster.actors.filter((a) => a.branches.some((b) => b.at === branch.at)).map((a) => a.slot);
      const there = { x: -300, h: -8, z: 640, dir: 1024 };
      const placed = await call(page, "edits_place_stage", { pack: 4, writes: [{ at: branch.at, place: there }] });
      assert.deepEqual(placed.moved.map((m) => m.slot), sharing);
      for (const m of placed.moved) {
        assert.equal(m.at, branch.at);
        assert.deepEqual(m.place, there);
        assert.deepEqual(m.retail, { x: 100, h: 0, z: 200, dir: 7 });
      }

      // The box of npc/4's door moves; the moved placement stays.
      const trigger = await retailDoor(page);
      const moved = await call(page, "edits_trigger_stage", { pack: 4, writes: [{ at: trigger.at, x: 40, z: -40 }] });
      assert.deepEqual(moved.triggers, [{ at: trigger.at, x: 40, z: -40, retailX: trigger.x, retailZ: trigger.z }]);
      assert.deepEqual(moved.moved.map((m) => m.slot), sharing);
      assert.deepEqual(await stagedIds(page), ["npc/4"]);
      assert.equal((await call(page, "world_roster", { id: 2 })).actors.length, roster.actors.length + 1, "the spot stays");

      // Refusals answer one sentence and stage nothing.
      const rev = (await call(page, "project_current", {})).manifestRev;
      const refusals = [
        ["edits_spot_add", { chunk: 2, col: 128, row: 1, dir: 0, preset: sign }, "CHUNK_CELL",
          "Cell 128, 1 is outside the 128 × 128 grid."],
        ["edits_spot_add", { chunk: 7, col: 1, row: 1, dir: 0, preset: sign }, "ACTOR_NO_PACK",
          "Chunk 7 has no NPC pack yet. Link it to a chunk of the game with a door first."],
        ["edits_spot_add", { chunk: 2, col: 64, row: 64, dir: 0, preset: { kind: "sign", line: "  " } }, "SPOT_EMPTY_LINE",
          "A sign or a shop needs a line to show."],
      ];
      for (const [cmd, args, code, message] of refusals) {
        assert.deepEqual(await callInPage(page, cmd, args), { ok: false, error: { code, message } }, `${cmd} ${code}`);
      }
      const notABranch = await callInPage(page, "edits_place_stage", { pack: 4, writes: [{ at: trigger.at, place: there }] });
      assert.equal(notABranch.ok, false);
      assert.equal(notABranch.error.code, "PLACE_NOT_A_BRANCH");
      assert.equal((await call(page, "project_current", {})).manifestRev, rev);
    });
  });

  test("a door link and a trigger move sent at once on npc/4 are both kept", async () => {
    await withPage(session, "area-records-at-once", [], async (page) => {
      await openWithProject(page);
      const area = await call(page, "edits_new_area", { from: null });
      const door = await retailDoor(page);
      const [linked, moved] = await Promise.all([
        callInPage(page, "edits_door_link", {
          from: { chunk: area.chunk, x: 0, z: 0, facing: 0 },
          to: { chunk: 2, x: -500, z: -500, facing: 4 },
        }),
        callInPage(page, "edits_trigger_stage", { pack: 4, writes: [{ at: door.at, x: 60, z: -60 }] }),
      ]);
      assert.ok(linked.ok, JSON.stringify(linked.error));
      assert.ok(moved.ok, JSON.stringify(moved.error));
      assert.deepEqual(linked.value.packs, [4]);
      // Both edits are in the staged pack, whichever landed first.
      const now = await records(page);
      assert.ok(now.some((r) => r.kind === "door" && r.to === area.chunk), "the link's door into the new area");
      assert.ok(now.some((r) => r.kind === "door" && r.to === 2 && r.x === 60 && r.z === -60), "the moved door box");
      assert.equal((await call(page, "edits_trigger_stage", { pack: 4, writes: [{ at: door.at, x: 60, z: -60 }] })).triggers.length, 1);
    });
  });
});
