/**
 * The overworld scene reply ("TWOW"): every overworld chunk's compact mesh,
 * place, box, ground level and border samples in one little-endian buffer.
 * `readOverworldScene` checks the layout before it reads: a reply of the
 * wrong size or magic is refused with a sentence, never read past its end.
 */

import { QUAD, type Mesh } from "../render3d/blob";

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

/**
 * One chunk of the scene as a mesh the pages' renderer draws: its vertices
 * (chunk-local, as the reply holds them), each quadrilateral and triangle as
 * an untextured polygon of the colour `colourAt` gives for its middle
 * (chunk-local x and z), in draw group 0.
 */
export function sceneChunkMesh(scene: OverworldScene, record: OverworldRecord, colourAt: (x: number, z: number) => Rgb): Mesh {
  const verts = new Int16Array(4 * record.vertexCount);
  for (let v = 0; v < record.vertexCount; v++) {
    for (let a = 0; a < 3; a++) verts[4 * v + a] = scene.positions[3 * (record.firstVertex + v) + a];
  }
  const count = record.quads + record.tris;
  const bytes = new Uint8Array(64 * count);
  const halves = new Uint16Array(bytes.buffer);
  let at = record.firstIndex;
  for (let p = 0; p < count; p++) {
    const corners = p < record.quads ? 4 : 3;
    bytes[64 * p] = corners;
    bytes[64 * p + 1] = corners === 4 ? QUAD : 0;
    halves[32 * p + 7] = 0xffff; // no tile
    let sx = 0, sz = 0;
    for (let k = 0; k < 4; k++) {
      const index = scene.indices[at + Math.min(k, corners - 1)];
      halves[32 * p + 8 + k] = index;
      halves[32 * p + 12 + k] = 0xffff; // no normal
      sx += verts[4 * index];
      sz += verts[4 * index + 2];
    }
    at += corners;
    const [r, g, b] = colourAt(sx / 4, sz / 4);
    for (let k = 0; k < 4; k++) bytes.set([r, g, b, 0], 64 * p + 32 + 4 * k);
  }
  return {
    kind: "chunk",
    verts,
    vertexCount: record.vertexCount,
    normals: new Int16Array(0),
    normalCount: 0,
    groups: [{ centre: [0, 0, 0], first: 0, count }],
    tiles: [],
    polys: { count, bytes, halves },
    atlas: { width: 1, height: 1, rgba: new Uint8Array(4) },
    bbox: record.bbox,
    skipped: 0,
    otFar: false,
  };
}

/** A chunk's centre in the world and its radius (half its box's diagonal, at least 64). */
export function chunkSphere(record: OverworldRecord): { centre: [number, number, number]; radius: number } {
  const b = record.bbox;
  return {
    centre: [record.originX + (b[0] + b[3]) / 2, (b[1] + b[4]) / 2, record.originZ + (b[2] + b[5]) / 2],
    radius: Math.max(64, Math.hypot(b[3] - b[0], b[4] - b[1], b[5] - b[2]) / 2),
  };
}
