import { describe, expect, it } from "vitest";
import vectorsText from "../../testdata/page_vectors.json?raw";
import { boxReach, buildWalkFloor, cellOf, dropRefusal, probeCell, standText, type WalkFloor } from "./walkFloor";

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
