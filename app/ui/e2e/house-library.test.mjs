// The house designer's road through the page client on `tarnwick --headless`
// with the usa-house image: a design checked and previewed, saved and placed
// twice, saved again with both placing chunks rebuilt, refused deletion
// while placed, exported as a .twhouse, imported as the same design, and
// priced in a chunk by kit_place_cost.

import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";
import { callInPage, callOk as call, openFromWelcome, scratch, useEditorSession, waitRoute, withPage } from "./harness.mjs";
import { cottage } from "./house-helpers.mjs";

const session = useEditorSession();

function placing(chunk, prefab, placements) {
  return {
    chunk,
    placements: placements.map(([id, col, row]) => ({ id, prefab, col, row, rot: 0, lift: 0 })),
    heights: [],
    zones: [],
    ground: null,
    pieces: null,
    cuts: null,
  };
}

describe("house library", () => {
  test("check, preview, save, place, delete refused, export, import, cost", async () => {
    await withPage(session, "house-library", [], async (page) => {
      await page.goto(`${session.editor.address}#/welcome`);
      await openFromWelcome(session, page, session.discs["usa-house"]);
      await waitRoute(page, "/p/overview");
      (await call(page, "project_current", {})) ?? (await call(page, "project_create", { name: "Houses" }));

      // Checked and priced live; the preview is a chunk mesh.
      const check = await call(page, "house_design_check", { design: cottage });
      assert.deepEqual(check.problems, []);
      assert.equal(check.cost.w, 12);
      assert.equal(check.cost.h, 8);
      assert.ok(check.cost.polygons > 0);
      const preview = await callInPage(page, "house_design_preview", { design: cottage });
      assert.equal(preview.ok, true, JSON.stringify(preview.error));
      assert.equal(Buffer.from(preview.bytes.slice(0, 4)).toString("latin1"), "TW3D");

      // Saved: the design and its prefab, placed nowhere yet.
      const saved = await call(page, "house_design_save", { id: null, design: cottage });
      const id = saved.design.id;
      const prefab = saved.design.prefab;
      assert.equal(prefab, `house-${id}`);
      assert.deepEqual(saved.rebuilt, []);
      const stored = await call(page, "house_design_get", { id });
      assert.equal(stored.name, "Cottage");

      // What placing it would cost, and then two placements in two areas.
      const cost = await call(page, "kit_place_cost", { chunk: 1, prefab, col: 20, row: 20, rot: 0, lift: 0 });
      assert.equal(cost.fits, true, cost.reason ?? "");
      assert.ok(cost.polygons > 0);
      assert.ok(cost.meshAfter > cost.meshBefore);
      for (const chunk of [1, 36]) {
        const placed = await call(page, "edits_chunk_kit", placing(chunk, prefab, [["h1", 20, 20]]));
        assert.equal(placed.placed.length, 1, `chunk ${chunk}`);
      }
      const listed = (await call(page, "house_designs", {})).find((d) => d.id === id);
      assert.deepEqual(listed.placed, [
        { chunk: 1, count: 1 },
        { chunk: 36, count: 1 },
      ]);

      // Saved again with a window: both placing chunks are rebuilt in one save.
      const windowed = { ...cottage, walls: [...cottage.walls, { storey: 0, at: [2, 2], side: "south", kind: "window" }] };
      const again = await call(page, "house_design_save", { id, design: windowed });
      assert.equal(again.design.id, id);
      assert.deepEqual(again.rebuilt, [1, 36]);
      const after = await call(page, "house_design_get", { id });
      assert.equal(after.walls.length, 2);

      // A placed design can't be deleted.
      const refused = await callInPage(page, "house_design_delete", { id });
      assert.equal(refused.ok, false);
      assert.equal(refused.error.code, "HOUSE_PLACED");
      assert.ok((await call(page, "house_designs", {})).some((d) => d.id === id));

      // Exported and imported: the same design under a new id.
      const folder = await scratch();
      const file = path.join(folder.root, "cottage.twhouse");
      assert.equal(await call(page, "house_design_export", { design: after, path: file }), file);
      const text = JSON.parse(await readFile(file, "utf8"));
      assert.equal(text.twhouse, 1);
      assert.ok(text.plan.startsWith("<svg"));
      const imported = await call(page, "house_design_import", { path: file });
      assert.notEqual(imported.design.id, id);
      assert.deepEqual(imported.rebuilt, []);
      assert.deepEqual(await call(page, "house_design_get", { id: imported.design.id }), after);

      // The imported copy is placed nowhere and deletes.
      await call(page, "house_design_delete", { id: imported.design.id });
      assert.ok(!(await call(page, "house_designs", {})).some((d) => d.id === imported.design.id));
      await folder.dispose();
    });
  });
});
