// The construction kit's chunk edits through the page client on `tarnwick
// --headless` with the usa-kit image: a stock prop added to the library and
// placed, read back from the chunk's scene, a baked piece moved, land with a
// dock painted on open sea, and a picture id outside the library refused.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callInPage, callOk as call, openFromWelcome, useEditorSession, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();

// Grass on tiles 5 to 9 by 5 to 9 with dock 1 facing north from its top row.
function island() {
  const tiles = Array.from({ length: 1024 }, () => ({ material: 0, level: 0 }));
  for (let r = 5; r <= 9; r += 1) for (let c = 5; c <= 9; c += 1) tiles[r * 32 + c] = { material: 1, level: 0 };
  return { tiles, zone: 0, docks: [{ slot: 0, col: 7, row: 9, side: 0 }] };
}

describe("kit scene", () => {
  test("place, read back, move a piece and paint land", async () => {
    await withPage(session, "kit-scene", [], async (page) => {
      await page.goto(`${session.editor.address}#/welcome`);
      await openFromWelcome(session, page, session.discs["usa-kit"]);
      await waitRoute(page, "/p/overview");
      (await call(page, "project_current", {})) ?? (await call(page, "project_create", { name: "Kit scene" }));

      const rock = await call(page, "kit_stock_add", { id: "rock" });
      assert.equal(rock.id, "stock-rock");
      assert.ok(rock.polygons > 0);

      const placed = await call(page, "edits_chunk_kit", {
        chunk: 323,
        placements: [{ id: "p1", prefab: "stock-rock", col: 20, row: 20, rot: 0, lift: 0 }],
        heights: [],
        zones: [],
        ground: null,
        pieces: null,
        cuts: null,
      });
      assert.equal(placed.placed.length, 1);
      assert.ok(placed.project);
      const scene = await call(page, "kit_scene", { chunk: 323 });
      assert.equal(scene.length, 1);
      assert.equal(scene[0].id, "p1");
      assert.equal(scene[0].prefab, "stock-rock");
      assert.equal(scene[0].name, "Rock");

      const listing = await call(page, "kit_pieces", { chunk: 323, cuts: null });
      assert.equal(listing.available, true);
      assert.equal(listing.pieces.length, 2);
      const moved = await call(page, "edits_chunk_pieces", {
        chunk: 323,
        pieces: [{ piece: listing.pieces[0].print, dc: 3, dr: 0, turns: 0, delete: false }],
        cuts: null,
      });
      assert.equal(moved.pieces.moved, 1);
      assert.equal(moved.placed.length, 1);  // the placement stays
      const moves = await call(page, "kit_pieces", { chunk: 323, cuts: null });
      assert.equal(moves.moves.length, 1);
      assert.equal(moves.moves[0].index, 0);
      assert.equal((await call(page, "kit_scene", { chunk: 323 })).length, 1);

      const painted = await call(page, "edits_terrain", { writes: [{ chunk: 0, land: island() }] });
      assert.deepEqual(painted.chunks.map((c) => c.chunk), [0]);
      assert.ok(painted.chunks[0].land);
      assert.ok(painted.project);
      const [land] = await call(page, "kit_land", { chunks: [0] });
      assert.equal(land.editable, true);
      assert.deepEqual(land.map.docks, [{ slot: 0, col: 7, row: 9, side: 0 }]);
      const files = JSON.stringify(await call(page, "project_manifest", {}));
      assert.ok(files.includes("ovr/2"), "the dock table is staged");

      const refused = await callInPage(page, "kit_prefab_thumb", { id: "../x" });
      assert.equal(refused.ok, false);
      assert.equal(refused.error.code, "PREFAB_MISSING");
    });
  });
});
