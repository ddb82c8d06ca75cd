// The House workbench's plan rules, pure: the design record as the back end
// writes it, the module map, the plan's summary chip, its bounds and outside
// doors (the same rules as the core's plan grid, driven by the same case
// file), the clean-up every edit goes through, whole-design undo, wings
// drawn by a drag, the default plot, centring a preset and the export name.

import { frameChunkBox } from "./overworldCamera";

export type Cell = [number, number];
export type Axis = "x" | "z";
export type Side = "north" | "east" | "south" | "west";
export type WallKind = "logs" | "window" | "door";

export interface Wing {
  at: Cell;
  length: number;
  along: Axis;
  storeys?: number;
}
export interface WallSet {
  storey: number;
  at: Cell;
  side: Side;
  kind: WallKind;
}
export type Paint = { kind: "retail"; key: string } | { kind: "custom"; palette: number[] };
export interface Colours {
  roof: Paint;
  trim: Paint;
  walls: Paint;
}
export interface Extra {
  kind: "porch" | "balcony";
  storey: number;
  at: Cell;
  side: Side;
}
export interface PlotEdge {
  at: Cell;
  side: Side;
}
export interface Patch {
  at: Cell;
  material: number;
}
export interface YardProp {
  item: string;
  at: Cell;
  rot: number;
}
export interface Yard {
  at: Cell;
  size: Cell;
  fence: boolean;
  gates: PlotEdge[];
  patches: Patch[];
  props: YardProp[];
}
// ---- The inside of a design (its rules are in houseInside.ts).

export type Tint = { kind: "daylight" } | { kind: "warm" } | { kind: "cool" } | { kind: "dim" } | { kind: "custom"; rgb: [number, number, number] };
export interface InnerWall {
  storey: number;
  at: Cell;
  along: Axis;
  door?: boolean;
}
export interface RoomSet {
  storey: number;
  at: Cell;
  name?: string;
  floor: string;
  walls: string;
  tint?: Tint;
  windowLight?: boolean;
  template?: string;
}
export type Action = { kind: "rest"; wake: Side } | { kind: "chest"; item: number; flag: number } | { kind: "examine"; line: string } | { kind: "shop"; shop: number; line: string };
export interface Furniture {
  storey: number;
  item: string;
  at: Cell;
  rot?: number;
  action?: Action;
  lit?: boolean;
}
export interface Stair {
  storey: number;
  at: Cell;
  rises: Side;
}
export interface Hatch {
  at: Cell;
  side: Side;
}
export interface Cellar {
  outline: [number, number, number, number][];
  hatch?: Hatch;
}
export interface Resident {
  storey: number;
  at: Cell;
  facing?: number;
  pack: number;
  slot: number;
  name?: string;
  line: string;
  route?: Cell[];
}
export type LockedDoor = { kind: "front"; at: Cell; side: Side } | { kind: "stair"; storey: number; at: Cell };
export interface Lock {
  door: LockedDoor;
  flag: number;
  key?: number;
}
export interface Inside {
  scale?: number;
  walls?: InnerWall[];
  rooms?: RoomSet[];
  furniture?: Furniture[];
  stairs?: Stair[];
  cellar?: Cellar | null;
  doorPanel?: boolean;
  residents?: Resident[];
  music?: number | null;
  locks?: Lock[];
}

/** Inside cells a half-module: the scale over 50, at least 2. */
export const insideStep = (scale: number | undefined) => Math.max(2, Math.floor((scale ?? 150) / 50));

export function shiftInside(i: Inside, dx: number, dz: number): Inside {
  const n = insideStep(i.scale);
  const h = (c: Cell): Cell => [c[0] + 2 * dx, c[1] + 2 * dz];
  const cell = (c: Cell): Cell => [c[0] + 2 * n * dx, c[1] + 2 * n * dz];
  const out: Inside = { ...i };
  if (i.walls) out.walls = i.walls.map((w) => ({ ...w, at: h(w.at) }));
  if (i.rooms) out.rooms = i.rooms.map((r) => ({ ...r, at: h(r.at) }));
  if (i.stairs) out.stairs = i.stairs.map((s) => ({ ...s, at: h(s.at) }));
  if (i.furniture) out.furniture = i.furniture.map((p) => ({ ...p, at: cell(p.at) }));
  if (i.residents) out.residents = i.residents.map((r) => ({ ...r, at: cell(r.at), ...(r.route ? { route: r.route.map(cell) } : {}) }));
  if (i.cellar) out.cellar = { ...i.cellar, outline: i.cellar.outline.map(([x, z, w, d]) => [x + dx, z + dz, w, d]), ...(i.cellar.hatch ? { hatch: { ...i.cellar.hatch, at: [i.cellar.hatch.at[0] + dx, i.cellar.hatch.at[1] + dz] as Cell } } : {}) };
  if (i.locks) out.locks = i.locks.map((l) => ({ ...l, door: l.door.kind === "front" ? { ...l.door, at: [l.door.at[0] + dx, l.door.at[1] + dz] as Cell } : { ...l.door, at: h(l.door.at) } }));
  return out;
}

export interface HouseDesign {
  name: string;
  style: string;
  colours: Colours;
  roof?: "gable" | "hip" | null;
  storeys: number;
  wings: Wing[];
  walls: WallSet[];
  chimneys: Cell[];
  extras?: Extra[];
  yard?: Yard | null;
  inside?: Inside | null;
}

export interface HouseProblem {
  error: boolean;
  code: string;
  message: string;
  at: Cell | null;
}
export interface HouseBudget {
  polygons: number;
  house: number;
  yard: number;
  vertices: number;
  tiles: number;
  palettes: number;
  cells: number;
  w: number;
  h: number;
  height: number;
}
export interface HouseCheck {
  problems: HouseProblem[];
  cost: HouseBudget | null;
  inside?: unknown[];
}
export interface HouseListItem {
  id: string;
  name: string;
  chip: string;
  prefab: string | null;
  placed: { chunk: number; count: number }[];
}
export interface HouseStyle {
  key: string;
  name: string;
  town: string;
  chunk: number;
  pitch: number;
  top: number;
  shape: "gable" | "hip";
  palettes: Record<ColourSlot, RetailSwatch[]>;
}
export type ColourSlot = "roof" | "trim" | "walls";
export interface RetailSwatch {
  key: string;
  palette?: number[];
  main?: number;
}
export interface HousePreset {
  id: string;
  design: HouseDesign;
}

export const PLAN = 16;
export const MAX_WING = 8;
export const MAX_PLOT = 12;
export const UNDO_STEPS = 200;

const key = (x: number, z: number) => `${x},${z}`;

/** The module across `side`: north +z, east +x, south -z, west -x. */
export function across([x, z]: Cell, side: Side): Cell {
  if (side === "north") return [x, z + 1];
  if (side === "east") return [x + 1, z];
  if (side === "south") return [x, z - 1];
  return [x - 1, z];
}

export function wingModules(w: Wing): Cell[] {
  if (w.length <= 0) return [];
  const wx = w.along === "x" ? w.length : 2;
  const wz = w.along === "x" ? 2 : w.length;
  const out: Cell[] = [];
  for (let dz = 0; dz < wz; ++dz) for (let dx = 0; dx < wx; ++dx) out.push([w.at[0] + dx, w.at[1] + dz]);
  return out;
}

/** Module -> index of the wing that covers it; the earlier wing owns a shared module. */
export class ModuleMap {
  private owners = new Map<string, number>();
  constructor(readonly design: Pick<HouseDesign, "wings">) {
    design.wings.forEach((w, i) => {
      for (const [x, z] of wingModules(w)) if (!this.owners.has(key(x, z))) this.owners.set(key(x, z), i);
    });
  }
  owner(m: Cell): number | null {
    return this.owners.get(key(m[0], m[1])) ?? null;
  }
  has(m: Cell): boolean {
    return this.owners.has(key(m[0], m[1]));
  }
  get size(): number {
    return this.owners.size;
  }
  modules(): Cell[] {
    return [...this.owners.keys()].map((k) => k.split(",").map(Number) as Cell);
  }
}

export function effectiveStoreys(design: Pick<HouseDesign, "storeys">, w: Wing): number {
  return w.storeys == null ? design.storeys : Math.min(design.storeys, w.storeys);
}

/** The storeys a module stands: its wing's, or 0 where no wing covers it. */
export function moduleStoreys(design: HouseDesign, map: ModuleMap, m: Cell): number {
  const i = map.owner(m);
  return i === null ? 0 : effectiveStoreys(design, design.wings[i]);
}

type EndJoin = "open" | "joins" | "continues" | "abuts" | "bad";

/** The two modules just beyond each end of a wing, end 0 first. */
function beyondEnds(w: Wing): [[Cell, Cell], [Cell, Cell]] {
  const [ax, az] = w.at;
  return w.along === "x"
    ? [
        [[ax - 1, az], [ax - 1, az + 1]],
        [[ax + w.length, az], [ax + w.length, az + 1]],
      ]
    : [
        [[ax, az - 1], [ax + 1, az - 1]],
        [[ax, az + w.length], [ax + 1, az + w.length]],
      ];
}

function crossOf(w: Wing): number {
  return w.along === "x" ? w.at[1] : w.at[0];
}

export function wingEndJoins(design: HouseDesign, map: ModuleMap, wing: number): [EndJoin, EndJoin] {
  const w = design.wings[wing];
  if (!w) return ["open", "open"];
  const storeys = effectiveStoreys(design, w);
  return beyondEnds(w).map(([p, q]) => {
    const a = map.owner(p), b = map.owner(q);
    if (a === null && b === null) return "open";
    if (a === null || b === null || a !== b || a === wing) return "bad";
    const o = design.wings[a];
    const crossing = o.along !== w.along;
    const aligned = !crossing && crossOf(o) === crossOf(w);
    if (effectiveStoreys(design, o) === storeys) return crossing ? "joins" : aligned ? "continues" : "bad";
    return crossing || aligned ? "abuts" : "bad";
  }) as [EndJoin, EndJoin];
}

export interface Bounds {
  minX: number;
  minZ: number;
  endX: number;
  endZ: number;
}

function wingBounds(design: Pick<HouseDesign, "wings">): Bounds | null {
  let b: Bounds | null = null;
  for (const w of design.wings) {
    if (w.length <= 0) continue;
    const ex = w.at[0] + (w.along === "x" ? w.length : 2), ez = w.at[1] + (w.along === "x" ? 2 : w.length);
    b = b ? { minX: Math.min(b.minX, w.at[0]), minZ: Math.min(b.minZ, w.at[1]), endX: Math.max(b.endX, ex), endZ: Math.max(b.endZ, ez) } : { minX: w.at[0], minZ: w.at[1], endX: ex, endZ: ez };
  }
  return b;
}

/** The wing modules' bounds grown by the modules across the extras' sides; null for an empty plan. */
export function planBounds(design: HouseDesign): Bounds | null {
  let b = wingBounds(design);
  for (const e of design.extras ?? []) {
    const [x, z] = across(e.at, e.side);
    b = b ? { minX: Math.min(b.minX, x), minZ: Math.min(b.minZ, z), endX: Math.max(b.endX, x + 1), endZ: Math.max(b.endZ, z + 1) } : { minX: x, minZ: z, endX: x + 1, endZ: z + 1 };
  }
  return b;
}

/** The plan's one-line summary, "L · 5 × 4 · 2 storeys". */
export function summarisePlan(design: HouseDesign): string {
  const map = new ModuleMap(design);
  const b = wingBounds(design);
  if (!b || map.size === 0) return "Empty";
  const w = b.endX - b.minX, d = b.endZ - b.minZ;
  let prefix = "";
  if (design.wings.length === 2) {
    const meets = [0, 1].some((i) => wingEndJoins(design, map, i).some((e) => e === "joins" || e === "abuts"));
    // The area as the 16-bit number the core keeps it in.
    const area = ((w * d) << 16) >> 16;
    if (meets && map.size < area) {
      const corners: Cell[] = [
        [b.minX, b.minZ],
        [b.endX - 1, b.minZ],
        [b.minX, b.endZ - 1],
        [b.endX - 1, b.endZ - 1],
      ];
      prefix = corners.filter((c) => !map.has(c)).length === 1 ? "L · " : "T · ";
    }
  }
  return `${prefix}${w} × ${d} · ${storeysLabel(design.storeys)}`;
}

export const storeysLabel = (n: number) => (n === 1 ? "1 storey" : `${n} storeys`);

/** Ground-floor doors of house modules whose side faces no house module, in the walls' order. */
export function outsideDoors(design: HouseDesign): { at: Cell; side: Side }[] {
  const map = new ModuleMap(design);
  return design.walls.filter((s) => s.storey === 0 && s.kind === "door" && map.has(s.at) && !map.has(across(s.at, s.side))).map((s) => ({ at: s.at, side: s.side }));
}

/** "Cellar", "Ground floor", "Middle floor", "Upper floor" or "Floor N". */
export function storeyName(storey: number, storeys: number): string {
  if (storey === -1) return "Cellar";
  if (storey === 0) return "Ground floor";
  if (storey === 1 && storeys === 3) return "Middle floor";
  if (storey === storeys - 1) return "Upper floor";
  return `Floor ${storey + 1}`;
}

/**
 * Why the storey switch's "Storey above" and "Storey below" are off, shown
 * beside them: the shown storey (by its name) is the top or the lowest one.
 * Null for a button that works.
 */
export function storeyStepWhy(name: string, canUp: boolean, canDown: boolean): { above: string | null; below: string | null } {
  const the = /^(The |Floor )/.test(name) ? name.replace(/^The /, "the ") : `the ${name.charAt(0).toLowerCase()}${name.slice(1)}`;
  return {
    above: canUp ? null : `Nothing above: ${the} is the top storey.`,
    below: canDown ? null : `Nothing below: ${the} is the lowest storey.`,
  };
}

const sameCell = (a: Cell, b: Cell) => a[0] === b[0] && a[1] === b[1];

/** Is the wall (storey, module, side) an outside wall: the module stands above the storey and the one across doesn't. */
export function isOutsideWall(design: HouseDesign, map: ModuleMap, storey: number, at: Cell, side: Side): boolean {
  return moduleStoreys(design, map, at) > storey && moduleStoreys(design, map, across(at, side)) <= storey;
}

/** Whether module (x, z) is one of the plot's. */
export function insidePlot(yard: Yard, [x, z]: Cell): boolean {
  return x >= yard.at[0] && z >= yard.at[1] && x < yard.at[0] + yard.size[0] && z < yard.at[1] + yard.size[1];
}

/**
 * What every edit goes through: wall settings kept only on outside walls at
 * their storey, chimneys only on house modules, extras only where they
 * still stand against open ground; and, while the plot holds the whole
 * house, gates only on its edge and patches only inside it and off the house.
 */
export function cleanDesign(design: HouseDesign): HouseDesign {
  const map = new ModuleMap(design);
  const walls = design.walls.filter((s) => isOutsideWall(design, map, s.storey, s.at, s.side));
  const chimneys = design.chimneys.filter((c) => map.has(c));
  const out: HouseDesign = { ...design, walls, chimneys };
  if (design.extras) out.extras = design.extras.filter((e) => moduleStoreys(design, map, e.at) > e.storey && !map.has(across(e.at, e.side)));
  const yard = design.yard;
  if (yard && map.modules().every((m) => insidePlot(yard, m))) {
    out.yard = {
      ...yard,
      gates: yard.gates.filter((g) => insidePlot(yard, g.at) && !insidePlot(yard, across(g.at, g.side))),
      patches: yard.patches.filter((p) => insidePlot(yard, p.at) && !map.has(p.at)),
    };
  }
  return out;
}

/** The design's text as compared for "unsaved" and "nothing changed". */
export const designText = (d: HouseDesign | null) => (d ? JSON.stringify(d) : "");

export interface History {
  design: HouseDesign;
  past: HouseDesign[];
  future: HouseDesign[];
}

/** Applies an edit: cleaned, and when it changes anything pushed on the undo stack (the oldest beyond 200 dropped). */
export function applyEdit(h: History, next: HouseDesign): History {
  const cleaned = cleanDesign(next);
  if (designText(cleaned) === designText(h.design)) return h;
  const past = [...h.past, h.design];
  if (past.length > UNDO_STEPS) past.splice(0, past.length - UNDO_STEPS);
  return { design: cleaned, past, future: [] };
}

export function undo(h: History): History {
  if (h.past.length === 0) return h;
  return { design: h.past[h.past.length - 1], past: h.past.slice(0, -1), future: [h.design, ...h.future] };
}

export function redo(h: History): History {
  if (h.future.length === 0) return h;
  return { design: h.future[0], past: [...h.past, h.design], future: h.future.slice(1) };
}

/** The shown storey kept within the design's storeys. */
export const clampStorey = (storey: number, design: HouseDesign) => Math.max(0, Math.min(design.storeys - 1, storey));

/** Does the wing stay on the 16 by 16 plan and clear of every other wing (`skip` is the wing it replaces)? */
export function wingFits(design: HouseDesign, w: Wing, skip: number | null = null): boolean {
  const cells = wingModules(w);
  if (w.length < 1 || w.length > MAX_WING || cells.some(([x, z]) => x < 0 || z < 0 || x >= PLAN || z >= PLAN)) return false;
  const others = new ModuleMap({ wings: design.wings.filter((_, i) => i !== skip) });
  return !cells.some((c) => others.has(c));
}

/** The wing a drag from module `a` to module `b` draws. */
export function dragWing(a: Cell, b: Cell): Wing {
  const dx = Math.abs(b[0] - a[0]), dz = Math.abs(b[1] - a[1]);
  const along: Axis = dx >= dz ? "x" : "z";
  const i = along === "x" ? 0 : 1;
  const length = Math.max(1, Math.min(MAX_WING, (along === "x" ? dx : dz) + 1));
  const start = Math.max(0, Math.min(a[i], b[i]));
  const cross = Math.max(0, Math.min(PLAN - 2, a[1 - i]));
  return { at: along === "x" ? [start, cross] : [cross, start], length, along };
}

/** A moved or new wing: the settings and chimneys on its old modules move with it. */
export function moveWing(design: HouseDesign, index: number, to: Cell): HouseDesign | null {
  const w = design.wings[index];
  const moved: Wing = { ...w, at: [Math.max(0, to[0]), Math.max(0, to[1])] };
  if (!wingFits(design, moved, index)) return null;
  const dx = moved.at[0] - w.at[0], dz = moved.at[1] - w.at[1];
  const map = new ModuleMap(design);
  const mine = (c: Cell) => map.owner(c) === index;
  const shift = (c: Cell): Cell => (mine(c) ? [c[0] + dx, c[1] + dz] : c);
  return {
    ...design,
    wings: design.wings.map((x, i) => (i === index ? moved : x)),
    walls: design.walls.map((s) => ({ ...s, at: shift(s.at) })),
    chimneys: design.chimneys.map(shift),
  };
}

/** The default plot: the plan bounds grown by one module (6 to 10 without wings), within the plan and 12 a side. */
export function defaultPlot(design: HouseDesign): Yard {
  const b = wingBounds(design) ?? { minX: 6, minZ: 6, endX: 10, endZ: 10 };
  const x0 = Math.max(0, b.minX - 1), z0 = Math.max(0, b.minZ - 1);
  const x1 = Math.min(PLAN, b.endX + 1), z1 = Math.min(PLAN, b.endZ + 1);
  return { at: [x0, z0], size: [Math.min(MAX_PLOT, x1 - x0), Math.min(MAX_PLOT, z1 - z0)], fence: true, gates: [], patches: [], props: [] };
}

/** A plot drawn by a drag from `a` to `b`, or the sentence that refuses it. */
export function dragPlot(a: Cell, b: Cell): { at: Cell; size: Cell } | { refused: string } {
  const x0 = Math.max(0, Math.min(a[0], b[0])), z0 = Math.max(0, Math.min(a[1], b[1]));
  const x1 = Math.min(PLAN - 1, Math.max(a[0], b[0])), z1 = Math.min(PLAN - 1, Math.max(a[1], b[1]));
  const size: Cell = [x1 - x0 + 1, z1 - z0 + 1];
  if (size[0] > MAX_PLOT || size[1] > MAX_PLOT) return { refused: "A plot is at most 12 modules on a side" };
  return { at: [x0, z0], size };
}

/**
 * The Yard tool's plot drag from module `a` to `b` laid on the design: the yard (a new one with a fence and nothing
 * else) takes the plot and drops the props that would stand off it; or the sentence that refuses it.
 */
export function layPlot(design: HouseDesign, entries: PropEntry[], a: Cell, b: Cell): { design: HouseDesign } | { refused: string } {
  const r = dragPlot(a, b);
  if ("refused" in r) return r;
  const inside = (m: Cell) => m[0] >= r.at[0] && m[1] >= r.at[1] && m[0] < r.at[0] + r.size[0] && m[1] < r.at[1] + r.size[1];
  if (!new ModuleMap(design).modules().every(inside)) return { refused: "The plot has to hold the whole house" };
  const y = design.yard ?? defaultPlot(design);
  const props = y.props.filter((p) => {
    const [w, h] = propFootprint(entries.find((e) => e.id === p.item) ?? { w: 1, h: 1 }, p.rot);
    return p.at[0] >= r.at[0] * 4 && p.at[1] >= r.at[1] * 4 && p.at[0] + w <= (r.at[0] + r.size[0]) * 4 && p.at[1] + h <= (r.at[1] + r.size[1]) * 4;
  });
  return { design: { ...design, yard: { ...y, at: r.at, size: r.size, props } } };
}

/** A preset moved to the middle of the plan; one without wing modules stays. */
export function centrePreset(design: HouseDesign): HouseDesign {
  const b = wingBounds(design);
  if (!b) return design;
  const dx = Math.floor((PLAN - (b.endX - b.minX)) / 2) - b.minX;
  const dz = Math.floor((PLAN - (b.endZ - b.minZ)) / 2) - b.minZ;
  if (dx === 0 && dz === 0) return design;
  const m = (c: Cell): Cell => [c[0] + dx, c[1] + dz];
  const out: HouseDesign = {
    ...design,
    wings: design.wings.map((w) => ({ ...w, at: m(w.at) })),
    walls: design.walls.map((s) => ({ ...s, at: m(s.at) })),
    chimneys: design.chimneys.map(m),
  };
  if (design.extras) out.extras = design.extras.map((e) => ({ ...e, at: m(e.at) }));
  if (design.yard) {
    const y = design.yard;
    out.yard = {
      ...y,
      at: m(y.at),
      gates: y.gates.map((g) => ({ ...g, at: m(g.at) })),
      patches: y.patches.map((p) => ({ ...p, at: m(p.at) })),
      props: y.props.map((p) => ({ ...p, at: [p.at[0] + 4 * dx, p.at[1] + 4 * dz] as Cell })),
    };
  }
  if (design.inside) out.inside = shiftInside(design.inside, dx, dz);
  return out;
}

/** "Blank plan": a log house of one storey with nothing drawn. */
export function blankDesign(): HouseDesign {
  return {
    name: "New house",
    style: "log-village",
    colours: { roof: { kind: "retail", key: "blue" }, trim: { kind: "retail", key: "blue" }, walls: { kind: "retail", key: "village" } },
    storeys: 1,
    wings: [],
    walls: [],
    chimneys: [],
  };
}

/** The export file's suggested name. */
export function exportName(name: string): string {
  const clean = name.replace(/[\\/:*?"<>|]+/g, " ").trim();
  return `${clean || "house"}.twhouse`;
}

/** The kinds the Walls tool offers on a storey. */
export const wallKinds = (storey: number): WallKind[] => (storey === 0 ? ["logs", "window", "door"] : ["logs", "window"]);

export function wallKindOf(design: HouseDesign, storey: number, at: Cell, side: Side): WallKind {
  return design.walls.find((s) => s.storey === storey && sameCell(s.at, at) && s.side === side)?.kind ?? "logs";
}

/** A wall given a kind: logs takes its setting away, any other kind replaces it. */
export function setWall(design: HouseDesign, storey: number, at: Cell, side: Side, kind: WallKind): HouseDesign {
  const walls = design.walls.filter((s) => !(s.storey === storey && sameCell(s.at, at) && s.side === side));
  if (kind !== "logs") walls.push({ storey, at, side, kind });
  return { ...design, walls };
}

/**
 * A click of the Walls tool: a plain click gives the wall the tool's kind
 * (logs when it has it already), a shift-click steps back one kind.
 */
export function wallClick(design: HouseDesign, storey: number, at: Cell, side: Side, toolKind: WallKind, shift: boolean): { design: HouseDesign } | { refused: [string, string] } {
  const kinds = wallKinds(storey);
  const had = wallKindOf(design, storey, at, side);
  let kind: WallKind;
  if (shift) kind = kinds[(kinds.indexOf(had) + kinds.length - 1) % kinds.length];
  else kind = had === toolKind ? "logs" : toolKind;
  if (kind === "door" && storey > 0) return { refused: ["Doors go on the ground floor", "A door needs ground under it. Upstairs walls take logs or a window."] };
  return { design: setWall(design, storey, at, side, kind) };
}

/** A click of the Roof · chimney tool on a house module: a chimney taken away or put there. */
export function toggleChimney(design: HouseDesign, at: Cell): HouseDesign {
  const has = design.chimneys.some((c) => sameCell(c, at));
  return { ...design, chimneys: has ? design.chimneys.filter((c) => !sameCell(c, at)) : [...design.chimneys, at] };
}

/** "{} wall of wing {}, module {}". */
export function wallPosition(design: HouseDesign, at: Cell, side: Side): string {
  const map = new ModuleMap(design);
  const i = map.owner(at) ?? 0;
  const w = design.wings[i];
  const along = w ? (w.along === "x" ? at[0] - w.at[0] : at[1] - w.at[1]) + 1 : 1;
  return `${side[0].toUpperCase()}${side.slice(1)} wall of wing ${i + 1}, module ${along}`;
}

/** The outside wall nearest a plan point (in modules, fractional) on a storey, when the point is within a fifth of a module of it. */
export function wallAt(design: HouseDesign, storey: number, px: number, pz: number): { at: Cell; side: Side } | null {
  const map = new ModuleMap(design);
  const mx = Math.floor(px), mz = Math.floor(pz);
  const fx = px - mx, fz = pz - mz;
  const near = 0.2;
  const tries: { at: Cell; side: Side }[] = [];
  if (fz < near) tries.push({ at: [mx, mz], side: "south" }, { at: [mx, mz - 1], side: "north" });
  if (fz > 1 - near) tries.push({ at: [mx, mz], side: "north" }, { at: [mx, mz + 1], side: "south" });
  if (fx < near) tries.push({ at: [mx, mz], side: "west" }, { at: [mx - 1, mz], side: "east" });
  if (fx > 1 - near) tries.push({ at: [mx, mz], side: "east" }, { at: [mx + 1, mz], side: "west" });
  return tries.find((t) => isOutsideWall(design, map, storey, t.at, t.side)) ?? null;
}

/** A wall kind's label: logs read "Plain" on a style that isn't of logs. */
export const wallKindLabel = (k: WallKind, style: string) => (k === "logs" ? (style.startsWith("log") ? "Logs" : "Plain") : k === "window" ? "Window" : "Door");

/** The extra of the storey whose drawing (its wall and the box out from it) holds a plan point, or -1. */
export function extraAt(design: HouseDesign, storey: number, px: number, pz: number): number {
  const extras = design.extras ?? [];
  const wall = wallAt(design, storey, px, pz);
  for (let i = extras.length - 1; i >= 0; --i) {
    const e = extras[i];
    if (e.storey !== storey) continue;
    if (wall && sameCell(wall.at, e.at) && wall.side === e.side) return i;
    const out = e.kind === "porch" ? 0.5 : 0.375;
    const [x, z] = e.at;
    const box =
      e.side === "north" ? [x, z + 1, x + 1, z + 1 + out] : e.side === "south" ? [x, z - out, x + 1, z] : e.side === "east" ? [x + 1, z, x + 1 + out, z + 1] : [x - out, z, x, z + 1];
    if (px >= box[0] && px <= box[2] && pz >= box[1] && pz <= box[3]) return i;
  }
  return -1;
}

/**
 * What the status line says is under the pointer (a plan point in modules) on a storey with a tool, first match:
 * an extra, a wall (for the extras tool what it takes, for Walls, Select and Erase its kind), a chimney, a house
 * module (with its storeys when it stands lower than the house), the plot being dragged (`plotDrag`), the yard.
 */
export function hoverDescription(design: HouseDesign, storey: number, px: number, pz: number, props: PropEntry[], tool: string, plotDrag: string | null): string {
  const map = new ModuleMap(design);
  const m: Cell = [Math.floor(px), Math.floor(pz)];
  const extra = tool === "extras" || tool === "select" || tool === "erase" ? extraAt(design, storey, px, pz) : -1;
  if (extra >= 0) {
    const e = design.extras![extra];
    return `${e.kind === "porch" ? "Porch" : "Balcony"} · ${wallPosition(design, e.at, e.side)}`;
  }
  const wall = wallAt(design, storey, px, pz);
  if (wall && tool === "extras") {
    const takes = storey > 0 ? "a balcony goes here" : wallKindOf(design, 0, wall.at, wall.side) === "door" ? "a porch goes here" : "not a door";
    return `${wallPosition(design, wall.at, wall.side)} · ${takes}`;
  }
  if (wall && (tool === "walls" || tool === "select" || tool === "erase")) {
    return `${wallPosition(design, wall.at, wall.side)} · ${wallKindLabel(wallKindOf(design, storey, wall.at, wall.side), design.style).toLowerCase()}`;
  }
  const fx = px - m[0], fz = pz - m[1];
  const owner = map.owner(m);
  if (owner !== null && design.chimneys.some((c) => sameCell(c, m)) && fx >= 0.35 && fx <= 0.65 && fz >= 0.35 && fz <= 0.65) return `chimney on wing ${owner + 1}`;
  if (owner !== null) {
    const stands = moduleStoreys(design, map, m);
    return stands < design.storeys ? `wing ${owner + 1} · ${storeysLabel(stands)}` : `wing ${owner + 1}`;
  }
  if (plotDrag !== null) return plotDrag;
  return yardHoverText(design, props, px, pz, tool);
}

/** The design with one storey more or less (1 to 3). */
export const withStoreys = (design: HouseDesign, storeys: number): HouseDesign => ({ ...design, storeys: Math.max(1, Math.min(3, storeys)) });

/** The saved draft of the open design: where it came from, the design and its undo position. */
export interface Draft {
  id: string | null;
  saved: string;
  history: History;
}

/** Reads a stored draft back; anything that isn't one is no draft. */
export function readDraft(text: string | null): Draft | null {
  if (!text) return null;
  try {
    const v = JSON.parse(text) as Draft;
    const ok = (d: unknown) => !!d && typeof d === "object" && typeof (d as HouseDesign).name === "string" && Array.isArray((d as HouseDesign).wings);
    if (!v || typeof v !== "object" || !v.history || !ok(v.history.design) || !Array.isArray(v.history.past) || !Array.isArray(v.history.future)) return null;
    if (!v.history.past.every(ok) || !v.history.future.every(ok)) return null;
    return { id: typeof v.id === "string" ? v.id : null, saved: typeof v.saved === "string" ? v.saved : "", history: v.history };
  } catch {
    return null;
  }
}

/** A stock prop the yard can hold: its footprint in cells at no turn. */
export interface PropEntry {
  id: string;
  name: string;
  w: number;
  h: number;
  polygons: number;
}

/** A prop's footprint in cells, swapped for an odd number of quarter turns. */
export const propFootprint = (entry: Pick<PropEntry, "w" | "h">, rot: number): Cell => (rot % 2 ? [entry.h, entry.w] : [entry.w, entry.h]);

/** Why a prop of this footprint can't stand at `at` (its lowest cell), or null when it can. */
export function propRefusal(design: HouseDesign, at: Cell, size: Cell): string | null {
  const y = design.yard;
  if (!y) return "Draw the plot first (Yard · Plot)";
  const x0 = y.at[0] * 4, z0 = y.at[1] * 4, x1 = (y.at[0] + y.size[0]) * 4, z1 = (y.at[1] + y.size[1]) * 4;
  if (at[0] < x0 || at[1] < z0 || at[0] + size[0] > x1 || at[1] + size[1] > z1) return "It runs off the plot";
  const map = new ModuleMap(design);
  for (let dx = 0; dx < size[0]; ++dx) for (let dz = 0; dz < size[1]; ++dz) if (map.has([Math.floor((at[0] + dx) / 4), Math.floor((at[1] + dz) / 4)])) return "It stands on the house";
  return null;
}

/** Where a prop placed with the hovered cell at its middle stands, pushed inside the plot. */
export function propPlace(design: HouseDesign, cell: Cell, size: Cell): Cell {
  let x = cell[0] - Math.floor((size[0] - 1) / 2), z = cell[1] - Math.floor((size[1] - 1) / 2);
  const y = design.yard;
  if (y) {
    x = Math.max(y.at[0] * 4, Math.min((y.at[0] + y.size[0]) * 4 - size[0], x));
    z = Math.max(y.at[1] * 4, Math.min((y.at[1] + y.size[1]) * 4 - size[1], z));
  }
  return [x, z];
}

/** The Props tool's click: the prop added, or the toast that refuses it. */
export function placeProp(design: HouseDesign, entry: PropEntry, rot: number, cell: Cell): { design: HouseDesign; index: number } | { refused: [string, string] } {
  const size = propFootprint(entry, rot);
  const at = propPlace(design, cell, size);
  const why = propRefusal(design, at, size);
  if (why || !design.yard) return { refused: [`The ${entry.name.toLowerCase()} won't stand there`, `${why ?? "Draw the plot first (Yard · Plot)"}. Props stand on the plot's open ground.`] };
  const props = [...design.yard.props, { item: entry.id, at, rot }];
  return { design: { ...design, yard: { ...design.yard, props } }, index: props.length - 1 };
}

/** The prop whose footprint holds the cell, or -1. */
export function propAt(design: HouseDesign, entries: PropEntry[], cell: Cell): number {
  const props = design.yard?.props ?? [];
  for (let i = props.length - 1; i >= 0; --i) {
    const p = props[i];
    const e = entries.find((x) => x.id === p.item) ?? { w: 1, h: 1 };
    const [w, h] = propFootprint(e, p.rot);
    if (cell[0] >= p.at[0] && cell[1] >= p.at[1] && cell[0] < p.at[0] + w && cell[1] < p.at[1] + h) return i;
  }
  return -1;
}

export type YardTool = "plot" | "fence" | "gate" | "path" | "garden";
export const PATH_MATERIALS = [3, 4, 6, 7];
export const BED_MATERIALS = [2, 1, 5];
/** The Yard and Props tools' line on the right of the options bar: the plot, its fence and what stands on it. */
export function yardBarText(design: HouseDesign): string {
  const y = design.yard;
  if (!y) return "No plot yet";
  const fence = y.fence ? `fence · ${y.gates.length} ${y.gates.length === 1 ? "gate" : "gates"}` : "no fence";
  const path = y.patches.filter((q) => PATH_MATERIALS.includes(q.material)).length;
  return `Plot ${y.size[0]} × ${y.size[1]} · ${fence} · ${path} path · ${y.patches.length - path} bed · ${y.props.length} ${y.props.length === 1 ? "prop" : "props"}`;
}

export const GROUND_NAMES = ["Plain", "Grass", "Forest floor", "Dirt", "Sand", "Water", "Rubble", "Mossy stones"];

/** The plot's edge module and side nearest a plan point, within a fifth of a module of the edge. */
export function plotEdgeAt(design: HouseDesign, px: number, pz: number): PlotEdge | null {
  const y = design.yard;
  if (!y) return null;
  const near = 0.2;
  const [x0, z0] = y.at, x1 = y.at[0] + y.size[0], z1 = y.at[1] + y.size[1];
  const mx = Math.min(x1 - 1, Math.max(x0, Math.floor(px))), mz = Math.min(z1 - 1, Math.max(z0, Math.floor(pz)));
  const along = (v: number, lo: number, hi: number) => v >= lo && v < hi;
  if (Math.abs(pz - z0) < near && along(px, x0, x1)) return { at: [mx, z0], side: "south" };
  if (Math.abs(pz - z1) < near && along(px, x0, x1)) return { at: [mx, z1 - 1], side: "north" };
  if (Math.abs(px - x0) < near && along(pz, z0, z1)) return { at: [x0, mz], side: "west" };
  if (Math.abs(px - x1) < near && along(pz, z0, z1)) return { at: [x1 - 1, mz], side: "east" };
  return null;
}

/**
 * What the status line says of the yard under the pointer (plan point px, pz in modules), when no wall, chimney or
 * house module is there: the topmost prop, a plot edge (for the Yard, Erase and Select tools), outside the plot, a
 * patch, or the plot's cell; "outside" without a yard.
 */
export function yardHoverText(design: HouseDesign, entries: PropEntry[], px: number, pz: number, tool: string): string {
  const y = design.yard;
  if (!y) return "outside";
  const cell: Cell = [Math.floor(px * 4), Math.floor(pz * 4)];
  const prop = propAt(design, entries, cell);
  if (prop >= 0) {
    const p = y.props[prop];
    const name = entries.find((e) => e.id === p.item)?.name ?? p.item;
    return `${name} · cell ${p.at[0]}, ${p.at[1]}${p.rot ? ` · turned ${p.rot * 90}°` : ""}`;
  }
  const edge = tool === "yard" || tool === "erase" || tool === "select" ? plotEdgeAt(design, px, pz) : null;
  if (edge) {
    const what = new ModuleMap(design).has(edge.at) ? "the house" : y.gates.some((g) => sameCell(g.at, edge.at) && g.side === edge.side) ? "gate" : y.fence ? "fence" : "no fence";
    return `${edge.side} edge of the plot, module ${edge.at[0]}, ${edge.at[1]} · ${what}`;
  }
  const m: Cell = [Math.floor(px), Math.floor(pz)];
  if (!insidePlot(y, m)) return "outside the plot";
  const patch = y.patches.find((q) => sameCell(q.at, m));
  if (patch) return `${PATH_MATERIALS.includes(patch.material) ? "path" : "bed"} · ${(GROUND_NAMES[patch.material] ?? "ground").toLowerCase()}`;
  return `plot · cell ${cell[0]}, ${cell[1]}`;
}

/** A count of the patches of each of `materials` the yard holds, as the Plot panel shows it: "3 dirt, 1 sand", or "none". */
export function patchCounts(yard: Yard, materials: number[]): string {
  const parts = materials.map((m) => [yard.patches.filter((q) => q.material === m).length, m] as const).filter(([n]) => n > 0);
  return parts.length ? parts.map(([n, m]) => `${n} ${GROUND_NAMES[m].toLowerCase()}`).join(", ") : "none";
}

/** A gate opened in the fence, or closed when it is there. */
export function toggleGate(design: HouseDesign, edge: PlotEdge): HouseDesign {
  const y = design.yard!;
  const has = y.gates.some((g) => sameCell(g.at, edge.at) && g.side === edge.side);
  return { ...design, yard: { ...y, gates: has ? y.gates.filter((g) => !(sameCell(g.at, edge.at) && g.side === edge.side)) : [...y.gates, edge] } };
}

/** The Erase tool's click on the yard at plan point (px, pz), after props: a gate on the plot edge there, else a patch on an open module; null when neither is there. */
export function eraseYardAt(design: HouseDesign, px: number, pz: number): HouseDesign | null {
  const y = design.yard;
  if (!y) return null;
  const edge = plotEdgeAt(design, px, pz);
  if (edge && y.gates.some((g) => sameCell(g.at, edge.at) && g.side === edge.side)) return toggleGate(design, edge);
  const m: Cell = [Math.floor(px), Math.floor(pz)];
  if (new ModuleMap(design).has(m) || !y.patches.some((q) => sameCell(q.at, m))) return null;
  return { ...design, yard: { ...y, patches: y.patches.filter((q) => !sameCell(q.at, m)) } };
}

/** The Gate tool's click on a plot edge: the gate toggled and the fence put up, or the toast that refuses it on the house. */
export function gateClick(design: HouseDesign, edge: PlotEdge): { design: HouseDesign } | { refused: [string, string] } {
  if (new ModuleMap(design).has(edge.at)) return { refused: ["The house stands on the plot's edge here", "There's no fence along the house's own walls, so no gate either."] };
  const toggled = toggleGate(design, edge);
  return { design: { ...toggled, yard: { ...toggled.yard!, fence: true } } };
}

/** The plot modules a Path or Garden drag may paint: inside the plot and off the house. */
export function paintable(design: HouseDesign, m: Cell): boolean {
  const y = design.yard;
  return !!y && insidePlot(y, m) && !new ModuleMap(design).has(m);
}

/** The drag's modules stripped of their patches and, unless lifting, laid with the material. */
export function paintPatches(design: HouseDesign, modules: Cell[], material: number, lift: boolean): HouseDesign {
  const y = design.yard!;
  const hit = (c: Cell) => modules.some((m) => sameCell(m, c));
  const patches = y.patches.filter((p) => !hit(p.at));
  if (!lift) for (const m of modules) patches.push({ at: m, material });
  return { ...design, yard: { ...y, patches } };
}

/** A colour slot's label in a style: "Roof", "Trim", "Walls", or the style's own word. */
export function slotLabel(style: string, slot: ColourSlot): string {
  if (slot === "walls" && style.startsWith("log")) return "Logs";
  if (slot === "trim" && style.startsWith("timber")) return "Beams";
  if (style.startsWith("plaster")) {
    if (slot === "roof") return "Thatch";
    if (slot === "trim") return "Frieze";
  }
  if (slot === "trim" && style.startsWith("stone")) return "Bands";
  return slot === "roof" ? "Roof" : slot === "trim" ? "Trim" : "Walls";
}

const FIVE = 8.226;
const channels = (c: number): [number, number, number] => [(c & 31) * FIVE, ((c >> 5) & 31) * FIVE, ((c >> 10) & 31) * FIVE];

/** A 16-bit palette entry as a CSS colour. */
export const cssColour = (c: number) => {
  const [r, g, b] = channels(c).map((v) => Math.round(Math.min(255, v)));
  return `rgb(${r}, ${g}, ${b})`;
};

/** The entry a swatch shows: its `main` one, else its most vivid non-zero entry. */
export function swatchEntry(sw: RetailSwatch): number | null {
  const p = sw.palette ?? [];
  if (sw.main !== undefined && p[sw.main]) return p[sw.main];
  let best: number | null = null, score = -1;
  for (const c of p) {
    if (!c) continue;
    const ch = channels(c);
    const v = Math.max(...ch) - Math.min(...ch) + (ch[0] + ch[1] + ch[2]) / 12;
    if (v > score) {
      score = v;
      best = c;
    }
  }
  return best;
}

/** A retail colour chosen for a slot; a roof change takes the trim along while it matched the old roof. */
export function chooseRetail(design: HouseDesign, style: HouseStyle | undefined, slot: ColourSlot, key: string): HouseDesign {
  const colours = { ...design.colours, [slot]: { kind: "retail", key } as Paint };
  const old = design.colours.roof, trim = design.colours.trim;
  if (slot === "roof" && old.kind === "retail" && trim.kind === "retail" && trim.key === old.key && style?.palettes.trim.some((t) => t.key === key)) colours.trim = { kind: "retail", key };
  return { ...design, colours };
}

function toHsl(r: number, g: number, b: number): [number, number, number] {
  r /= 255;
  g /= 255;
  b /= 255;
  const max = Math.max(r, g, b), min = Math.min(r, g, b), l = (max + min) / 2;
  if (max === min) return [0, 0, l];
  const d = max - min;
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  const h = max === r ? (g - b) / d + (g < b ? 6 : 0) : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
  return [h * 60, s, l];
}

function fromHsl(h: number, s: number, l: number): [number, number, number] {
  const k = (n: number) => (n + h / 30) % 12;
  const a = s * Math.min(l, 1 - l);
  const f = (n: number) => l - a * Math.max(-1, Math.min(k(n) - 3, 9 - k(n), 1));
  return [f(0) * 255, f(8) * 255, f(4) * 255];
}

/** A retail palette shifted in hue (degrees), saturation and lightness (-1 to 1); 0 stays 0 and nothing turns 0. */
export function shiftPalette(palette: number[], hue: number, sat: number, light: number): number[] {
  const move = (v: number, by: number) => (by > 0 ? v + by * (1 - v) : v * (1 + by));
  return palette.map((c) => {
    if (c === 0) return 0;
    const [r, g, b] = channels(c);
    const [h, s, l] = toHsl(Math.min(255, r), Math.min(255, g), Math.min(255, b));
    const [r2, g2, b2] = fromHsl((((h + hue) % 360) + 360) % 360, move(s, sat), move(l, light));
    const five = (v: number) => Math.max(0, Math.min(31, Math.round(v / FIVE)));
    const out = five(r2) | (five(g2) << 5) | (five(b2) << 10) | (c & 0x8000);
    return out === 0 ? 32768 : out;
  });
}

/** The game camera's yaw (4096 a turn) after a quarter turn either way, kept within 0 to 4095. */
export const turnYaw = (yaw: number, by: 1 | -1) => (((yaw + by * 1024) % 4096) + 4096) % 4096;

const COMPASS = ["north", "north-east", "east", "south-east", "south", "south-west", "west", "north-west"];
/** "north" … "north-west": yaw / 512 to the nearest whole number, 0 north. */
export const facingName = (yaw: number) => COMPASS[Math.round(yaw / 512) % 8];

export interface CameraSight {
  camera: { pitch: number; yaw: number; distance: number; lift: number; h: number };
  rotation: [number, number, number][];
  eye: [number, number, number];
  floor: number;
  centre: [number, number];
  cells: number;
  hidden: [number, number][];
  blockers: { piece: number | null; name: string; cells: number }[];
}

/** The game camera's status: where the Knight would be out of sight and what hides him. */
export function sightText(s: CameraSight): string {
  if (s.hidden.length === 0) return `In sight everywhere he can stand (${s.cells} cells)`;
  return `Out of sight in ${s.hidden.length} of ${s.cells} cells · ${s.blockers.map((b) => `${b.name} ${b.cells}`).join(", ")}`;
}

/** The game camera's eye in the world: the sight's offset from the point it looks at (centre x, floor, centre z). */
export const sightEye = (s: CameraSight): [number, number, number] => [s.centre[0] + s.eye[0], s.floor + s.eye[1], s.centre[1] + s.eye[2]];

/** A world point on the game's 320 by 224 screen through the sight's camera, or null behind the eye. */
export function sightScreen(s: CameraSight, p: [number, number, number]): [number, number] | null {
  const e = sightEye(s);
  const d = [p[0] - e[0], p[1] - e[1], p[2] - e[2]];
  const [x, y, z] = s.rotation.map((r) => r[0] * d[0] + r[1] * d[1] + r[2] * d[2]);
  if (z <= 1) return null;
  return [160 + (x * s.camera.h) / z, 112 + (y * s.camera.h) / z];
}

/** A hidden walk cell's four corners, 2 units above the floor, on the game's screen. */
export function hiddenCellCorners(s: CameraSight, [col, row]: [number, number]): [number, number][] | null {
  const x = col * 32 - 2032, z = row * 32 - 2032, y = s.floor - 2;
  const corners = ([[-16, -16], [16, -16], [16, 16], [-16, 16]] as const).map(([dx, dz]) => sightScreen(s, [x + dx, y, z + dz]));
  return corners.every((c) => c !== null) ? (corners as [number, number][]) : null;
}

/** What the Cost panel says without a cost: no check yet, errors to fix, or a check that ran without the disc. */
export function costNote(check: HouseCheck | null): string {
  if (!check) return "The cost is worked out from your disc in the desktop app.";
  if (check.problems.some((p) => p.error)) return "Fix the errors above to see what it costs.";
  return "The cost needs an open disc: open the project's disc to see what the house costs.";
}

interface RoofPlane {
  offset: number;
  sign: 1 | -1;
  /** 0: the plane rises along x; 1: along z. */
  axis: 0 | 1;
}

/** A wing's roof planes in modules: its two sides, then for a hip roof each open end. */
function wingPlanes(design: HouseDesign, map: ModuleMap, i: number, shape: "gable" | "hip"): RoofPlane[] {
  const w = design.wings[i];
  const side: 0 | 1 = w.along === "x" ? 1 : 0;
  const start = w.along === "x" ? w.at[0] : w.at[1];
  const planes: RoofPlane[] = [
    { offset: crossOf(w), sign: 1, axis: side },
    { offset: crossOf(w) + 2, sign: -1, axis: side },
  ];
  if (shape === "hip") {
    const [a, b] = wingEndJoins(design, map, i);
    if (a === "open") planes.push({ offset: start, sign: 1, axis: side === 1 ? 0 : 1 });
    if (b === "open") planes.push({ offset: start + w.length, sign: -1, axis: side === 1 ? 0 : 1 });
  }
  return planes;
}

const planeAt = (p: RoofPlane, x: number, z: number) => ((p.axis === 0 ? x : z) - p.offset) * p.sign;

export interface RoofLine {
  kind: "ridge" | "hip" | "valley";
  from: [number, number];
  to: [number, number];
}

/**
 * The roof's lines on the plan, in modules: each wing's ridge along its
 * middle (one module on over a wing its end joins, one short at a hip's open
 * end), then each module's hip or valley where two planes meet on one of
 * its diagonals, as the roof planner covers the modules.
 */
export function roofLines(design: HouseDesign, shape: "gable" | "hip"): RoofLine[] {
  const map = new ModuleMap(design);
  const lines: RoofLine[] = [];
  const planes = design.wings.map((_, i) => wingPlanes(design, map, i, shape));
  const covers = new Map<string, { at: Cell; wings: number[] }>();
  const cover = (m: Cell, i: number) => {
    const k = key(m[0], m[1]);
    const c = covers.get(k) ?? { at: m, wings: [] };
    if (!c.wings.includes(i)) c.wings.push(i);
    covers.set(k, c);
  };
  design.wings.forEach((w, i) => {
    if (w.length <= 0) return;
    const ends = wingEndJoins(design, map, i);
    const start = w.along === "x" ? w.at[0] : w.at[1];
    let from = start, to = start + w.length;
    if (ends[0] === "joins") from -= 1;
    if (ends[1] === "joins") to += 1;
    if (shape === "hip" && ends[0] === "open") from += 1;
    if (shape === "hip" && ends[1] === "open") to -= 1;
    const mid = crossOf(w) + 1;
    if (to > from) lines.push({ kind: "ridge", from: w.along === "x" ? [from, mid] : [mid, from], to: w.along === "x" ? [to, mid] : [mid, to] });
    for (const m of wingModules(w)) cover(m, i);
    ends.forEach((e, j) => e === "joins" && beyondEnds(w)[j].forEach((m) => cover(m, i)));
  });
  for (const { at, wings } of covers.values()) {
    if (!map.has(at)) continue;
    const [x, z] = at;
    const corners: [number, number][] = [
      [x, z],
      [x + 1, z],
      [x, z + 1],
      [x + 1, z + 1],
    ];
    const heights = corners.map(([cx, cz]) => Math.max(...wings.map((i) => Math.min(...planes[i].map((p) => planeAt(p, cx, cz))))));
    const candidates = wings.flatMap((i) => planes[i]);
    const fits = (p: RoofPlane, cs: number[]) => cs.every((c) => planeAt(p, ...corners[c]) === heights[c]);
    if (candidates.some((p) => fits(p, [0, 1, 2, 3]))) continue;
    const diagonal = (a: number[], b: number[]) => candidates.some((p) => fits(p, a)) && candidates.some((p) => fits(p, b));
    const line = diagonal([0, 1, 3], [0, 3, 2]) ? [0, 3] : diagonal([1, 3, 2], [1, 2, 0]) ? [1, 2] : null;
    if (!line) continue;
    const others = [0, 1, 2, 3].filter((c) => !line.includes(c));
    const hip = (heights[line[0]] + heights[line[1]]) / 2 > (heights[others[0]] + heights[others[1]]) / 2;
    lines.push({ kind: hip ? "hip" : "valley", from: corners[line[0]], to: corners[line[1]] });
  }
  return lines;
}

/**
 * The floor point under a point of the game's 320 by 224 screen through the
 * sight's camera, to the nearest unit; null when the ray misses the floor or
 * the point lies outside -2048 to 2047 on either axis.
 */
export function sightFloorPoint(s: CameraSight, sx: number, sy: number): [number, number, number] | null {
  const e = sightEye(s);
  const [right, down, forward] = s.rotation;
  const vx = (sx - 160) / s.camera.h, vy = (sy - 112) / s.camera.h;
  const d = [0, 1, 2].map((i) => right[i] * vx + down[i] * vy + forward[i]);
  if (Math.abs(d[1]) < 1e-9) return null;
  const t = (s.floor - e[1]) / d[1];
  if (t <= 0) return null;
  const x = Math.round(e[0] + t * d[0]), z = Math.round(e[2] + t * d[2]);
  if (x < -2048 || x > 2047 || z < -2048 || z > 2047) return null;
  return [x, s.floor, z];
}

/** The walk cell (column, row) of a floor point. */
export const walkCellOf = (x: number, z: number): [number, number] => [Math.floor((x + 2048) / 32), Math.floor((z + 2048) / 32)];

/** A prop dragged to corner `to` (whole cells): the design with it there, nothing when it stays, or the refusal. */
export function moveProp(design: HouseDesign, entries: PropEntry[], index: number, to: Cell): { design: HouseDesign } | { refused: [string, string] } | null {
  const yard = design.yard;
  const prop = yard?.props[index];
  const entry = prop && entries.find((e) => e.id === prop.item);
  if (!yard || !prop || !entry || (to[0] === prop.at[0] && to[1] === prop.at[1]) || to[0] < 0 || to[1] < 0) return null;
  const others = { ...design, yard: { ...yard, props: yard.props.filter((_, i) => i !== index) } };
  const why = propRefusal(others, to, propFootprint(entry, prop.rot));
  if (why) return { refused: [`The ${entry.name.toLowerCase()} won't stand there`, `${why}. Props stand on the plot's open ground.`] };
  return { design: { ...design, yard: { ...yard, props: yard.props.map((x, i) => (i === index ? { ...x, at: to } : x)) } } };
}

/** The 3D view's first camera over a mesh's bounds: yaw 30 from outside, −30 for a storey's inside. */
export function houseViewFrame(bbox: readonly [number, number, number, number, number, number], inside: boolean) {
  const o = frameChunkBox(bbox);
  return inside ? { ...o, yaw: -o.yaw } : o;
}
