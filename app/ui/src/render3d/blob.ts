// Readers of the 3D views' binary replies: `TW3D` (a mesh with its atlas) and
// `TWPS` (pose frames). Typed arrays are laid over the reply where it can be;
// every section starts at an even offset.

export const TEXTURED = 1;
export const SEMI = 2;
export const RAW = 4;
export const LIT = 8;
export const SMOOTH = 16;
export const GOURAUD = 32;
export const UNOWNED = 64;
export const QUAD = 128;

export interface MeshGroup {
  centre: [number, number, number];
  first: number;
  count: number;
}

export interface MeshTile {
  tpage: number;
  clut: number;
  x: number;
  y: number;
  w: number;
  h: number;
  u0: number;
  v0: number;
}

export interface Polys {
  count: number;
  bytes: Uint8Array;
  halves: Uint16Array;
  /** Four vertex numbers per polygon where they pass 65535, in place of the records' own. */
  wide?: Uint32Array;
}

export interface Mesh {
  kind: "chunk" | "model";
  verts: Int16Array | Float32Array;
  vertexCount: number;
  normals: Int16Array;
  normalCount: number;
  groups: MeshGroup[];
  tiles: MeshTile[];
  polys: Polys;
  atlas: { width: number; height: number; rgba: Uint8Array };
  bbox: [number, number, number, number, number, number];
  skipped: number;
  otFar: boolean;
}

export interface Pose {
  first: number;
  count: number;
  deltas: Int16Array;
  maxDelta: number;
}

export interface PoseBlock {
  vertices: number;
  poses: Pose[];
}

const MESH_MAGIC = 0x44335754; // "TW3D"
const POSE_MAGIC = 0x53505754; // "TWPS"

function view(buffer: ArrayBuffer | Uint8Array): { bytes: Uint8Array; data: DataView } {
  const bytes = buffer instanceof Uint8Array ? buffer : new Uint8Array(buffer);
  return { bytes, data: new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength) };
}

// A 16-bit view at `at`, copied when the bytes do not sit on an even address.
function int16s(bytes: Uint8Array, at: number, count: number): Int16Array {
  const start = bytes.byteOffset + at;
  if (start % 2 === 0) return new Int16Array(bytes.buffer, start, count);
  return new Int16Array(bytes.slice(at, at + count * 2).buffer);
}

function uint16s(bytes: Uint8Array, at: number, count: number): Uint16Array {
  const start = bytes.byteOffset + at;
  if (start % 2 === 0) return new Uint16Array(bytes.buffer, start, count);
  return new Uint16Array(bytes.slice(at, at + count * 2).buffer);
}

/**
 * Reads a mesh reply. Its counts are checked against its length before any
 * section is read, and each group's polygon range against the polygon count:
 * a reply that disagrees is refused with a sentence.
 */
export function decodeMesh(buffer: ArrayBuffer | Uint8Array): Mesh {
  const { bytes, data } = view(buffer);
  if (bytes.length < 64 || data.getUint32(0, true) !== MESH_MAGIC) {
    throw new Error("The reply is not a 3D mesh.");
  }
  const u32 = (at: number) => data.getUint32(at, true);
  const kindWord = data.getUint16(6, true);
  const V = u32(8), N = u32(12), P = u32(16), T = u32(20), G = u32(24), W = u32(28), H = u32(32);
  const need = 64 + 8 * V + 8 * N + 16 * G + 16 * T + 64 * P + 4 * W * H;
  if (need !== bytes.length) {
    throw new Error(`The 3D mesh reply is ${bytes.length} bytes long where its counts need ${need}.`);
  }
  const bbox = [0, 1, 2, 3, 4, 5].map((i) => data.getInt16(36 + 2 * i, true)) as Mesh["bbox"];
  let at = 64;
  const verts = int16s(bytes, at, V * 4);
  at += 8 * V;
  const normals = int16s(bytes, at, N * 4);
  at += 8 * N;
  const groups: MeshGroup[] = [];
  for (let g = 0; g < G; g++, at += 16) {
    groups.push({
      centre: [data.getInt16(at, true), data.getInt16(at + 2, true), data.getInt16(at + 4, true)],
      first: u32(at + 8),
      count: u32(at + 12),
    });
    if (groups[g].first + groups[g].count > P) {
      throw new Error(`The 3D mesh reply's group ${g} runs past its ${P} polygons.`);
    }
  }
  const tiles: MeshTile[] = [];
  for (let t = 0; t < T; t++, at += 16) {
    const h = (k: number) => data.getUint16(at + 2 * k, true);
    tiles.push({ tpage: h(0), clut: h(1), x: h(2), y: h(3), w: h(4), h: h(5), u0: h(6), v0: h(7) });
  }
  const polyBytes = bytes.subarray(at, at + 64 * P);
  const polys: Polys = { count: P, bytes: polyBytes, halves: uint16s(bytes, at, 32 * P) };
  at += 64 * P;
  const rgba = bytes.subarray(at, at + 4 * W * H);
  return {
    kind: kindWord === 1 ? "chunk" : "model",
    verts,
    vertexCount: V,
    normals,
    normalCount: N,
    groups,
    tiles,
    polys,
    atlas: { width: W, height: H, rgba },
    bbox,
    skipped: u32(48),
    otFar: (u32(52) & 1) === 1,
  };
}

/** Reads a pose reply; every pose must lie whole inside it and fill it to its end. */
export function decodePoses(buffer: ArrayBuffer | Uint8Array): PoseBlock {
  const { bytes, data } = view(buffer);
  if (bytes.length < 16 || data.getUint32(0, true) !== POSE_MAGIC) {
    throw new Error("The reply is not a pose block.");
  }
  const count = data.getUint32(4, true);
  const vertices = data.getUint32(8, true);
  if (count > (bytes.length - 16) / 8) {
    throw new Error(`The pose reply is too short for its ${count} poses.`);
  }
  const poses: Pose[] = [];
  let at = 16;
  for (let p = 0; p < count; p++) {
    if (at + 8 > bytes.length) throw new Error(`The pose reply ends inside pose ${p + 1}.`);
    const first = data.getUint32(at, true);
    const n = data.getUint32(at + 4, true);
    if (at + 8 + 6 * n > bytes.length) throw new Error(`The pose reply ends inside pose ${p + 1}.`);
    const deltas = new Int16Array(n * 3);
    let maxDelta = 0;
    for (let i = 0; i < n * 3; i++) {
      const d = data.getInt16(at + 8 + 2 * i, true);
      deltas[i] = d;
      maxDelta = Math.max(maxDelta, Math.abs(d));
    }
    poses.push({ first, count: n, deltas, maxDelta });
    at = (at + 8 + 6 * n + 3) & ~3;
  }
  if (at !== bytes.length) {
    throw new Error(`The pose reply has ${bytes.length - at} bytes after its last pose.`);
  }
  return { vertices, poses };
}

// Polygon accessors (polygon i, corner k).
export const poly = {
  n: (p: Polys, i: number) => p.bytes[64 * i],
  flags: (p: Polys, i: number) => p.bytes[64 * i + 1],
  abr: (p: Polys, i: number) => p.bytes[64 * i + 2],
  slot: (p: Polys, i: number) => p.bytes[64 * i + 3],
  cls: (p: Polys, i: number) => p.halves[32 * i + 2],
  prim: (p: Polys, i: number) => p.halves[32 * i + 3],
  tpage: (p: Polys, i: number) => p.halves[32 * i + 4],
  clut: (p: Polys, i: number) => p.halves[32 * i + 5],
  group: (p: Polys, i: number) => p.halves[32 * i + 6],
  tile: (p: Polys, i: number) => p.halves[32 * i + 7],
  vertex: (p: Polys, i: number, k: number) => (p.wide ? p.wide[4 * i + k] : p.halves[32 * i + 8 + k]),
  normal: (p: Polys, i: number, k: number) => p.halves[32 * i + 12 + k],
  colour: (p: Polys, i: number, k: number) => p.bytes.subarray(64 * i + 32 + 4 * k, 64 * i + 36 + 4 * k),
  u: (p: Polys, i: number, k: number) => p.halves[32 * i + 24 + 2 * k],
  v: (p: Polys, i: number, k: number) => p.halves[32 * i + 25 + 2 * k],
};
