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
