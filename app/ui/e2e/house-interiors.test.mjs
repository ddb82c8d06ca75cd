// House interiors through the page client on `tarnwick --headless` with the
// usa-interiors image: the furniture shelf cut from the interior chunks, a
// bedroom furnished from its template, the design check listing each
// storey's statistics, a storey's preview mesh, and the house placed in the
// village by the kit, which writes its cellar and two storeys as new areas
// joined to the front door, with the front door locked, a resident and the
// bed's spot.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callInPage, callOk as call, openFromWelcome, useEditorSession, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();

// Two storeys over a cellar whose hatch is in the yard; the front door,
// on the south side of module (1, 0), opens on flag 0x30 only.
const inn = {
  name: "Inn",
  storeys: 2,
  wings: [{ at: [0, 0], length: 4, along: "x" }],
  walls: [{ storey: 0, at: [1, 0], side: "south", kind: "door" }],
  yard: { at: [0, 0], size: [6, 4] },
  inside: {
    stairs: [{ storey: 0, at: [5, 2], rises: "east" }],
    cellar: { outline: [[4, 0, 1, 1]], hatch: { at: [4, 0], side: "east" } },
    residents: [{ storey: 1, at: [3, 3], pack: 7, slot: 2, name: "Hob", line: "Good evening." }],
    locks: [{ door: { kind: "front", at: [1, 0], side: "south" }, flag: 0x30 }],
  },
};

describe("house interiors", () => {
  test("shelf, template, check, preview, and a placed house's storeys", async () => {
    await withPage(session, "house-interiors", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-interiors"]);
      await waitRoute(page, "/p/overview");
      (await call(page, "project_current", {})) ?? (await call(page, "project_create", { name: "Interiors" }));

      // Every Interiors piece is cut from its room or its cell.
      const shelf = await call(page, "house_interiors", {});
      assert.equal(shelf.length, 28);
      for (const piece of shelf) assert.ok(piece.polygons > 0, `${piece.id} came out empty`);
      const quilt = shelf.find((p) => p.id === "bed-quilt");
      assert.deepEqual([quilt.name, quilt.w, quilt.h], ["Double bed, patchwork quilt", 4, 5]);

      // The upper floor's room furnished as a bedroom, its bed offering rest.
      const furnished = await call(page, "house_room_template", { design: inn, storey: 1, key: [0, 0], template: "bedroom", flags: [26] });
      const design = { ...inn, inside: { ...furnished.inside, residents: inn.inside.residents, locks: inn.inside.locks } };
      const bed = design.inside.furniture.find((f) => f.item === "bed-quilt");
      assert.ok(bed, JSON.stringify(furnished));
      assert.equal(bed.action?.kind, "rest", JSON.stringify(bed));

      // The check builds every storey and lists what each holds.
      const check = await call(page, "house_design_check", { design });
      assert.deepEqual(check.problems.filter((p) => p.error), [], JSON.stringify(check.problems));
      assert.deepEqual(check.inside.map((s) => s.storey), [-1, 0, 1]);
      for (const storey of check.inside) {
        assert.ok(storey.polygons > 0, JSON.stringify(storey));
        assert.ok(storey.mesh > 0 && storey.mesh <= storey.meshBudget, JSON.stringify(storey));
      }
      assert.ok(check.inside[2].polygons > check.inside[0].polygons, "the furnished floor holds more than the bare cellar");

      // A storey's preview is a chunk mesh; a storey the house lacks is refused.
      const preview = await callInPage(page, "house_inside_preview", { design, storey: 1 });
      assert.equal(preview.ok, true, JSON.stringify(preview.error));
      assert.equal(Buffer.from(preview.bytes.slice(0, 4)).toString("latin1"), "TW3D");
      const none = await callInPage(page, "house_inside_preview", { design, storey: 2 });
      assert.deepEqual([none.ok, none.error?.code], [false, "INSIDE_STOREY"]);

      // Saved and placed in the village: the kit writes the cellar and both
      // storeys as new areas, each joined by a door pair, the front door
      // locked behind its doorway, the bed's spot and the resident.
      const saved = await call(page, "house_design_save", { id: null, design });
      const before = await call(page, "world_new_areas", {});
      // At column 10, row 10 the front door opens onto walk cells with no
      // floor behind it, where its trigger can be hidden.
      const placing = {
        chunk: 78,
        placements: [{ id: "p1", prefab: saved.design.prefab, col: 10, row: 10, rot: 0, lift: 0 }],
        heights: [],
        zones: [],
        ground: null,
        pieces: null,
        cuts: null,
      };
      const placed = await call(page, "edits_chunk_kit", placing);
      assert.equal(placed.insides.length, 1, JSON.stringify(placed));
      const inside = placed.insides[0];
      assert.deepEqual(inside.problems, [], JSON.stringify(inside));
      assert.equal(inside.design, saved.design.id);
      assert.equal(inside.areas.length, 3);
      assert.equal(inside.doors, 6, "the front door's pair, the hatch's and the stair's");
      assert.equal(inside.locks, 1);
      assert.equal(inside.residents, 1);
      assert.equal(inside.spots, 1, "the bed; the chest has no action");
      assert.ok(inside.notes.some((n) => n.startsWith("The bed-quilt wakes the Knight outside the front door:")), JSON.stringify(inside.notes));
      const after = await call(page, "world_new_areas", {});
      assert.deepEqual(after, [...before, ...inside.areas].sort((a, b) => a - b));
      // Each storey's area reads back as a chunk the 3D view draws.
      for (const id of inside.areas) {
        const mesh = await callInPage(page, "render3d_chunk", { id });
        assert.equal(mesh.ok, true, `area ${id}: ${JSON.stringify(mesh.error)}`);
        assert.equal(Buffer.from(mesh.bytes.slice(0, 4)).toString("latin1"), "TW3D");
      }

      // The same placement again leaves the inside alone.
      const again = await call(page, "edits_chunk_kit", placing);
      assert.deepEqual(again.insides, []);
    });
  });
});
