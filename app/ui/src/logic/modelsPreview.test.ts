import { describe, expect, it } from "vitest";
import { axes, LIT, poly, TEXTURED, type Mesh } from "../render3d";
import { classCounts, classLabel, DEFAULT_MODEL, PRESETS } from "./models";
import { PREVIEW_ID, previewFacts, previewMesh } from "./modelsPreview";

type V3 = [number, number, number];
const DEG = Math.PI / 180;

const corner = (m: Mesh, i: number, k: number): V3 => {
  const v = poly.vertex(m.polys, i, k);
  return [m.verts[4 * v], m.verts[4 * v + 1], m.verts[4 * v + 2]];
};
const normalOf = (m: Mesh, i: number): V3 => {
  const n = poly.normal(m.polys, i, 0);
  return [m.normals[4 * n] / 4096, m.normals[4 * n + 1] / 4096, m.normals[4 * n + 2] / 4096];
};
const sub = (a: V3, b: V3): V3 => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const dot = (a: V3, b: V3) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];

describe("the browser preview's model", () => {
  const mesh = previewMesh();

  it("stands in for the page's default model", () => {
    expect(PREVIEW_ID).toBe(DEFAULT_MODEL);
  });

  it("reads back as a whole model: objects cover the polygons, corners and normals in range, box matches", () => {
    expect(mesh.kind).toBe("model");
    expect(mesh.groups.length).toBeGreaterThan(1);
    let next = 0;
    for (const g of mesh.groups) {
      expect(g.first).toBe(next);
      expect(g.count).toBeGreaterThan(0);
      next += g.count;
    }
    expect(next).toBe(mesh.polys.count);
    const lo: V3 = [Infinity, Infinity, Infinity], hi: V3 = [-Infinity, -Infinity, -Infinity];
    for (let i = 0; i < mesh.polys.count; i++) {
      const n = poly.n(mesh.polys, i);
      expect([3, 4]).toContain(n);
      for (let k = 0; k < 4; k++) {
        expect(poly.vertex(mesh.polys, i, k)).toBeLessThan(mesh.vertexCount);
        expect(poly.normal(mesh.polys, i, k)).toBeLessThan(mesh.normalCount);
      }
      for (let k = 0; k < n; k++) {
        corner(mesh, i, k).forEach((v, a) => {
          lo[a] = Math.min(lo[a], v);
          hi[a] = Math.max(hi[a], v);
        });
      }
      const g = mesh.groups.findIndex((x) => i >= x.first && i < x.first + x.count);
      expect(poly.group(mesh.polys, i)).toBe(g);
    }
    expect(mesh.bbox).toEqual([...lo, ...hi]);
  });

  it("has only flat lit untextured polygons of known classes", () => {
    for (let i = 0; i < mesh.polys.count; i++) {
      const flags = poly.flags(mesh.polys, i);
      expect(flags & LIT).toBe(LIT);
      expect(flags & TEXTURED).toBe(0);
      const c = poly.colour(mesh.polys, i, 0);
      expect(c[0] + c[1] + c[2]).toBeGreaterThan(0);
    }
    for (const [key] of classCounts(Array.from({ length: mesh.polys.count }, (_, i) => poly.cls(mesh.polys, i)))) {
      expect(classLabel(parseInt(key, 16))).not.toMatch(/^class /);
    }
    expect(mesh.tiles).toEqual([]);
  });

  // The renderer keeps a polygon whose first three corners turn clockwise on
  // screen; a wrongly wound face would vanish from the front and show from inside.
  it("turns each face's front outward, so the faces toward the camera are kept at every preset", () => {
    for (const preset of PRESETS) {
      const o = { target: [0, 0, 0] as V3, yaw: preset.yaw * DEG, pitch: preset.pitch * DEG, distance: 1000 };
      const { right, down, forward } = axes(o);
      let kept = 0;
      for (let i = 0; i < mesh.polys.count; i++) {
        const normal = normalOf(mesh, i);
        const [a, b, c] = [0, 1, 2].map((k) => corner(mesh, i, k));
        const centre = mesh.groups[poly.group(mesh.polys, i)].centre;
        expect(dot(normal, sub(a, centre))).toBeGreaterThan(0);
        // Screen x right, y down: clockwise is a positive turn.
        const s = [a, b, c].map((p) => [dot(p, right), dot(p, down)]);
        const turn = (s[1][0] - s[0][0]) * (s[2][1] - s[0][1]) - (s[1][1] - s[0][1]) * (s[2][0] - s[0][0]);
        const towards = dot(normal, forward) < -1e-3;
        const away = dot(normal, forward) > 1e-3;
        if (towards) {
          expect(turn, `${preset.name}: polygon ${i}`).toBeGreaterThan(0);
          kept++;
        }
        if (away) expect(turn, `${preset.name}: polygon ${i}`).toBeLessThan(0);
      }
      expect(kept).toBeGreaterThan(0);
    }
  });

  it("gives facts counted from the model it draws", () => {
    expect(previewFacts(mesh)).toEqual({
      texture: null,
      model: { objects: mesh.groups.length, vertices: mesh.vertexCount, normals: mesh.normalCount, primitives: mesh.polys.count },
      effectModel: null,
    });
  });
});
