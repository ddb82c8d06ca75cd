// The World editor page's door rule against the back end's, on every cell of
// every walk layer the test images hold: `cellReach` (what the Door tool paints
// and checks a click with) is the page's copy of the rule the door commands
// refuse a door by, and tw_door_reach_table answers for the back end, on the
// whole walk map and on the door command's window alike.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";
import { buildWalkFloor, cellReach } from "../src/logic/walkFloor.ts";
import { buildDir, makeTestDiscs, scratch } from "./harness.mjs";

const run = promisify(execFile);

const expand = (runs) => runs.flatMap(([v, n]) => Array(n).fill(v));

/** The page's answer for a cell, written as the table writes the back end's. */
function pageAnswer(floor, cell) {
  const r = cellReach(floor, cell);
  return r.kind === "far" ? `far ${r.gap} ${r.nearest.x} ${r.nearest.z}` : r.kind;
}

describe("the door rule", () => {
  let work;
  let layers;
  before(async () => {
    work = await scratch();
    const discs = await makeTestDiscs(path.join(work.root, "discs"));
    const cues = Object.values(discs).filter((file) => file.endsWith(".cue"));
    const table = path.join(buildDir(), "app/test-tools/tw_door_reach_table");
    const { stdout } = await run(table, cues, { maxBuffer: 1 << 30 });
    layers = stdout.trim().split("\n").map((line) => JSON.parse(line));
  });
  after(() => work?.dispose());

  test("the page answers as the back end on every cell of the test images' layers", () => {
    const answers = new Set();
    const wrong = [];
    let cells = 0;
    for (const layer of layers) {
      const heights = expand(layer.heights);
      assert.equal(heights.length, 16384);
      const floor = buildWalkFloor(layer.chunk, heights);
      const want = layer.reach.flatMap(({ answer, count }) => Array(count).fill(answer));
      assert.equal(want.length, 16384);
      for (let cell = 0; cell < 16384; cell++) {
        const have = pageAnswer(floor, cell);
        answers.add(have.split(" ")[0]);
        cells++;
        if (have !== want[cell] && wrong.length < 20) {
          wrong.push(`${layer.images.join(", ")} chunk ${layer.chunk}, cell ${cell % 128}, ${cell >> 7}: the page ${have}, the back end ${want[cell]}`);
        }
      }
    }
    assert.deepEqual(wrong, []);
    // Not a vacuous comparison: many layers, and cells of every answer.
    assert.ok(layers.length >= 10, `${layers.length} layers`);
    assert.deepEqual([...answers].sort(), ["far", "nofloor", "reaches"], `answers met over ${cells} cells`);
  });
});
