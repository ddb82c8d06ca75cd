// The Model page in a plain browser, where no back end answers: a small model
// built here (a figure of boxes and a pointed hat, flat lit polygons in six
// objects) is drawn for toy/22 by the page's own 3D view, with made-up facts
// for its side panel. Nothing here comes from a disc.

import { decodeMesh, LIT, type Mesh } from "../render3d/blob";
import type { ToyModelFacts } from "../ipc/textures";

/** The model the preview draws. */
export const PREVIEW_ID = "toy/22";

/** The sentence above the preview's view. */
export const PREVIEW_NOTE = "Preview: a built-in model stands in for toy/22. The editor shows the disc's models.";

/** Why each control that needs the editor can't act in the preview. */
export const PREVIEW_WHY = {
  export: "Preview only: the editor exports the disc's models as OBJ.",
  import: "Preview only: the editor imports models into the disc's files.",
  animations: "Preview only: the editor shows the disc's animations.",
} as const;

/** What the preview's view shows for a model other than toy/22. */
export const PREVIEW_OTHER = {
  title: "Not in the preview",
  hint: "The preview draws toy/22 only; the editor draws every model the disc holds.",
};

/** The made-up size of the toy's file, in bytes. */
export const PREVIEW_FILE_BYTES = 14336;

type V3 = [number, number, number];

const F3_LIT = 0x2000;
const F4_LIT = 0x2800;

interface Face {
  corners: V3[];
  normal: V3;
  colour: [number, number, number];
}

interface Part {
  faces: Face[];
}

const sub = (a: V3, b: V3): V3 => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const cross = (a: V3, b: V3): V3 => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const dot = (a: V3, b: V3) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const unit = (a: V3): V3 => {
  const l = Math.hypot(...a);
  return [a[0] / l, a[1] / l, a[2] / l];
};

// The renderer keeps a polygon whose corners 0, 1, 2 turn clockwise on screen
// (y down); seen from outside that is (c1 − c0) × (c2 − c0) against the normal.
function facing(corners: V3[], normal: V3): V3[] {
  const turn = cross(sub(corners[1], corners[0]), sub(corners[2], corners[0]));
  if (dot(turn, normal) < 0) return corners;
  return corners.length === 4 ? [corners[0], corners[2], corners[1], corners[3]] : [corners[0], corners[2], corners[1]];
}

// A box from `lo` to `hi` (y down), its top, sides and bottom shaded from one colour.
function box(lo: V3, hi: V3, colour: [number, number, number]): Part {
  const faces: Face[] = [];
  for (let axis = 0; axis < 3; axis++) {
    for (const side of [-1, 1]) {
      const normal: V3 = [0, 0, 0];
      normal[axis] = side;
      const [a, b] = [(axis + 1) % 3, (axis + 2) % 3];
      const at = (ua: 0 | 1, ub: 0 | 1): V3 => {
        const p: V3 = [0, 0, 0];
        p[axis] = side < 0 ? lo[axis] : hi[axis];
        p[a] = ua ? hi[a] : lo[a];
        p[b] = ub ? hi[b] : lo[b];
        return p;
      };
      // Corner 3 lies across from corner 0, as the console's quads have it.
      const corners = facing([at(0, 0), at(1, 0), at(0, 1), at(1, 1)], normal);
      const k = axis === 1 ? (side < 0 ? 1.1 : 0.6) : axis === 0 ? 0.9 : 1;
      faces.push({ corners, normal, colour: colour.map((c) => Math.min(255, Math.round(c * k))) as Face["colour"] });
    }
  }
  return { faces };
}

// A four-sided point over the square at height `base` (y down), `height` tall.
function hat(centre: V3, half: number, height: number, colour: [number, number, number]): Part {
  const [x, base, z] = centre;
  const apex: V3 = [x, base - height, z];
  const ring: V3[] = [
    [x - half, base, z - half],
    [x + half, base, z - half],
    [x + half, base, z + half],
    [x - half, base, z + half],
  ];
  const faces: Face[] = ring.map((p, i) => {
    const q = ring[(i + 1) % 4];
    const out: V3 = [(p[0] + q[0]) / 2 - x, 0, (p[2] + q[2]) / 2 - z];
    const n = unit(cross(sub(q, p), sub(apex, p)));
    const normal: V3 = dot(n, out) < 0 ? [-n[0], -n[1], -n[2]] : n;
    const k = i % 2 === 0 ? 1 : 0.85;
    return { corners: facing([p, q, apex], normal), normal, colour: colour.map((c) => Math.round(c * k)) as Face["colour"] };
  });
  return { faces };
}

// The figure: pedestal, body, two arms, head and hat, one object each.
function figure(): Part[] {
  return [
    box([-70, 110, -50], [70, 130, 50], [96, 88, 120]),
    box([-45, 0, -30], [45, 110, 30], [200, 150, 60]),
    box([-75, 10, -15], [-45, 80, 15], [220, 190, 150]),
    box([45, 10, -15], [75, 80, 15], [220, 190, 150]),
    box([-35, -65, -30], [35, 0, 30], [235, 205, 170]),
    hat([0, -65, 0], 42, 70, [180, 50, 60]),
  ];
}

/**
 * The preview's model as a mesh reply would carry it: one vertex per corner
 * and one normal per polygon, each part an object, every polygon flat and lit,
 * no textures. Read back through the same reader as the back end's meshes.
 */
export function previewMesh(): Mesh {
  const parts = figure();
  const faces = parts.flatMap((p) => p.faces);
  const V = faces.reduce((n, f) => n + f.corners.length, 0);
  const N = faces.length;
  const P = faces.length;
  const G = parts.length;
  const W = 1, H = 1;
  const bytes = new Uint8Array(64 + 8 * V + 8 * N + 16 * G + 64 * P + 4 * W * H);
  const d = new DataView(bytes.buffer);
  bytes.set([0x54, 0x57, 0x33, 0x44]);
  d.setUint16(4, 1, true);
  [V, N, P, 0, G, W, H].forEach((v, i) => d.setUint32(8 + 4 * i, v, true));
  const all = faces.flatMap((f) => f.corners);
  for (let a = 0; a < 3; a++) {
    d.setInt16(36 + 2 * a, Math.min(...all.map((p) => p[a])), true);
    d.setInt16(42 + 2 * a, Math.max(...all.map((p) => p[a])), true);
  }
  let at = 64;
  for (const p of all) {
    p.forEach((v, a) => d.setInt16(at + 2 * a, Math.round(v), true));
    at += 8;
  }
  for (const f of faces) {
    f.normal.forEach((v, a) => d.setInt16(at + 2 * a, Math.round(v * 4096), true));
    at += 8;
  }
  let first = 0;
  for (const part of parts) {
    const corners = part.faces.flatMap((f) => f.corners);
    for (let a = 0; a < 3; a++) d.setInt16(at + 2 * a, Math.round(corners.reduce((s, p) => s + p[a], 0) / corners.length), true);
    d.setUint32(at + 8, first, true);
    d.setUint32(at + 12, part.faces.length, true);
    first += part.faces.length;
    at += 16;
  }
  let vertex = 0;
  parts.forEach((part, group) => {
    for (const f of part.faces) {
      const i = faces.indexOf(f);
      const n = f.corners.length;
      bytes.set([n, LIT, 0, 0], at);
      d.setUint16(at + 4, n === 4 ? F4_LIT : F3_LIT, true);
      d.setUint16(at + 6, i, true);
      d.setUint16(at + 12, group, true);
      for (let k = 0; k < 4; k++) {
        d.setUint16(at + 16 + 2 * k, vertex + Math.min(k, n - 1), true);
        d.setUint16(at + 24 + 2 * k, i, true);
        bytes.set([...f.colour, 0], at + 32 + 4 * k);
      }
      vertex += n;
      at += 64;
    }
  });
  bytes.set([128, 128, 128, 255], at);
  return decodeMesh(bytes);
}

/** The made-up toy facts the side panel shows, counted from the preview's model. */
export function previewFacts(mesh: Mesh): { texture: null; model: ToyModelFacts; effectModel: null } {
  return {
    texture: null,
    model: { objects: mesh.groups.length, vertices: mesh.vertexCount, normals: mesh.normalCount, primitives: mesh.polys.count },
    effectModel: null,
  };
}
