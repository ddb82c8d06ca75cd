import { describe, expect, it } from "vitest";
import {
  IDLE_READING,
  type ChunkContents,
  type ChunkIndexRow,
  contentsKey,
  indexKey,
  liveStatusText,
  loadFailureText,
  mapChoiceFor,
  mergeChunks,
  presetFlags,
  readInteriorSize,
  readingFromFailure,
  readingFromReply,
  routeChunk,
  scopeFor,
  withLabel,
} from "./worldMap";

describe("story presets", () => {
  it.each([
    ["newgame", [252, 254, 255]],
    ["ch1", [252, 254, 255, 249]],
    ["ch2", [252, 254, 255, 249, 134]],
    ["ch3", [252, 254, 255, 249, 134, 157]],
    ["ch4", [252, 254, 255, 249, 134, 157, 171]],
  ] as const)("%s sets %j", (id, flags) => {
    expect(presetFlags(id)).toEqual(flags);
  });

  it("live uses the flags last read, or the base flags before any", () => {
    expect(presetFlags("live")).toEqual([252, 254, 255]);
    expect(presetFlags("live", [])).toEqual([252, 254, 255]);
    expect(presetFlags("live", [3, 252, 600])).toEqual([3, 252, 600]);
  });

  it("Chapter 1 to 2 changes only the contents key", () => {
    const index = indexKey("/discs/a.cue", 4);
    expect(contentsKey(index, presetFlags("ch1"))).not.toEqual(contentsKey(index, presetFlags("ch2")));
    expect(indexKey("/discs/a.cue", 4)).toEqual(index);
    // A staged file moves the manifest revision: the index is asked again.
    expect(indexKey("/discs/a.cue", 5)).not.toEqual(index);
    expect(indexKey("/discs/b.cue", 4)).not.toEqual(index);
  });
});

describe("the live reading", () => {
  const reply = { flags: [252, 254], read: 512, count: 600, chunk: 39, chapter: 2 };

  it("raises rev only when the flag list changes", () => {
    const first = readingFromReply(IDLE_READING, reply, 1);
    expect(first.rev).toBe(1);
    const same = readingFromReply(first, { ...reply, chunk: 40 }, 2);
    expect(same.rev).toBe(1);
    expect(same.chunk).toBe(40);
    expect(readingFromReply(same, { ...reply, flags: [252] }, 3).rev).toBe(2);
  });

  it.each([
    ["EMU_NOT_CONNECTED", "noemu", null],
    ["INPROC_NOT_RUNNING", "noemu", null],
    ["EMU_TIMEOUT", "error", "The emulator did not answer"],
  ])("a failure %s reads as %s", (code, status, message) => {
    const r = readingFromFailure({ ...IDLE_READING, reading: true }, code, "The emulator did not answer");
    expect(r.status).toBe(status);
    expect(r.message).toBe(message);
    expect(r.reading).toBe(false);
  });

  it.each([
    [{ ...IDLE_READING, reading: true }, "Reading the game's flags…"],
    [IDLE_READING, "Not read yet: showing new game placements."],
    [{ ...IDLE_READING, status: "noemu" as const }, "No emulator connected: showing new game placements."],
    [{ ...IDLE_READING, status: "error" as const, message: "Socket closed.. " }, "Socket closed. Showing new game placements."],
    [{ ...IDLE_READING, status: "error" as const }, "The game's flags couldn't be read. Showing new game placements."],
    [{ ...readingFromReply(IDLE_READING, { flags: [1], read: 1, count: 1, chunk: null, chapter: 0 }, 0) }, "Not on a field map · Prologue · 1 flag set"],
    [readingFromReply(IDLE_READING, reply, 0), "Chunk 39 · Chapter 2 · 2 flags set · flags 0x200+ not read"],
  ])("%# reads %s", (reading, text) => {
    expect(liveStatusText(reading)).toBe(text);
  });
});

describe("chunk records", () => {
  const row = (id: number, extra: Partial<ChunkIndexRow> = {}): ChunkIndexRow => ({
    id,
    groups: 2,
    vertices: 10,
    polygons: 8,
    meshEnd: 4000,
    tim: null,
    heights: { distinct: 1, min: 0, max: 0 },
    attrs: [],
    texset: 0,
    atlasPages: 0,
    textured: true,
    ...extra,
  });

  it("fold each chunk's contents in by id, with stand-ins for what is missing", () => {
    const contents: ChunkContents[] = Array.from({ length: 524 }, () => ({ pack: null, doors: null, marks: [] }));
    contents[400] = { pack: 7, doors: 2, marks: [[1, -32, 64, 0]] };
    const tim = { bpp: 4, x: 640, y: 0, bytes: 8224 };
    const merged = mergeChunks([row(39, { atlasPages: 2, tim }), row(400)], contents);
    expect(merged.map((c) => [c.id, c.kind, c.atlas, c.pack, c.doors, c.marks.length])).toEqual([
      [39, "grid", true, null, null, 0],
      [400, "interior", false, 7, 2, 1],
    ]);
    expect(merged[0].tim).toEqual(tim);
    expect(merged[1].tim).toEqual({ bpp: 0, x: 0, y: 0, bytes: 0 });
    expect(mergeChunks([row(323)], null)[0]).toMatchObject({ kind: "grid", pack: null, marks: [] });
  });
});

describe("the page frame", () => {
  it.each([
    ["39", 39],
    ["0", 0],
    ["523", 523],
    ["524", null],
    ["-1", null],
    ["3.5", null],
    ["abc", null],
    ["", null],
    [null, null],
  ])("route chunk %j is %j", (value, chunk) => {
    expect(routeChunk(value)).toBe(chunk);
  });

  it.each([
    [39, "overworld", "overworld"],
    [323, "overworld", "overworld"],
    [324, "interiors", "chunk"],
    [500, "interiors", "chunk"],
  ] as const)("chunk %i starts on the %s map, 3D scope %s", (chunk, map, scope) => {
    expect(mapChoiceFor(chunk)).toBe(map);
    expect(scopeFor(map, chunk)).toBe(scope);
  });

  it("labels are trimmed and a blank one forgets the chunk", () => {
    const named = withLabel(new Map(), 39, "  Doze town ");
    expect([...named]).toEqual([[39, "Doze town"]]);
    expect([...withLabel(named, 39, "   ")]).toEqual([]);
  });

  it.each([
    ["s", "s"],
    ["l", "l"],
    ["m", "m"],
    ["xl", "m"],
    [null, "m"],
  ] as const)("stored tile size %j reads %s", (stored, size) => {
    expect(readInteriorSize(stored)).toBe(size);
  });

  it.each([
    [{ code: "IO", message: "could not read world" }, "could not read world"],
    ["socket closed", "socket closed"],
    [42, "The world archive could not be read."],
    [null, "The world archive could not be read."],
  ])("load failure %j reads %s", (error, text) => {
    expect(loadFailureText(error)).toBe(text);
  });
});
