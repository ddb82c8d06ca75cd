// The construction kit's tools on the World editor page: the records the kit
// commands answer, where a footprint goes under the cursor, turning and
// lifting a placed building, the cost line, the labels of the kit's edits,
// the Library's sections and the quick log house's choices.

import { modifiedClick } from "../platform";
import { askAgain } from "../ipc/askAgain";

// The Library's and the stored kit's reads ask again through the pages' one helper.
export { askAgain };
import type { EditEntry, EditLog, OpaqueEntry } from "./editLog";
import { inForce, KIT_KINDS, TERRAIN_KINDS } from "./editLog";

// ---- Records of the kit commands.

export interface PrefabSummary {
  id: string;
  name: string;
  sourceChunk: number;
  w: number;
  h: number;
  polygons: number;
  tiles: number;
  cells: number;
  category: string;
  height: number;
  stock: string | null;
  design: string | null;
}

export interface StockListing {
  id: string;
  name: string;
  category: string;
  chunk: number;
  part: string | null;
  roof: string | null;
  prefab: string | null;
}

/** A placed building as the page keeps it. */
export interface Placed {
  id: string;
  prefab: string;
  name: string;
  col: number;
  row: number;
  rot: number;
  lift: number;
  w: number;
  h: number;
  category: string;
  height: number;
  design: string | null;
}

export interface PlaceCost {
  fits: boolean;
  reason: string | null;
  polygons: number;
  vertices: number;
  tiles: number;
  palettes: number;
  meshBefore: number;
  meshAfter: number;
  meshBudget: number;
}

export interface PieceMove {
  piece: { hash: string; polygons: number; min: number[]; max: number[] };
  dc: number;
  dr: number;
  turns: number;
  delete: boolean;
  copy?: boolean;
  hold?: boolean;
}

export interface Cut {
  min: number[];
  max: number[];
}

export interface KitPiece {
  index: number;
  print: PieceMove["piece"];
  polygons: number;
  min: number[];
  max: number[];
  fixed: boolean;
  cut: number | null;
  cells: number[];
}

export interface PieceListing {
  available: boolean;
  blocked: string | null;
  pieces: KitPiece[];
  moves: (PieceMove & { index: number | null; lift: number })[];
  mesh: number;
  meshBudget: number;
  variantOf: number | null;
}

export interface GroundTile {
  material: number;
  level: number;
  ramp: number;
}
export interface LandTile extends GroundTile {
  drop?: number;
}
export interface Dock {
  slot: number;
  col: number;
  row: number;
  side: number;
}
export interface LandMap {
  tiles: LandTile[];
  zone: number;
  docks?: Dock[];
}
export interface LandView {
  chunk: number;
  editable: boolean;
  why: string | null;
  sea: number[];
  map: LandMap | null;
  zones: number[];
  heights: number[];
}
export interface SculptView {
  chunk: number;
  editable: boolean;
  why: string | null;
  points: number[] | null;
}

// ---- The kit's tools.

export type KitToolId = "kit" | "pieces" | "ground" | "sculpt" | "land" | "island";

export const KIT_WRITES: Record<KitToolId, string> = {
  kit: "chunk/n geometry, texture page, layer A",
  pieces: "chunk/n geometry, layer A; npc/n doors, examine spots, smoke",
  ground: "chunk/n terrain, layer A (new areas)",
  sculpt: "chunk/n terrain, props, layer A, and the neighbours' (grid chunks)",
  land: "chunk/n terrain, layers A and B over the sea, and the neighbours'; ovr/2 dock table",
  island: "chunk/n terrain, layers A and B, placed props, over any chunks",
};

export const isKitTool = (id: string): id is KitToolId => id in KIT_WRITES;

export type KitMode = "place" | "arrange" | "harvest";

export interface KitSettings {
  mode: KitMode;
  prefab: string | null;
  rot: number;
  lift: number;
  snap: 1 | 2 | 4 | 8;
  snapByPage: boolean;
  grid: boolean;
  harvest: "box" | "pick";
  name: string;
  skipGround: boolean;
  band: [number, number] | null;
}

export const KIT_START: KitSettings = {
  mode: "place",
  prefab: null,
  rot: 0,
  lift: 0,
  snap: 1,
  snapByPage: false,
  grid: true,
  harvest: "box",
  name: "house",
  skipGround: true,
  band: null,
};

export const LIFT_MIN = -512;
export const LIFT_MAX = 1024;
export const HOUSE_PARTS = "House parts";

/** Choosing a prefab: Place mode, no turn or lift; house parts snap to 4 cells, and a snap the page set goes back to 1. */
export function choosePrefab(s: KitSettings, prefab: { id: string; category: string }): KitSettings {
  const next: KitSettings = { ...s, mode: "place", prefab: prefab.id, rot: 0, lift: 0 };
  if (prefab.category === HOUSE_PARTS) return { ...next, snap: 4, snapByPage: true };
  if (s.snap === 4 && s.snapByPage) return { ...next, snap: 1, snapByPage: false };
  return next;
}

/** The footprint's width and depth under a turn. */
export const turned = (w: number, h: number, rot: number): [number, number] => (rot % 2 === 1 ? [h, w] : [w, h]);

const clampTo = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(hi, v));

/** Keeps a footprint's corner inside the 128 × 128 walk grid. */
export const clampCorner = (col: number, row: number, w: number, h: number): [number, number] => [clampTo(col, 0, 128 - w), clampTo(row, 0, 128 - h)];

/** The corner cell of the footprint under the cursor, snapped and kept inside the chunk. */
export function footprintAt(cursor: [number, number], w0: number, h0: number, rot: number, snap: number): { col: number; row: number; w: number; h: number } {
  const [w, h] = turned(w0, h0, rot);
  const col = Math.round((cursor[0] - Math.floor(w / 2)) / snap) * snap;
  const row = Math.round((cursor[1] - Math.floor(h / 2)) / snap) * snap;
  const [c, r] = clampCorner(col, row, w, h);
  return { col: c, row: r, w, h };
}

/** A quarter turn about the building's middle. */
export function turnPlaced(p: Placed): Placed {
  const col = p.col + Math.floor((p.w - p.h) / 2);
  const row = p.row + Math.floor((p.h - p.w) / 2);
  const [c, r] = clampCorner(col, row, p.h, p.w);
  return { ...p, rot: (p.rot + 1) % 4, w: p.h, h: p.w, col: c, row: r };
}

export const clampLift = (v: number) => clampTo(v, LIFT_MIN, LIFT_MAX);

/**
 * A number field's typed text: an integer ("−" counts as a minus sign)
 * clamped to the range, else the old value.
 */
export function typedNumber(text: string, old: number, lo: number, hi: number): number {
  const t = text.trim().replace(/^−/, "-");
  if (!/^-?\d+$/.test(t)) return old;
  return clampTo(Number(t), lo, hi);
}

/** A new placement's id: "p-", the time in base 36, "-", four random base-36 characters. */
export function newPlacementId(now: number, random: () => number = Math.random): string {
  let tail = "";
  for (let i = 0; i < 4; i++) tail += Math.floor(random() * 36).toString(36);
  return `p-${now.toString(36)}-${tail}`;
}

// ---- The cost line.

export const costKey = (chunk: number, prefab: string, rot: number, lift: number, cursor: number) => [chunk, prefab, rot, lift, cursor].join(":");

/** Where the cost is asked: the footprint centred in the chunk. */
export function costCell(w0: number, h0: number, rot: number): [number, number] {
  const [w, h] = turned(w0, h0, rot);
  return clampCorner(64 - Math.floor(w / 2), 64 - Math.floor(h / 2), w, h);
}

const plural = (n: number, one: string) => `${n} ${one}${n === 1 ? "" : "s"}`;
const share = (v: number, of: number) => `${((100 * v) / (of || 1)).toFixed(1)}%`;

export function costLine(c: PlaceCost): { text: string; fits: boolean } {
  if (!c.fits) return { text: `Won't fit: ${c.reason ?? ""}`, fits: false };
  let text = `+${c.polygons} polys · mesh ${share(c.meshBefore, c.meshBudget)} → ${share(c.meshAfter, c.meshBudget)} · ${plural(c.tiles, "tile")}`;
  if (c.palettes !== 0) text += ` · ${plural(c.palettes, "palette")}`;
  return { text, fits: true };
}
export const COST_TITLE = "What the drop adds to this chunk";

// ---- Labels of the kit's edits.

export function placedLabel(p: Placed): string {
  let text = `${p.name} placed at cell ${p.col}, ${p.row}`;
  if (p.rot !== 0) text += ` · ${p.rot * 90}°`;
  if (p.lift !== 0) text += ` · lifted ${p.lift}`;
  return text;
}
export const movedLabel = (p: Placed) => `${p.name} moved to cell ${p.col}, ${p.row}`;
export const turnedLabel = (p: Placed) => `${p.name} turned to ${p.rot * 90}°`;
export const liftedLabel = (p: Placed, before: number) => `${p.name} ${p.lift > before ? "raised" : "lowered"} to ${p.lift}`;
export const removedLabel = (p: Placed) => `${p.name} removed`;

export const harvestedText = (p: PrefabSummary) =>
  `${p.w} × ${p.h} cells · ${plural(p.polygons, "polygon")} · ${plural(p.tiles, "texture tile")} · ${plural(p.cells, "walk cell")}. Click to place it.`;
export const builtText = (p: PrefabSummary) => `${p.w} × ${p.h} cells · ${plural(p.polygons, "polygon")}. Click to place it.`;
export const groupText = (p: PrefabSummary) => `${p.w} × ${p.h} cells · ${plural(p.polygons, "polygon")} · ${plural(p.tiles, "texture tile")}. Click to place it.`;

// ---- The kit's entries in the edit log.

/** A kit entry carries the chunk's placements before and after it, and what else it set. */
export interface KitData {
  before: Placed[];
  after: Placed[];
  pieces?: { before: PieceMove[]; after: PieceMove[] };
  cuts?: { before: Cut[]; after: Cut[] };
  ground?: { before: GroundTile[]; after: GroundTile[] };
}

const isKitKind = (kind: string) => (KIT_KINDS as readonly string[]).includes(kind);

export const kitData = (e: EditEntry): KitData | null => (isKitKind(e.kind) ? ((e as OpaqueEntry).data as KitData) : null);

/** What the log's kit entries say now: the last in force, else the first's starting values, else the chunk's. */
export function kitInForce<K extends "pieces" | "cuts" | "ground">(log: EditLog, key: K, read: NonNullable<KitData[K]>["before"] | null): NonNullable<KitData[K]>["before"] | null {
  let now: NonNullable<KitData[K]>["before"] | null = null;
  for (const e of inForce(log)) {
    const d = kitData(e)?.[key];
    if (d) now = d.after as NonNullable<KitData[K]>["before"];
  }
  if (now) return now;
  for (const e of log.ops) {
    const d = kitData(e)?.[key];
    if (d) return d.before as NonNullable<KitData[K]>["before"];
  }
  return read;
}

/** A chunk's placements an entry changes: a kit entry's for the open chunk, or an Island entry's for that chunk. */
function placementsOf(e: EditEntry, owner: number | null, chunk: number | null): { before: Placed[]; after: Placed[] } | null {
  const d = chunk === owner ? kitData(e) : null;
  if (d) return d;
  if (e.kind !== "land") return null;
  return ((e as OpaqueEntry).data as { chunk: number; placements?: { before: Placed[]; after: Placed[] } }[]).find((c) => c.chunk === chunk)?.placements ?? null;
}

/** A chunk's placements as the log says now (the open chunk's by default), else as read. */
export function placementsInForce(log: EditLog, read: Placed[], chunk: number | null = log.owner): Placed[] {
  let now: Placed[] | null = null;
  for (const e of inForce(log)) {
    const d = placementsOf(e, log.owner, chunk);
    if (d) now = d.after;
  }
  if (now) return now;
  const first = log.ops.map((e) => placementsOf(e, log.owner, chunk)).find((d) => d !== null);
  return first ? first.before : read;
}

/** The topmost placed building holding a cell: the last placed first. */
export function placedAt(list: readonly Placed[], col: number, row: number): Placed | null {
  for (let i = list.length - 1; i >= 0; i--) {
    const p = list[i];
    if (col >= p.col && col < p.col + p.w && row >= p.row && row < p.row + p.h) return p;
  }
  return null;
}

// ---- The kit's save: `edits_chunk_kit` for the open chunk.

export interface KitSaveArgs {
  chunk: number;
  placements: { id: string; prefab: string; col: number; row: number; rot: number; lift: number }[];
  heights: { cell: number; value: number }[];
  zones: { cell: number; value: number }[];
  ground: { tiles: GroundTile[] } | null;
  pieces: PieceMove[] | null;
  cuts: Cut[] | null;
}

const placementArg = ({ id, prefab, col, row, rot, lift }: Placed) => ({ id, prefab, col, row, rot, lift });

/**
 * The call that brings the chunk to the log's kit entries, or null when the
 * log holds none. Painted cells go with it at their current values.
 */
export function kitSaveArgs(log: EditLog, read: { placements: Placed[]; pieces: PieceMove[]; cuts: Cut[] }): KitSaveArgs | null {
  if (log.owner === null || !log.ops.some((e) => isKitKind(e.kind))) return null;
  const cells = new Map<string, { layer: "A" | "B"; cell: number; value: number }>();
  for (const e of log.ops) if (e.kind === "paint") for (const c of e.changes) if (!cells.has(`${e.layer}${c.cell}`)) cells.set(`${e.layer}${c.cell}`, { layer: e.layer, cell: c.cell, value: c.from });
  for (const e of inForce(log)) if (e.kind === "paint") for (const c of e.changes) cells.get(`${e.layer}${c.cell}`)!.value = c.to;
  const has = (kinds: string[]) => log.ops.some((e) => kinds.includes(e.kind));
  const ground = has(["ground"]) ? kitInForce(log, "ground", null) : null;
  return {
    chunk: log.owner,
    placements: placementsInForce(log, read.placements).map(placementArg),
    heights: [...cells.values()].filter((c) => c.layer === "A").map(({ cell, value }) => ({ cell, value })),
    zones: [...cells.values()].filter((c) => c.layer === "B").map(({ cell, value }) => ({ cell, value })),
    ground: ground ? { tiles: ground } : null,
    pieces: has(["piece", "copies", "cut"]) ? kitInForce(log, "pieces", read.pieces) : null,
    cuts: has(["cut"]) ? kitInForce(log, "cuts", read.cuts) : null,
  };
}

// ---- The Library.

export const STOCK_SHELVES = ["Trees", "Rocks & plants", "Village", "Buildings", HOUSE_PARTS] as const;
export const ROOFS = ["orange", "blue", "red"] as const;

export type LibraryTile = { kind: "prefab"; prefab: PrefabSummary } | { kind: "stock"; stock: StockListing };
export interface LibrarySection {
  title: string;
  tiles: LibraryTile[];
}

/** The user's own shelves among the prefabs' categories: neither blank nor a stock shelf, in order of first use. */
export const ownShelves = (prefabs: readonly PrefabSummary[]): string[] => [...new Set(prefabs.map((p) => p.category))].filter((c) => c !== "" && !(STOCK_SHELVES as readonly string[]).includes(c));

/** The Library's sections for a search (case-insensitive over name and category) and the House parts roof. */
export function librarySections(prefabs: readonly PrefabSummary[], stock: readonly StockListing[], query: string, partsRoof: string): LibrarySection[] {
  const q = query.trim().toLowerCase();
  const match = (name: string, category: string) => q === "" || name.toLowerCase().includes(q) || category.toLowerCase().includes(q);
  const mine = prefabs.filter((p) => match(p.name, p.category));
  const sections: LibrarySection[] = [];
  sections.push({ title: "My houses", tiles: mine.filter((p) => p.design !== null).map((prefab) => ({ kind: "prefab", prefab })) });
  const own = mine.filter((p) => p.stock === null && p.design === null);
  sections.push({ title: "In this project", tiles: own.filter((p) => p.category === "" || p.category === HOUSE_PARTS).map((prefab) => ({ kind: "prefab", prefab })) });
  for (const c of ownShelves(own)) sections.push({ title: c, tiles: own.filter((p) => p.category === c).map((prefab) => ({ kind: "prefab", prefab })) });
  for (const shelf of STOCK_SHELVES) {
    const entries = stock.filter((s) => s.category === shelf && match(s.name, s.category) && (shelf !== HOUSE_PARTS || s.roof === partsRoof));
    const tiles: LibraryTile[] = entries.map((s) => ({ kind: "stock", stock: s }));
    if (shelf !== HOUSE_PARTS) for (const p of own.filter((p) => p.category === shelf)) tiles.push({ kind: "prefab", prefab: p });
    sections.push({ title: shelf, tiles });
  }
  // "My houses" shows with its "New house…" tile; the other empty shelves are left out.
  return sections.filter((s) => s.title === "My houses" || s.tiles.length > 0);
}

// ---- The quick log house.

export interface LogHouse {
  roof: (typeof ROOFS)[number];
  length: number;
  door: number | null;
  windows: boolean;
  chimney: number | null;
}
export const LOG_HOUSE_START: LogHouse = { roof: "orange", length: 3, door: 1, windows: true, chimney: 0 };

/** A new length from 1 to 8; a door or chimney at or past it moves to the last module. */
export function logHouseLength(h: LogHouse, length: number): LogHouse {
  const n = clampTo(length, 1, 8);
  const keep = (m: number | null) => (m === null ? null : Math.min(m, n - 1));
  return { ...h, length: n, door: keep(h.door), chimney: keep(h.chimney) };
}
export const logHouseSize = (h: LogHouse) => `${h.length * 4} × 8 cells`;

// ---- Saving a selection as a kit item.

export function groupName(buildings: readonly string[], pieces: readonly string[]): string {
  const all = [...buildings, ...pieces];
  if (all.length === 0) return "";
  return all.length === 1 ? `${all[0]} copy` : `${all[0]} and ${all.length - 1} more`;
}
export const pickedText = (k: number, m: number) => `${plural(k, "building")} · ${plural(m, "piece")}`;

// ---- Ground, sculpt and land.

export const MATERIALS = ["Plain", "Grass", "Forest floor", "Dirt", "Sand", "Water", "Rubble", "Mossy stones"] as const;
/** The order the Ground tool shows its materials in. */
export const GROUND_ORDER = [1, 2, 3, 4, 5, 6, 7, 0] as const;
export const RAMP_SIDES = ["north", "east", "south", "west"] as const;

export const NOT_GRID = "Sculpting shapes overworld chunks, whose edges meet their neighbours'. A new area has the Ground tool.";
export const LAND_NOT_GRID = NOT_GRID.replace("Sculpting shapes", "Land is painted on");
/**
 * Why a chunk takes no land stroke now, or null when it does: its land view
 * (null while it is being read), and whether that read failed.
 */
export function landRefusal(view: LandView | undefined, unreadable: boolean): string | null {
  if (view) return view.editable ? null : (view.why ?? "It can't take land.");
  return unreadable ? "Its land couldn't be read; open the chunk again to try once more." : "Its land is still being read.";
}
/** The Land tool's hint on a grid chunk. */
export function landHint(view: LandView | undefined, unreadable: boolean): string {
  return landRefusal(view, unreadable) ?? "Drag over the sea to paint new land; Dock puts a boarding dock on its shore.";
}
export const GROUND_NOT_BLANK = "Ground painting builds a new area's terrain: open a blank one (⋯ → New blank area).";
export const SCULPT_MAX = 2048;

export const isGridChunk = (chunk: number) => chunk >= 0 && chunk <= 323;

/** The tiles a square brush of `size` tiles covers about a tile, inside the 32 × 32 grid. */
export function brushTiles(col: number, row: number, size: number): number[] {
  return brushSquare(col, row, size).flatMap(([c, r]) => (c >= 0 && c < 32 && r >= 0 && r < 32 ? [r * 32 + c] : []));
}

/** The tiles of a square brush about a tile, past the grid's edges too. */
export function brushSquare(col: number, row: number, size: number): [number, number][] {
  const out: [number, number][] = [];
  const lo = -Math.floor((size - 1) / 2);
  for (let r = row + lo; r < row + lo + size; r++) for (let c = col + lo; c < col + lo + size; c++) out.push([c, r]);
  return out;
}

/** A walk cell's tile. */
export const tileOf = (col: number, row: number) => (row >> 2) * 32 + (col >> 2);

export const emptyLand = (): LandMap => ({ tiles: Array.from({ length: 1024 }, () => ({ material: 0, level: 0, ramp: 0 })), zone: 0 });
/** A blank new area's ground before any is painted: Plain at level 0. */
export const flatGround = (): GroundTile[] => Array.from({ length: 1024 }, () => ({ material: 0, level: 0, ramp: 0 }));

export const piecesNote = (l: PieceListing | null): string => {
  if (!l) return "";
  if (!l.available) return l.blocked ?? "";
  if (l.pieces.length === 0) return "This chunk has no pieces to move.";
  if (l.mesh > 0.97 * l.meshBudget) return "This chunk's mesh is nearly full: a move's fill may not fit. Deleting a piece makes room.";
  return `Hover a house, sign, barrel or tree; drag it to move it, ${modifiedClick("alt", "drag")} copies it, Delete removes it; ${modifiedClick("shift", "click")} picks several to save as a kit item.`;
};
export const CUT_HINT = "Drag a box: every polygon centred inside it becomes one piece (one on its edge stays out).";
export const variantNote = (n: number) => `A variant of chunk ${n}: its doors, examine spots and smoke are chunk ${n}'s, so they stay where they are when a piece moves here.`;

export const KIT_HINTS = {
  arrangeNone: "Click a placed building to select it; drag to move it; ⇧-click or ⇧-drag a box to pick several for Save as kit item.",
  arrangeOne: "Drag to move. R turns, [ ] lift, Delete removes.",
  box: "Drag a box around a building to keep it as a prefab.",
  pick: "Click a tree, a rock or a building: it is kept whole, without the ground under it.",
  place: "Click the map to place the chosen prefab. R turns it, [ ] lift, G the grid.",
  noPrefab: "Choose a prefab in the library on the right first.",
} as const;

/** The Island tool's prop sets; an entry named twice is drawn twice as often. */
export const ISLAND_SETS: Record<string, readonly string[]> = {
  Pines: ["pine", "pine", "pine-tall", "pine-pair", "pine-large"],
  "Mixed woods": ["pine", "pine-tall", "fern-large", "fern", "stumps", "grass"],
  Rocks: ["rock", "rock", "boulder", "boulder-large"],
  Meadow: ["flower", "flower", "grass", "grass", "fern"],
};

/**
 * Whether a scattered prop's footprint may stand: inside cells 1 to 126, on
 * painted land that is neither water nor a ramp (or, unpainted, on ground
 * below −1), one free cell from every other building.
 */
export function scatterFits(
  at: { col: number; row: number; w: number; h: number },
  land: LandMap | null,
  heights: readonly number[] | null,
  others: readonly { col: number; row: number; w: number; h: number }[],
): boolean {
  if (at.col < 1 || at.row < 1 || at.col + at.w - 1 > 126 || at.row + at.h - 1 > 126) return false;
  for (let r = at.row; r < at.row + at.h; r++) {
    for (let c = at.col; c < at.col + at.w; c++) {
      const t = land?.tiles[tileOf(c, r)];
      if (t && t.material !== 0) {
        if (t.material === 5 || t.ramp !== 0) return false;
      } else if (!heights || !(heights[r * 128 + c] < -1)) return false;
    }
  }
  return others.every((o) => at.col + at.w + 1 <= o.col || o.col + o.w + 1 <= at.col || at.row + at.h + 1 <= o.row || o.row + o.h + 1 <= at.row);
}

/** The land tiles an island paints about its middle tile: a square of this many tiles. */
export const ISLAND_TILES = 5;
/** How far from the click props are scattered, in cells, and how many at most. */
const ISLAND_REACH = 8;
const ISLAND_PROPS = 6;

/**
 * An island raised about a cell of overworld chunk n: grass painted over the
 * open sea of every chunk the island covers (tiles of a chunk that can't take
 * land are left out), then props of the pool scattered over it, each a
 * placed building of the chunk it lands in. Answers the changes per chunk
 * (in the order the chunks were first met), the first chunk that refused
 * land, and how many tiles were painted.
 */
export function raiseIsland(
  n: number,
  cell: [number, number],
  world: { view: (chunk: number) => LandView | undefined; land: (chunk: number) => LandMap | null; placed: (chunk: number) => Placed[] },
  pool: readonly PrefabSummary[],
  now: number,
  random: () => number = Math.random,
): { changes: TerrainChange[]; refused: number | null; painted: number } {
  const order: number[] = [];
  const maps = new Map<number, { before: LandMap | null; after: LandMap }>();
  const added = new Map<number, Placed[]>();
  const meet = (chunk: number) => {
    if (!order.includes(chunk)) order.push(chunk);
  };
  const mapOf = (chunk: number) => {
    if (!maps.has(chunk)) {
      const before = world.land(chunk);
      maps.set(chunk, { before, after: structuredClone(before ?? emptyLand()) });
    }
    return maps.get(chunk)!.after;
  };
  let refused: number | null = null;
  let painted = 0;
  for (const [c, r] of brushSquare(cell[0] >> 2, cell[1] >> 2, ISLAND_TILES)) {
    const at = overworldStep(n, c, r);
    if (!at) continue;
    const view = world.view(at.chunk);
    if (!view?.editable) {
      refused ??= at.chunk;
      continue;
    }
    const i = at.row * 32 + at.col;
    if (!view.sea[i] || (world.land(at.chunk)?.tiles[i]?.material ?? 0) !== 0) continue;
    meet(at.chunk);
    mapOf(at.chunk).tiles[i] = { material: 1, level: 0, ramp: 0 };
    painted++;
  }
  if (painted === 0) return { changes: [], refused, painted };
  for (let tries = 0; tries < 10 * ISLAND_PROPS && pool.length > 0 && [...added.values()].flat().length < ISLAND_PROPS; tries++) {
    const p = pool[Math.floor(random() * pool.length)];
    const rot = Math.floor(random() * 4);
    const [w, h] = turned(p.w, p.h, rot);
    // The corner, in the clicked chunk's cells, may lie past its edge: it then lands in a neighbour.
    const gc = cell[0] - ISLAND_REACH + Math.floor(random() * 2 * ISLAND_REACH);
    const gr = cell[1] - ISLAND_REACH + Math.floor(random() * 2 * ISLAND_REACH);
    const at = overworldStep(n, Math.floor(gc / 4), Math.floor(gr / 4));
    if (!at) continue;
    const view = world.view(at.chunk);
    if (!view) continue;
    const spot = { col: at.col * 4 + (((gc % 4) + 4) % 4), row: at.row * 4 + (((gr % 4) + 4) % 4), w, h };
    const land = maps.get(at.chunk)?.after ?? world.land(at.chunk);
    const mine = added.get(at.chunk) ?? [];
    if (!scatterFits(spot, land, view.heights, [...world.placed(at.chunk), ...mine])) continue;
    meet(at.chunk);
    added.set(at.chunk, [...mine, { id: newPlacementId(now + tries, random), prefab: p.id, name: p.name, col: spot.col, row: spot.row, rot, lift: 0, w, h, category: p.category, height: p.height, design: null }]);
  }
  const changes = order.map((chunk): TerrainChange => {
    const m = maps.get(chunk);
    const more = added.get(chunk);
    const before = world.placed(chunk);
    return { chunk, ...(m ? { land: m } : {}), ...(more ? { placements: { before, after: [...before, ...more] } } : {}) };
  });
  return { changes, refused, painted };
}

// ---- Terrain entries: per chunk, the sculpt points, land map or placements before and after.

export interface TerrainChange {
  chunk: number;
  sculpt?: { before: number[] | null; after: number[] };
  land?: { before: LandMap | null; after: LandMap };
  placements?: { before: Placed[]; after: Placed[] };
}

export interface TerrainWrite {
  chunk: number;
  sculpt: number[] | null;
  land: LandMap | null;
  placements: KitSaveArgs["placements"] | null;
}

const terrainChanges = (e: EditEntry): TerrainChange[] => ((TERRAIN_KINDS as readonly string[]).includes(e.kind) ? ((e as OpaqueEntry).data as TerrainChange[]) : []);

/** Per chunk touched by terrain entries, what they say now (in the order the chunks were first touched). */
export function terrainInForce(log: EditLog): TerrainWrite[] {
  const order: number[] = [];
  const start = new Map<number, TerrainWrite>();
  for (const e of log.ops) {
    for (const c of terrainChanges(e)) {
      if (!start.has(c.chunk)) {
        order.push(c.chunk);
        start.set(c.chunk, { chunk: c.chunk, sculpt: null, land: null, placements: null });
      }
      const w = start.get(c.chunk)!;
      if (c.sculpt && w.sculpt === null) w.sculpt = c.sculpt.before ?? Array(1089).fill(0);
      if (c.land && w.land === null) w.land = c.land.before ?? emptyLand();
      if (c.placements && w.placements === null) w.placements = c.placements.before.map(placementArg);
    }
  }
  const now = new Map([...start].map(([k, v]) => [k, { ...v }]));
  for (const e of inForce(log)) {
    for (const c of terrainChanges(e)) {
      const w = now.get(c.chunk)!;
      if (c.sculpt) w.sculpt = c.sculpt.after;
      if (c.land) w.land = c.land.after;
      if (c.placements) w.placements = c.placements.after.map(placementArg);
    }
  }
  return order.map((k) => now.get(k)!);
}

type Send = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

/** What a terrain write holds the chunk's parts it writes to be now (`edits_terrain`'s `base`). */
export type TerrainBase = Partial<Record<"sculpt" | "land" | "placements", unknown>>;
/** What the kit's write holds the open chunk's placements, piece moves and cuts to be now (`edits_chunk_kit`'s `base`). */
export type KitBase = Partial<Pick<KitSaveArgs, "placements" | "pieces" | "cuts">>;

const KIT_BASE_KEYS = ["placements", "pieces", "cuts"] as const;
const kitBaseOf = (args: KitSaveArgs): KitBase => Object.fromEntries(KIT_BASE_KEYS.filter((k) => args[k] !== null).map((k) => [k, args[k]]));

/**
 * The kit's part of a save pass: one `edits_terrain` with the chunks whose
 * terrain differs from what was last saved, then `edits_chunk_kit` for the
 * open chunk when its kit entries differ. Each is remembered once it lands.
 * Every write carries as its base what the project holds of each part it
 * writes, as far as the page knows: the part as either write last sent it
 * (an island's buildings of the open chunk go with the terrain, the kit's
 * with its own write), else as the chunk held it before the log's first
 * entry. The back end refuses a write whose part another hand changed since
 * (TERRAIN_CHANGED, KIT_CHANGED), and nothing is remembered of it.
 */
export class KitSaves {
  private kitSent: string | null = null;
  private terrainSent = new Map<string, string>();
  /** What the project holds of a chunk's part ("chunk:part") since this page's last write of it. */
  private held = new Map<string, unknown>();
  /** A log kept over a reload, whose entries in force the project holds: taken as sent at the next plan. */
  private settling: EditLog | null = null;

  constructor(
    private readonly send: Send,
    private readonly read: () => { placements: Placed[]; pieces: PieceMove[]; cuts: Cut[] },
    private readonly saved?: (what: { kit: boolean; chunks: number[] }) => void,
  ) {}

  private baseOf(key: string, start: unknown): unknown {
    return this.held.has(key) ? this.held.get(key) : start;
  }

  private plan(log: EditLog): { writes: (TerrainWrite & { base: TerrainBase })[]; keys: [string, string, unknown][]; kit: (KitSaveArgs & { base: KitBase }) | null; kitKey: string | null } {
    this.settle();
    const writes: (TerrainWrite & { base: TerrainBase })[] = [];
    const keys: [string, string, unknown][] = [];
    // What the chunks had before the log's first entry: never sent, nothing to undo.
    const start = new Map(terrainInForce({ ...log, cursor: 0 }).map((w) => [w.chunk, w]));
    for (const w of terrainInForce(log)) {
      const part: TerrainWrite & { base: TerrainBase } = { chunk: w.chunk, sculpt: null, land: null, placements: null, base: {} };
      let any = false;
      for (const k of ["sculpt", "land", "placements"] as const) {
        if (w[k] === null) continue;
        const key = `${w.chunk}:${k}`;
        const text = JSON.stringify(w[k]);
        const was = start.get(w.chunk)![k];
        if ((this.terrainSent.get(key) ?? JSON.stringify(was)) === text) continue;
        (part as unknown as Record<string, unknown>)[k] = w[k];
        part.base[k] = this.baseOf(key, was);
        keys.push([key, text, w[k]]);
        any = true;
      }
      if (any) writes.push(part);
    }
    const kit = kitSaveArgs(log, this.read());
    let kitKey = kit ? JSON.stringify(kit) : null;
    // Kit entries that are all undone and were never saved change nothing.
    if (this.kitSent === null && !inForce(log).some((e) => kitData(e) !== null)) kitKey = null;
    if (!kit || kitKey === this.kitSent) return { writes, keys, kit: null, kitKey };
    // Before the first save the chunk holds what the log's first entries started from.
    const was = kitSaveArgs({ ...log, cursor: 0 }, this.read())!;
    const base = Object.fromEntries(Object.keys(kitBaseOf(kit)).map((k) => [k, this.baseOf(`${kit.chunk}:${k}`, was[k as keyof KitBase])]));
    // A terrain write of this pass that lands first holds the open chunk's placements then.
    for (const [key, , value] of keys) if (key === `${kit.chunk}:placements`) base.placements = value;
    return { writes, keys, kit: { ...kit, base }, kitKey };
  }

  pending(log: EditLog): boolean {
    const p = this.plan(log);
    return p.writes.length > 0 || p.kit !== null;
  }

  forget(): void {
    this.kitSent = null;
    this.terrainSent.clear();
    this.held.clear();
    this.settling = null;
  }

  /**
   * A log kept over a reload stands again: what its entries in force say is
   * what the project holds, so nothing is sent for it and the next write's
   * base is that.
   */
  settleTo(log: EditLog): void {
    this.forget();
    this.settling = log;
  }

  private settle(): void {
    const log = this.settling;
    if (!log) return;
    this.settling = null;
    for (const w of terrainInForce(log)) {
      for (const k of ["sculpt", "land", "placements"] as const) {
        if (w[k] === null) continue;
        this.terrainSent.set(`${w.chunk}:${k}`, JSON.stringify(w[k]));
        this.held.set(`${w.chunk}:${k}`, w[k]);
      }
    }
    // With every kit entry undone, that is what the first one started from.
    const kit = kitSaveArgs(log, this.read());
    if (!kit) return;
    this.kitSent = JSON.stringify(kit);
    for (const [k, v] of Object.entries(kitBaseOf(kit))) this.held.set(`${kit.chunk}:${k}`, v);
  }

  async save(log: EditLog): Promise<unknown> {
    const p = this.plan(log);
    let project: unknown;
    const take = (reply: unknown) => {
      if (reply && typeof reply === "object" && "project" in reply && (reply as { project: unknown }).project != null) project = (reply as { project: unknown }).project;
    };
    const chunks: number[] = [];
    if (p.writes.length > 0) {
      const reply = await this.send("edits_terrain", { writes: p.writes });
      for (const [key, text, value] of p.keys) {
        this.terrainSent.set(key, text);
        this.held.set(key, value);
      }
      take(reply);
      const got = (reply as { chunks?: { chunk: number }[] } | null)?.chunks;
      chunks.push(...(got ?? []).map((c) => c.chunk));
    }
    if (p.kit) {
      const { base: _base, ...sent } = p.kit;
      const reply = await this.send("edits_chunk_kit", p.kit as unknown as Record<string, unknown>);
      this.kitSent = p.kitKey;
      for (const [k, v] of Object.entries(kitBaseOf(sent))) this.held.set(`${sent.chunk}:${k}`, v);
      take(reply);
    }
    if (p.writes.length > 0 || p.kit) this.saved?.({ kit: p.kit !== null, chunks });
    return project;
  }
}

// ---- The overworld grid: 324 chunks in 18 staggered rows of 36.

/** The chunk and tile that a tile (col, row) of chunk n lands in, stepping past its edges (one chunk at most). */
export function overworldStep(n: number, col: number, row: number): { chunk: number; col: number; row: number } | null {
  if (n < 0 || n >= 324) return null;
  const d = 2 * Math.floor(n / 36) + (n % 2);
  const k = n % 36;
  const inRange = (v: number, lo: number, hi: number) => v >= lo && v <= hi;
  let nc: number, nr: number, dk = 0, dd = 0;
  if (inRange(col, 0, 31) && inRange(row, 0, 31)) [nc, nr] = [col, row];
  else if (inRange(col, 32, 63) && inRange(row, 0, 31)) [nc, nr, dk] = [col - 32, row, 2];
  else if (inRange(col, -32, -1) && inRange(row, 0, 31)) [nc, nr, dk] = [col + 32, row, -2];
  else if (inRange(col, 16, 47) && inRange(row, -32, -1)) [nc, nr, dk, dd] = [col - 16, row + 32, 1, 1];
  else if (inRange(col, -16, 15) && inRange(row, -32, -1)) [nc, nr, dk, dd] = [col + 16, row + 32, -1, 1];
  else if (inRange(col, 16, 47) && inRange(row, 32, 63)) [nc, nr, dk, dd] = [col - 16, row - 32, 1, -1];
  else if (inRange(col, -16, 15) && inRange(row, 32, 63)) [nc, nr, dk, dd] = [col + 16, row - 32, -1, -1];
  else return null;
  const k2 = (((k + dk) % 36) + 36) % 36;
  const d2 = (((d + dd) % 18) + 18) % 18;
  return { chunk: 36 * Math.floor(d2 / 2) + k2, col: nc, row: nr };
}

/** The chunk and the overworld chunks around it: the seven nearest. */
export function nearestChunks(n: number): number[] {
  const out = new Set([n]);
  for (let t = -1; t <= 32; t++) for (const [c, r] of [[-1, t], [32, t], [t, -1], [t, 32]]) {
    const at = overworldStep(n, c, r);
    if (at) out.add(at.chunk);
  }
  return [...out];
}

/** Every chunk's corner point that the point (c, r) of chunk n is (its own, and its neighbours' on a shared edge). */
export function pointHolders(n: number, c: number, r: number): { chunk: number; index: number }[] {
  const out = new Map<string, { chunk: number; index: number }>();
  for (const [tc, tr] of [
    [c - 1, r - 1],
    [c, r - 1],
    [c - 1, r],
    [c, r],
  ]) {
    const at = overworldStep(n, tc, tr);
    if (!at) continue;
    const pc = at.col + (c - tc);
    const pr = at.row + (r - tr);
    out.set(`${at.chunk}:${pr * 33 + pc}`, { chunk: at.chunk, index: pr * 33 + pc });
  }
  return [...out.values()];
}

/** The chunks a sculpt stroke about point (col, row) of chunk n touches. */
export function strokeChunks(n: number, col: number, row: number, radius: number): number[] {
  const out = new Set<number>();
  for (let r = row - radius; r <= row + radius; r++) for (let c = col - radius; c <= col + radius; c++) if (Math.hypot(c - col, r - row) <= radius) for (const h of pointHolders(n, c, r)) out.add(h.chunk);
  return [...out].sort((a, b) => a - b);
}

/**
 * A sculpt stroke over this chunk and its neighbours: every point within the
 * radius (in tiles) rises or sinks by the step, fading to the rim, kept
 * within ±2048, and a point on a shared edge moves in every chunk that has
 * it. Answers the chunks whose points changed with their new points.
 */
export function sculptStrokeAcross(n: number, pointsOf: (chunk: number) => readonly number[], col: number, row: number, radius: number, step: number): Map<number, number[]> {
  const now = new Map<number, number[]>();
  const changed = new Set<number>();
  for (let r = row - radius; r <= row + radius; r++) {
    for (let c = col - radius; c <= col + radius; c++) {
      const d = Math.hypot(c - col, r - row);
      if (d > radius) continue;
      const by = Math.round((step * (radius + 1 - d)) / (radius + 1));
      for (const h of pointHolders(n, c, r)) {
        if (!now.has(h.chunk)) now.set(h.chunk, [...pointsOf(h.chunk)]);
        const pts = now.get(h.chunk)!;
        const v = clampTo(pts[h.index] + by, -SCULPT_MAX, SCULPT_MAX);
        if (v !== pts[h.index]) changed.add(h.chunk);
        pts[h.index] = v;
      }
    }
  }
  return new Map([...now].filter(([k]) => changed.has(k)));
}

// ---- Outside the desktop app: the kit's reads answer fixed values.

/** The kit commands the page answers itself outside the desktop app, and what it answers. */
export function kitAnswerOutside(cmd: string, args: Record<string, unknown>): { answer: unknown } | null {
  const chunks = Array.isArray(args.chunks) ? (args.chunks as number[]) : [];
  switch (cmd) {
    case "kit_prefabs":
    case "kit_stock":
    case "kit_scene":
    case "kit_piece_cuts":
    case "kit_piece_moves":
      return { answer: [] };
    case "kit_pieces":
    case "kit_object_at":
    case "kit_ground":
    case "kit_place_cost":
    case "edits_terrain":
    case "edits_chunk_kit":
    case "edits_chunk_pieces":
      return { answer: null };
    case "kit_sculpt":
      return { answer: chunks.map((chunk): SculptView => ({ chunk, editable: false, why: "Sculpting works in the desktop app.", points: null })) };
    case "kit_land":
      return { answer: chunks.map((chunk): LandView => ({ chunk, editable: false, why: "Land is painted in the desktop app.", sea: [], map: null, zones: [], heights: [] })) };
    default:
      return null;
  }
}

/** A sender of kit commands that, outside the desktop app, answers the guarded ones itself and calls nothing. */
export function guardedKit(send: Send, inShell: boolean): Send {
  if (inShell) return send;
  return (cmd, args) => {
    const fixed = kitAnswerOutside(cmd, args);
    return fixed ? Promise.resolve(fixed.answer) : send(cmd, args);
  };
}

// ---- The placement ghost of the 3D view: the chosen prefab's polygons as lines over the footprint.

/** A prefab's outline as `kit_prefab_shape` answers it: pool points relative to the area's corner and the ground. */
export interface PrefabShape {
  w: number;
  h: number;
  pool: [number, number, number][];
  polys: number[][];
}

const BLOCKED = -1; // 0xFFFF in a signed walk-height grid

/**
 * The ground a ghost stands on: the walk heights of the ring of cells just
 * outside the footprint, the level met most often (the highest on a tie), or
 * 0 when no ring cell has a floor. A walk height h stands on ground h + 1.
 */
export function ghostGround(heights: ArrayLike<number> | null, f: { col: number; row: number; w: number; h: number }): number {
  if (!heights || heights.length < 128 * 128) return 0;
  const count = new Map<number, number>();
  for (let r = f.row - 1; r <= f.row + f.h; r++) {
    for (let c = f.col - 1; c <= f.col + f.w; c++) {
      const ring = r === f.row - 1 || r === f.row + f.h || c === f.col - 1 || c === f.col + f.w;
      if (!ring || c < 0 || c > 127 || r < 0 || r > 127) continue;
      const v = heights[r * 128 + c];
      if (v === BLOCKED) continue;
      count.set(v + 1, (count.get(v + 1) ?? 0) + 1);
    }
  }
  let best: [number, number] | null = null;
  for (const [level, n] of count) if (!best || n > best[1] || (n === best[1] && level < best[0])) best = [level, n];
  return best ? best[0] : 0;
}

const i16 = (v: number) => clampTo(v, -32768, 32767);

/**
 * The ghost's line segments in chunk units, six numbers each (x, y, z of both
 * ends; y grows downwards): every polygon's edges once, its points turned by
 * `rot` inside the footprint and moved to the corner cell as placement puts
 * them, at the ground less the lift. A polygon naming a point past the pool
 * is left out.
 */
export function prefabOutline(shape: PrefabShape, at: { col: number; row: number; rot: number; lift: number }, ground: number): Float32Array {
  const W = shape.w * 32;
  const D = shape.h * 32;
  const rot = ((at.rot % 4) + 4) % 4;
  const points = shape.pool.map(([x, y, z]) => {
    const [tx, tz] = rot === 0 ? [x, z] : rot === 1 ? [D - z, x] : rot === 2 ? [W - x, D - z] : [z, W - x];
    return [i16(tx + at.col * 32 - 2048), i16(y + ground - at.lift), i16(tz + at.row * 32 - 2048)];
  });
  const seen = new Set<number>();
  const out: number[] = [];
  for (const poly of shape.polys) {
    if (poly.length < 2 || poly.some((i) => !Number.isInteger(i) || i < 0 || i >= points.length)) continue;
    for (let k = 0; k < poly.length; k++) {
      const a = poly[k];
      const b = poly[(k + 1) % poly.length];
      if (a === b) continue;
      const edge = Math.min(a, b) * 65536 + Math.max(a, b);
      if (seen.has(edge)) continue;
      seen.add(edge);
      out.push(...points[a], ...points[b]);
    }
  }
  return new Float32Array(out);
}

/** The ghost of the chosen prefab under the cursor, or null while something it needs is missing. */
export function placementGhost(
  shape: PrefabShape | null | undefined,
  cursor: [number, number] | null,
  s: Pick<KitSettings, "rot" | "lift" | "snap">,
  heights: ArrayLike<number> | null,
): { col: number; row: number; w: number; h: number; ground: number; segments: Float32Array } | null {
  if (!shape || !cursor) return null;
  const f = footprintAt(cursor, shape.w, shape.h, s.rot, s.snap);
  const ground = ghostGround(heights, f);
  return { ...f, ground, segments: prefabOutline(shape, { col: f.col, row: f.row, rot: s.rot, lift: s.lift }, ground) };
}

/** What a chunk holds of the kit: the stored placements, piece moves and cuts, and its ground view. */
export interface StoredKit {
  scene: Placed[];
  ground: { paintable: boolean; map: { tiles: GroundTile[] } | null } | null;
  moves: PieceMove[];
  cuts: Cut[];
}

/**
 * Reads what `chunk` holds of the kit. The saves build on the stored lists,
 * so one that can't be read is asked again (`tries` in all, `pause` between)
 * and then fails the read: it is never taken for an empty list. A ground view
 * that can't be read counts as none.
 */
export async function readStoredKit(send: Send, chunk: number, tries: number, pause: (tried: number) => Promise<void>): Promise<StoredKit> {
  const stored = <T,>(cmd: string) => askAgain(() => send(cmd, { chunk }) as Promise<T>, tries, pause);
  const [scene, ground, moves, cuts] = await Promise.all([
    stored<Placed[]>("kit_scene"),
    (send("kit_ground", { chunk }) as Promise<StoredKit["ground"]>).catch(() => null),
    stored<PieceMove[]>("kit_piece_moves"),
    stored<Cut[]>("kit_piece_cuts"),
  ]);
  return { scene, ground, moves, cuts };
}
