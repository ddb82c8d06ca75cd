// The World editor page's own rules: its tools and why one can't be used,
// the top-down map's geometry, zoom, zone colours and the collision picture,
// the active rung of an actor's placement ladder, facings and door ends, and
// the texts the page builds from replies.

import { modifiedClick } from "../platform";
import { formatFlag } from "./flagList";
import type { EditEntry, Place } from "./editLog";

// ---- Tools.

export type ToolId = "select" | "move" | "height" | "zone" | "kit" | "pieces" | "ground" | "sculpt" | "land" | "island" | "door" | "place" | "walk";

export interface Tool {
  id: ToolId;
  label: string;
  key: string;
}

export const TOOLS: readonly Tool[] = [
  { id: "select", label: "Select", key: "V" },
  { id: "move", label: "Move actor", key: "M" },
  { id: "height", label: "Height brush", key: "H" },
  { id: "zone", label: "Zone brush", key: "Z" },
  { id: "kit", label: "Construction kit", key: "K" },
  { id: "pieces", label: "Pieces", key: "B" },
  { id: "ground", label: "Ground", key: "T" },
  { id: "sculpt", label: "Sculpt", key: "S" },
  { id: "land", label: "Land", key: "L" },
  { id: "island", label: "Island", key: "I" },
  { id: "door", label: "Door", key: "D" },
  { id: "place", label: "Place actor", key: "P" },
  { id: "walk", label: "Walk", key: "W" },
];

export interface ToolContext {
  readOnly: boolean;
  /** The base chunk when the open chunk is a story variant. */
  variantOf: number | null;
}

/** Why a tool can't be chosen, or null when it can. */
export function toolReason(id: ToolId, ctx: ToolContext): string | null {
  if (id === "select") return null;
  if (ctx.readOnly) return "The project is read-only";
  if (ctx.variantOf !== null && !["select", "height", "zone", "kit", "pieces"].includes(id)) {
    return ["move", "door", "place", "walk"].includes(id)
      ? `on a variant; actors, doors and scenes are chunk ${ctx.variantOf}'s`
      : "on a variant; change its ground with the kit, Pieces and the Height and Zone brushes";
  }
  return null;
}

/** The tool a key chooses (outside text fields; without Ctrl, Meta or Alt). */
export function toolForKey(e: { key: string; ctrlKey: boolean; metaKey: boolean; altKey: boolean }): ToolId | null {
  if (e.ctrlKey || e.metaKey || e.altKey) return null;
  return TOOLS.find((t) => t.key === e.key.toUpperCase())?.id ?? null;
}

export const TOOL_HINTS: Partial<Record<ToolId, string>> = {
  select: "Click an actor or a trigger to inspect it; R turns the actor 45° (⇧R back). Hover the chunk for its cell, height and zone.",
  move: "Drag the selected actor to a new place; R turns it 45° (⇧R back).",
  height: `Drag over the chunk to paint walk heights; ${modifiedClick("alt", "click")} picks a cell's height.`,
  zone: `Drag over the chunk to paint zones; ${modifiedClick("alt", "click")} picks a cell's zone.`,
  door: "Click a cell for one door, then the cell of the door it leads to, here or in another chunk. R turns the facing.",
};
export const SELECT_HINT_READ_ONLY = "Click an actor or a trigger to inspect it. Hover the chunk for its cell, height and zone.";

// ---- Map geometry: the top-down picture drawn 640 pixels square from x 10
// and y 30, its first 14 rows hidden, so 626 rows show from y 44.

export const MAP_SIZE = 640;
export const MAP_LEFT = 10;
export const MAP_TOP = 30;
export const MAP_SHOWN_TOP = 44;
export const MAP_SHOWN_ROWS = 626;

export interface Frame {
  left: number;
  top: number;
  span: number;
}

export const WHOLE_CHUNK: Frame = { left: -2048, top: 2048, span: 4096 };

/**
 * The top-down frame: the whole chunk on the overworld; for an interior with
 * geometry a square around its ground plan, of span min(4096, max(512, the
 * larger side × 1.1 up to a multiple of 64)), centred on the box (rounded to
 * 32) and kept inside the chunk.
 */
export function frameFor(chunk: number, bbox: readonly [number, number, number, number] | null): Frame {
  if (chunk < 324 || !bbox) return WHOLE_CHUNK;
  const [x0, z0, x1, z1] = bbox;
  const side = Math.max(x1 - x0, z1 - z0);
  const span = Math.min(4096, Math.max(512, Math.ceil((side * 1.1) / 64) * 64));
  const cx = Math.round((x0 + x1) / 2 / 32) * 32;
  const cz = Math.round((z0 + z1) / 2 / 32) * 32;
  const left = Math.min(2048 - span, Math.max(-2048, cx - span / 2));
  const top = Math.max(-2048 + span, Math.min(2048, cz + span / 2));
  return { left, top, span };
}

/** A world point's place on the map's canvas. */
export function toMap(f: Frame, x: number, z: number): [number, number] {
  const k = f.span / MAP_SIZE;
  return [MAP_LEFT + (x - f.left) / k, MAP_TOP + (f.top - z) / k];
}

/** The world point under a canvas point, or null outside the shown map. */
export function fromMap(f: Frame, px: number, py: number): { x: number; z: number } | null {
  if (px < MAP_LEFT || px > MAP_LEFT + MAP_SIZE - 1 || py < MAP_SHOWN_TOP || py > MAP_SHOWN_TOP + MAP_SHOWN_ROWS - 1) return null;
  const k = f.span / MAP_SIZE;
  return { x: f.left + (px - MAP_LEFT) * k, z: f.top - (py - MAP_TOP) * k };
}

/** The walk cell (col, row) of a world point, or null outside 0 to 127. */
export function cellAt(x: number, z: number): [number, number] | null {
  const c = (Math.floor(x) + 2048) >> 5;
  const r = (Math.floor(z) + 2048) >> 5;
  return c >= 0 && c < 128 && r >= 0 && r < 128 ? [c, r] : null;
}

/** A cell's centre in world units. */
export const cellCentre = (c: number, r: number): [number, number] => [32 * c - 2048 + 16, 32 * r - 2048 + 16];

// ---- Zoom.

export const ZOOM_LEVELS = [1, 1.5, 2, 3, 4, 6, 8] as const;

/** The wheel's zoom: exp(−deltaY × 0.01), taking a level when within 3% of one, kept within 1 to 8. */
export function wheelZoom(zoom: number, deltaY: number): number {
  const z = Math.min(8, Math.max(1, zoom * Math.exp(-deltaY * 0.01)));
  const level = ZOOM_LEVELS.find((l) => Math.abs(z - l) / l <= 0.03);
  return level ?? z;
}

export function stepZoom(zoom: number, dir: 1 | -1): number {
  if (dir > 0) return ZOOM_LEVELS.find((l) => l > zoom + 1e-9) ?? 8;
  return [...ZOOM_LEVELS].reverse().find((l) => l < zoom - 1e-9) ?? 1;
}

/** The zoomed frame: span / zoom about a centre, kept inside the base frame. */
export function zoomFrame(base: Frame, zoom: number, cx: number, cz: number): Frame {
  const span = base.span / zoom;
  const left = Math.min(base.left + base.span - span, Math.max(base.left, cx - span / 2));
  const top = Math.max(base.top - base.span + span, Math.min(base.top, cz + span / 2));
  return { left, top, span };
}

/** One draw group as the mesh reply lists it. */
export interface MeshGroup {
  index: number;
  centre: [number, number, number];
  count: number;
}

/** The labels of the Groups picture: each draw group that has polygons, its index at its centre. */
export function groupLabels(groups: readonly MeshGroup[]): { text: string; x: number; z: number }[] {
  return groups.filter((g) => g.count > 0).map((g) => ({ text: String(g.index), x: g.centre[0], z: g.centre[2] }));
}

// ---- Zones and the collision picture.

const ENCOUNTER = ["#fbbf24", "#f97316", "#f43f5e", "#84cc16", "#eab308", "#fb7185"];
const AREA = ["#38bdf8", "#22d3ee", "#60a5fa", "#2dd4bf"];

/** A zone value's colour (null for 0) and its name. */
export function zoneColour(v: number): { colour: string | null; name: string } {
  if (v === 0) return { colour: null, name: "0 · no area" };
  if (v === 2) return { colour: "#38bdf8", name: "2 · area id" };
  if (v === 6) return { colour: "#a78bfa", name: "6 · water-bug dock" };
  if (v === 68) return { colour: "#fbbf24", name: "68 · encounters (7,10),(10,7)" };
  if (v === 240) return { colour: "#f97316", name: "240 · encounters 28, 38, 49" };
  if (v === 33 || (v >= 199 && v <= 239)) return { colour: "#a78bfa", name: `${v} · water-bug dock` };
  if (v >= 64 && v <= 244) return { colour: ENCOUNTER[v % 6], name: `${v} · encounter zone` };
  return { colour: AREA[v % 4], name: `${v} · area id` };
}

/** The walk heights as grey levels, black at the smallest value and white at the largest (all black when equal). */
export function collisionGreys(heights: ArrayLike<number>): Uint8Array {
  let lo = Infinity;
  let hi = -Infinity;
  for (let i = 0; i < heights.length; i++) {
    lo = Math.min(lo, heights[i]);
    hi = Math.max(hi, heights[i]);
  }
  const out = new Uint8Array(heights.length);
  if (hi > lo) for (let i = 0; i < heights.length; i++) out[i] = Math.round((255 * (heights[i] - lo)) / (hi - lo));
  return out;
}

/**
 * The Collision layer's legend: what its greys and its hatch mean, with the
 * chunk's own height range (heights grow downwards, so black is the highest
 * ground).
 */
/** Every cell of the chunk stands at the same height: its Collision layer draws one flat black. */
export function levelChunk(heights: ArrayLike<number> | null | undefined): boolean {
  let lo = Infinity;
  let hi = -Infinity;
  for (let i = 0; i < (heights?.length ?? 0); i++) {
    lo = Math.min(lo, heights![i]);
    hi = Math.max(hi, heights![i]);
  }
  return !(hi > lo);
}

/**
 * What the top view says on the map where it has no ground to draw: the
 * Mesh layer off or no geometry, and the Collision layer off or one flat
 * height; null where it draws ground.
 */
export function emptyMapNote(mesh: "off" | "none" | "outlines" | "drawn", collision: "off" | "level" | "drawn"): string | null {
  if (mesh === "drawn" || collision === "drawn") return null;
  const ground =
    mesh === "off"
      ? "The Mesh layer is off"
      : mesh === "outlines"
        ? "Groups draws only polygon outlines, few on this chunk,"
        : "This chunk has no geometry to draw from above";
  const cells = collision === "off" ? "the Collision layer is off" : "every cell is at the same height";
  return `${ground} and ${cells}, so the map is black.${mesh === "outlines" ? "" : ""}`;
}

/** The Groups picture's background, (20, 20, 20). */
const GROUPS_BACKGROUND = 20;

/**
 * The share of a Groups picture's pixels that an outline lights (any that
 * isn't the dark background): next to none where the chunk is a few big
 * flat polygons, whose outlines run along its edges.
 */
export function outlineShare(rgba: ArrayLike<number>): number {
  const pixels = Math.floor(rgba.length / 4);
  let lit = 0;
  for (let i = 0; i < pixels * 4; i += 4) if (rgba[i] !== GROUPS_BACKGROUND || rgba[i + 1] !== GROUPS_BACKGROUND || rgba[i + 2] !== GROUPS_BACKGROUND) lit++;
  return pixels === 0 ? 0 : lit / pixels;
}

/** Below this share of lit pixels the Groups picture reads as black. */
export const FEW_OUTLINES = 0.01;

export function collisionLegend(heights: ArrayLike<number> | null | undefined): string {
  let lo = Infinity;
  let hi = -Infinity;
  for (let i = 0; i < (heights?.length ?? 0); i++) {
    lo = Math.min(lo, heights![i]);
    hi = Math.max(hi, heights![i]);
  }
  let blocked = false;
  for (let i = 0; i < (heights?.length ?? 0) && !blocked; i++) blocked = heights![i] > -2;
  // The greys run over every value, the no-ground ones too: say which those are.
  const walls = `${blocked ? "Cells at −1, or 0 and above, have no ground. " : ""}Hatched cells are walls the Knight can't walk onto.`;
  if (!(hi > lo)) return `Every cell has the same height, so the picture is black. ${walls}`;
  return `Grey is the walk height: black the highest (${signed(lo)}), white the lowest (${signed(hi)}). ${walls}`;
}

// ---- Actors.

export interface BranchView {
  at: number;
  cond: number;
  body: { kind: "absent" } | { kind: "arrival" } | ({ kind: "place" } & Place);
  walk: number[];
}

export interface EditorActor {
  slot: number;
  speaker: string | null;
  party: boolean;
  object: boolean;
  look: { model: number | null; poses: number | null; kind: number; shadow: number };
  branches: BranchView[];
  home?: number;
  packetSlots?: number;
  script?: number;
  lines?: number;
  walkAnim?: number | null;
}

export interface MovedActor {
  slot: number;
  at: number;
  place: Place;
  retail: Place;
}

/** A pack's room for characters and records (the roster's and `world_pack_budgets`' budget). */
export interface CharacterBudget {
  characters: number;
  limit: number;
  takenOut: number;
  added: number;
  spots: number;
  recordsLeft: number;
  charactersLeft: number;
}

export interface EditorRoster {
  chunk: number;
  pack: number | null;
  actors: EditorActor[];
  moved: MovedActor[];
  removed: number[];
  retailActors: number;
  budget?: CharacterBudget | null;
  /** Actors whose placement ladder the project edited. */
  ladders?: number[];
  /** On a chunk of the game no pack serves: why it takes no door, naming chunks near it that do. */
  doorRefusal?: string | null;
}

/** The rung in force: the first whose flag gate passes (0, or the flag is set). */
export function activeRung(branches: readonly BranchView[], flags: readonly number[]): BranchView | null {
  return branches.find((b) => b.cond === 0 || flags.includes(b.cond)) ?? null;
}

/** An actor's name: the party's, its speaker, what kind of thing it is, else "actor " and two digits. */
export function actorName(a: EditorActor): string {
  if (a.party) return a.slot === 0 ? "Knight" : "Baby";
  if (a.speaker) return a.speaker;
  const kind = a.look.kind & 15;
  if (kind === 4) return "examine spot";
  if (kind === 5) return "torch flame";
  if (a.object) return "object";
  return `actor ${String(a.slot).padStart(2, "0")}`;
}

/** Where an actor stands under the flags, when its rung in force places it. */
export function actorPlace(a: EditorActor, flags: readonly number[]): { rung: BranchView; place: Place } | null {
  const rung = activeRung(a.branches, flags);
  if (!rung || rung.body.kind !== "place") return null;
  const { x, h, z, dir } = rung.body;
  return { rung, place: { x, h, z, dir } };
}

/** The retail place of a rung the project moved, else the rung's own place. */
export function retailPlace(roster: EditorRoster, slot: number, rung: BranchView): Place | null {
  const moved = roster.moved.find((m) => m.slot === slot && m.at === rung.at);
  if (moved) return moved.retail;
  return rung.body.kind === "place" ? { x: rung.body.x, h: rung.body.h, z: rung.body.z, dir: rung.body.dir } : null;
}

/** The starting actor: actor 5 on chunk 39, else the first present actor that is not the party, else the first. */
export function startingActor(chunk: number, roster: EditorRoster, flags: readonly number[], previous: number | null): number | null {
  const has = (slot: number) => roster.actors.some((a) => a.slot === slot);
  if (previous !== null && has(previous)) return previous;
  if (chunk === 39 && has(5)) return 5;
  const present = roster.actors.find((a) => !a.party && !roster.removed.includes(a.slot) && actorPlace(a, flags) !== null);
  return present?.slot ?? roster.actors[0]?.slot ?? null;
}

/** Why R can't turn an actor, or null when it can. */
export function turnReason(a: EditorActor, roster: EditorRoster, flags: readonly number[], story: string): string | null {
  if (a.party) return "The Knight and the Baby face the way the door, warp or start that brings them here says.";
  if ((a.look.kind & 15) === 4) return "The game never reads an examine spot's facing; a bed's wake-up spot is in its script.";
  const name = actorName(a);
  if (roster.removed.includes(a.slot)) return `${name} is taken out of the game. Put it back to turn it.`;
  const rung = activeRung(a.branches, flags);
  if (rung?.body.kind === "arrival") return `${name} only appears on a matching arrival in ${story}. Turn it in a story state where it stands.`;
  if (!rung || rung.body.kind !== "place") return `${name} isn't on the map in ${story}. Turn it in a story state where it stands.`;
  return null;
}

/** The next of the eight facings from a direction (4096 to a turn). */
export function turnFacing(dir: number, by: 1 | -1): number {
  const nearest = Math.round((((dir % 4096) + 4096) % 4096) / 512) % 8;
  return (((nearest + by) % 8) + 8) % 8 * 512;
}

// ---- Trigger records.

export interface TriggerRow {
  kind: "door" | "set" | "clear" | "talk" | "other";
  at: number;
  x: number;
  z: number;
  retail: [number, number] | null;
  added: number | null;
  to?: number;
  tx?: number;
  tz?: number;
  facing?: number;
  flags?: number;
  pack?: number;
  music?: number;
  flag?: number;
  actor?: number;
  typ?: number;
  arg?: number;
  target?: { slot: number; name: string | null; party: boolean; object: boolean; home: number; script: number } | null;
}

export type Hotspot =
  | { kind: "warp"; addr: number; x: number; z: number; index: number; facing: number; to: number; tx: number; tz: number; flags: number }
  | { kind: "script"; addr: number; x: number; z: number; code: number };

export interface TriggersReply {
  chunk: number;
  pack: number | null;
  groups: { pass: number; at: number; active: number | null; rungs: { at: number; flag: number; active: boolean; records: TriggerRow[] }[] }[];
  hotspots?: Hotspot[];
}

export interface TriggerItem {
  at: number;
  kind: TriggerRow["kind"];
  pos: { x: number; z: number };
  retail: { x: number; z: number };
  record: TriggerRow;
  active: boolean;
  /** The flag of the record's rung. */
  flag: number;
  /** The group's pass and place, and the rung's index in it. */
  pass: number;
  group: number;
  rung: number;
}

/** Where a record taken out of the game is put. */
export const OFF_MAP = 28672;

export function triggerItems(reply: TriggersReply | null): TriggerItem[] {
  if (!reply) return [];
  return reply.groups.flatMap((g) =>
    g.rungs.flatMap((r, rung) =>
      r.records.map((rec) => ({
        pass: g.pass,
        group: g.at,
        rung,
        at: rec.at,
        kind: rec.kind,
        pos: { x: rec.x, z: rec.z },
        retail: rec.retail ? { x: rec.retail[0], z: rec.retail[1] } : { x: rec.x, z: rec.z },
        record: rec,
        active: r.active,
        flag: r.flag,
      })),
    ),
  );
}

/** The name of a talk record's target: its name, else "actor" and its slot in two digits. */
export function targetName(r: TriggerRow): string {
  const target = (r as TriggerRow & { target?: { name?: string | null } | null }).target;
  return target?.name ?? `actor ${String(r.actor ?? 0).padStart(2, "0")}`;
}

/** The label an entry moving the record carries: "{} moved". */
export function dragLabel(t: TriggerItem): string {
  const r = t.record;
  switch (t.kind) {
    case "talk":
      return `Talk trigger (${targetName(r)})`;
    case "door":
      return `Door → chunk ${r.to}`;
    case "set":
    case "clear":
      return `Flag ${formatFlag(r.flag ?? 0)} ${t.kind} trigger`;
    default:
      return "Trigger";
  }
}

export const TRIGGER_COLOURS: Record<TriggerRow["kind"], string> = { door: "#38bdf8", talk: "#fbbf24", set: "#a78bfa", clear: "#a78bfa", other: "#c9c9cf" };

export const isTakenOut = (p: { x: number; z: number }) => p.x === OFF_MAP && p.z === OFF_MAP;

// ---- Doors.

export const FACINGS = [
  ["↑", "North"],
  ["↗", "North-east"],
  ["→", "East"],
  ["↘", "South-east"],
  ["↓", "South"],
  ["↙", "South-west"],
  ["←", "West"],
  ["↖", "North-west"],
] as const;

// ---- The map's room.

interface Size {
  width: number;
  height: number;
}

/** Between the map and the game camera box. */
const CAMERA_GAP = 8;

/**
 * How large the map is drawn in its room (`scale` of the canvas, at most 1)
 * and where the game camera box stands: beside the map's lower right corner
 * or under it, whichever leaves the map more; where either would cost the
 * map more than 15% of its room the box folds to a button (`costly`), unless
 * the user opened it; a box with nothing to show yet (`idle`: no game, no
 * capture) folds the same way whatever it costs. `camera` is the box's size,
 * or null while it isn't shown.
 */
export function mapRoom(stage: Size, canvas: Size, camera: Size | null, opened: boolean, idle = false): { scale: number; costly: boolean; folded: boolean; cameraAt: { left: number; top: number } } {
  if (!(stage.width > 0 && stage.height > 0)) return { scale: 1, costly: false, folded: false, cameraAt: { left: canvas.width + CAMERA_GAP, top: 0 } };
  const fit = (w: number, h: number) => Math.max(0.1, Math.min(1, w / canvas.width, h / canvas.height));
  const whole = fit(stage.width, stage.height);
  const cam = camera ?? { width: 0, height: 0 };
  const beside = fit(stage.width - cam.width - CAMERA_GAP, stage.height);
  const under = fit(stage.width, stage.height - cam.height - CAMERA_GAP);
  const costly = camera !== null && (idle || Math.max(beside, under) < 0.85 * whole);
  const folded = costly && !opened;
  const scale = camera === null || folded ? whole : Math.max(beside, under);
  const w = Math.floor(canvas.width * scale);
  const h = Math.floor(canvas.height * scale);
  const cameraAt = beside >= under ? { left: w + CAMERA_GAP, top: Math.max(0, h - cam.height) } : { left: Math.max(0, w - cam.width), top: h + CAMERA_GAP };
  return { scale, costly, folded, cameraAt };
}

/** The Door tool's legend for the cells a door can go on (1 in `cells`). */
export function doorCellsLegend(cells: ArrayLike<number>): string {
  let n = 0;
  for (let i = 0; i < cells.length; i++) n += cells[i] ? 1 : 0;
  if (n === 0) return "No cell here takes a door: the Knight stands nowhere on this chunk.";
  return `Blue cells take a door (${n} of ${cells.length}): the Knight stands within 32 of them.`;
}

/** A door's end point at a cell and its landing point 96 units ahead. */
export function doorEnd(c: number, r: number, facing: number): { x: number; z: number; landing: [number, number] } {
  const [x, z] = cellCentre(c, r);
  const a = ((((facing % 8) + 8) % 8) * Math.PI) / 4;
  return { x, z, landing: [Math.round(x + 96 * Math.sin(a)), Math.round(z + 96 * Math.cos(a))] };
}

/** The door tool's first end: where the first click put it. */
export interface DoorStart {
  chunk: number;
  x: number;
  z: number;
  facing: number;
  cell: [number, number];
}

/**
 * Whether the back end's DOOR_NO_PACK sentence refuses `chunk` as a chunk of
 * the game no pack serves (the roster's `doorRefusal` of that chunk): a first
 * end waiting there is no end to link from.
 */
export const doorRefusedOn = (message: string, chunk: number) => message.startsWith(`Chunk ${chunk} has no NPC pack of its own `);

/** The door tool bar's line while a first end waits. */
export function doorHint(first: DoorStart | null, open: number): string {
  if (!first) return TOOL_HINTS.door!;
  const head = `First door: chunk ${first.chunk} · cell ${first.cell[0]}, ${first.cell[1]}`;
  return first.chunk === open ? `${head}. Click the other door here, or open the chunk it leads to.` : `${head}. Click where the door back to chunk ${first.chunk} goes.`;
}

/** Why the Knight can't reach a door box, as the notice says it; null when he can. */
export function reachText(r: { kind: string; gap?: number; nearest?: { x: number; z: number } }, x: number, z: number): string | null {
  if (r.kind === "reaches") return null;
  if (r.kind === "far" && r.nearest) {
    return `Walls keep him ${r.gap} units from a box at (${signed(x)}, ${signed(z)}); it fires within 32. The nearest he stands is (${signed(r.nearest.x)}, ${signed(r.nearest.z)}): put the door there or next to it.`;
  }
  return `There is no floor he can stand on near (${signed(x)}, ${signed(z)}).`;
}

export const packsText = (packs: readonly number[]) => packs.map((p) => `npc/${p}`).join(" and ");

// ---- Texts.

/** A number as the page writes it: "−" for a negative sign. */
export const signed = (n: number) => (n < 0 ? `−${-n}` : `${n}`);

export const countOf = (n: number, one: string) => `${n.toLocaleString("en-US")} ${one}${n === 1 ? "" : "s"}`;

/** The breadcrumb's chunk text. */
export function chunkTrail(chunk: number, variantOf: number | null): string {
  if (variantOf !== null) return `chunk ${chunk} · variant of ${variantOf}`;
  if (chunk >= 1328) return `chunk ${chunk} · new area`;
  return `chunk ${chunk}`;
}

/** The edits badge: "1 edit", "3 edits". */
export const editsBadge = (n: number) => `${n} edit${n === 1 ? "" : "s"}`;

/** One line of the edits list: what changed against the retail chunk, and the actor, trigger record or entry it selects. */
export interface RetailEdit {
  label: string;
  target: string;
  actor: number | null;
  trigger: number | null;
  entry: EditEntry | null;
}

/** One line of `world_chunk_changes`: what the project's chunk file and its kit scene hold that the disc's chunk doesn't. */
export interface ChunkChange {
  part: "geometry" | "textures" | "texels" | "palettes" | "file" | "placement" | "pieces" | "cuts" | "ground" | "sculpt" | "land";
  label: string;
  target: string;
  /** The placement's id, on a placement's line. */
  placement: string | null;
}

/** What the project holds for the chunk beside the roster: its layers against the disc's, its trigger records and the rest of its file and kit scene. */
export interface SavedChunk {
  /** The project's layers as read and the disc's; null without a disc chunk (a new area) or before they are read. */
  layers: { heights: ArrayLike<number>; zones: ArrayLike<number>; retailHeights: ArrayLike<number>; retailZones: ArrayLike<number> } | null;
  triggers: readonly TriggerItem[];
  changes?: readonly ChunkChange[];
}

/** The kit's placements an entry places, moves, turns, lifts or removes. */
function placementsChanged(e: EditEntry): string[] {
  const data = (e as { data?: { before?: unknown; after?: unknown } }).data;
  if (!data || !Array.isArray(data.before) || !Array.isArray(data.after)) return [];
  const text = (list: unknown[]) => new Map(list.map((p) => [String((p as { id?: unknown }).id), JSON.stringify(p)]));
  const before = text(data.before);
  const after = text(data.after);
  return [...new Set([...before.keys(), ...after.keys()])].filter((id) => before.get(id) !== after.get(id));
}

/** The scene's parts a session entry's kind stands for. */
const SESSION_PARTS: Partial<Record<EditEntry["kind"], ChunkChange["part"]>> = { piece: "pieces", copies: "pieces", cut: "cuts", ground: "ground", sculpt: "sculpt", land: "land" };

const cellCount = (n: number) => `${n} cell${n === 1 ? "" : "s"}`;

/** The cells of a layer that differ from the disc's, leaving out those this session paints (its entries stand for them). */
function savedLayerCells(now: ArrayLike<number>, retail: ArrayLike<number>, painted: ReadonlySet<number>): number {
  let n = 0;
  for (let cell = 0; cell < Math.min(now.length, retail.length); cell++) if (now[cell] !== retail[cell] && !painted.has(cell)) n++;
  return n;
}

/**
 * The chunk's edits against the retail chunk: what the project holds (the
 * actors it moved or took out, from the roster; the walk heights and zones
 * that differ from the disc's; the chunk file's geometry, texels and
 * palettes and its kit scene's placements, pieces and terrain; the trigger
 * records it moved and the doors it added), so a reload keeps them, then this
 * session's edits in force. A session edit of an actor, a record, a cell, a
 * placement or a part of the scene stands for its saved one.
 */
export function retailEdits(roster: EditorRoster | null, session: readonly EditEntry[], saved: SavedChunk | null = null): RetailEdit[] {
  const movedNow = new Set(session.flatMap((e) => (e.kind === "move" ? [e.actor] : [])));
  const recordsNow = new Set(session.flatMap((e) => (e.kind === "trigger" ? e.moves : e.kind === "move" ? e.linked : []).map((m) => m.at)));
  const paintedNow = (layer: "A" | "B") => new Set(session.flatMap((e) => (e.kind === "paint" && e.layer === layer ? e.changes.map((c) => c.cell) : [])));
  const name = (slot: number) => {
    const a = roster?.actors.find((x) => x.slot === slot);
    return a ? actorName(a) : `actor ${String(slot).padStart(2, "0")}`;
  };
  const line = (label: string, target: string, actor: number | null = null, trigger: number | null = null): RetailEdit => ({ label, target, actor, trigger, entry: null });
  const out: RetailEdit[] = [];
  const seen = new Set<number>();
  for (const m of roster?.moved ?? []) {
    if (movedNow.has(m.slot) || seen.has(m.slot)) continue;
    seen.add(m.slot);
    out.push(line(`${name(m.slot)} moved`, `(${signed(m.retail.x)}, ${signed(m.retail.z)}) → (${signed(m.place.x)}, ${signed(m.place.z)})`, m.slot));
  }
  for (const slot of roster?.removed ?? []) out.push(line(`${name(slot)} taken out`, "not in the game", slot));
  // The actors the project added at home on this chunk (those it lists).
  for (const a of roster?.actors ?? []) {
    if (a.slot < roster!.retailActors || (a.home !== undefined && a.home !== roster!.chunk)) continue;
    const at = a.branches.find((b) => b.body.kind === "place")?.body;
    out.push(line(`${name(a.slot)} added`, at?.kind === "place" ? `(${signed(at.x)}, ${signed(at.z)})` : "hidden", a.slot));
  }
  const layers = saved?.layers;
  if (layers) {
    const heights = savedLayerCells(layers.heights, layers.retailHeights, paintedNow("A"));
    if (heights > 0) out.push(line(`Walk heights: ${cellCount(heights)} changed`, "layer A, saved in the project"));
    const zones = savedLayerCells(layers.zones, layers.retailZones, paintedNow("B"));
    if (zones > 0) out.push(line(`Zones: ${cellCount(zones)} changed`, "layer B, saved in the project"));
  }
  const placedNow = new Set(session.flatMap(placementsChanged));
  const partsNow = new Set(session.flatMap((e) => SESSION_PARTS[e.kind] ?? []));
  for (const c of saved?.changes ?? []) {
    if (c.placement !== null ? placedNow.has(c.placement) : partsNow.has(c.part)) continue;
    out.push(line(c.label, c.target));
  }
  const addedSeen = new Set<number>();
  for (const t of saved?.triggers ?? []) {
    if (t.record.added !== null && t.record.added !== undefined) {
      // A door the project added stands in every rung of its group: listed once.
      if (addedSeen.has(t.record.added)) continue;
      addedSeen.add(t.record.added);
      out.push(line(`${dragLabel(t)} added`, `(${signed(t.pos.x)}, ${signed(t.pos.z)})`, null, t.at));
      continue;
    }
    if (!t.record.retail || recordsNow.has(t.at) || (t.pos.x === t.retail.x && t.pos.z === t.retail.z)) continue;
    const to = isTakenOut(t.pos) ? "not in the game" : `(${signed(t.pos.x)}, ${signed(t.pos.z)})`;
    out.push(line(`${dragLabel(t)} ${isTakenOut(t.pos) ? "taken out" : "moved"}`, `(${signed(t.retail.x)}, ${signed(t.retail.z)}) → ${to}`, null, t.at));
  }
  const sessionRecord = (e: EditEntry) => (e.kind === "trigger" ? (e.moves[0]?.at ?? null) : null);
  return [...out, ...session.map((e) => ({ label: e.label, target: e.target, actor: e.kind === "move" ? e.actor : null, trigger: sessionRecord(e), entry: e }))];
}

/** A chunk id: 0 to 523, or a new area 1328 to 2499. */
export const isChunkId = (n: number) => Number.isInteger(n) && n >= 0 && (n <= 523 || (n >= 1328 && n <= 2499));

/** The page address's chunk: 0 to 523 or a new area 1328 to 2499. */
export function editChunk(raw: string | null): number | null {
  if (raw === null || !/^\d+$/.test(raw)) return null;
  const n = Number(raw);
  return isChunkId(n) ? n : null;
}
