import { describe, expect, it } from "vitest";
import sceneHex from "../../testdata/overworld_scene.hex?raw";
import { poly } from "../render3d/blob";
import { chunkSphere, overworldMesh, overworldSceneLength, readOverworldScene, SceneError } from "./overworldScene";

// The bytes the back end's writer is tested against.
function caseBuffer(): ArrayBuffer {
  const hex = sceneHex.replace(/\s+/g, "");
  const bytes = new Uint8Array(hex.length / 2);
  for (let i = 0; i < bytes.length; i++) bytes[i] = parseInt(hex.slice(2 * i, 2 * i + 2), 16);
  return bytes.buffer;
}

describe("overworld scene reader", () => {
  it("reads the back end's case file", () => {
    const buffer = caseBuffer();
    expect(buffer.byteLength).toBe(overworldSceneLength(3, 7, 7));
    const scene = readOverworldScene(buffer);
    expect(scene.version).toBe(1);
    expect([scene.edgeSamples, scene.edgeStep]).toEqual([129, 32]);
    expect(scene.records.map((r) => [r.id, r.gx, r.gy, r.originX, r.originZ])).toEqual([
      [35, 35, 1, 71680, -4096],
      [36, 0, 2, 0, -8192],
      [323, 35, 17, 71680, -69632],
    ]);
    expect(scene.records.map((r) => [r.firstVertex, r.vertexCount, r.firstIndex, r.quads, r.tris])).toEqual([
      [0, 3, 0, 0, 1],
      [3, 4, 3, 1, 0],
      [7, 0, 7, 0, 0],
    ]);
    expect(scene.records[0].bbox).toEqual([-7, -2, -9, 4, 8, 6]);
    expect([scene.records[0].ground, scene.records[0].groundFound]).toEqual([-2, true]);
    expect(scene.records[1].groundFound).toBe(false);
    expect(Array.from(scene.positions.slice(0, 9))).toEqual([1, -2, 3, 4, 5, 6, -7, 8, -9]);
    expect(Array.from(scene.vertexChunk)).toEqual([35, 35, 35, 36, 36, 36, 36]);
    // The triangle, then the quad; the padding word is not an index.
    expect(Array.from(scene.indices)).toEqual([0, 1, 2, 0, 1, 2, 3]);
    const edge = (chunk: number, e: number, j: number) => scene.edges[(chunk * 4 + e) * 129 + j];
    expect(edge(0, 0, 0)).toBe(-5);
    expect(edge(0, 0, 1)).toBe(-32768);
    expect(edge(1, 3, 128)).toBe(7);
    expect(edge(2, 2, 64)).toBe(-32768);
  });

  it.each([
    ["cut short by a byte", (b: Uint8Array) => b.slice(0, b.length - 1), /3343 bytes where its header says 3344/],
    ["a byte too long", (b: Uint8Array) => Uint8Array.from([...b, 0]), /3345 bytes/],
    ["without the padding word", (b: Uint8Array) => Uint8Array.from([...b.slice(0, 246), ...b.slice(248)]), /3342/],
    ["another magic", (b: Uint8Array) => Uint8Array.from([0x54, 0x57, 0x4f, 0x58, ...b.slice(4)]), /not an overworld scene/],
    ["shorter than a header", (b: Uint8Array) => b.slice(0, 10), /shorter than its header/],
    [
      "a record out of step",
      (b: Uint8Array) => {
        const c = Uint8Array.from(b);
        c[32 + 48 + 12] = 2; // chunk 36's firstVertex
        return c;
      },
      /does not follow/,
    ],
  ] as const)("refuses a reply %s", (_what, change, message) => {
    const changed = change(new Uint8Array(caseBuffer()));
    expect(() => readOverworldScene(changed.buffer as ArrayBuffer)).toThrow(SceneError);
    expect(() => readOverworldScene(changed.buffer as ArrayBuffer)).toThrow(message);
  });

  it("refuses every cut in its own sentence, and random byte changes read or are refused so", () => {
    const whole = new Uint8Array(caseBuffer());
    for (let n = 0; n < whole.length; n++) {
      expect(() => readOverworldScene(whole.slice(0, n).buffer as ArrayBuffer)).toThrow(SceneError);
    }
    let seed = 45;
    const random = () => ((seed = (seed * 1103515245 + 12345) >>> 0) >>> 8) / (1 << 24);
    const seen = new Set<string>();
    for (let round = 0; round < 2000; round++) {
      const b = Uint8Array.from(whole);
      for (let k = 1 + Math.floor(random() * 3); k > 0; k--) b[Math.floor(random() * 176)] = Math.floor(random() * 256); // the header and the three records
      try {
        readOverworldScene(b.buffer as ArrayBuffer);
        seen.add("read");
      } catch (e) {
        expect(e).toBeInstanceOf(SceneError);
        seen.add("refused");
      }
    }
    expect([...seen].sort()).toEqual(["read", "refused"]);
  });
});

describe("the scene as one mesh", () => {
  it("places each chunk's vertices at its origin, one part per chunk with polygons, coloured at world middles", () => {
    const scene = readOverworldScene(caseBuffer());
    const middles: [number, number][] = [];
    const colour = (x: number, z: number) => {
      middles.push([x, z]);
      return [10, 20, 30] as const;
    };
    const { mesh, parts, ids } = overworldMesh(scene, scene.records, colour);
    // Chunk 323 has no polygons: it is no part.
    expect(ids).toEqual([35, 36]);
    expect(parts.map((p) => [p.first, p.count])).toEqual([
      [0, 1],
      [1, 1],
    ]);
    const s35 = chunkSphere(scene.records[0]);
    expect(parts[0].sphere).toEqual([...s35.centre, s35.radius]);
    expect(mesh.vertexCount).toBe(7);
    expect(Array.from(mesh.verts.slice(0, 12))).toEqual([71680 + 1, -2, -4096 + 3, 0, 71680 + 4, 5, -4096 + 6, 0, 71680 - 7, 8, -4096 - 9, 0]);
    expect(mesh.polys.count).toBe(2);
    expect([poly.n(mesh.polys, 0), poly.flags(mesh.polys, 0)]).toEqual([3, 0]);
    expect([0, 1, 2].map((k) => poly.vertex(mesh.polys, 0, k))).toEqual([0, 1, 2]);
    // The second chunk's corners count on from the first chunk's three vertices.
    expect([poly.n(mesh.polys, 1), poly.flags(mesh.polys, 1)]).toEqual([4, 128]);
    expect([0, 1, 2, 3].map((k) => poly.vertex(mesh.polys, 1, k))).toEqual([3, 4, 5, 6]);
    expect(Array.from(poly.colour(mesh.polys, 1, 3))).toEqual([10, 20, 30, 0]);
    expect(poly.tile(mesh.polys, 1)).toBe(0xffff);
    // A triangle's middle counts its last corner twice, as the renderer's fourth corner repeats it.
    expect(middles[0]).toEqual([71680 + (1 + 4 - 7 - 7) / 4, -4096 + (3 + 6 - 9 - 9) / 4]);
  });

  it("reads vertex numbers past 65535", () => {
    // Two chunks of 40000 vertices: the second one's triangle starts at vertex 40000.
    const chunk = (id: number, first: number, firstIndex: number) => ({
      id, gx: 0, gy: 0, originX: 0, originZ: 0, firstVertex: first, vertexCount: 40000, firstIndex, quads: 0, tris: 1,
      bbox: [0, 0, 0, 1, 1, 1] as [number, number, number, number, number, number], ground: 0, groundFound: true,
    });
    const scene = {
      version: 1, edgeSamples: 0, edgeStep: 0, records: [chunk(0, 0, 0), chunk(1, 40000, 3)],
      positions: new Int16Array(3 * 80000), vertexChunk: new Int16Array(80000), indices: Uint16Array.from([0, 1, 2, 39999, 1, 2]), edges: new Int16Array(0),
    };
    const { mesh } = overworldMesh(scene, scene.records, () => [0, 0, 0]);
    expect([0, 1, 2].map((k) => poly.vertex(mesh.polys, 1, k))).toEqual([79999, 40001, 40002]);
  });

  it("places a chunk's sphere in the world, at least 64 across", () => {
    const scene = readOverworldScene(caseBuffer());
    expect(chunkSphere(scene.records[0])).toEqual({ centre: [71680 - 1.5, 3, -4096 - 1.5], radius: Math.max(64, Math.hypot(11, 10, 15) / 2) });
  });
});
