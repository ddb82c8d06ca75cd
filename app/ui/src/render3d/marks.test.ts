import { describe, expect, it } from "vitest";
import { eye, type Orbit } from "./camera";
import { markAt, pointerRay, projectMark, projectSegment, rayOnLevel } from "./marks";

// Looking along +z from 1000 units back, level: a point ahead at the target sits at the view's centre.
const camera: Orbit = { target: [0, 0, 0], yaw: 0, pitch: 0, distance: 1000 };
const W = 400, H = 300, F = 200;

describe("marks over a 3D view", () => {
  it("projects points in front of the eye and leaves out those behind it", () => {
    const cases: { p: [number, number, number]; want: { x: number; y: number } | null }[] = [
      { p: [0, 0, 0], want: { x: 200, y: 150 } },
      // 100 right and 50 down at depth 1000: 20 and 10 pixels off the centre.
      { p: [100, 50, 0], want: { x: 220, y: 160 } },
      { p: [0, 0, -1000], want: null },
      { p: [0, 0, -2000], want: null },
    ];
    for (const c of cases) {
      const got = projectMark(camera, F, W, H, c.p);
      if (c.want === null) expect(got, JSON.stringify(c.p)).toBeNull();
      else expect({ x: got!.x, y: got!.y }, JSON.stringify(c.p)).toEqual(c.want);
    }
  });

  it("cuts a segment where it passes behind the eye", () => {
    expect(projectSegment(camera, F, W, H, [0, 0, -1500], [0, 0, -1200])).toBeNull();
    const cut = projectSegment(camera, F, W, H, [100, 0, 0], [100, 0, -2000])!;
    expect(cut[0]).toEqual([220, 150]);
    // The far end is moved onto the near depth (1 unit), so it lies far to the right, still on the same row.
    expect(cut[1][1]).toBeCloseTo(150);
    expect(cut[1][0]).toBeGreaterThan(W);
  });

  it("casts the pointer's ray through the pixel and meets a level plane ahead only", () => {
    const looking: Orbit = { target: [0, 0, 0], yaw: 0.3, pitch: -0.6, distance: 2000 };
    const ray = pointerRay(looking, F, W, H, W / 2, H / 2);
    expect(ray.from).toEqual(eye(looking));
    const hit = rayOnLevel(ray, 0)!;
    for (let a = 0; a < 3; a++) expect(hit[a]).toBeCloseTo(0, 6);
    // Off-centre pixels land on the plane where they project back to.
    const side = rayOnLevel(pointerRay(looking, F, W, H, 300, 200), 0)!;
    const back = projectMark(looking, F, W, H, side)!;
    expect(back.x).toBeCloseTo(300, 6);
    expect(back.y).toBeCloseTo(200, 6);
    // A level ray, and a plane behind the eye, are missed.
    expect(rayOnLevel(pointerRay(camera, F, W, H, W / 2, H / 2), 50)).toBeNull();
    expect(rayOnLevel(ray, eye(looking)[1] - 10 * Math.sign(ray.dir[1]))).toBeNull();
  });

  it("takes the marker under the pointer, the nearer one when two overlap", () => {
    const marks = [
      { key: 0, at: [0, 0, 0] as [number, number, number], colour: "" },
      { key: 1, at: [0, 0, -500] as [number, number, number], colour: "" },
      { key: 2, at: [200, 0, 0] as [number, number, number], colour: "" },
    ];
    const cases: { x: number; y: number; want: number | null }[] = [
      { x: 200, y: 150, want: 1 },
      { x: 240, y: 150, want: 2 },
      { x: 235, y: 158, want: 2 },
      { x: 220, y: 150, want: null },
    ];
    for (const c of cases) expect(markAt(marks, camera, F, W, H, c.x, c.y, 12), `${c.x},${c.y}`).toBe(c.want);
  });
});
