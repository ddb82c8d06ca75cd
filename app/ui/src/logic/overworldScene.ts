/**
 * The overworld scene reply ("TWOW"): every overworld chunk's compact mesh,
 * place, box, ground level and border samples in one little-endian buffer.
 * `readOverworldScene` checks the layout before it reads: a reply of the
 * wrong size or magic is refused with a sentence, never read past its end.
 */

import { QUAD, type Mesh } from "../render3d/blob";
import type { MeshPart } from "../render3d/renderer";

export const TWOW_HEADER_BYTES = 32;
export const TWOW_RECORD_BYTES = 48;
export const TWOW_EDGES = 4;

export interface OverworldRecord {
  id: number;
  gx: number;
  gy: number;
  originX: number;
  originZ: number;
  firstVertex: number;
  vertexCount: number;
  firstIndex: number;
  quads: number;
  tris: number;
  /** Least x, y, z then greatest x, y, z. */
  bbox: [number, number, number, number, number, number];
  ground: number;
  groundFound: boolean;
}

export interface OverworldScene {
  version: number;
  edgeSamples: number;
  edgeStep: number;
  records: OverworldRecord[];
  /** x, y, z per vertex, chunk-local. */
  positions: Int16Array;
  /** The chunk id of each vertex. */
  vertexChunk: Int16Array;
  /** Each chunk's quads (4 each) then triangles (3 each), relative to its first vertex. */
  indices: Uint16Array;
  /** Per chunk, edges 0 to 3 of `edgeSamples` heights; -32768 where no ground. */
  edges: Int16Array;
}

export class SceneError extends Error {}

/** The reply's length for N records, V vertices and I indices. */
export function overworldSceneLength(records: number, vertices: number, indices: number, edgeSamples = 129): number {
  return (
    TWOW_HEADER_BYTES +
    records * (TWOW_RECORD_BYTES + TWOW_EDGES * edgeSamples * 2) +
    8 * vertices +
    4 * Math.ceil(indices / 2)
  );
}

export function readOverworldScene(buffer: ArrayBuffer): OverworldScene {
  if (buffer.byteLength < TWOW_HEADER_BYTES) {
    throw new SceneError(`The overworld scene is ${buffer.byteLength} bytes, shorter than its header.`);
  }
  const view = new DataView(buffer);
  const magic = String.fromCharCode(view.getUint8(0), view.getUint8(1), view.getUint8(2), view.getUint8(3));
  if (magic !== "TWOW") throw new SceneError("The reply is not an overworld scene.");
  const version = view.getUint16(4, true);
  const count = view.getUint16(6, true);
  const totalVertices = view.getUint32(8, true);
  const totalIndices = view.getUint32(12, true);
  const edgeSamples = view.getUint16(16, true);
  const edgeStep = view.getUint16(18, true);
  const expected = overworldSceneLength(count, totalVertices, totalIndices, edgeSamples);
  if (buffer.byteLength !== expected) {
    throw new SceneError(`The overworld scene is ${buffer.byteLength} bytes where its header says ${expected}.`);
  }

  const records: OverworldRecord[] = [];
  let vertexSum = 0;
  let indexSum = 0;
  for (let i = 0; i < count; i++) {
    const at = TWOW_HEADER_BYTES + i * TWOW_RECORD_BYTES;
    const bbox = [0, 1, 2, 3, 4, 5].map((k) => view.getInt16(at + 32 + 2 * k, true));
    const r: OverworldRecord = {
      id: view.getUint16(at, true),
      gx: view.getUint8(at + 2),
      gy: view.getUint8(at + 3),
      originX: view.getInt32(at + 4, true),
      originZ: view.getInt32(at + 8, true),
      firstVertex: view.getUint32(at + 12, true),
      vertexCount: view.getUint32(at + 16, true),
      firstIndex: view.getUint32(at + 20, true),
      quads: view.getUint32(at + 24, true),
      tris: view.getUint32(at + 28, true),
      bbox: bbox as OverworldRecord["bbox"],
      ground: view.getInt16(at + 44, true),
      groundFound: view.getUint16(at + 46, true) !== 0,
    };
    if (r.firstVertex !== vertexSum || r.firstIndex !== indexSum) {
      throw new SceneError(`Chunk ${r.id} of the overworld scene does not follow the one before it.`);
    }
    vertexSum += r.vertexCount;
    indexSum += 4 * r.quads + 3 * r.tris;
    records.push(r);
  }
  if (vertexSum !== totalVertices || indexSum !== totalIndices) {
    throw new SceneError("The overworld scene's chunks do not add up to its header's totals.");
  }

  const vertexAt = TWOW_HEADER_BYTES + count * TWOW_RECORD_BYTES;
  const positions = new Int16Array(3 * totalVertices);
  const vertexChunk = new Int16Array(totalVertices);
  for (let v = 0; v < totalVertices; v++) {
    const at = vertexAt + 8 * v;
    positions[3 * v] = view.getInt16(at, true);
    positions[3 * v + 1] = view.getInt16(at + 2, true);
    positions[3 * v + 2] = view.getInt16(at + 4, true);
    vertexChunk[v] = view.getInt16(at + 6, true);
  }
  const indexAt = vertexAt + 8 * totalVertices;
  const indices = new Uint16Array(totalIndices);
  for (let k = 0; k < totalIndices; k++) indices[k] = view.getUint16(indexAt + 2 * k, true);
  const edgeAt = indexAt + 4 * Math.ceil(totalIndices / 2);
  const edges = new Int16Array(count * TWOW_EDGES * edgeSamples);
  for (let k = 0; k < edges.length; k++) edges[k] = view.getInt16(edgeAt + 2 * k, true);

  return { version, edgeSamples, edgeStep, records, positions, vertexChunk, indices, edges };
}

/** A flat colour, red, green and blue 0 to 255. */
export type Rgb = readonly [number, number, number];

/** A chunk's centre in the world and its radius (half its box's diagonal, at least 64). */
export function chunkSphere(record: OverworldRecord): { centre: [number, number, number]; radius: number } {
  const b = record.bbox;
  return {
    centre: [record.originX + (b[0] + b[3]) / 2, (b[1] + b[4]) / 2, record.originZ + (b[2] + b[5]) / 2],
    radius: Math.max(64, Math.hypot(b[3] - b[0], b[4] - b[1], b[5] - b[2]) / 2),
  };
}

/** The scene's chunks with polygons as one mesh in world positions, one part per chunk. */
export interface OverworldMesh {
  mesh: Mesh;
  parts: MeshPart[];
  /** The chunk id of each part. */
  ids: number[];
}

/**
 * Every chunk with polygons as one mesh (vertices placed at their chunk's
 * origin), each chunk one part with its bounding sphere, each quadrilateral and triangle an
 * untextured polygon of the colour `colourAt` gives for its middle (world x
 * and z), in draw group 0.
 */
export function overworldMesh(scene: OverworldScene, records: readonly OverworldRecord[], colourAt: (x: number, z: number) => Rgb): OverworldMesh {
  const chunks = records.filter((r) => r.quads + r.tris > 0);
  const vertexCount = chunks.reduce((n, r) => n + r.vertexCount, 0);
  const count = chunks.reduce((n, r) => n + r.quads + r.tris, 0);
  const verts = new Float32Array(4 * vertexCount);
  const bytes = new Uint8Array(64 * count);
  const halves = new Uint16Array(bytes.buffer);
  const wide = new Uint32Array(4 * count);
  const parts: MeshPart[] = [];
  const ids: number[] = [];
  const box = [Infinity, Infinity, Infinity, -Infinity, -Infinity, -Infinity];
  let v0 = 0, p = 0;
  const corner = new Uint32Array(4);
  for (const r of chunks) {
    for (let v = 0; v < r.vertexCount; v++) {
      const from = 3 * (r.firstVertex + v);
      verts[4 * (v0 + v)] = scene.positions[from] + r.originX;
      verts[4 * (v0 + v) + 1] = scene.positions[from + 1];
      verts[4 * (v0 + v) + 2] = scene.positions[from + 2] + r.originZ;
    }
    const sphere = chunkSphere(r);
    parts.push({ first: p, count: r.quads + r.tris, sphere: [...sphere.centre, sphere.radius] });
    ids.push(r.id);
    const b = r.bbox;
    for (let a = 0; a < 3; a++) {
      const o = a === 0 ? r.originX : a === 2 ? r.originZ : 0;
      box[a] = Math.min(box[a], b[a] + o);
      box[a + 3] = Math.max(box[a + 3], b[a + 3] + o);
    }
    let at = r.firstIndex;
    for (let k = 0; k < r.quads + r.tris; k++, p++) {
      const corners = k < r.quads ? 4 : 3;
      bytes[64 * p] = corners;
      bytes[64 * p + 1] = corners === 4 ? QUAD : 0;
      halves[32 * p + 7] = 0xffff; // no tile
      let sx = 0, sz = 0;
      for (let c = 0; c < 4; c++) {
        corner[c] = v0 + scene.indices[at + Math.min(c, corners - 1)];
        halves[32 * p + 12 + c] = 0xffff; // no normal
        sx += verts[4 * corner[c]];
        sz += verts[4 * corner[c] + 2];
      }
      // Vertex numbers past 65535 do not fit the record's u16.
      wide.set(corner, 4 * p);
      at += corners;
      const [cr, cg, cb] = colourAt(sx / 4, sz / 4);
      for (let c = 0; c < 4; c++) bytes.set([cr, cg, cb, 0], 64 * p + 32 + 4 * c);
    }
    v0 += r.vertexCount;
  }
  return {
    mesh: {
      kind: "chunk",
      verts,
      vertexCount,
      normals: new Int16Array(0),
      normalCount: 0,
      groups: [{ centre: [0, 0, 0], first: 0, count }],
      tiles: [],
      polys: { count, bytes, halves, wide },
      atlas: { width: 1, height: 1, rgba: new Uint8Array(4) },
      bbox: (chunks.length > 0 ? box : [0, 0, 0, 0, 0, 0]) as Mesh["bbox"],
      skipped: 0,
      otFar: false,
    },
    parts,
    ids,
  };
}
