// The World editor's Height and Zone brushes: the cells a stroke covers,
// the height each mode gives, the layer sizes the chunk file has room for,
// the clean-up a stroke gets on release and its edit log label; and the
// re-bake of walk heights under changed geometry and the import notice.

import type { CellChange, EditLog, PaintEntry } from "./editLog";
import { inForce } from "./editLog";

export const SIDE = 128;
export const CELLS = SIDE * SIDE;
/** Bytes the chunk file has for each layer's rows. */
export const LAYER_BUDGET = { A: 11776, B: 1536 } as const;
export const MESH_BUDGET = 174080;

/**
 * A layer's size as the chunk file stores it: each run of one value in a row
 * is written as a count and the value (4 bytes in layer A, 2 in layer B); a
 * single walk height is one word (2 bytes), a positive one written as 0. A
 * row written like the row before costs nothing.
 */
export function layerSize(layer: "A" | "B", values: ArrayLike<number>): number {
  let total = 0;
  let previous = "";
  for (let r = 0; r < SIDE; r++) {
    const at = r * SIDE;
    const words: number[] = [];
    for (let c = 0; c < SIDE; ) {
      let end = c + 1;
      while (end < SIDE && values[at + end] === values[at + c]) end++;
      const v = values[at + c];
      if (layer === "B" || end - c >= 2) words.push(end - c - 1, v);
      else words.push(v <= 0 ? v : 0);
      c = end;
    }
    const row = words.join(",");
    if (r > 0 && row === previous) continue;
    total += words.length * (layer === "A" ? 2 : 1);
    previous = row;
  }
  return total;
}

/** The used share of a layer's budget, with one decimal. */
export const layerShare = (layer: "A" | "B", bytes: number) => `${((bytes / LAYER_BUDGET[layer]) * 100).toFixed(1)}%`;

/** The cells of a brush of radius r at (c, w) that lie inside the chunk. */
export function footprint(c: number, w: number, r: number): number[] {
  const out: number[] = [];
  for (let y = Math.max(0, w - r); y <= Math.min(SIDE - 1, w + r); y++) for (let x = Math.max(0, c - r); x <= Math.min(SIDE - 1, c + r); x++) out.push(y * SIDE + x);
  return out;
}

/** The cells of the straight line from one cell to another (Bresenham), both ends in. */
export function lineCells(a: [number, number], b: [number, number]): [number, number][] {
  const out: [number, number][] = [];
  let [x, y] = a;
  const dx = Math.abs(b[0] - x);
  const dy = -Math.abs(b[1] - y);
  const sx = x < b[0] ? 1 : -1;
  const sy = y < b[1] ? 1 : -1;
  let err = dx + dy;
  for (;;) {
    out.push([x, y]);
    if (x === b[0] && y === b[1]) break;
    const e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  return out;
}

export type HeightMode = "set" | "raise" | "lower" | "flatten" | "ramp" | "bake";
export const HEIGHT_MODES: readonly { mode: HeightMode; label: string }[] = [
  { mode: "set", label: "Set" },
  { mode: "raise", label: "Raise" },
  { mode: "lower", label: "Lower" },
  { mode: "flatten", label: "Flatten" },
  { mode: "ramp", label: "Ramp" },
  { mode: "bake", label: "Bake" },
];

export interface HeightSettings {
  mode: HeightMode;
  step: number;
  value: number;
  radius: number;
  block: boolean;
}
export const HEIGHT_START: HeightSettings = { mode: "raise", step: 16, value: -129, radius: 2, block: false };

const keep16 = (v: number) => Math.min(32767, Math.max(-32768, v));

/** Raising subtracts (the vertical axis points down); a blocked cell stays; −1 moves one further. */
export function raiseBy(h: number, by: number): number {
  if (h === -1) return h;
  const v = keep16(h - by);
  if (v !== -1) return v;
  return keep16(by >= 0 ? -2 : 0);
}

/** The height a mode gives a cell of height h (`first` the stroke's first cell's height, `baked` the geometry's). */
export function heightFor(s: HeightSettings, h: number, first: number, baked: number | null): number {
  if (s.block) return -1;
  switch (s.mode) {
    case "set":
      return keep16(Math.round(s.value));
    case "flatten":
      return first;
    case "bake":
      return baked ?? h;
    case "raise":
      return raiseBy(h, s.step);
    case "lower":
      return raiseBy(h, -s.step);
    default:
      return h;
  }
}

/**
 * A ramp from cell a (height ha) to cell b (height hb): the cells within
 * r + 0.5 of the line between them, each at ha plus whole steps toward hb.
 */
export function rampCells(a: [number, number], b: [number, number], ha: number, hb: number, r: number, step: number): Map<number, number> {
  const out = new Map<number, number>();
  const s = Math.max(1, step);
  const [dx, dy] = [b[0] - a[0], b[1] - a[1]];
  const len2 = dx * dx + dy * dy;
  for (let y = Math.max(0, Math.min(a[1], b[1]) - r - 1); y <= Math.min(SIDE - 1, Math.max(a[1], b[1]) + r + 1); y++) {
    for (let x = Math.max(0, Math.min(a[0], b[0]) - r - 1); x <= Math.min(SIDE - 1, Math.max(a[0], b[0]) + r + 1); x++) {
      const t = len2 === 0 ? 0 : ((x - a[0]) * dx + (y - a[1]) * dy) / len2;
      if (t < 0 || t > 1) continue;
      const dist = Math.hypot(x - (a[0] + t * dx), y - (a[1] + t * dy));
      if (dist > r + 0.5) continue;
      let v = ha + Math.round(((hb - ha) * t) / s) * s;
      v = hb >= ha ? Math.min(v, hb) : Math.max(v, hb);
      out.set(y * SIDE + x, keep16(v));
    }
  }
  return out;
}

/**
 * On release, layer A: a changed cell, or its left or right neighbour, whose
 * new height is above 0 and differs from both its row neighbours becomes 0
 * (a lone positive height has no stored form). Gives the cells set to 0.
 */
export function clearLonePositives(next: Int16Array | number[], changed: Iterable<number>): number[] {
  const look = new Set<number>();
  for (const cell of changed) {
    const c = cell % SIDE;
    look.add(cell);
    if (c > 0) look.add(cell - 1);
    if (c < SIDE - 1) look.add(cell + 1);
  }
  const zeroed: number[] = [];
  for (const cell of [...look].sort((p, q) => p - q)) {
    const c = cell % SIDE;
    const v = next[cell];
    if (v <= 0) continue;
    const left = c > 0 ? next[cell - 1] : undefined;
    const right = c < SIDE - 1 ? next[cell + 1] : undefined;
    if (v !== left && v !== right) zeroed.push(cell);
  }
  for (const cell of zeroed) next[cell] = 0;
  return zeroed;
}

export const zeroedTitle = (n: number) => `${n} cell${n === 1 ? "" : "s"} set to 0`;
export const ZEROED_TEXT = "Layer A can't store a positive height on a single cell.";

export function fullText(layer: "A" | "B", needs: number): { title: string; body: string } {
  return {
    title: `Layer ${layer} is full`,
    body: `This stroke needs ${needs} bytes; the chunk has room for ${LAYER_BUDGET[layer]}. Use longer runs of one ${layer === "A" ? "height" : "zone"}.`,
  };
}

const cells = (n: number) => `${n} cell${n === 1 ? "" : "s"}`;

/** The label of a height stroke's entry. */
export function heightLabel(s: HeightSettings, n: number, first: number, ramp?: { from: number; to: number }): string {
  if (s.block) return `${cells(n)} blocked`;
  switch (s.mode) {
    case "raise":
      return `${cells(n)} raised by ${s.step}`;
    case "lower":
      return `${cells(n)} lowered by ${s.step}`;
    case "set":
      return `${cells(n)} set to ${s.value}`;
    case "flatten":
      return `${cells(n)} flattened to ${first}`;
    case "bake":
      return `${cells(n)} baked from geometry`;
    case "ramp":
      return `Ramp ${ramp?.from ?? first} → ${ramp?.to ?? first} (${cells(n)})`;
  }
}
export const zoneLabel = (n: number, zone: number) => `${cells(n)} → zone ${zone}`;

/**
 * A stroke on release: the changes of cells whose value moved, the layer's
 * size with them applied, and the entry when it fits. `before` holds the
 * layer as the stroke found it and `after` as it leaves it.
 */
export function finishStroke(
  layer: "A" | "B",
  before: ArrayLike<number>,
  after: Int16Array | Uint8Array,
  label: string,
  chunk: number,
): { entry: PaintEntry | null; zeroed: number[]; full: { title: string; body: string } | null; same: { title: string; body: string } | null } {
  let changed: number[] = [];
  for (let i = 0; i < CELLS; i++) if (after[i] !== before[i]) changed.push(i);
  const zeroed = layer === "A" && changed.length > 0 ? clearLonePositives(after as Int16Array, changed) : [];
  for (const z of zeroed) if (!changed.includes(z)) changed.push(z);
  changed = changed.filter((i) => after[i] !== before[i]).sort((p, q) => p - q);
  if (changed.length === 0) return { entry: null, zeroed, full: null, same: sameText(layer) };
  const size = layerSize(layer, after);
  if (size > LAYER_BUDGET[layer]) return { entry: null, zeroed, full: fullText(layer, size), same: null };
  const changes: CellChange[] = changed.map((cell) => ({ cell, from: before[cell], to: after[cell] }));
  return { entry: { kind: "paint", layer, changes, label, target: `chunk/${chunk}` }, zeroed, full: null, same: null };
}

/** The notice of a stroke that changed no cell: every cell it covered already held what it paints. */
function sameText(layer: "A" | "B"): { title: string; body: string } {
  return layer === "B"
    ? { title: "Nothing changed", body: "Every cell the stroke covered already has this zone. Pick another zone in the bar to change them." }
    : { title: "Nothing changed", body: "Every cell the stroke covered already has this height." };
}

/** A layer as the log's entries in force leave it. */
export function layerInForce<T extends Int16Array | Uint8Array>(base: T, log: EditLog, layer: "A" | "B"): T {
  const paints = inForce(log).filter((e): e is PaintEntry => e.kind === "paint" && e.layer === layer);
  if (paints.length === 0) return base;
  const out = base.slice() as T;
  for (const e of paints) for (const c of e.changes) out[c.cell] = c.to;
  return out;
}

/**
 * A layer as it was before the log's entries in force: each cell they
 * painted back at its value before the first of them. A layer read while
 * the log holds strokes in force (after a reload, or on coming back to the
 * page) already holds what they saved; undoing one must show what it
 * painted over, not that read.
 */
export function layerBefore<T extends Int16Array | Uint8Array>(read: T, log: EditLog, layer: "A" | "B"): T {
  const paints = inForce(log).filter((e): e is PaintEntry => e.kind === "paint" && e.layer === layer);
  if (paints.length === 0) return read;
  const out = read.slice() as T;
  for (let i = paints.length - 1; i >= 0; i--) for (const c of paints[i].changes) out[c.cell] = c.from;
  return out;
}

/** The zone the Zone brush starts with: the first encounter zone (64 to 244), else the first zone, else 0. */
export function startingZone(zones: ArrayLike<number>): number {
  let first: number | null = null;
  for (let i = 0; i < zones.length; i++) {
    const v = zones[i];
    if (v >= 64 && v <= 244) return v;
    if (first === null && v !== 0) first = v;
  }
  return first ?? 0;
}

/** The zone choice: the chunk's zone values with 0, 68, 240 and the current one, ascending. */
export function zoneChoices(zones: ArrayLike<number>, current: number): number[] {
  const set = new Set<number>([0, 68, 240, current]);
  for (let i = 0; i < zones.length; i++) set.add(zones[i]);
  return [...set].sort((a, b) => a - b);
}

/**
 * Re-bake: the cells whose current-geometry height differs from the retail
 * geometry's and whose height in force differs from the current geometry's,
 * with the height to set.
 */
export function rebakeCells(heights: ArrayLike<number>, baked: Int16Array): CellChange[] {
  const out: CellChange[] = [];
  for (let i = 0; i < CELLS; i++) {
    const now = baked[i];
    const retail = baked[CELLS + i];
    if (now !== retail && heights[i] !== now) out.push({ cell: i, from: heights[i], to: now });
  }
  return out;
}

export interface ImportReply {
  report: { groups: number; polygons: number; vertices: number; sizes: { mesh: number }; recentred: number };
  rebaked: number;
  sceneFolded: boolean;
}

/** The import notice's text. */
export function importText(r: ImportReply): string {
  const rc = r.report.recentred;
  const head = `${r.report.groups} groups · ${r.report.polygons} polygons · ${r.report.vertices} vertices · mesh ${Math.round((r.report.sizes.mesh / MESH_BUDGET) * 100)}% of the budget${rc > 0 ? ` · ${rc} culling centre${rc === 1 ? "" : "s"} recomputed` : ""}.`;
  const baked = r.rebaked === 0 ? " No walk cells needed re-baking." : ` ${r.rebaked} walk cell${r.rebaked === 1 ? "" : "s"} re-baked under the changed geometry.`;
  return head + baked + (r.sceneFolded ? " Placed buildings are part of the geometry now and no longer movable." : "");
}
