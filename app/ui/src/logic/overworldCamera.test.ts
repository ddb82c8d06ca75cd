import { describe, expect, it } from "vitest";
import { eye, type Orbit } from "../render3d/camera";
import { dragOrbit, frameAll, frameChunk, LEAST_PITCH, limitOrbit, MOST_PITCH, overworldCorners, projectPoint } from "./overworldCamera";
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
});
