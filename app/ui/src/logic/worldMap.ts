// The World page's pure side: the story presets and their flag lists, the
// live reading's status line, the keys that decide what to ask the back end
// again, the merged chunk records the views draw, and small texts and
// choices of the page's frame.

export type PresetId = "newgame" | "ch1" | "ch2" | "ch3" | "ch4" | "live";

export interface StoryPreset {
  id: PresetId;
  label: string;
  short: string;
  /** Chapters 1 to 4 set only their chapter flags. */
  approximate: boolean;
}

export const STORY_PRESETS: readonly StoryPreset[] = [
  { id: "newgame", label: "New game", short: "new game", approximate: false },
  { id: "ch1", label: "Chapter 1 · The Journey", short: "Chapter 1", approximate: true },
  { id: "ch2", label: "Chapter 2 · Wider Worlds", short: "Chapter 2", approximate: true },
  { id: "ch3", label: "Chapter 3 · The Destiny", short: "Chapter 3", approximate: true },
  { id: "ch4", label: "Chapter 4 · Last Battle", short: "Chapter 4", approximate: true },
  { id: "live", label: "Live emulator", short: "live", approximate: false },
];

/** Flags set from the very start of a game. */
export const BASE_FLAGS: readonly number[] = [252, 254, 255];
/** The flag each chapter sets, chapters 1 to 4 in order. */
export const CHAPTER_FLAGS: readonly number[] = [249, 134, 157, 171];

export function presetById(id: PresetId): StoryPreset {
  return STORY_PRESETS.find((p) => p.id === id) ?? STORY_PRESETS[1];
}

/**
 * The flags the views use for a preset: the base flags, then every chapter
 * flag up to the preset's chapter; for "live", the flags last read from the
 * game, or the base flags when none were read.
 */
export function presetFlags(id: PresetId, liveFlags: readonly number[] | null = null): number[] {
  if (id === "live") return liveFlags && liveFlags.length > 0 ? [...liveFlags] : [...BASE_FLAGS];
  const chapter = id === "newgame" ? 0 : Number(id.slice(2));
  return [...BASE_FLAGS, ...CHAPTER_FLAGS.slice(0, chapter)];
}

export type LiveStatus = "idle" | "noemu" | "error" | "ready";

export interface LiveReading {
  status: LiveStatus;
  reading: boolean;
  flags: number[];
  chunk: number | null;
  chapter: number;
  /** Flags the game holds that could not be read. */
  unread: number;
  at: number | null;
  message: string | null;
  /** Raised by one whenever a reading brings a different flag list. */
  rev: number;
}

export const IDLE_READING: LiveReading = {
  status: "idle",
  reading: false,
  flags: [],
  chunk: null,
  chapter: 0,
  unread: 0,
  at: null,
  message: null,
  rev: 0,
};

/** What `inproc_flags` and `emu_flags` answer. */
export interface FlagsReply {
  flags: number[];
  read: number;
  count: number;
  chunk: number | null;
  chapter: number;
}

/** The reading after a reply: `rev` moves only when the flag list changed. */
export function readingFromReply(last: LiveReading, reply: FlagsReply, at: number): LiveReading {
  const changed = last.flags.join(",") !== reply.flags.join(",");
  return {
    status: "ready",
    reading: false,
    flags: [...reply.flags],
    chunk: reply.chunk ?? null,
    chapter: reply.chapter,
    unread: Math.max(0, reply.count - reply.read),
    at,
    message: null,
    rev: changed ? last.rev + 1 : last.rev,
  };
}

/** The reading after a failed request: no emulator for the two "not running" codes, else the error. */
export function readingFromFailure(last: LiveReading, code: string, message: string): LiveReading {
  const noemu = code === "EMU_NOT_CONNECTED" || code === "INPROC_NOT_RUNNING";
  return {
    ...last,
    status: noemu ? "noemu" : "error",
    reading: false,
    flags: [],
    message: noemu ? null : message,
  };
}

/** The live reading's status line. */
export function liveStatusText(r: LiveReading): string {
  switch (r.status) {
    case "idle":
      return r.reading ? "Reading the game's flags…" : "Not read yet: showing new game placements.";
    case "noemu":
      return "No emulator connected: showing new game placements.";
    case "error": {
      const text = (r.message || "The game's flags couldn't be read").replace(/[.\s]+$/u, "");
      return `${text}. Showing new game placements.`;
    }
    case "ready": {
      const where = r.chunk == null ? "Not on a field map" : `Chunk ${r.chunk}`;
      const chapter = r.chapter === 0 ? "Prologue" : `Chapter ${r.chapter}`;
      const n = r.flags.length;
      const unread = r.unread > 0 ? " · flags 0x200+ not read" : "";
      return `${where} · ${chapter} · ${n} ${n === 1 ? "flag" : "flags"} set${unread}`;
    }
  }
}

/**
 * What the index and pictures are keyed on: the disc and the project's
 * manifest revision, so a staged chunk or pack is read again.
 */
export function indexKey(disc: string, manifestRev: number | null): string {
  return `${disc}|${manifestRev ?? "-"}`;
}

/** What the contents are keyed on: the index key and the flag list. */
export function contentsKey(index: string, flags: readonly number[]): string {
  return `${index}|${flags.join(",")}`;
}

/** One row of the `world_index` reply's `chunks`. */
export interface ChunkIndexRow {
  id: number;
  groups: number;
  vertices: number;
  polygons: number;
  meshEnd: number;
  tim: { bpp: number; x: number; y: number; bytes: number } | null;
  heights: { distinct: number; min: number; max: number };
  attrs: number[];
  texset: number;
  atlasPages: number;
  textured: boolean;
}

/** One row of the `world_index` reply's `packs`. */
export interface PackIndexRow {
  id: number;
  actors: number;
  doors: number;
  bytes: number;
}

/** One element of the `world_contents` reply, chunks 0 to 523 in order. */
export interface ChunkContents {
  pack: number | null;
  doors: number | null;
  /** Code, x, z, value. */
  marks: [number, number, number, number][];
}

export interface ChunkRecord {
  id: number;
  kind: "grid" | "interior";
  groups: number;
  vertices: number;
  polygons: number;
  meshEnd: number;
  heights: ChunkIndexRow["heights"];
  attrs: number[];
  texset: number;
  textured: boolean;
  tim: { bpp: number; x: number; y: number; bytes: number };
  atlas: boolean;
  pack: number | null;
  doors: number | null;
  marks: ChunkContents["marks"];
}

/** The first interior chunk: 0 to 323 are the overworld's grid. */
export const FIRST_INTERIOR = 324;
export const LAST_CHUNK = 523;

/** The index rows in order, each with its contents (by chunk id) folded in. */
export function mergeChunks(rows: readonly ChunkIndexRow[], contents: readonly ChunkContents[] | null): ChunkRecord[] {
  return rows.map((row) => {
    const c = contents?.[row.id];
    return {
      id: row.id,
      kind: row.id < FIRST_INTERIOR ? "grid" : "interior",
      groups: row.groups,
      vertices: row.vertices,
      polygons: row.polygons,
      meshEnd: row.meshEnd,
      heights: row.heights,
      attrs: row.attrs,
      texset: row.texset,
      textured: row.textured,
      tim: row.tim ?? { bpp: 0, x: 0, y: 0, bytes: 0 },
      atlas: row.atlasPages > 0,
      pack: c?.pack ?? null,
      doors: c?.doors ?? null,
      marks: c?.marks ?? [],
    };
  });
}

/** The route's `chunk`: an integer 0 to 523, else none. */
export function routeChunk(value: string | null): number | null {
  if (value == null || !/^\d+$/.test(value)) return null;
  const n = Number(value);
  return n <= LAST_CHUNK ? n : null;
}

/** Which map the page starts on for a chunk. */
export function mapChoiceFor(chunk: number): "overworld" | "interiors" {
  return chunk >= FIRST_INTERIOR ? "interiors" : "overworld";
}

/** Which scope the 3D view starts in. */
export function scopeFor(map: "overworld" | "interiors", chunk: number): "overworld" | "chunk" {
  return map === "overworld" && chunk < FIRST_INTERIOR ? "overworld" : "chunk";
}

/** The labels after naming a chunk: trimmed, a blank name forgets it. */
export function withLabel(labels: ReadonlyMap<number, string>, chunk: number, name: string): Map<number, string> {
  const out = new Map(labels);
  const trimmed = name.trim();
  if (trimmed === "") out.delete(chunk);
  else out.set(chunk, trimmed);
  return out;
}

export type InteriorSize = "s" | "m" | "l";
export const INTERIOR_SIZE_KEY = "tw.world.interiorSize";

/** The stored interiors tile size; anything else reads as "m". */
export function readInteriorSize(stored: string | null): InteriorSize {
  return stored === "s" || stored === "l" || stored === "m" ? stored : "m";
}

/** The sentence of a failed load: its message, a bare string, else a fixed one. */
export function loadFailureText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return "The world archive could not be read.";
}

// ---- The overworld map: a 1152-unit square of 64-unit chunks, repeating ----

export const MAP_SIZE = 1152;
export const CHUNK_UNITS = 64;
const mod = (a: number, n: number) => ((a % n) + n) % n;

/** A chunk's column and row on the map and its square's top-left corner. */
export function chunkSquare(id: number): { c: number; r: number; u: number; v: number } {
  const c = id % 36;
  const r = 2 * Math.floor(id / 36) + (id % 2);
  return { c, r, u: 32 * c, v: 64 * r + 32 };
}

/** The overworld chunk at a map point; each row's 18 squares cover it whole, so there is always one. */
export function chunkAt(u: number, v: number): number {
  const r = mod(Math.floor((v - 32) / 64), 18);
  const c = 2 * Math.floor((mod(u, MAP_SIZE) - 32 * (r % 2)) / 64) + (r % 2);
  return Math.floor(r / 2) * 36 + mod(c, 36);
}

/** The world point (x, z) at a map point. */
export function worldPointAt(u: number, v: number): { x: number; z: number } {
  return { x: Math.round(mod(u, MAP_SIZE) * 64 - 2048), z: Math.round(2048 - (mod(v, MAP_SIZE) - 32) * 64) };
}

/** A chunk's world origin. */
export function chunkOrigin(id: number): { x: number; z: number } {
  const { c, r } = chunkSquare(id);
  return { x: 2048 * c, z: -4096 * r };
}

/** The walk cell of a world point within a chunk whose origin is given. */
export function walkCell(x: number, z: number, origin: { x: number; z: number }): [number, number] {
  return [(x - origin.x + 2048) >> 5, (z - origin.z + 2048) >> 5];
}

/** A number as the readouts write it, negatives with the minus sign. */
export function signed(n: number): string {
  return n < 0 ? `\u2212${-n}` : String(n);
}

export interface MapView {
  /** Screen pixels per map unit. */
  z: number;
  ox: number;
  oy: number;
}

export const START_VIEW: MapView = { z: 1, ox: -44, oy: -40 };
export const ZOOM_STEPS: readonly number[] = [0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4, 6, 8];
export const MIN_ZOOM = 0.25;
export const MAX_ZOOM = 8;
const clampZoom = (z: number) => Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, z));

/** The next zoom step above (or below) z, allowing for rounding; z itself at the end of the steps. */
export function zoomStep(z: number, direction: "in" | "out"): number {
  if (direction === "in") return ZOOM_STEPS.find((s) => s > z + 1e-6) ?? z;
  return [...ZOOM_STEPS].reverse().find((s) => s < z - 1e-6) ?? z;
}

/** The view zoomed to `z` (kept within the limits) with the map point under (px, py) kept there. */
export function zoomAround(view: MapView, z: number, px: number, py: number): MapView {
  const next = clampZoom(z);
  const u = (px - view.ox) / view.z, v = (py - view.oy) / view.z;
  return { z: next, ox: px - u * next, oy: py - v * next };
}

/** The zoom after a wheel turn with Ctrl or Meta. */
export function wheelZoom(z: number, deltaY: number): number {
  return clampZoom(z * Math.exp(-0.01 * deltaY));
}

/** The whole map square centred in the view. */
export function fitView(width: number, height: number): MapView {
  const z = Math.min(width, height) / MAP_SIZE;
  return { z, ox: (width - MAP_SIZE * z) / 2, oy: (height - MAP_SIZE * z) / 2 };
}

/** The view at zoom z with a chunk's square centred. */
export function focusView(id: number, z: number, width: number, height: number): MapView {
  const { u, v } = chunkSquare(id);
  return { z, ox: width / 2 - (u + 32) * z, oy: height / 2 - (v + 32) * z };
}

/** Whether a pointer that went down and moved by (dx, dy) is dragging rather than clicking. */
export function isDrag(dx: number, dy: number): boolean {
  return Math.hypot(dx, dy) > 3;
}

/** A zone value that starts encounters. */
export function isEncounterZone(value: number): boolean {
  return value >= 64 && value <= 244 && !(value >= 199 && value <= 239);
}

/** The opacity of a chunk's shade in "Collision heights": none for a flat chunk. */
export function heightShade(h: { distinct: number; min: number; max: number }): number {
  return h.distinct > 1 ? Math.min(0.55, 0.08 + (h.max - h.min) / 900) : 0;
}

export function markColour(code: number): string {
  if (code === 0) return "#38bdf8";
  if (code === 1) return "#fbbf24";
  if (code === 2 || code === 3) return "#a78bfa";
  return "#c9c9cf";
}

export type LayerId = "terrain" | "grid" | "zones" | "doors" | "coverage" | "heights";

export const MAP_LAYERS: readonly { id: LayerId; label: string; key: string | null; start: boolean }[] = [
  { id: "terrain", label: "Textured terrain", key: null, start: true },
  { id: "grid", label: "Chunk grid", key: "G", start: false },
  { id: "zones", label: "Encounter zones", key: "Z", start: false },
  { id: "doors", label: "Doors & warps", key: "D", start: true },
  { id: "coverage", label: "NPC pack coverage", key: "N", start: true },
  { id: "heights", label: "Collision heights", key: "H", start: false },
];

/** The map tooltip's two lines for a chunk under the layers that are on. */
export function mapTooltip(
  chunk: ChunkRecord | undefined,
  id: number,
  packs: readonly { id: number; actors: number }[],
  on: ReadonlySet<LayerId>,
): [string, string] {
  const { c, r } = chunkSquare(id);
  const parts: string[] = [];
  if (on.has("coverage")) {
    const pack = chunk?.pack == null ? undefined : packs.find((p) => p.id === chunk.pack);
    parts.push(chunk?.pack == null ? "inherited pack" : `npc/${chunk.pack} · ${pack?.actors ?? 0} actors`);
  }
  if (on.has("doors")) {
    const marks = chunk?.marks ?? [];
    const doors = marks.filter((m) => m[0] === 0).length, talks = marks.filter((m) => m[0] === 1).length;
    if (doors === 0 && talks === 0) parts.push("no doors here");
    else parts.push(`${doors} ${doors === 1 ? "door" : "doors"} · ${talks} talk here`);
  }
  if (on.has("zones")) {
    const zones = (chunk?.attrs ?? []).filter(isEncounterZone);
    parts.push(zones.length > 0 ? `zones ${zones.join(", ")}` : "no encounters");
  }
  return [`chunk ${id} · grid (${c},${r})`, parts.join(" · ")];
}

// ---- The interiors grid: 200 chunks in 50 groups of four ----

export const INTERIOR_TILE: Record<InteriorSize, number> = { s: 224, m: 352, l: 520 };

/** The sheet's placement behind an interior's tile, as CSS background values. */
export function interiorSheetCell(id: number): { size: string; position: string } {
  const n = id - FIRST_INTERIOR;
  const col = n % 20, row = Math.floor(n / 20);
  return { size: "2000% 1000%", position: `${(col / 19) * 100}% ${(row / 9) * 100}%` };
}

/** Whether an interior matches the filter's query (trimmed and lowered by the caller). */
export function interiorMatches(query: string, id: number, pack: number | null, label: string | undefined): boolean {
  if (query === "") return true;
  if (String(id).includes(query)) return true;
  if (pack != null && `npc/${pack}`.startsWith(query)) return true;
  return label != null && label.toLowerCase().includes(query);
}

// ---- The chunk inspector ----

export const MESH_BUDGET = 174080;

export type Tone = "danger" | "warning" | "neutral";

export function budgetTone(share: number): Tone {
  return share >= 0.99 ? "danger" : share >= 0.9 ? "warning" : "neutral";
}

/** The mesh budget bar: its fill, tone and text. */
export function meshBudget(meshEnd: number): { fill: number; tone: Tone; text: string } {
  const share = meshEnd / MESH_BUDGET;
  const left = (MESH_BUDGET - meshEnd) / 1024;
  return { fill: Math.min(share, 1), tone: budgetTone(share), text: `${(share * 100).toFixed(1)}% · ${left.toFixed(1)} KB left` };
}

/** An interior's group of four: its first and last id. */
export function interiorGroup(id: number): [number, number] {
  const first = id - (id % 4);
  return [first, first + 3];
}

/** Where a chunk lies, as the inspector names it. */
export function chunkPlace(id: number): string {
  if (id < FIRST_INTERIOR) {
    const { c, r } = chunkSquare(id);
    return `Overworld · grid (${c}, ${r})`;
  }
  const [first, last] = interiorGroup(id);
  return `Interior · group ${first}–${last} · slot ${id % 4}`;
}

/** The inspector's "Own page" and "Shared" texture lines. */
export function textureLines(c: ChunkRecord): { own: string; shared: string } {
  const own = c.textured ? `${c.tim.bpp}bpp · VRAM ${c.tim.x},${c.tim.y}` : "untextured";
  const parts: string[] = [];
  if (c.kind === "interior") {
    const [first, last] = interiorGroup(c.id);
    parts.push(`siblings ${first}–${last}`);
    if (c.atlas) parts.push("SYS08 atlas");
  } else {
    if (c.atlas) parts.push("SYS08 atlas");
    parts.push(`FE${String(c.texset + 1).padStart(2, "0")}`);
  }
  return { own, shared: parts.join(" · ") };
}

/** A pack's tip: its id and the two file names outside tools give it. */
export function packTip(pack: number): string {
  const two = (n: number) => String(n).padStart(2, "0");
  return `npc/${pack} · NPC${two(pack)}.BIN · NPC${two(pack + 1)}.BIN`;
}

/** What `inproc_warp` and `emu_warp` answer. */
export interface WarpReply {
  arrived: boolean;
  chunk?: number | null;
  at?: { x: number; z: number; h: number } | null;
}

export interface NoticeText {
  tone: "success" | "danger";
  title: string;
  body?: string;
  detail?: string;
}

/** The notice a finished warp shows. */
export function warpNotice(chunk: number, reply: WarpReply): NoticeText {
  if (!reply.arrived) {
    return {
      tone: "danger",
      title: `The warp to chunk ${chunk} didn't arrive`,
      detail: `The game is on chunk ${reply.chunk ?? "?"} after 8 s.`,
    };
  }
  const title = `Emulator warped to chunk ${chunk}`;
  if (reply.at) {
    return { tone: "success", title, detail: `The Knight stands at x ${signed(reply.at.x)} · z ${signed(reply.at.z)}, height ${signed(reply.at.h)}.` };
  }
  if (chunk >= FIRST_INTERIOR) {
    return { tone: "success", title, detail: "The Knight keeps his x/z, so in an interior he may stand outside the rooms." };
  }
  return { tone: "success", title };
}

/** A stand spot as `world_stand_spot` answers it. */
export interface StandSpot {
  x: number;
  h: number;
  z: number;
  moved: boolean;
}

/** The right-click menu's heading and its warp item's hint. */
export function standSpotMenu(chunk: number, spot: StandSpot | null, connected: boolean): { heading: string; hint: string; enabled: boolean } {
  const heading = spot ? `chunk ${chunk} · x ${signed(spot.x)} · z ${signed(spot.z)}` : `chunk ${chunk} · no floor near here`;
  const hint = !connected ? "no game running" : spot?.moved ? "nearest floor" : spot ? `h ${signed(spot.h)}` : "";
  return { heading, hint, enabled: connected && spot != null };
}

/** The notice of a finished OBJ export. */
export function exportNotice(chunk: number, reply: { dir: string; files: string[] }): NoticeText {
  const previews = reply.files.filter((f) => f.endsWith(".png")).length;
  return {
    tone: "success",
    title: `Exported chunk/${chunk}`,
    detail: `${reply.dir} · map.obj, map.mtl, meta.json and ${previews} texture ${previews === 1 ? "preview" : "previews"}. Keep meta.json beside map.obj for the import.`,
  };
}

// ---- The 3D overworld: full detail near the camera ----

export const FULL_DETAIL_RANGE = 26000;
export const FULL_DETAIL_WANTED = 12;
export const FULL_DETAIL_HELD = 16;
export const FULL_DETAIL_REQUESTS = 2;

export interface DetailChunk {
  id: number;
  /** Ground position of the chunk's centre. */
  x: number;
  z: number;
  hasPolygons: boolean;
}

function segmentDistance(px: number, pz: number, ax: number, az: number, bx: number, bz: number): number {
  const dx = bx - ax, dz = bz - az;
  const len2 = dx * dx + dz * dz;
  const t = len2 === 0 ? 0 : Math.min(1, Math.max(0, ((px - ax) * dx + (pz - az) * dz) / len2));
  return Math.hypot(px - (ax + t * dx), pz - (az + t * dz));
}

/**
 * The chunks wanted in full detail, best first: none while the camera is
 * farther than 26000 from its target; else those with polygons near the
 * ground segment from the camera to the target, ranked by half their
 * distance from the target plus their distance from the segment, at most 12.
 */
export function wantedDetail(
  camera: { x: number; z: number },
  target: { x: number; z: number },
  distance: number,
  chunks: readonly DetailChunk[],
): number[] {
  if (distance > FULL_DETAIL_RANGE) return [];
  const r = Math.min(10000, Math.max(4500, 0.9 * distance)) + 2048;
  return chunks
    .filter((c) => c.hasPolygons)
    .map((c) => {
      const off = segmentDistance(c.x, c.z, camera.x, camera.z, target.x, target.z);
      return { id: c.id, off, rank: Math.hypot(c.x - target.x, c.z - target.z) / 2 + off };
    })
    .filter((c) => c.off <= r)
    .sort((a, b) => a.rank - b.rank)
    .slice(0, FULL_DETAIL_WANTED)
    .map((c) => c.id);
}

/** The wanted chunks to ask for now: not held, not loading, never failed, within the free requests. */
export function detailRequests(
  wanted: readonly number[],
  held: ReadonlySet<number>,
  loading: ReadonlySet<number>,
  failed: ReadonlySet<number>,
): number[] {
  const free = Math.max(0, FULL_DETAIL_REQUESTS - loading.size);
  return wanted.filter((id) => !held.has(id) && !loading.has(id) && !failed.has(id)).slice(0, free);
}

/**
 * Where an arrived mesh goes: in when fewer than 16 are held; else in place of
 * the one drawn longest ago that is not wanted; none ("keep out") when all
 * 16 are wanted. `lastDrawn` holds each held chunk's last drawn frame.
 */
export function placeDetail(
  lastDrawn: ReadonlyMap<number, number>,
  wanted: readonly number[],
): { add: boolean; drop: number | null } {
  if (lastDrawn.size < FULL_DETAIL_HELD) return { add: true, drop: null };
  let drop: number | null = null;
  let oldest = Infinity;
  for (const [id, frame] of lastDrawn) {
    if (!wanted.includes(id) && frame < oldest) {
      oldest = frame;
      drop = id;
    }
  }
  return drop == null ? { add: false, drop: null } : { add: true, drop };
}

/** The overworld chunk whose area holds a world point (x, z) on the level plane. */
export function chunkAtWorld(x: number, z: number): number {
  const row = mod(Math.floor((2048 - z) / 4096), 18);
  const column = mod(2 * Math.floor((x + 2048 - 2048 * (row % 2)) / 4096) + (row % 2), 36);
  return Math.floor(row / 2) * 36 + column;
}

/** A chunk view's framing distance for its bounding box. */
export function chunkFrameDistance(bbox: readonly [number, number, number, number, number, number]): number {
  const r = Math.max(256, Math.hypot(bbox[3] - bbox[0], bbox[4] - bbox[1], bbox[5] - bbox[2]) / 2);
  return Math.min(10500, (r * 256) / 92);
}

/** The wireframe's opacity for a chunk spanning `pixels` on screen. */
export function wireOpacity(pixels: number): number {
  return Math.min(1, Math.max(0, (pixels - 110) / 110));
}

/** The 3D views' overlays. */
export interface Overlays {
  borders: boolean;
  ids: boolean;
  wire: "off" | "over" | "only";
  tint: boolean;
}
export const START_OVERLAYS: Overlays = { borders: true, ids: false, wire: "off", tint: false };

/** An id label's opacity at a depth in a view `viewHeight` pixels high. */
export function idOpacity(depth: number, viewHeight: number): number {
  const s = (256 * viewHeight) / 224;
  return Math.min(1, Math.max(0, ((4096 * s) / depth - 34) / 30));
}

/** Whether an id label at view pixel (x, y) is drawn: not too faint, within 40 pixels left or right and 20 above or below the view. */
export function idShown(opacity: number, x: number, y: number, width: number, height: number): boolean {
  return opacity >= 0.02 && x >= -40 && x <= width + 40 && y >= -20 && y <= height + 20;
}

/** The chunks that get a border mark: every drawn one with "Borders" or "Tint" on, else the selected and the hovered. */
export function borderedChunks(overlays: Overlays, drawn: readonly number[], selected: number, hovered: number | null): number[] {
  if (overlays.borders || overlays.tint) return [...drawn];
  return drawn.filter((id) => id === selected || id === hovered);
}

/** The point nearest (px, py) within `within` pixels, or -1; null points are behind the camera. */
export function nearestPoint(points: readonly ({ x: number; y: number } | null)[], px: number, py: number, within = 18): number {
  let best = -1, bestD = within;
  points.forEach((p, i) => {
    if (!p) return;
    const d = Math.hypot(p.x - px, p.y - py);
    if (d <= bestD) {
      best = i;
      bestD = d;
    }
  });
  return best;
}

/** The selected chunk's tag: its label, " · " and its id, or its id alone. */
export function chunkTag(id: number, label: string | undefined): string {
  return label ? `${label} · ${id}` : String(id);
}

/**
 * A chunk's border as a loop of chunk-local points (x, y, z) along its four
 * edges, every `every`-th of the scene's edge samples, a missing sample
 * (−32768) at the chunk's ground.
 */
export function borderLoop(edges: ArrayLike<number>, samples: number, step: number, ground: number, every = 8): [number, number, number][] {
  const half = ((samples - 1) * step) / 2;
  const at = (edge: number, j: number) => {
    const h = edges[edge * samples + j];
    return h === -32768 ? ground : h;
  };
  const picks: number[] = [];
  for (let j = 0; j < samples - 1; j += every) picks.push(j);
  const out: [number, number, number][] = [];
  // Edge 0 along z = +half, x rising; edge 1 along x = +half, z falling; edge 2 along z = −half, x falling; edge 3 along x = −half, z rising.
  for (const j of picks) out.push([-half + step * j, at(0, j), half]);
  for (const j of picks) out.push([half, at(1, samples - 1 - j), half - step * j]);
  for (const j of picks) out.push([half - step * j, at(2, samples - 1 - j), -half]);
  for (const j of picks) out.push([-half, at(3, j), -half + step * j]);
  return out;
}

// ---- The page's frame ----

export type ViewMode = "map" | "3d" | "camera";
export const VIEW_MODES: readonly { id: ViewMode; label: string }[] = [
  { id: "map", label: "Map" },
  { id: "3d", label: "3D" },
  { id: "camera", label: "Game camera" },
];

/** The map layer a key press toggles: G, Z, D, N or H in either case, none with Ctrl, Alt or Meta. */
export function layerForKey(key: string, mods: { ctrlKey: boolean; altKey: boolean; metaKey: boolean }): LayerId | null {
  if (mods.ctrlKey || mods.altKey || mods.metaKey || key.length !== 1) return null;
  const layer = MAP_LAYERS.find((l) => l.key === key.toUpperCase());
  return layer ? layer.id : null;
}

/** The story menu's foot note; the live one names where the flags come from now (`gameSource`). */
export function storyNote(preset: PresetId, source: "inproc" | "emu" | null): string {
  if (preset !== "live") return "Chapter presets set only the chapter flags, so many placements show their fallback.";
  if (source === "inproc") return "Live reads the event flags of the game on the Play screen when you pick it and when the game changes chunk.";
  if (source === "emu") return "Live reads the game's event flags from PCSX-Redux when you pick it and when the game changes chunk.";
  return "Live reads the event flags of the game on the Play screen, or of PCSX-Redux when it is connected; until then it shows a new game.";
}

/** The live preset's status dot. */
export function liveDot(live: LiveReading): { tone: "warning" | "success"; label: string } {
  return live.status === "ready" ? { tone: "success", label: "Showing the game's flags" } : { tone: "warning", label: "Showing a new game" };
}

/**
 * Where the game is read and warped: the game on the Play screen while it
 * runs, else the outside emulator while one is attached, else nowhere.
 */
export function gameSource(gameRunning: boolean, emuAttached: boolean): "inproc" | "emu" | null {
  if (gameRunning) return "inproc";
  return emuAttached ? "emu" : null;
}

/** Why a warp can't run now, or null when it can: it needs a running game, here or in the outside emulator. */
export function warpReason(gameRunning: boolean, emuAttached: boolean): string | null {
  if (gameSource(gameRunning, emuAttached) !== null) return null;
  return "Start the game on the Play screen, or connect to PCSX-Redux from the emulator chip in the title bar";
}

/** The game camera box's texts for a chunk; no chunk has a stored capture, so without a running game it waits for one. */
export function cameraTexts(chunk: number, game: { running: boolean; chunk: number | null }): { tag: string | null; caption: string; away: number | null } {
  if (!game.running) return { tag: null, caption: "Game camera · warp the emulator here to capture", away: null };
  if (game.chunk != null && game.chunk !== chunk) {
    return { tag: `Live · chunk ${game.chunk}`, caption: `The game is on chunk ${game.chunk}`, away: game.chunk };
  }
  return { tag: "Live", caption: "Game camera · live from the built-in emulator", away: null };
}

// ---- Drawing the overworld map ----

/**
 * Where the map's repeats start along one axis of a view `extent` pixels
 * long, for an offset `o` and a repeat of `step` pixels: from one step before
 * the first repeat that reaches the view to one step past its end.
 */
export function repeatStarts(o: number, step: number, extent: number): number[] {
  const out: number[] = [];
  for (let s = o - Math.ceil(o / step) * step - step; s < extent + step; s += step) out.push(s);
  return out;
}

/** The map point of a mark (x, z, chunk-local) of a chunk whose square's corner is (u, v). */
export function markPoint(u: number, v: number, x: number, z: number): [number, number] {
  return [u + (x + 2048) / 64, v + (2048 - z) / 64];
}

/** The chunk at a map point and the corner of the repeat of its square that holds the point. */
export function squareAt(u: number, v: number): { id: number; u: number; v: number } {
  const id = chunkAt(u, v);
  const sq = chunkSquare(id);
  return {
    id,
    u: sq.u + MAP_SIZE * Math.floor((u - sq.u) / MAP_SIZE),
    v: sq.v + MAP_SIZE * Math.floor((v - sq.v) / MAP_SIZE),
  };
}

/** A chunk square's first repeat whose corner lies inside the view, else its first repeat that reaches it. */
export function firstVisibleSquare(id: number, view: MapView, width: number, height: number): { u: number; v: number } {
  const sq = chunkSquare(id);
  const step = MAP_SIZE * view.z;
  const xs = repeatStarts(view.ox, step, width).map((s) => s + sq.u * view.z);
  const ys = repeatStarts(view.oy, step, height).map((s) => s + sq.v * view.z);
  const x = xs.find((p) => p >= 0 && p < width) ?? xs.find((p) => p + 64 * view.z > 0) ?? xs[0];
  const y = ys.find((p) => p >= 0 && p < height) ?? ys.find((p) => p + 64 * view.z > 0) ?? ys[0];
  return { u: (x - view.ox) / view.z, v: (y - view.oy) / view.z };
}

/** The tooltip's left edge: 6 pixels right of the box, or left of it when its 220 pixels would pass the view's edge. */
export function tooltipLeft(boxLeft: number, boxRight: number, viewWidth: number): number {
  if (boxRight + 6 + 220 <= viewWidth) return boxRight + 6;
  // No room on either side: kept inside the view's left edge rather than cut by it.
  return Math.max(0, boxLeft - 6 - 220);
}

/** The readout's parts for a chunk; with Shift, the world point and walk cell under the pointer. */
export function readoutParts(id: number, pointer: { u: number; v: number } | null): string[] {
  const parts = [`chunk ${id}`];
  if (id >= FIRST_INTERIOR) return parts;
  const { c, r } = chunkSquare(id);
  parts.push(`grid ${c}, ${r}`);
  if (pointer) {
    const w = worldPointAt(pointer.u, pointer.v);
    const [cx, cz] = walkCell(w.x, w.z, chunkOrigin(id));
    parts.push(`world ${signed(w.x)}, ${signed(w.z)}`, `cell ${cx}, ${cz}`);
  } else {
    const o = chunkOrigin(id);
    parts.push(`world ${signed(o.x)}, ${signed(o.z)}`);
  }
  return parts;
}

/** The view panned by the arrow keys: a tenth of the view's smaller side per press. */
export function panByKey(view: MapView, key: string, width: number, height: number): MapView | null {
  const step = Math.round(Math.min(width, height) / 10);
  const d: Record<string, [number, number]> = { ArrowLeft: [step, 0], ArrowRight: [-step, 0], ArrowUp: [0, step], ArrowDown: [0, -step] };
  const m = d[key];
  return m ? { ...view, ox: view.ox + m[0], oy: view.oy + m[1] } : null;
}

// ---- The interiors grid's groups ----

export interface InteriorGroupView {
  first: number;
  ids: number[];
  /** Whether each of the four matches the filter. */
  matches: boolean[];
  names: string;
  /** Distinct packs of its members, in member order; empty reads as "inherited". */
  packs: number[];
}

/** The listed groups for a query (trimmed and lowered here) and how many interiors in them match. */
export function interiorGroups(
  rawQuery: string,
  packOf: (id: number) => number | null,
  labels: ReadonlyMap<number, string>,
): { groups: InteriorGroupView[]; matching: number } {
  const query = rawQuery.trim().toLowerCase();
  const groups: InteriorGroupView[] = [];
  let matching = 0;
  for (let first = FIRST_INTERIOR; first <= LAST_CHUNK; first += 4) {
    const ids = [first, first + 1, first + 2, first + 3];
    const matches = ids.map((id) => interiorMatches(query, id, packOf(id), labels.get(id)));
    if (!matches.some(Boolean)) continue;
    matching += matches.filter(Boolean).length;
    const names = ids.map((id) => labels.get(id)).filter((l): l is string => l != null);
    const packs: number[] = [];
    for (const id of ids) {
      const p = packOf(id);
      if (p != null && !packs.includes(p)) packs.push(p);
    }
    groups.push({ first, ids, matches, names: names.length > 0 ? names.join(" · ") : "No names yet", packs });
  }
  return { groups, matching };
}

/** An interior tile's tip. */
export function interiorTileTip(id: number, record: ChunkRecord | undefined): string {
  const facts = record ? ` · ${record.polygons} polygons · ${record.heights.distinct} heights` : "";
  return `chunk ${id} · slot ${id % 4}${facts} · double-click to edit`;
}

/** The folder an OBJ export of a chunk writes. */
export function exportFolderName(chunk: number): string {
  return `chunk-${String(chunk).padStart(3, "0")}`;
}
