import { describe, expect, it } from "vitest";
import vectorsText from "../../testdata/page_vectors.json?raw";
import { emptyLog, addEntry } from "./editLog";
import {
  CELLS,
  finishStroke,
  footprint,
  HEIGHT_START,
  heightFor,
  heightLabel,
  importText,
  layerBefore,
  layerInForce,
  layerShare,
  layerSize,
  lineCells,
  raiseBy,
  rampCells,
  rebakeCells,
  startingZone,
  zoneChoices,
  zoneLabel,
} from "./brushes";

const flat = (h: number) => new Int16Array(CELLS).fill(h);

// The back end's row writer's sizes, written by tw_make_page_vectors.
const layerVectors = (JSON.parse(vectorsText) as { layers: { name: string; heights: [number, number][]; zones: [number, number][]; a: number; b: number }[] }).layers;
const expand = (runs: [number, number][]) => runs.flatMap(([v, n]) => Array<number>(n).fill(v));

describe("layer sizes", () => {
  it.each(layerVectors.map((v) => [v.name, v] as const))("%s: as the back end writes the rows", (_n, v) => {
    expect(layerSize("A", expand(v.heights))).toBe(v.a);
    expect(layerSize("B", expand(v.zones))).toBe(v.b);
  });
  it.each([
    ["one height everywhere", "A", flat(-129), 4],
    ["one zone everywhere", "B", new Uint8Array(CELLS), 2],
  ] as const)("%s", (_n, layer, values, bytes) => {
    expect(layerSize(layer, values)).toBe(bytes);
  });
  it("costs 2 bytes for a lone cell, 4 for a run, and nothing for a row like the one before", () => {
    const h = flat(-129);
    h[5 * 128 + 10] = -1;
    // Row 5: runs of 10, 1, 117 → 4 + 2 + 4; row 6 differs from row 5 again → 4.
    expect(layerSize("A", h)).toBe(4 + 10 + 4);
    h[6 * 128 + 10] = -1;
    expect(layerSize("A", h)).toBe(4 + 10 + 4);
    expect(layerShare("A", 4)).toBe("0.0%");
    expect(layerShare("B", 768)).toBe("50.0%");
  });
});

describe("height modes", () => {
  it.each([
    [-33, 32, -65],
    [31, 32, -2],
    [-1, 32, -1],
    [-17, -16, 0],
    [-32760, 100, -32768],
  ])("raising %i by %i gives %i", (h, by, want) => {
    expect(raiseBy(h, by)).toBe(want);
  });
  it("sets, flattens, bakes and blocks", () => {
    expect(heightFor({ ...HEIGHT_START, mode: "set", value: -200 }, 5, 0, null)).toBe(-200);
    expect(heightFor({ ...HEIGHT_START, mode: "flatten" }, 5, -77, null)).toBe(-77);
    expect(heightFor({ ...HEIGHT_START, mode: "bake" }, 5, 0, -300)).toBe(-300);
    expect(heightFor({ ...HEIGHT_START, block: true }, 5, 0, null)).toBe(-1);
    expect(heightFor({ ...HEIGHT_START, mode: "lower" }, -40, 0, null)).toBe(-24);
  });
  it("ramps in whole steps, never past the second height", () => {
    const r = rampCells([0, 0], [4, 0], -100, -130, 0, 16);
    expect([...r.entries()]).toEqual([[0, -100], [1, -100], [2, -116], [3, -116], [4, -130]]);
    // A radius takes in the rows beside the line; cells before the first end are left out.
    expect(rampCells([2, 2], [6, 2], 0, -64, 1, 1).size).toBe(15);
  });
  it("covers the square inside the chunk and the cells of a line", () => {
    expect(footprint(0, 0, 1)).toEqual([0, 1, 128, 129]);
    expect(footprint(64, 64, 2)).toHaveLength(25);
    expect(lineCells([0, 0], [3, 1])).toEqual([[0, 0], [1, 0], [2, 1], [3, 1]]);
  });
});

describe("a stroke on release", () => {
  it("turns a lone 40 into 0 with the notice's cells", () => {
    const before = flat(-129);
    const after = before.slice();
    after[64 * 128 + 64] = 40;
    const r = finishStroke("A", before, after, "1 cell set to 40", 2);
    expect(r.zeroed).toEqual([64 * 128 + 64]);
    expect(r.entry?.changes).toEqual([{ cell: 64 * 128 + 64, from: -129, to: 0 }]);
    expect(r.entry?.target).toBe("chunk/2");
  });
  it("drops unchanged cells and refuses a stroke that overflows its layer", () => {
    const before = flat(-129);
    expect(finishStroke("A", before, before.slice(), "x", 2).entry).toBeNull();
    const zones = new Uint8Array(CELLS);
    // Zone 0 painted over cells that have it: nothing changes, and the stroke says so.
    const same = finishStroke("B", zones, zones.slice(), "x", 2);
    expect(same.entry).toBeNull();
    expect(same.same?.body).toBe("Every cell the stroke covered already has this zone. Pick another zone in the bar to change them.");
    const after = zones.slice();
    for (let i = 0; i < CELLS; i++) if ((i + (i >> 7)) % 2 === 0) after[i] = 68;
    const r = finishStroke("B", zones, after, "x", 2);
    expect(r.entry).toBeNull();
    expect(r.full).toEqual({ title: "Layer B is full", body: "This stroke needs 32768 bytes; the chunk has room for 1536. Use longer runs of one zone." });
  });
  it("labels strokes and shows the log's layer", () => {
    expect(heightLabel(HEIGHT_START, 9, 0)).toBe("9 cells raised by 16");
    expect(heightLabel({ ...HEIGHT_START, mode: "set" }, 1, 0)).toBe("1 cell set to -129");
    expect(heightLabel({ ...HEIGHT_START, mode: "ramp" }, 5, -100, { from: -100, to: -130 })).toBe("Ramp -100 → -130 (5 cells)");
    expect(zoneLabel(3, 68)).toBe("3 cells → zone 68");
    const log = addEntry(emptyLog(2), { kind: "paint", layer: "B", changes: [{ cell: 7, from: 0, to: 68 }], label: "1 cell → zone 68", target: "chunk/2" });
    expect(layerInForce(new Uint8Array(CELLS), log, "B")[7]).toBe(68);
    expect(layerInForce(new Uint8Array(CELLS), { ...log, cursor: 0 }, "B")[7]).toBe(0);
  });
  it("draws an undo over a layer read while the strokes were in force (a reload): the cells go back to what the first stroke painted over", () => {
    const stroke = (from: number, to: number) => ({ kind: "paint" as const, layer: "A" as const, changes: [{ cell: 5, from, to }, { cell: 6, from, to }], label: "2 cells raised by 16", target: "chunk/2" });
    const log = addEntry(addEntry(emptyLog(2), stroke(-116, -100)), stroke(-100, -84));
    // The read after a reload holds both strokes; a cell no stroke painted keeps what was read.
    const read = flat(-84);
    read[9] = -50;
    const base = layerBefore(read, log, "A");
    expect([base[5], base[6], base[9], read[5]]).toEqual([-116, -116, -50, -84]);
    for (const [cursor, want] of [[2, -84], [1, -100], [0, -116]] as const) expect(layerInForce(base, { ...log, cursor }, "A")[5], `cursor ${cursor}`).toBe(want);
    // A layer the zone strokes alone painted is the read itself.
    expect(layerBefore(read, log, "B")).toBe(read);
    // Undone strokes are in the read no more (their undo was saved): only those in force go back.
    expect(layerBefore(read, { ...log, cursor: 1 }, "A")[5]).toBe(-116);
  });
});

describe("zones, re-bake and import", () => {
  it("starts on the first encounter zone and lists the choices", () => {
    expect(startingZone([0, 2, 68, 70])).toBe(68);
    expect(startingZone([0, 2, 3])).toBe(2);
    expect(startingZone([0])).toBe(0);
    expect(zoneChoices([2, 2, 68], 7)).toEqual([0, 2, 7, 68, 240]);
  });
  it("re-bakes only cells the geometry changed and the heights don't follow", () => {
    const baked = new Int16Array(2 * CELLS).fill(-100);
    baked[3] = -200; // the current geometry moved cell 3
    baked[4] = -200; // and cell 4, whose height already follows
    const heights = flat(-100);
    heights[4] = -200;
    expect(rebakeCells(heights, baked)).toEqual([{ cell: 3, from: -100, to: -200 }]);
    expect(rebakeCells(flat(-100), new Int16Array(2 * CELLS).fill(-100))).toEqual([]);
  });
  it("writes the import notice", () => {
    const r = { report: { groups: 3, polygons: 120, vertices: 200, sizes: { mesh: 17408 }, recentred: 1 }, rebaked: 0, sceneFolded: true };
    expect(importText(r)).toBe("3 groups · 120 polygons · 200 vertices · mesh 10% of the budget · 1 culling centre recomputed. No walk cells needed re-baking. Placed buildings are part of the geometry now and no longer movable.");
    expect(importText({ ...r, report: { ...r.report, recentred: 0 }, rebaked: 2, sceneFolded: false })).toBe("3 groups · 120 polygons · 200 vertices · mesh 10% of the budget. 2 walk cells re-baked under the changed geometry.");
  });
});
