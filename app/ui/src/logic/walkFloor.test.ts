import { describe, expect, it } from "vitest";
import vectorsText from "../../testdata/page_vectors.json?raw";
import { boxReach, buildWalkFloor, cellOf, cellReach, doorCells, dropRefusal, NARROW_TEXT, probeCell, standText, type WalkFloor } from "./walkFloor";

// The back end's answers, written by tw_make_page_vectors from the walk map's own code.
interface FloorCase {
  name: string;
  chunk: number;
  anchors: [number, number][];
  heights: [number, number][];
  kinds: [number, number][];
  stand: [number, number][];
  probes: { x: number; z: number; kind: string; height: number | null; climb: number | null }[];
  reaches: { x: number; z: number; kind: string; gap: number | null; nx: number | null; nz: number | null }[];
}
const vectors = JSON.parse(vectorsText) as { floors: FloorCase[] };

const expand = (runs: [number, number][]) => runs.flatMap(([v, n]) => Array<number>(n).fill(v));

describe("walk floor against the back end's vectors", () => {
  it.each(vectors.floors.map((f) => [f.name, f] as const))("%s: every cell's kind and stand points, every probe and box reach", (_, f) => {
    const floor = buildWalkFloor(f.chunk, expand(f.heights), f.anchors.map(([x, z]) => ({ x, z })));
    expect(Array.from(floor.kinds)).toEqual(expand(f.kinds));
    expect(Array.from(floor.stand)).toEqual(expand(f.stand));
    const probes = f.probes.map(({ x, z }) => {
      const p = probeCell(floor, x, z);
      return {
        x,
        z,
        kind: p.kind,
        height: p.kind === "outside" ? null : p.height,
        climb: p.kind === "wall" ? p.climb : null,
      };
    });
    expect(probes).toEqual(f.probes);
    const reaches = f.reaches.map(({ x, z }) => {
      const r = boxReach(floor, x, z);
      return r.kind === "far" ? { x, z, kind: r.kind, gap: r.gap, nx: r.nearest.x, nz: r.nearest.z } : { x, z, kind: r.kind, gap: null, nx: null, nz: null };
    });
    expect(reaches).toEqual(f.reaches);
  });
});

/** A 128 × 128 layer at -100 with cells set by (col, row). */
function layer(cells: [number, number, number][], base = -100): number[] {
  const h = Array<number>(16384).fill(base);
  for (const [c, r, v] of cells) h[r * 128 + c] = v;
  return h;
}
const at = (c: number, r: number) => [c * 32 - 2048 + 16, r * 32 - 2048 + 16] as const;

describe("stand text", () => {
  const floor: WalkFloor = buildWalkFloor(39, layer([[10, 10, -1], [20, 20, 5], [30, 31, -140], [31, 30, -140], [40, 40, -60], [41, 40, -300], [39, 40, -300], [40, 41, -300], [40, 39, -300]]));
  it.each<[string, number | null, string, string]>([
    ["outside", null, "outside the chunk", "blocked"],
    ["height −1", 10 * 128 + 10, "blocked · height −1", "blocked"],
    ["no ground", 20 * 128 + 20, "no ground · height 5", "blocked"],
    ["open floor", 64 * 128 + 64, "walkable · step to neighbours ≤ 32", "ok"],
    ["two neighbours more than 32 higher", 30 * 128 + 30, "walkable · 2 wall edges", "partial"],
    ["isolated", 40 * 128 + 40, "isolated · no step ≤ 32", "blocked"],
  ])("%s", (_, cell, text, tone) => {
    expect(standText(floor, cell)).toEqual({ text, tone });
  });
  it("the drop test refuses blocked cells and passes floor", () => {
    expect(dropRefusal(floor, ...at(10, 10))).toBe("blocked · height −1");
    expect(dropRefusal(floor, 2100, 0)).toBe("outside the chunk");
    expect(dropRefusal(floor, ...at(64, 64))).toBeNull();
    expect(cellOf(-2048, -2048)).toBe(0);
    expect(cellOf(2047, 2047)).toBe(16383);
  });
});

/** A layer with no ground (0) but the cells of the given rectangles at -100 (columns c0..c1, rows r0..r1). */
function floorsOf(rects: [number, number, number, number][]): number[] {
  const h = Array<number>(16384).fill(0);
  for (const [c0, r0, c1, r1] of rects) for (let r = r0; r <= r1; r++) for (let c = c0; c <= c1; c++) h[r * 128 + c] = -100;
  return h;
}

describe("one rule for the status bar and the Door tool", () => {
  // A corridor one cell wide, the Knight's probes finding no ground either
  // side: the bar used to call it walkable while the Door tool found no floor.
  const corridor = buildWalkFloor(330, floorsOf([[41, 60, 41, 90]]));
  it("a one-cell corridor is too narrow, for the bar and the door alike", () => {
    const cell = 74 * 128 + 41;
    expect(standText(corridor, cell)).toEqual({ text: NARROW_TEXT, tone: "blocked" });
    expect(cellReach(corridor, cell)).toEqual({ kind: "nofloor" });
    expect(dropRefusal(corridor, ...at(41, 74))).toBe(NARROW_TEXT);
    expect(doorCells(corridor).some((v) => v === 1)).toBe(false);
  });
  it.each<[string, WalkFloor]>([
    ["a corridor", corridor],
    ["rooms and a two-cell passage", buildWalkFloor(330, floorsOf([[10, 10, 40, 40], [41, 24, 60, 25], [61, 10, 90, 40], [100, 100, 100, 100]]))],
    ["steps and walls", buildWalkFloor(39, layer([[30, 31, -140], [31, 30, -140], [40, 40, -60], [41, 40, -300], [39, 40, -300], [40, 41, -300], [40, 39, -300], [0, 5, -1], [64, 64, -180]]))],
  ])("%s: every cell the bar calls walkable takes a door, and the door map agrees", (_, f) => {
    const doors = doorCells(f);
    const wrong: string[] = [];
    for (let cell = 0; cell < 16384; cell++) {
      const walkable = standText(f, cell).tone !== "blocked";
      const reaches = cellReach(f, cell).kind === "reaches";
      if ((walkable && !reaches) || doors[cell] !== (reaches ? 1 : 0)) wrong.push(`cell ${cell % 128}, ${cell >> 7}`);
    }
    expect(wrong).toEqual([]);
  });
  it("a two-cell passage is walkable and takes a door", () => {
    const f = buildWalkFloor(330, floorsOf([[10, 10, 40, 40], [41, 24, 60, 25], [61, 10, 90, 40]]));
    expect(standText(f, 24 * 128 + 50).tone).toBe("partial");
    expect(cellReach(f, 24 * 128 + 50)).toEqual({ kind: "reaches" });
  });
});
