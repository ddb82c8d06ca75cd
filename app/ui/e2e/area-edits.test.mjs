// The area edit commands through the page client on `tarnwick --headless`:
// without a disc each answers NO_DISC before anything else (its arguments
// are not looked at); cells painted on a chunk (a lone
// positive height clamped, a refusal staging nothing), the chunk's own
// export imported again without a cell baked anew, and the variants of a
// disc whose executable has no variant table.

import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";
import { callInPage, callOk as call, openFromWelcome, useEditorSession, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();
const noDisc = { code: "NO_DISC", message: "No disc is open." };

const chunkRows = async (page, id) => (await call(page, "project_manifest", {})).filter((row) => row.id === id);

describe("area edit commands", () => {
  test("without a disc", async () => {
    await withPage(session, "area-edits-no-disc", [], async (page) => {
      await page.goto(`${session.editor.address}#/welcome`);
      const calls = [
        ["edits_chunk_layers", { chunk: 600, heights: [{ cell: 16384, value: 0 }], zones: [] }],
        ["edits_chunk_import", { chunk: 600, path: "/nonexistent" }],
        ["variants_get", { chunk: 39 }],
        ["variant_new", { chunk: 39, flag: 0x100 }],
        ["variant_flag", { variant: 1331, flag: 0x100 }],
        ["variant_remove", { variant: 1331 }],
      ];
      for (const [cmd, args] of calls) {
        assert.deepEqual(await callInPage(page, cmd, args), { ok: false, error: noDisc }, cmd);
      }
      await openFromWelcome(session, page, session.discs["usa-world"]);
      await waitRoute(page, "/p/overview");
      assert.deepEqual(await call(page, "variants_get", { chunk: 39 }), {
        supported: false,
        capacity: 0,
        used: 0,
        chunk: 39,
        this: null,
        variants: [],
      });
    });
  });

  test("cells painted and a chunk's own export imported", async () => {
    await withPage(session, "area-edits-layers", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-world"]);
      await waitRoute(page, "/p/overview");
      await call(page, "project_create", { name: "Area edits" });

      // Arguments of the wrong shape never reach the body.
      const badCell = await callInPage(page, "edits_chunk_layers", { chunk: 1, heights: [{ cell: -1, value: 0 }], zones: [] });
      assert.equal(badCell.ok, false);
      assert.equal(badCell.error.code, "BAD_ARGUMENTS");
      assert.equal(
        badCell.error.message,
        "edits_chunk_layers's \u201Cheights[0].cell\u201D takes a whole number from 0 to 4294967295, not -1.",
      );

      // Refusals stage nothing.
      for (const [args, code] of [
        [{ chunk: 1, heights: [{ cell: 16384, value: 0 }], zones: [] }, "CHUNK_CELL"],
        [{ chunk: 1, heights: [], zones: [{ cell: 0, value: 256 }] }, "CHUNK_CELL_VALUE"],
        [{ chunk: 1, heights: [{ cell: 0, value: 40000 }], zones: [] }, "CHUNK_CELL_VALUE"],
        [{ chunk: 600, heights: [], zones: [] }, "CHUNK_RANGE"],
      ]) {
        const r = await callInPage(page, "edits_chunk_layers", args);
        assert.equal(r.ok, false);
        assert.equal(r.error.code, code);
        assert.match(r.error.message, /[.)]$/);
      }
      assert.deepEqual(await chunkRows(page, "chunk/1"), []);

      // A lone 12 is written as 0; two side by side are kept.
      const lone = 5 * 128 + 5;
      const painted = await call(page, "edits_chunk_layers", {
        chunk: 1,
        heights: [
          { cell: lone, value: 12 },
          [40 * 128 + 20, 12],
          [40 * 128 + 21, 12],
        ],
        zones: [{ cell: 7, value: 68 }],
      });
      assert.deepEqual(Object.keys(painted), ["project", "sizes", "clamped"]);
      assert.deepEqual(painted.clamped, [lone]);
      assert.deepEqual(Object.keys(painted.sizes), ["mesh", "vertices", "polygons", "layerA", "layerB", "texture"]);
      assert.ok(painted.project);
      assert.equal((await chunkRows(page, "chunk/1")).length, 1);

      // A floor brought in from a hand-written OBJ (no meta.json beside it):
      // the cells under it are baked.
      const floor = path.join(session.work.root, "floor");
      await mkdir(floor, { recursive: true });
      await writeFile(
        path.join(floor, "map.obj"),
        ["v -512 128 -512", "v 512 128 -512", "v -512 128 512", "v 512 128 512", "g floor", "usemtl flat", "f 1 3 4 2", ""].join("\n"),
      );
      const laid = await call(page, "edits_chunk_import", { chunk: 1, path: floor, rebake: true });
      assert.equal(laid.report.polygons, 1);
      assert.equal(laid.report.recentred, laid.report.groups);
      assert.ok(laid.rebaked > 0, `${laid.rebaked} cells baked`);

      // The chunk exported and imported again: no cell is baked anew.
      const exported = await call(page, "world_chunk_export", { id: 1, dir: path.join(session.work.root, "exports") });
      const imported = await call(page, "edits_chunk_import", { chunk: 1, path: exported.dir });
      assert.deepEqual(Object.keys(imported), ["project", "report", "rebaked", "sceneFolded"]);
      assert.equal(imported.rebaked, 0);
      assert.equal(imported.sceneFolded, false);
      assert.equal(imported.report.recentred, 0);
      const missing = await callInPage(page, "edits_chunk_import", { chunk: 1, path: path.join(session.work.root, "none") });
      assert.equal(missing.error.code, "IO");
      assert.match(missing.error.message, /^could not read .*map\.obj|^could not read .*none/);

      // No variant table on this disc.
      const needs = await callInPage(page, "variant_new", { chunk: 39, flag: 0x100 });
      assert.equal(needs.error.code, "VARIANT_NEEDS_BRIMVALE");
      assert.deepEqual(await callInPage(page, "variant_remove", { variant: 1331 }), {
        ok: false,
        error: { code: "VARIANT_UNKNOWN", message: "chunk/1331 isn't a variant." },
      });
    });
  });
});
