// The inside of a house design as the workbench edits it: storeys, the
// half-modules each covers, inner walls and the rooms they part, the places
// furniture and people must leave clear, and the rules every placement on
// the inside plan is checked against before anything is sent.
//
// Half-modules are [hx, hz] (module [x, z] holds 2x..2x+1 by 2z..2z+1, z to
// the north); inside cells are [col, row], N of them along a half-module.

import { usedFlags } from "./placeTool";
import {
  type Axis,
  type Cell,
  type Action,
  type Furniture,
  type Hatch,
  type HouseDesign,
  type InnerWall,
  type Inside,
  insideStep,
  ModuleMap,
  effectiveStoreys,
  outsideDoors,
  planBounds,
  type PropEntry,
  propFootprint,
  type Resident,
  type RoomSet,
  type Side,
  type Stair,
  type Tint,
} from "./house";

// The inside document's types and the step live with the design; the inside's readers find them here too.
export type { Tint, InnerWall, RoomSet, Action, Furniture, Stair, Hatch, Cellar, Resident, LockedDoor, Lock, Inside } from "./house";
export { insideStep, shiftInside } from "./house";

/** An inside with every list there. */
export function fullInside(i: Inside | null | undefined): Required<Omit<Inside, "cellar" | "music">> & Pick<Inside, "cellar" | "music"> {
  return { scale: 150, walls: [], rooms: [], furniture: [], stairs: [], doorPanel: false, residents: [], locks: [], ...(i ?? {}) };
}

export const SCALES = [100, 150, 200];
export const scaleLabel = (scale: number) => (scale === 100 ? "1×" : scale === 200 ? "2×" : scale === 150 ? "1.5×" : `${scale / 100}×`);

const hk = (x: number, z: number) => `${x},${z}`;
const SIDES: Side[] = ["north", "east", "south", "west"];
const opposite = (s: Side): Side => SIDES[(SIDES.indexOf(s) + 2) % 4];

export function stepToward([x, z]: Cell, side: Side): Cell {
  return side === "north" ? [x, z + 1] : side === "south" ? [x, z - 1] : side === "east" ? [x + 1, z] : [x - 1, z];
}

/** The inside's storeys: -1 with a cellar, then 0 up. */
export function insideStoreys(design: HouseDesign): number[] {
  const out = design.inside?.cellar ? [-1] : [];
  for (let s = 0; s < design.storeys; ++s) out.push(s);
  return out;
}

/** "The ground floor", "The upper floor", "The cellar" or "Floor N", as the back end names them. */
export function insideStoreyName(storey: number): string {
  return storey === 0 ? "The ground floor" : storey === 1 ? "The upper floor" : storey === -1 ? "The cellar" : `Floor ${storey + 1}`;
}

/** The half-modules a storey covers: the cellar's outline below ground, else the modules of wings at least that tall. */
export function storeyArea(design: HouseDesign, storey: number): Set<string> {
  const out = new Set<string>();
  const add = (x: number, z: number) => {
    for (let dz = 0; dz < 2; ++dz) for (let dx = 0; dx < 2; ++dx) out.add(hk(2 * x + dx, 2 * z + dz));
  };
  if (storey < 0) {
    for (const [x, z, w, d] of design.inside?.cellar?.outline ?? []) for (let i = 0; i < w; ++i) for (let j = 0; j < d; ++j) add(x + i, z + j);
    return out;
  }
  if (storey >= design.storeys) return out;
  const map = new ModuleMap(design);
  for (const m of map.modules()) {
    const wing = design.wings[map.owner(m)!];
    if (storey < effectiveStoreys(design, wing)) add(m[0], m[1]);
  }
  return out;
}

/** The two half-modules a wall parts: along x [hx, hz - 1] and [hx, hz]; along z [hx - 1, hz] and [hx, hz]. */
export function wallCells(w: Pick<InnerWall, "at" | "along">): [Cell, Cell] {
  const [x, z] = w.at;
  return [w.along === "x" ? [x, z - 1] : [x - 1, z], [x, z]];
}

export interface Room {
  storey: number;
  /** Its first half-module by z, then x. */
  key: Cell;
  cells: Cell[];
  /** Index into the inside's rooms, or -1. */
  set: number;
}

/** The rooms of one storey, seeds in (z, x) order, each room's cells in that order. */
export function storeyRooms(design: HouseDesign, storey: number): Room[] {
  const inside = fullInside(design.inside);
  const area = storeyArea(design, storey);
  const walls = new Set<string>();
  for (const w of inside.walls) {
    if (w.storey !== storey) continue;
    const [a, b] = wallCells(w);
    if (!area.has(hk(...a)) || !area.has(hk(...b))) continue;
    walls.add(`${hk(...a)}|${hk(...b)}`);
    walls.add(`${hk(...b)}|${hk(...a)}`);
  }
  const order = [...area].map((k) => k.split(",").map(Number) as Cell).sort((a, b) => a[1] - b[1] || a[0] - b[0]);
  const taken = new Set<string>();
  const rooms: Room[] = [];
  for (const seed of order) {
    if (taken.has(hk(...seed))) continue;
    taken.add(hk(...seed));
    const cells: Cell[] = [];
    const queue = [seed];
    while (queue.length) {
      const at = queue.shift()!;
      cells.push(at);
      for (const side of SIDES) {
        const next = stepToward(at, side);
        const k = hk(...next);
        if (!area.has(k) || taken.has(k) || walls.has(`${hk(...at)}|${k}`)) continue;
        taken.add(k);
        queue.push(next);
      }
    }
    cells.sort((a, b) => a[1] - b[1] || a[0] - b[0]);
    const inRoom = new Set(cells.map((c) => hk(...c)));
    const set = inside.rooms.findIndex((r) => r.storey === storey && inRoom.has(hk(...r.at)));
    rooms.push({ storey, key: cells[0], cells, set });
  }
  return rooms;
}

/** Every storey's rooms, storey by storey in the inside's order; nothing without an inside. */
export function insideRooms(design: HouseDesign): Room[] {
  if (!design.inside) return [];
  return insideStoreys(design).flatMap((s) => storeyRooms(design, s));
}

export function roomAt(rooms: Room[], h: Cell): Room | null {
  return rooms.find((r) => r.cells.some((c) => c[0] === h[0] && c[1] === h[1])) ?? null;
}

export function roomName(design: HouseDesign, rooms: Room[], room: Room): string {
  const set = room.set >= 0 ? design.inside?.rooms?.[room.set] : undefined;
  if (set?.name) return set.name;
  if (room.storey < 0) return "Cellar";
  const mine = rooms.filter((r) => r.storey === room.storey);
  return mine.length === 1 ? "Room" : `Room ${mine.indexOf(room) + 1}`;
}

/** Its extent in modules at the inside scale: half-modules × N / 4, two decimals at most. */
export function roomSize(room: Room, scale: number | undefined): string {
  const n = insideStep(scale);
  const xs = room.cells.map((c) => c[0]), zs = room.cells.map((c) => c[1]);
  const f = (v: number) => String(Math.round(v * 100) / 100);
  return `${f(((Math.max(...xs) - Math.min(...xs) + 1) * n) / 4)} × ${f(((Math.max(...zs) - Math.min(...zs) + 1) * n) / 4)}`;
}

export const roomDefaults = (storey: number): Required<Pick<RoomSet, "floor" | "walls" | "tint">> =>
  storey < 0 ? { floor: "earth", walls: "panels-dark", tint: { kind: "dim" } } : { floor: "planks", walls: "logs", tint: { kind: "daylight" } };

export const TINTS: { kind: Tint["kind"]; label: string; rgb: [number, number, number] }[] = [
  { kind: "daylight", label: "Day", rgb: [128, 128, 128] },
  { kind: "warm", label: "Warm", rgb: [140, 120, 96] },
  { kind: "cool", label: "Cool", rgb: [100, 112, 136] },
  { kind: "dim", label: "Dim", rgb: [84, 84, 88] },
];
export function tintRgb(t: Tint | undefined): [number, number, number] {
  if (t?.kind === "custom") return t.rgb;
  return (TINTS.find((x) => x.kind === (t?.kind ?? "daylight")) ?? TINTS[0]).rgb;
}

/** The door cells A, B and their landings C, D of an outside door. */
export function frontDoorCells(door: { at: Cell; side: Side }): [Cell, Cell, Cell, Cell] {
  const [x, z] = door.at;
  switch (door.side) {
    case "north":
      return [[2 * x, 2 * z + 1], [2 * x + 1, 2 * z + 1], [2 * x, 2 * z], [2 * x + 1, 2 * z]];
    case "east":
      return [[2 * x + 1, 2 * z], [2 * x + 1, 2 * z + 1], [2 * x, 2 * z], [2 * x, 2 * z + 1]];
    case "south":
      return [[2 * x, 2 * z], [2 * x + 1, 2 * z], [2 * x, 2 * z + 1], [2 * x + 1, 2 * z + 1]];
    default:
      return [[2 * x, 2 * z], [2 * x, 2 * z + 1], [2 * x + 1, 2 * z], [2 * x + 1, 2 * z + 1]];
  }
}

export interface KeepClear {
  cell: Cell;
  storey: number;
  name: string;
}

/** The places furniture and people leave clear, in the back end's order. */
export function keepClearPlaces(design: HouseDesign): KeepClear[] {
  if (!design.inside) return [];
  const inside = fullInside(design.inside);
  const out: KeepClear[] = [];
  for (const door of outsideDoors(design)) {
    const c = frontDoorCells(door);
    for (const i of [0, 2, 1, 3]) out.push({ cell: c[i], storey: 0, name: "the front door" });
  }
  for (const w of inside.walls) {
    if (!w.door) continue;
    const [a, b] = wallCells(w);
    out.push({ cell: a, storey: w.storey, name: "a doorway" }, { cell: b, storey: w.storey, name: "a doorway" });
  }
  const hatch = inside.cellar?.hatch;
  if (hatch) {
    const [x, z] = hatch.at;
    for (const c of [[2 * x, 2 * z], [2 * x + 1, 2 * z], [2 * x, 2 * z + 1], [2 * x + 1, 2 * z + 1]] as Cell[]) out.push({ cell: c, storey: -1, name: "the hatch's ladder" });
  }
  for (const s of inside.stairs) {
    out.push({ cell: s.at, storey: s.storey, name: "the stairs" });
    out.push({ cell: stepToward(s.at, opposite(s.rises)), storey: s.storey, name: "the stairs" });
    out.push({ cell: stepToward(stepToward(s.at, s.rises), s.rises), storey: s.storey + 1, name: "the stairs" });
  }
  return out;
}

/** Moves every piece and person to at × N' / N, to the nearest whole cell. */
export function rescaleInside(design: HouseDesign, scale: number): HouseDesign {
  const inside = fullInside(design.inside);
  const from = insideStep(inside.scale), to = insideStep(scale);
  const move = ([c, r]: Cell): Cell => [Math.round((c * to) / from), Math.round((r * to) / from)];
  return {
    ...design,
    inside: {
      ...inside,
      scale,
      furniture: inside.furniture.map((p) => ({ ...p, at: move(p.at) })),
      residents: inside.residents.map((r) => ({ ...r, at: move(r.at), ...(r.route ? { route: r.route.map(move) } : {}) })),
    },
  };
}

/** Whether an inner wall may stand: both half-modules on the storey, and no front door's cells parted on the ground floor. */
export function wallAllowed(design: HouseDesign, area: Set<string>, storey: number, w: Pick<InnerWall, "at" | "along">): boolean {
  const [a, b] = wallCells(w);
  if (!area.has(hk(...a)) || !area.has(hk(...b))) return false;
  if (storey !== 0) return true;
  const same = (p: Cell, q: Cell) => p[0] === q[0] && p[1] === q[1];
  for (const door of outsideDoors(design)) {
    const [A, B, C, D] = frontDoorCells(door);
    for (const [p, q] of [[A, B], [A, C], [B, D]] as [Cell, Cell][]) if ((same(a, p) && same(b, q)) || (same(a, q) && same(b, p))) return false;
  }
  return true;
}

/** The unit walls along the longer axis between two snap points (half-module points), smaller to larger. */
export function wallsBetween(from: Cell, to: Cell): { at: Cell; along: Axis }[] {
  const dx = Math.abs(to[0] - from[0]), dz = Math.abs(to[1] - from[1]);
  if (dx === 0 && dz === 0) return [];
  const out: { at: Cell; along: Axis }[] = [];
  if (dx >= dz) {
    const z = from[1];
    for (let x = Math.min(from[0], to[0]); x < Math.max(from[0], to[0]); ++x) out.push({ at: [x, z], along: "x" });
  } else {
    const x = from[0];
    for (let z = Math.min(from[1], to[1]); z < Math.max(from[1], to[1]); ++z) out.push({ at: [x, z], along: "z" });
  }
  return out;
}

/** The half-module an inside cell lies in, at N cells a half-module. */
export const cellHalf = ([c, r]: Cell, n: number): Cell => [Math.floor(c / n), Math.floor(r / n)];
const keepClearAt = (design: HouseDesign, storey: number, h: Cell) => keepClearPlaces(design).find((k) => k.storey === storey && k.cell[0] === h[0] && k.cell[1] === h[1]);

/** The cells a piece covers. */
export function pieceCells(p: Pick<Furniture, "at" | "rot">, entry: Pick<PropEntry, "w" | "h">): Cell[] {
  const [w, h] = propFootprint(entry, p.rot ?? 0);
  const out: Cell[] = [];
  for (let j = 0; j < h; ++j) for (let i = 0; i < w; ++i) out.push([p.at[0] + i, p.at[1] + j]);
  return out;
}

/** Why a piece can't stand at `at` on the storey, or null. */
export function pieceRefusal(design: HouseDesign, storey: number, at: Cell, size: Cell): string | null {
  const n = insideStep(design.inside?.scale);
  const area = storeyArea(design, storey);
  for (let j = 0; j < size[1]; ++j)
    for (let i = 0; i < size[0]; ++i) {
      const h = cellHalf([at[0] + i, at[1] + j], n);
      if (!area.has(hk(...h))) return "It runs off the storey";
      const k = keepClearAt(design, storey, h);
      if (k) return `It stands in the way of ${k.name}`;
    }
  return null;
}

/** The corner of a piece placed with `cell` at its middle. */
export const pieceCorner = (cell: Cell, size: Cell): Cell => [cell[0] - Math.floor((size[0] - 1) / 2), cell[1] - Math.floor((size[1] - 1) / 2)];

/** The index of the piece on the storey that covers the cell, or -1. */
export function pieceAt(design: HouseDesign, entries: PropEntry[], storey: number, cell: Cell): number {
  const list = design.inside?.furniture ?? [];
  for (let i = list.length - 1; i >= 0; --i) {
    const p = list[i];
    if (p.storey !== storey) continue;
    const e = entries.find((x) => x.id === p.item) ?? { w: 1, h: 1 };
    if (pieceCells(p, e).some((c) => c[0] === cell[0] && c[1] === cell[1])) return i;
  }
  return -1;
}

/** Why a resident can't stand on the cell, or null; `except` is the one being moved. */
export function residentRefusal(design: HouseDesign, entries: PropEntry[], storey: number, cell: Cell, except = -1): string | null {
  const n = insideStep(design.inside?.scale);
  const h = cellHalf(cell, n);
  if (!storeyArea(design, storey).has(hk(...h))) return "That's off the storey";
  if (pieceAt(design, entries, storey, cell) >= 0) return "A piece of furniture stands there";
  const k = keepClearAt(design, storey, h);
  if (k) return `They'd stand in the way of ${k.name}`;
  if ((design.inside?.residents ?? []).some((r, i) => i !== except && r.storey === storey && r.at[0] === cell[0] && r.at[1] === cell[1])) return "Someone stands there already";
  return null;
}

/** The stair a click makes, or why there is none. */
export function stairRefusal(design: HouseDesign, stair: Stair): string | null {
  if (stair.storey + 1 >= design.storeys || stair.storey + 1 < 0 || (stair.storey < 0 && !design.inside?.cellar)) return "There's no storey above it";
  const here = storeyArea(design, stair.storey), above = storeyArea(design, stair.storey + 1);
  const head = stepToward(stair.at, stair.rises);
  for (const c of [stair.at, head]) if (!here.has(hk(...c)) || !above.has(hk(...c))) return "Both its half-modules must be inside the storey and the one above";
  const mine = new Set([hk(...stair.at), hk(...head)]);
  for (const s of design.inside?.stairs ?? []) {
    if (Math.abs(s.storey - stair.storey) > 1) continue;
    if (mine.has(hk(...s.at)) || mine.has(hk(...stepToward(s.at, s.rises)))) return "Another stair is there";
  }
  return null;
}

/** The index of the stair starting or ending on the storey that covers the half-module, or -1. */
export function stairAt(design: HouseDesign, storey: number, h: Cell): number {
  return (design.inside?.stairs ?? []).findIndex((s) => (s.storey === storey || s.storey + 1 === storey) && [s.at, stepToward(s.at, s.rises)].some((c) => c[0] === h[0] && c[1] === h[1]));
}

/** The game's event flags, for an engine of `limit` flags (512 unless a base has more), in the order new chests and locks take them. */
export function* freeFlagOrder(limit = 512): Generator<number> {
  for (let f = 512; f < limit; ++f) yield f;
  for (let f = 256; f < 512; ++f) yield f;
  for (let f = 64; f < 240; ++f) yield f;
}

/** The free flags of the game's flag index: none its scripts use or its list names, and none at or past its count of flags. */
export function freeFlagsOf(index: { cats: string; sites: Record<string, unknown[]>; known: Record<string, string> }): number[] {
  const used = usedFlags(index);
  return [...freeFlagOrder(index.cats.length || 512)].filter((f) => !used.has(f));
}

/** The first free flag neither a chest nor a lock uses; 416 when none is left. */
export function freeFlag(design: HouseDesign, free: number[] | null): number {
  const inside = fullInside(design.inside);
  const used = new Set<number>();
  for (const p of inside.furniture) if (p.action?.kind === "chest") used.add(p.action.flag);
  for (const l of inside.locks) used.add(l.flag);
  for (const f of free ?? freeFlagOrder()) if (!used.has(f)) return f;
  return 416;
}

export const FIRE_PIECES = ["fireplace", "hearth", "hearth-arched"];
export const ACTION_LABELS: Record<Action["kind"], string> = { rest: "Rest", chest: "Chest", examine: "Examine line", shop: "Shop" };
export const FACINGS = ["north", "north-east", "east", "south-east", "south", "south-west", "west", "north-west"];

/** A new action of a kind for a piece with this name, its defaults filled in. */
export function newAction(kind: Action["kind"], name: string, flag: number): Action {
  if (kind === "rest") return { kind, wake: "south" };
  if (kind === "chest") return { kind, item: 1, flag };
  if (kind === "shop") return { kind, shop: 0, line: "Welcome! Take a look." };
  const lower = name.toLowerCase();
  return { kind, line: `It's ${/^[aeiou]/.test(lower) ? "an" : "a"} ${lower}.` };
}

/** The inside's extent on the plan in modules: the wing bounds (6 to 10 with none), grown by the cellar and the hatch, plus one module round. */
export function insideExtent(design: HouseDesign): { minX: number; minZ: number; endX: number; endZ: number } {
  const b = planBounds(design) ?? { minX: 6, minZ: 6, endX: 10, endZ: 10 };
  let { minX, minZ, endX, endZ } = b;
  const cellar = design.inside?.cellar;
  for (const [x, z, w, d] of cellar?.outline ?? []) {
    minX = Math.min(minX, x);
    minZ = Math.min(minZ, z);
    endX = Math.max(endX, x + w);
    endZ = Math.max(endZ, z + d);
  }
  if (cellar?.hatch) {
    const [x, z] = cellar.hatch.at;
    minX = Math.min(minX, x);
    minZ = Math.min(minZ, z);
    endX = Math.max(endX, x + 1);
    endZ = Math.max(endZ, z + 1);
  }
  return { minX: minX - 1, minZ: minZ - 1, endX: endX + 1, endZ: endZ + 1 };
}

/** Switching the cellar on: one rectangle at the plan bounds' minimum, at most 8 by 8 (2 by 2 at (6, 6) with no wings). */
export function withCellar(design: HouseDesign, on: boolean): HouseDesign {
  const inside = fullInside(design.inside);
  if (!on) {
    const { cellar: _, ...rest } = inside;
    return {
      ...design,
      inside: { ...rest, walls: inside.walls.filter((w) => w.storey >= 0), rooms: inside.rooms.filter((r) => r.storey >= 0), stairs: inside.stairs.filter((s) => s.storey >= 0), furniture: inside.furniture.filter((p) => p.storey >= 0), residents: inside.residents.filter((r) => r.storey >= 0) },
    };
  }
  const b = planBounds(design);
  const rect: [number, number, number, number] = b ? [b.minX, b.minZ, Math.min(8, b.endX - b.minX), Math.min(8, b.endZ - b.minZ)] : [6, 6, 2, 2];
  return { ...design, inside: { ...inside, cellar: { outline: [rect] } } };
}

/** The hatch click in the cellar: moved there or turned, or refused with a title and a sentence. */
export function hatchClick(design: HouseDesign, m: Cell): { design: HouseDesign } | { refused: [string, string] } {
  const inside = fullInside(design.inside);
  const y = design.yard;
  const map = new ModuleMap(design);
  const onPlot = (c: Cell) => !!y && c[0] >= y.at[0] && c[1] >= y.at[1] && c[0] < y.at[0] + y.size[0] && c[1] < y.at[1] + y.size[1] && !map.has(c);
  if (!y) return { refused: ["The hatch stands on the plot", "Give the house a yard first (Outside · Yard), then put the hatch on its open ground."] };
  if (!onPlot(m)) return { refused: ["The hatch stands on the plot", "Click a module of the plot's open ground, over the cellar."] };
  if (!storeyArea(design, -1).has(hk(2 * m[0], 2 * m[1]))) return { refused: ["The hatch leads straight down", "Put it over the cellar: draw the cellar's outline under that module first (Outline)."] };
  const cellar = inside.cellar!;
  const h = cellar.hatch;
  let hatch: Hatch;
  if (h && h.at[0] === m[0] && h.at[1] === m[1]) hatch = { at: m, side: SIDES[(SIDES.indexOf(h.side) + 1) % 4] };
  else hatch = { at: m, side: SIDES.find((s) => onPlot(stepToward(m, s))) ?? "south" };
  return { design: { ...design, inside: { ...inside, cellar: { ...cellar, hatch } } } };
}

/** What a route stop refuses, or null. */
export function routeRefusal(design: HouseDesign, entries: PropEntry[], resident: Resident, cell: Cell): [string, string] | null {
  if ((resident.route ?? []).length >= 6) return ["A route has at most 6 stops", "Take one out, or turn Add stops off."];
  const n = insideStep(design.inside?.scale);
  if (!storeyArea(design, resident.storey).has(hk(...cellHalf(cell, n)))) return ["The route can't stop there", "That's off the storey."];
  if (pieceAt(design, entries, resident.storey, cell) >= 0) return ["The route can't stop there", "A piece of furniture stands there."];
  return null;
}

/** The inside moved with its house by (dx, dz) modules: twice as many half-modules, 2N times as many cells. */

/**
 * The modules of the check's problems that the inside plan marks in red on a storey. A problem names a plan
 * module but no storey: where residents, furniture or stairs (both their floors) stand in the module, it shows
 * on their storeys;
 * else on each storey that covers the module; one on no storey (open ground, a hatch off the plot) shows on
 * the ground floor. Each module once, in the problems' order.
 */
export function storeyProblemCells(design: HouseDesign, storey: number, problems: readonly { at: Cell | null }[]): Cell[] {
  const areas = new Map(insideStoreys(design).map((s) => [s, storeyArea(design, s)]));
  const covers = (s: number, m: Cell) => !!areas.get(s)?.has(hk(2 * m[0], 2 * m[1]));
  const all = [...areas.keys()];
  // Inside cells: insideStep of them a half-module.
  const step = 2 * insideStep(design.inside?.scale);
  const standing = new Map<string, Set<number>>();
  const stand = (s: number, x: number, z: number) => {
    const k = hk(x, z);
    if (!standing.has(k)) standing.set(k, new Set());
    standing.get(k)!.add(s);
  };
  for (const r of design.inside?.residents ?? []) stand(r.storey, Math.floor(r.at[0] / step), Math.floor(r.at[1] / step));
  for (const p of design.inside?.furniture ?? []) stand(p.storey, Math.floor(p.at[0] / step), Math.floor(p.at[1] / step));
  for (const st of design.inside?.stairs ?? []) for (const s of [st.storey, st.storey + 1]) stand(s, Math.floor(st.at[0] / 2), Math.floor(st.at[1] / 2));
  const out: Cell[] = [];
  const seen = new Set<string>();
  for (const p of problems) {
    if (!p.at) continue;
    const key = hk(p.at[0], p.at[1]);
    if (seen.has(key)) continue;
    const on = standing.get(key);
    const here = on ? on.has(storey) : covers(storey, p.at) || (storey === 0 && !all.some((s) => covers(s, p.at!)));
    if (!here) continue;
    seen.add(key);
    out.push(p.at);
  }
  return out;
}

/** The shops for the shop action's list: each by its number, its items by name ("#n" for one the items don't name). */
export function shopCatalogue(shops: readonly { id: number; items: readonly number[] }[], items: readonly { id: number; name: string }[]): { id: number; items: string[] }[] {
  const names = new Map(items.map((i) => [i.id, i.name]));
  return shops.map((s) => ({ id: s.id, items: s.items.map((n) => names.get(n) || `#${n}`) }));
}
