import { describe, expect, it } from "vitest";
import { decodeMesh, decodePoses, poly, SEMI, TEXTURED } from "./blob";
import { applyPoses } from "./pose";
import { blend, blendRuns, ditherOffset, drawOrder, orderKey, quantise, snap, targetSize } from "./console";
import { axes, between, easeOut, eye, limitOrbit, startOrbit } from "./camera";

// A TW3D reply written from its layout: 2 vertices, 1 normal, 1 group, 1 tile,
// 1 polygon and a 2 x 1 atlas, placed at an odd offset when asked.
function meshBytes(kind: number): Uint8Array {
  const size = 64 + 8 * 2 + 8 + 16 + 16 + 64 + 8;
  const b = new Uint8Array(size);
  const d = new DataView(b.buffer);
  b.set([0x54, 0x57, 0x33, 0x44]);
  d.setUint16(4, 1, true);
  d.setUint16(6, kind, true);
  [2, 1, 1, 1, 1, 2, 1].forEach((v, i) => d.setUint32(8 + 4 * i, v, true));
  [-5, -6, -7, 5, 6, 7].forEach((v, i) => d.setInt16(36 + 2 * i, v, true));
  d.setUint32(48, 3, true);
  d.setUint32(52, kind, true);
  [1, 2, 3, 0, -1, -2, -3, 0].forEach((v, i) => d.setInt16(64 + 2 * i, v, true));
  [4096, 0, 0, 0].forEach((v, i) => d.setInt16(80 + 2 * i, v, true));
  d.setInt16(88, 10, true);
  d.setUint32(96, 0, true);
  d.setUint32(100, 1, true);
  [8, 0x7800, 0, 0, 2, 1, 0, 0].forEach((v, i) => d.setUint16(104 + 2 * i, v, true));
  const p = 120;
  b.set([3, TEXTURED | SEMI, 2, 0], p);
  d.setUint16(p + 12, 7, true);
  d.setUint16(p + 16, 1, true);
  b.set([128, 64, 32, 0], p + 32);
  d.setUint16(p + 48, 1, true);
  b.set([255, 0, 0, 255, 0, 255, 0, 128], p + 64);
  return b;
}

describe("TW3D and TWPS readers", () => {
  it("reads every section of a mesh, also from an odd offset", () => {
    for (const shift of [0, 1]) {
      const raw = meshBytes(1);
      const holder = new Uint8Array(raw.length + shift);
      holder.set(raw, shift);
      const m = decodeMesh(holder.subarray(shift));
      expect(m.kind).toBe("chunk");
      expect(m.otFar).toBe(true);
      expect(Array.from(m.verts)).toEqual([1, 2, 3, 0, -1, -2, -3, 0]);
      expect(m.normalCount).toBe(1);
      expect(m.groups).toEqual([{ centre: [10, 0, 0], first: 0, count: 1 }]);
      expect(m.tiles[0]).toEqual({ tpage: 8, clut: 0x7800, x: 0, y: 0, w: 2, h: 1, u0: 0, v0: 0 });
      expect(m.bbox).toEqual([-5, -6, -7, 5, 6, 7]);
      expect(m.skipped).toBe(3);
      expect(poly.n(m.polys, 0)).toBe(3);
      expect(poly.abr(m.polys, 0)).toBe(2);
      expect(poly.group(m.polys, 0)).toBe(7);
      expect(poly.vertex(m.polys, 0, 0)).toBe(1);
      expect(Array.from(poly.colour(m.polys, 0, 0))).toEqual([128, 64, 32, 0]);
      expect(poly.u(m.polys, 0, 0)).toBe(1);
      expect(Array.from(m.atlas.rgba)).toEqual([255, 0, 0, 255, 0, 255, 0, 128]);
    }
    expect(decodeMesh(meshBytes(0)).otFar).toBe(false);
    expect(() => decodeMesh(new Uint8Array(64))).toThrow("The reply is not a 3D mesh.");
  });

  it("walks pose records with their padding", () => {
    const b = new Uint8Array(16 + 8 + 18 + 2 + 8 + 24);
    const d = new DataView(b.buffer);
    b.set([0x54, 0x57, 0x50, 0x53]);
    d.setUint32(4, 2, true);
    d.setUint32(8, 9, true);
    d.setUint32(16, 1, true);
    d.setUint32(20, 3, true);
    [1, -2, 3, 4, -50, 6, 7, 8, 9].forEach((v, i) => d.setInt16(24 + 2 * i, v, true));
    d.setUint32(44, 0, true);
    d.setUint32(48, 4, true);
    const block = decodePoses(b);
    expect(block.vertices).toBe(9);
    expect(block.poses.map((p) => [p.first, p.count, p.maxDelta])).toEqual([
      [1, 3, 50],
      [0, 4, 0],
    ]);
    expect(() => decodePoses(new Uint8Array(16))).toThrow("The reply is not a pose block.");
  });
});

// Every cut of a good reply, and random bytes changed in it, either read or
// end in the reader's own sentence: never a RangeError from a typed array.
describe("damaged replies", () => {
  const poseBytes = () => {
    const b = new Uint8Array(16 + 28 + 32);
    const d = new DataView(b.buffer);
    b.set([0x54, 0x57, 0x50, 0x53]);
    d.setUint32(4, 2, true);
    d.setUint32(8, 9, true);
    d.setUint32(20, 3, true);
    d.setUint32(48, 4, true);
    return b;
  };
  // Each reader with where its first count lies.
  const readers = [
    ["TW3D", () => meshBytes(1), decodeMesh, 8],
    ["TWPS", poseBytes, decodePoses, 4],
  ] as const;
  const outcome = (read: (b: Uint8Array) => unknown, b: Uint8Array): string => {
    try {
      read(b);
      return "read";
    } catch (e) {
      expect(e).not.toBeInstanceOf(RangeError);
      expect((e as Error).message).toMatch(/^The .*\.$/);
      return "refused";
    }
  };

  it.each(readers)("%s: every cut is refused in a sentence", (_, good, read, countAt) => {
    const whole = good();
    expect(outcome(read, whole)).toBe("read");
    for (let n = 0; n < whole.length; n++) expect(outcome(read, whole.slice(0, n))).toBe("refused");
    // A count far past the length is refused before anything is made.
    const huge = good();
    new DataView(huge.buffer).setUint32(countAt, 0xffffffff, true);
    expect(outcome(read, huge)).toBe("refused");
  });

  it.each(readers)("%s: random byte changes read or are refused in a sentence", (_, good, read, _countAt) => {
    let seed = 41;
    const random = () => ((seed = (seed * 1103515245 + 12345) >>> 0) >>> 8) / (1 << 24);
    const seen = new Set<string>();
    for (let round = 0; round < 2000; round++) {
      const b = good();
      for (let k = 1 + Math.floor(random() * 3); k > 0; k--) b[Math.floor(random() * b.length)] = Math.floor(random() * 256);
      seen.add(outcome(read, b));
    }
    expect([...seen].sort()).toEqual(["read", "refused"]);
  });

  it("refuses a group past the polygons", () => {
    const b = meshBytes(0);
    new DataView(b.buffer).setUint32(100, 2, true);
    expect(() => decodeMesh(b)).toThrow("The 3D mesh reply's group 0 runs past its 1 polygons.");
  });
});

describe("posing", () => {
  const rest = new Int16Array([0, 0, 0, 0, 10, 10, 10, 0]);
  const block = {
    vertices: 2,
    poses: [1, 2, 3].map((n) => ({ first: 1, count: 1, deltas: new Int16Array([n * 16, 0, -n * 16]), maxDelta: n * 16 })),
  };
  it("applies A = B once at full weight", () => {
    expect(Array.from(applyPoses(rest, 2, block, 3, 128, 3, 200, true))).toEqual([0, 0, 0, 0, 58, 10, -38, 0]);
  });
  it("adds two weighted frames in fixed point or smoothly", () => {
    // (16 x 128 x 16) >> 12 = 8; (32 x 64 x 16) >> 12 = 8.
    expect(Array.from(applyPoses(rest, 2, block, 1, 128, 2, 64, true))).toEqual([0, 0, 0, 0, 26, 10, -6, 0]);
    expect(Array.from(applyPoses(rest, 2, block, 1, 100, 0, 0, false)).slice(4, 7)).toEqual([16.25, 10, 3.75]);
    // Past the vertex count nothing moves; pose 9 does not exist.
    expect(Array.from(applyPoses(rest, 1, block, 9, 256, 1, 256, true))).toEqual(Array.from(rest));
  });
});

describe("console look", () => {
  it("cuts colours to 5 bits and dithers by the 4 x 4 table", () => {
    expect(quantise(100)).toBe(99);
    expect(quantise(255)).toBe(255);
    expect(quantise(255, 3)).toBe(255);
    expect(quantise(0, -4)).toBe(0);
    expect([0, 1, 2, 3].map((x) => ditherOffset(x, 0))).toEqual([-4, 0, -3, 1]);
    expect([0, 1, 2, 3].map((y) => ditherOffset(5, y))).toEqual([0, -2, 1, -1]);
    expect(targetSize(1280, 720)).toEqual([398, 224]);
  });

  it("orders polygons by the depth table and leaves near ones out", () => {
    const front: Array<[number, number]> = [
      [0, 0],
      [10, 0],
      [0, 10],
    ];
    const at = (z: number[]) => z.map((v) => [0, 0, v] as [number, number, number]);
    expect(orderKey(at([600, 700, 800]), front, 512, false)).toBe(600);
    expect(orderKey(at([600, 700, 803]), front, 512, true)).toBe(800);
    expect(orderKey(at([256, 700, 800]), front, 512, false)).toBeNull(); // focal / 2
    expect(orderKey(at([600, 700, 800]), [front[0], front[2], front[1]], 512, false)).toBeNull(); // back-facing
    expect(orderKey(at([12300, 12400, 12500]), front, 512, false)).toBeNull();
    expect(drawOrder([600, null, 800, 600])).toEqual([2, 3, 0]);
    expect(snap(398, 224, [10, -10, 512], 512)).toEqual([209, 102]);
  });

  it("draws semi-transparent runs by their rate", () => {
    const semi = [false, false, true, true, true, false];
    const abr = [0, 1, 1, 1, 3, 2];
    expect(blendRuns([0, 1, 2, 3, 4, 5], (i) => semi[i], (i) => abr[i])).toEqual([
      { start: 0, end: 2, semi: false, abr: 0 },
      { start: 2, end: 4, semi: true, abr: 1 },
      { start: 4, end: 5, semi: true, abr: 3 },
      { start: 5, end: 6, semi: false, abr: 0 },
    ]);
    expect([0, 1, 2, 3].map((r) => blend(r, 100, 80))).toEqual([90, 180, 20, 120]);
    expect(blend(1, 200, 100)).toBe(255);
    expect(blend(2, 50, 100)).toBe(0);
  });
});

describe("orbit camera", () => {
  it("keeps its limits and looks along its forward axis", () => {
    const o = limitOrbit({ ...startOrbit(), distance: 5, pitch: 2 });
    expect(o.distance).toBe(50);
    expect(o.pitch).toBeCloseTo((89.5 * Math.PI) / 180);
    const start = startOrbit();
    expect(axes(start).forward).toEqual([0, 0, 1]);
    expect(eye(start)).toEqual([0, 0, -1000]);
  });
  it("eases out and turns the shorter way", () => {
    expect(easeOut(0.5)).toBeCloseTo(0.875);
    const from = { ...startOrbit(), yaw: 0.1 };
    const to = { ...startOrbit(), yaw: 2 * Math.PI - 0.1 };
    expect(between(from, to, 1).yaw).toBeCloseTo(-0.1);
  });
});
