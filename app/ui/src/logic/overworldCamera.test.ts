import { describe, expect, it } from "vitest";
import { eye, type Orbit } from "../render3d/camera";
import { CHUNK_FARTHEST, CHUNK_NEAREST, dragOrbit, frameAll, frameChunk, frameChunkBox, LEAST_PITCH, limitChunkOrbit, limitOrbit, MOST_PITCH, overworldCorners, projectPoint } from "./overworldCamera";
import type { OverworldRecord } from "./overworldScene";

const DEG = Math.PI / 180;

// Records carry only what the cameras read: whether a chunk has polygons and its ground.
const record = (ground: number, polygons = 1) => ({ quads: polygons, tris: 0, ground, originX: 0, originZ: 0 }) as OverworldRecord;

describe("the overworld view's cameras", () => {
  // The view's sizes on the World and flyover pages at 1024 and 1280 px wide, and a tall one.
  const sizes: Array<[number, number]> = [
    [750, 371],
    [1006, 371],
    [760, 520],
    [1006, 640],
  ];
  const grounds: Array<{ name: string; records: OverworldRecord[] }> = [
    { name: "level ground", records: [record(0), record(0), record(0)] },
    { name: "high ground, empty chunks left out", records: [record(-900), record(-700), record(-800), record(5000, 0)] },
    { name: "no chunk with polygons", records: [] },
  ];

  it("frames the whole overworld inside the view with a margin, seen from above and not mirrored", () => {
    for (const [w, h] of sizes) {
      for (const { name, records } of grounds) {
        const at = `${name} at ${w} × ${h}`;
        const o = frameAll(records, w, h);
        const level = o.target[1];
        expect(eye(o)[1], at).toBeLessThan(level);
        const [nw, sw, ne, se] = overworldCorners(level).map((c) => projectPoint(o, c, w, h));
        for (const [x, y, z] of [nw, sw, ne, se]) {
          expect(z, at).toBeGreaterThan(0);
          expect(x, at).toBeGreaterThanOrEqual(8);
          expect(x, at).toBeLessThanOrEqual(w - 8);
          expect(y, at).toBeGreaterThanOrEqual(8);
          expect(y, at).toBeLessThanOrEqual(h - 8);
        }
        // North (larger z) at the top, east (larger x) on the right, as on the map.
        expect(nw[1], at).toBeLessThan(sw[1]);
        expect(nw[0], at).toBeLessThan(ne[0]);
        expect(sw[0], at).toBeLessThan(se[0]);
        // Fitted, not lost in the middle: the near edge spans most of the width or the box most of the height.
        expect(Math.max((se[0] - sw[0]) / w, (sw[1] - nw[1]) / h), at).toBeGreaterThan(0.6);
      }
    }
  });

  it("frames a chunk from above, its north edge higher on screen than its south edge", () => {
    const o = frameChunk({ originX: 2048, originZ: -4096, ground: -300 });
    expect(eye(o)[1]).toBeLessThan(-300);
    const north = projectPoint(o, [2048, -300, -4096 + 2048], 1006, 371);
    const south = projectPoint(o, [2048, -300, -4096 - 2048], 1006, 371);
    expect(north[1]).toBeLessThan(south[1]);
    expect(north[0]).toBeCloseTo(503, 6);
  });

  it("keeps the user's orbit looking down", () => {
    const o: Orbit = { target: [0, 0, 0], yaw: 0, pitch: 40 * DEG, distance: 5000 };
    const cases: Array<{ name: string; pitch: number; want: number }> = [
      { name: "looking down stays", pitch: 40 * DEG, want: 40 * DEG },
      { name: "level turns down a little", pitch: 0, want: LEAST_PITCH },
      { name: "from below turns down a little", pitch: -40 * DEG, want: LEAST_PITCH },
      { name: "past straight down stops short of it", pitch: 95 * DEG, want: MOST_PITCH },
    ];
    for (const c of cases) expect(limitOrbit({ ...o, pitch: c.pitch }).pitch, c.name).toBeCloseTo(c.want, 9);
  });

  it("turns steeper as the pointer drags down, and pans the ground along with the pointer", () => {
    const from: Orbit = { target: [1000, 0, -2000], yaw: 0, pitch: 40 * DEG, distance: 4000 };
    expect(dragOrbit(from, 0, 50, false).pitch).toBeGreaterThan(from.pitch);
    expect(dragOrbit(from, 0, 5000, false).pitch).toBe(MOST_PITCH);
    const cases: Array<{ yaw: number; dx: number; dy: number }> = [
      { yaw: 0, dx: 40, dy: 0 },
      { yaw: 0, dx: 0, dy: 40 },
      { yaw: 0, dx: -30, dy: -20 },
      { yaw: 70 * DEG, dx: 25, dy: 35 },
      { yaw: -150 * DEG, dx: -35, dy: 15 },
    ];
    for (const c of cases) {
      const before = { ...from, yaw: c.yaw };
      const after = dragOrbit(before, c.dx, c.dy, true);
      expect(after.yaw).toBe(c.yaw);
      expect(after.pitch).toBe(before.pitch);
      // The ground point at the middle of the view moves the way the pointer went.
      const [x, y] = projectPoint(after, before.target, 1006, 371);
      const moved = [x - 503, y - 185.5];
      const along = (moved[0] * c.dx + moved[1] * c.dy) / Math.hypot(c.dx, c.dy);
      expect(along / Math.hypot(moved[0], moved[1]), JSON.stringify(c)).toBeGreaterThan(0.8);
    }
  });

  it("starts the chunk view looking down onto the chunk from above, north up and east to the right", () => {
    // Boxes (min x, y, z, max x, y, z) in the game's axes: a flat chunk, high ground with a tall block, a small interior room.
    const boxes: Array<[string, [number, number, number, number, number, number]]> = [
      ["flat ground", [-2048, 0, -2048, 2048, 0, 2048]],
      ["high ground with a block", [-2048, -700, -2048, 2048, -200, 2048]],
      ["small room", [-256, -200, -256, 256, 0, 256]],
    ];
    for (const [name, b] of boxes) {
      const o = frameChunkBox(b);
      const ground = b[4];
      expect(eye(o)[1], name).toBeLessThan(b[1]);
      const mid = [(b[0] + b[3]) / 2, ground, (b[2] + b[5]) / 2] as const;
      const at = (x: number, z: number) => projectPoint(o, [x, ground, z], 1006, 371);
      const [north, south, east, west] = [at(mid[0], b[5]), at(mid[0], b[2]), at(b[3], mid[2]), at(b[0], mid[2])];
      for (const p of [north, south, east, west]) expect(p[2], name).toBeGreaterThan(0);
      expect(north[1], name).toBeLessThan(south[1]);
      expect(west[0], name).toBeLessThan(east[0]);
      // The ground's middle lies in the lower half of the view, below the horizon.
      expect(at(mid[0], mid[2])[1], name).toBeGreaterThanOrEqual(371 / 2);
    }
  });

  it("keeps the chunk view's orbit looking down within its own distances, through the shared drag", () => {
    const o: Orbit = { target: [0, 0, 0], yaw: 0, pitch: 40 * DEG, distance: 2000 };
    const cases: Array<{ name: string; got: Orbit; pitch: number; distance: number }> = [
      { name: "as it is", got: limitChunkOrbit(o), pitch: 40 * DEG, distance: 2000 },
      { name: "from below", got: limitChunkOrbit({ ...o, pitch: -38 * DEG }), pitch: LEAST_PITCH, distance: 2000 },
      { name: "too near", got: limitChunkOrbit({ ...o, distance: 10 }), pitch: 40 * DEG, distance: CHUNK_NEAREST },
      { name: "too far", got: limitChunkOrbit({ ...o, distance: 50000 }), pitch: 40 * DEG, distance: CHUNK_FARTHEST },
      { name: "dragged up past level", got: dragOrbit(o, 0, -5000, false, limitChunkOrbit), pitch: LEAST_PITCH, distance: 2000 },
      { name: "panned near, the overworld's nearest not applied", got: dragOrbit({ ...o, distance: CHUNK_NEAREST }, 10, 0, true, limitChunkOrbit), pitch: 40 * DEG, distance: CHUNK_NEAREST },
    ];
    for (const c of cases) {
      expect(c.got.pitch, c.name).toBeCloseTo(c.pitch, 9);
      expect(c.got.distance, c.name).toBeCloseTo(c.distance, 9);
    }
  });
});
