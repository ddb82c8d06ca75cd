// The World viewer's sample world, for a page that runs without the desktop
// shell (a plain browser): an index row and contents for each of the 524
// chunks, the overworld picture and the sheet of interiors, all made here the
// way the test fixtures make a world (an island of grass over sea, rooms on
// a grid), and the one chunk the World editor then opens, with its walk
// layers and its picture from above.

import { FIRST_INTERIOR, LAST_CHUNK, type ChunkContents, type ChunkIndexRow, type PackIndexRow } from "./worldMap";

/** The one chunk the World editor opens on sample data. */
export const SAMPLE_EDIT_CHUNK = 39;

/** Why "Edit chunk" is off for a chunk on sample data, or null for the one that opens. */
export function sampleEditReason(chunk: number): string | null {
  return chunk === SAMPLE_EDIT_CHUNK ? null : "Mock data: only chunk 39 opens in the editor";
}

const PACKS = 50;
const DISC = "sample.bin";

/** Where an overworld chunk lies on the 36 × 18 grid. */
const square = (id: number) => ({ col: id % 36, row: 2 * Math.floor(id / 36) + (id % 2) });

/** Whether an overworld grid square is land: an island over the middle of the grid. */
export function sampleLand(col: number, row: number): boolean {
  const dx = (col - 17.5) / 18, dz = (row - 8.5) / 9;
  return dx * dx + dz * dz < 1.1;
}

/** A small deterministic number for chunk `id` and a salt, 0 to `n` - 1. */
const pick = (id: number, salt: number, n: number) => ((id * 2654435761 + salt * 40503) >>> 7) % n;

function row(id: number): ChunkIndexRow {
  const interior = id >= FIRST_INTERIOR;
  const land = interior || sampleLand(square(id).col, square(id).row);
  const polygons = land ? 600 + pick(id, 1, 1800) : 24 + pick(id, 1, 40);
  const vertices = Math.round(polygons * 0.7);
  const low = land ? -40 - pick(id, 2, 200) : -2;
  return {
    id,
    groups: land ? 8 + pick(id, 3, 40) : 1,
    vertices,
    polygons,
    meshEnd: 0x400 + polygons * 40 + vertices * 8,
    tim: { bpp: 8, x: 640 + 64 * pick(id, 4, 4), y: 256, bytes: 67584 },
    heights: land ? { distinct: 3 + pick(id, 5, 60), min: low, max: -2 } : { distinct: 1, min: -2, max: -2 },
    attrs: land && !interior ? [0, 64 + pick(id, 6, 100)] : [0],
    texset: pick(id, 7, 12),
    atlasPages: 1,
    textured: true,
  };
}

function contents(id: number): ChunkContents {
  const interior = id >= FIRST_INTERIOR;
  if (!interior && !sampleLand(square(id).col, square(id).row)) return { pack: null, doors: null, marks: [] };
  let pack = interior ? (id - FIRST_INTERIOR) % PACKS : pick(id, 8, PACKS);
  if (pack === 17) pack = 18;
  const doors = interior ? 1 + pick(id, 9, 3) : pick(id, 9, 3);
  const marks: ChunkContents["marks"] = [];
  for (let i = 0; i < doors; ++i) marks.push([0, -1500 + 1000 * i, 1200 - 300 * pick(id, 10 + i, 8), 0]);
  if (pick(id, 13, 3) === 0) marks.push([1, 200, -400, 0]);
  return { pack, doors, marks };
}

export interface SampleIndex {
  chunks: ChunkIndexRow[];
  packs: PackIndexRow[];
  texturesComplete: boolean;
}

export function sampleWorldIndex(): SampleIndex {
  const chunks = Array.from({ length: LAST_CHUNK + 1 }, (_, id) => row(id));
  const packs = Array.from({ length: PACKS }, (_, id) => ({ id, actors: 2 + pick(id, 20, 30), doors: 1 + pick(id, 21, 12), bytes: 0x8000 + 2048 * pick(id, 22, 60) }));
  return { chunks, packs, texturesComplete: true };
}

export function sampleWorldContents(): ChunkContents[] {
  return Array.from({ length: LAST_CHUNK + 1 }, (_, id) => contents(id));
}

/** A picture reply: u32 width, u32 height, then RGBA rows, drawn by `paint(x, y)`. */
function picture(width: number, height: number, paint: (x: number, y: number) => [number, number, number]): ArrayBuffer {
  const out = new ArrayBuffer(8 + width * height * 4);
  const d = new DataView(out);
  d.setUint32(0, width, true);
  d.setUint32(4, height, true);
  const px = new Uint8Array(out, 8);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const [r, g, b] = paint(x, y);
      const at = (y * width + x) * 4;
      px[at] = r;
      px[at + 1] = g;
      px[at + 2] = b;
      px[at + 3] = 255;
    }
  }
  return out;
}

/** The overworld picture: `cell` pixels a chunk, grass with ridges on land, sea with swell lines. */
export function sampleOverview(cell = 16): ArrayBuffer {
  return picture(36 * cell, 18 * cell, (x, y) => {
    const col = Math.floor(x / cell), row = Math.floor(y / cell);
    const fx = (x % cell) / cell, fy = (y % cell) / cell;
    if (!sampleLand(col, row)) return (x + 2 * y) % 9 === 0 ? [70, 120, 190] : [40, 90, 160];
    const ridge = Math.round(24 * Math.sin((fx + fy + (col + row) * 0.37) * Math.PI));
    return [70 + ridge, 140 + ridge, 60];
  });
}

/** The sheet of interiors: 20 × 10 tiles of `tile` pixels, each a room with its walls, a floor tinted by its pack. */
export function sampleInteriors(tile = 48): ArrayBuffer {
  return picture(20 * tile, 10 * tile, (x, y) => {
    const n = Math.floor(y / tile) * 20 + Math.floor(x / tile);
    const fx = (x % tile) / tile, fy = (y % tile) / tile;
    const inside = fx > 0.15 && fx < 0.85 && fy > 0.2 && fy < 0.8;
    const wall = !inside && fx > 0.1 && fx < 0.9 && fy > 0.15 && fy < 0.85;
    if (wall) return [92, 64, 40];
    if (!inside) return [24, 24, 28];
    const tint = (n % PACKS) * 3;
    return [150 + (tint % 60), 120, 90 + (tint % 40)];
  });
}

/** The sample chunk's walk layers: 16384 heights (a low hill, floor everywhere) then 16384 zones. */
export function sampleLayers(): ArrayBuffer {
  const out = new ArrayBuffer(32768 + 16384);
  const heights = new Int16Array(out, 0, 16384);
  for (let r = 0; r < 128; ++r) {
    for (let c = 0; c < 128; ++c) {
      const d = Math.hypot(c - 80, r - 48);
      heights[r * 128 + c] = -2 - Math.max(0, Math.round(120 - 3 * d));
    }
  }
  return out;
}

/** The sample chunk from above: `size` pixels a side, grass with the hill lit. */
export function sampleTopdown(size = 256): ArrayBuffer {
  return picture(size, size, (x, y) => {
    const d = Math.hypot((x / size) * 128 - 80, (y / size) * 128 - 80);
    const lift = Math.max(0, Math.round(60 - 1.5 * d));
    return [60 + lift, 130 + lift, 55];
  });
}

/**
 * The World pages' reads answered from the sample world; the World editor's
 * reads only for the one chunk it opens. Any other command is refused as the
 * plain browser refuses a command it does not have.
 */
export async function sampleWorldCall<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  switch (cmd) {
    case "disc_summary":
      return { path: DISC } as T;
    case "world_index":
      return sampleWorldIndex() as T;
    case "world_contents":
      return sampleWorldContents() as T;
    case "world_overview":
      return sampleOverview() as T;
    case "world_interiors":
      return sampleInteriors() as T;
  }
  const chunk = Number(args?.id ?? -1);
  const why = sampleEditReason(chunk);
  switch (cmd) {
    case "world_layers":
    case "world_roster":
    case "world_mesh":
    case "world_chunk":
    case "world_topdown":
      if (why) throw { code: "PREVIEW", message: why };
  }
  switch (cmd) {
    case "world_layers":
      return sampleLayers() as T;
    case "world_roster":
      return { chunk, pack: contents(chunk).pack, actors: [], moved: [], removed: [], retailActors: 0, budget: null, ladders: [] } as T;
    case "world_mesh":
      return { bbox: null, groups: [] } as T;
    case "world_chunk":
      return { meshBytes: row(chunk).meshEnd, textureBytes: 67584 } as T;
    case "world_topdown":
      return sampleTopdown() as T;
    default:
      throw `Command ${cmd} not found`;
  }
}
