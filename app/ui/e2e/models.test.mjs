// The model and animation commands through the page client on `tarnwick
// --headless` against the usa-models image (toy/3: 8 vertices, ten poses,
// six sequence slots all playing [7, 8], [2, 0]). Without a disc every
// command answers NO_DISC; with the disc but no project the dry runs report
// and stage nothing; with a project an OBJ import is staged and drawn by the
// 3D view, a sequence slot is rewritten and read back, poses come in from OBJ
// frames, and the staged model goes out as OBJ files and pose frames.

import assert from "node:assert/strict";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";
import { callInPage, callOk as call, openFromWelcome, useEditorSession, waitForHeld, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();
const noDisc = { code: "NO_DISC", message: "No disc is open." };
const noProject = { code: "NO_PROJECT", message: "Open or create a project to save edits." };

// A scratch folder of this file's meshes and exports.
async function folder(name) {
  const dir = path.join(session.work.root, "models", name);
  await mkdir(dir, { recursive: true });
  return dir;
}

// An OBJ of `n` vertices (x = 10 i, y = i mod 3, z = i² mod 7) in a fan of
// triangles, vertex `moved` raised by `lift` on y; answers its path.
async function fan(dir, name, n, moved = -1, lift = 0) {
  const lines = [];
  for (let i = 0; i < n; i++) lines.push(`v ${i * 10} ${(i % 3) + (i === moved ? lift : 0)} ${(i * i) % 7}`);
  for (let i = 2; i < n; i++) lines.push(`f 1 ${i} ${i + 1}`);
  const file = path.join(dir, name);
  await writeFile(file, lines.join("\n") + "\n");
  return file;
}

const importArgs = (file, dryRun) => ({ id: "toy/3", path: file, options: null, texture: false, dryRun });
const stagedIds = async (page) => (await call(page, "project_manifest", {})).map((row) => row.id).sort();
// The vertex count in the header of a 3D view reply.
async function viewVertices(page) {
  const mesh = await callInPage(page, "render3d_model", { id: "toy/3" });
  assert.equal(mesh.ok, true, JSON.stringify(mesh.error));
  const bytes = Uint8Array.from(mesh.bytes);
  assert.equal(String.fromCharCode(...bytes.slice(0, 4)), "TW3D");
  return new DataView(bytes.buffer).getUint32(8, true);
}
const vertexLines = async (file) => (await readFile(file, "utf8")).split("\n").filter((line) => line.startsWith("v "));

describe("model and animation commands", () => {
  test("NO_DISC without a disc; dry runs and exports without a project", async () => {
    await withPage(session, "models-no-project", ["project_create"], async (page) => {
      const dir = await folder("no-project");
      const mesh = await fan(dir, "twelve.obj", 12);
      const calls = [
        ["model_import", importArgs(mesh, true)],
        ["model_export_obj", { id: "toy/3", path: path.join(dir, "none.obj") }],
        ["anim_sequences", { id: "toy/3" }],
        ["anim_set_sequence", { id: "toy/3", slot: 1, pairs: [[9, 0]] }],
        ["anim_import_poses", { id: "toy/3", paths: [mesh], dryRun: true }],
        ["anim_export_poses", { id: "toy/3", path: path.join(dir, "none") }],
        ["render3d_model", { id: "toy/3" }],
      ];
      await page.goto(`${session.editor.address}#/welcome`);
      for (const [cmd, args] of calls) assert.deepEqual(await callInPage(page, cmd, args), { ok: false, error: noDisc }, cmd);
      assert.ok(!existsSync(path.join(dir, "none.obj")));

      await openFromWelcome(session, page, session.discs["usa-models"]);
      // The open finished; the project it goes on to create is held back.
      await waitForHeld(page, "project_create");
      assert.equal(await call(page, "project_current", {}), null);
      assert.equal(await viewVertices(page), 8);

      const dry = await call(page, "model_import", importArgs(mesh, true));
      assert.equal(dry.project, null);
      assert.equal(dry.saved, false);
      assert.equal(dry.replaced.report.sizes.vertices, 12);
      assert.equal(dry.replaced.report.verticesBefore, 8);
      assert.equal(dry.replaced.posesKept, false, "ten poses of 8 vertices don't fit 12");
      assert.deepEqual(await callInPage(page, "model_import", importArgs(mesh, false)), { ok: false, error: noProject });
      assert.deepEqual(await callInPage(page, "anim_set_sequence", { id: "toy/3", slot: 1, pairs: [[9, 0]] }), {
        ok: false,
        error: noProject,
      });

      // A frame made from the disc model's own export, one vertex moved, reports as a pose.
      const rest = path.join(dir, "rest.obj");
      const exported = await call(page, "model_export_obj", { id: "toy/3", path: rest });
      assert.equal(exported.vertices, 8);
      assert.equal(exported.files[0], rest);
      const restText = await readFile(rest, "utf8");
      let seen = 0;
      const moved = restText.replace(/^v (\S+) (\S+) (.*)$/gm, (line, x, y, tail) =>
        seen++ === 1 ? `v ${x} ${Number(y) + 4} ${tail}` : line,
      );
      const frame = path.join(dir, "rest_pose1.obj");
      await writeFile(frame, moved);
      const poses = await call(page, "anim_import_poses", { id: "toy/3", paths: [frame], dryRun: true });
      assert.equal(poses.project, null);
      assert.equal(poses.saved, false);
      assert.deepEqual(poses.frames, { poses: 1, maxDelta: 4, clamped: 0, still: 0 });
      assert.equal(poses.replaced.posesBefore, 10);

      // Nothing reached the model: the view and the sequences are the disc's.
      assert.equal(await viewVertices(page), 8);
      const sequences = await call(page, "anim_sequences", { id: "toy/3" });
      assert.equal(sequences.poses, 10);
      assert.deepEqual(sequences.table.slots[1].pairs, [[7, 8], [2, 0]]);
      assert.equal(await call(page, "project_current", {}), null);
    });
  });

  test("with a project: import, view, sequences, poses and exports", async () => {
    await withPage(session, "models-project", [], async (page) => {
      const dir = await folder("project");
      await openFromWelcome(session, page, session.discs["usa-models"]);
      await waitRoute(page, "/p/overview");
      if ((await call(page, "project_current", {})) === null) await call(page, "project_create", { name: "Models" });
      assert.deepEqual(await stagedIds(page), []);

      const mesh = await fan(dir, "twelve.obj", 12);
      const imported = await call(page, "model_import", importArgs(mesh, false));
      assert.ok(imported.project, "the import staged toy/3");
      assert.equal(imported.saved, true);
      assert.equal(imported.replaced.report.sizes.vertices, 12);
      assert.deepEqual(await stagedIds(page), ["toy/3"]);
      assert.equal(await viewVertices(page), 12, "the 3D view draws the staged model");

      const sequences = await call(page, "anim_sequences", { id: "toy/3" });
      assert.equal(sequences.readOnly, null);
      assert.deepEqual(
        sequences.table.slots.map((slot) => slot.pairs),
        Array(6).fill([
          [7, 8],
          [2, 0],
        ]),
      );
      const set = await call(page, "anim_set_sequence", { id: "toy/3", slot: 1, pairs: [[9, 0]] });
      assert.ok(set.project, "the sequence edit staged");
      assert.equal(set.written.slot, 1);
      const after = await call(page, "anim_sequences", { id: "toy/3" });
      assert.deepEqual(after.table.slots[1].pairs, [[9, 0]]);
      assert.equal(after.table.slots[1].shared, false);
      for (const slot of [0, 2, 3, 4, 5]) assert.deepEqual(after.table.slots[slot].pairs, [[7, 8], [2, 0]], `slot ${slot}`);

      // Frames of the imported shape: the first raises vertex 3 by 5, the second stands still.
      const frames = [await fan(dir, "toy_3_pose1.obj", 12, 3, 5), await fan(dir, "toy_3_pose2.obj", 12)];
      const poses = await call(page, "anim_import_poses", { id: "toy/3", paths: frames, dryRun: false });
      assert.ok(poses.project, "the poses staged");
      assert.equal(poses.saved, true);
      assert.deepEqual(poses.frames, { poses: 2, maxDelta: 5, clamped: 0, still: 1 });
      assert.deepEqual(poses.order, frames);
      assert.equal(poses.replaced.poses, 10);
      assert.deepEqual(await stagedIds(page), ["toy/3"]);

      // The staged model goes out: its shape as the mesh came in, its poses as frames.
      const out = path.join(dir, "out", "toy_3");
      await mkdir(path.dirname(out), { recursive: true });
      const obj = await call(page, "model_export_obj", { id: "toy/3", path: `${out}.obj` });
      assert.deepEqual(obj, { files: [`${out}.obj`, `${out}.mtl`], vertices: 12, primitives: 10, textured: false });
      for (const file of obj.files) assert.ok(existsSync(file), file);
      assert.deepEqual(await vertexLines(`${out}.obj`), await vertexLines(mesh));
      const exported = await call(page, "anim_export_poses", { id: "toy/3", path: out });
      const poseFiles = Array.from({ length: 10 }, (_, k) => `${out}_pose${String(k + 1).padStart(2, "0")}.obj`);
      assert.deepEqual(exported, { files: [`${out}.obj`, `${out}.mtl`, ...poseFiles], poses: 10 });
      for (const file of exported.files) assert.ok(existsSync(file), file);
      assert.deepEqual(await vertexLines(poseFiles[0]), await vertexLines(frames[0]));
      assert.deepEqual(await vertexLines(poseFiles[1]), await vertexLines(mesh));
      // The sequence edit outlived the pose import.
      assert.deepEqual((await call(page, "anim_sequences", { id: "toy/3" })).table.slots[1].pairs, [[9, 0]]);
    });
  });
});
