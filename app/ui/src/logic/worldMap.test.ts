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
  chunkAt,
  chunkOrigin,
  chunkSquare,
  fitView,
  focusView,
  heightShade,
  interiorMatches,
  interiorSheetCell,
  isDrag,
  isEncounterZone,
  type LayerId,
  mapTooltip,
  signed,
  START_VIEW,
  walkCell,
  wheelZoom,
  worldPointAt,
  zoomAround,
  zoomStep,
  chunkPlace,
  exportNotice,
  meshBudget,
  packTip,
  standSpotMenu,
  textureLines,
  warpNotice,
  chunkAtWorld,
  chunkFrameDistance,
  type DetailChunk,
  detailRequests,
  placeDetail,
  wantedDetail,
  wireOpacity,
  idOpacity,
  idShown,
  borderedChunks,
  chunkTag,
  borderLoop,
  nearestPoint,
  START_OVERLAYS,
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

describe("the overworld map", () => {
  it.each([
    [0, 32, 0],
    [32, 96, 1],
    [1162, 40, 0],
    [-1152, 32, 0],
    [63, 95, 0],
    [0, 96, 35], // row 1 is shifted: its last square runs over the edge
    [32 * 35, 64 * 17 + 32, 323],
  ])("map point (%i, %i) lies in chunk %j", (u, v, id) => {
    expect(chunkAt(u, v)).toBe(id);
  });

  it("every chunk's square centre leads back to it", () => {
    for (let id = 0; id < 324; id++) {
      const { u, v } = chunkSquare(id);
      expect(chunkAt(u + 32, v + 32)).toBe(id);
      expect(chunkAt(u + 32 + 1152, v + 32 - 2304)).toBe(id);
    }
  });

  it("places world points, origins and walk cells", () => {
    expect(worldPointAt(32, 64)).toEqual({ x: 0, z: 0 });
    expect(chunkOrigin(1)).toEqual({ x: 2048, z: -4096 });
    expect(walkCell(0, 0, { x: 0, z: 0 })).toEqual([64, 64]);
    expect(walkCell(-2048, 2047, { x: 0, z: 0 })).toEqual([0, 127]);
    expect([signed(-544), signed(0), signed(73728)]).toEqual(["\u2212544", "0", "73728"]);
  });

  it.each([
    [1, "in", 1.5],
    [1, "out", 0.75],
    [1.0000001, "in", 1.5],
    [0.9999999, "out", 0.75],
    [1.2, "in", 1.5],
    [8, "in", 8],
    [0.25, "out", 0.25],
  ] as const)("zoom %f %s steps to %f", (z, dir, next) => {
    expect(zoomStep(z, dir)).toBe(next);
  });

  it("zooms about the pointer within 0.25 and 8", () => {
    const view = zoomAround(START_VIEW, 2, 300, 200);
    expect(view.z).toBe(2);
    // The map point under the pointer stays put.
    expect((300 - view.ox) / view.z).toBeCloseTo((300 - START_VIEW.ox) / START_VIEW.z);
    expect(wheelZoom(8, -100)).toBe(8);
    expect(wheelZoom(0.25, 500)).toBe(0.25);
    expect(zoomAround(START_VIEW, 20, 0, 0).z).toBe(8);
  });

  it("fits the square and centres a focused chunk", () => {
    expect(fitView(862, 794)).toEqual({ z: 794 / 1152, ox: (862 - 794) / 2, oy: 0 });
    const v = focusView(1, 2, 800, 600);
    expect([v.ox + (32 + 32) * 2, v.oy + (96 + 32) * 2]).toEqual([400, 300]);
  });

  it.each([
    [2, 0, false],
    [3, 0, false],
    [3, 1, true],
    [0, -4, true],
  ])("a move of (%i, %i) drags: %s", (dx, dy, drag) => {
    expect(isDrag(dx, dy)).toBe(drag);
  });

  it("shades and zones", () => {
    expect([63, 64, 198, 199, 239, 240, 244, 245].map(isEncounterZone)).toEqual([false, true, true, false, false, true, true, false]);
    expect(heightShade({ distinct: 1, min: 4000, max: 4000 })).toBe(0);
    expect(heightShade({ distinct: 2, min: 0, max: 90 })).toBeCloseTo(0.18);
    expect(heightShade({ distinct: 3, min: -900, max: 900 })).toBe(0.55);
  });

  it.each([
    [{ pack: 1, marks: [[0, 0, 0, 0], [0, 5, 5, 0], [1, 0, 0, 0]], attrs: [70, 200] }, ["coverage", "doors", "zones"], "npc/1 · 3 actors · 2 doors · 1 talk here · zones 70"],
    [{ pack: null, marks: [[2, 0, 0, 9], [3, 0, 0, 9]], attrs: [] }, ["coverage", "doors", "zones"], "inherited pack · no doors here · no encounters"],
    [{ pack: 1, marks: [[0, 0, 0, 0]], attrs: [] }, ["doors"], "1 door · 0 talk here"],
  ] as const)("tooltip %#", (chunk, layers, line) => {
    const record = { ...mergeChunks([{ id: 1, groups: 0, vertices: 0, polygons: 0, meshEnd: 0, tim: null, heights: { distinct: 1, min: 0, max: 0 }, attrs: [...chunk.attrs], texset: 0, atlasPages: 0, textured: false }], null)[0], pack: chunk.pack, marks: chunk.marks.map((m) => [...m] as [number, number, number, number]) };
    expect(mapTooltip(record, 1, [{ id: 1, actors: 3 }], new Set<LayerId>(layers))).toEqual(["chunk 1 · grid (1,1)", line]);
  });
});

describe("the interiors grid", () => {
  it("places each interior's cell of the sheet", () => {
    expect(interiorSheetCell(324)).toEqual({ size: "2000% 1000%", position: "0% 0%" });
    expect(interiorSheetCell(523)).toEqual({ size: "2000% 1000%", position: "100% 100%" });
  });

  it.each([
    ["npc/1", 400, 1, undefined, true],
    ["npc/1", 400, 14, undefined, true],
    ["npc/1", 400, 2, undefined, false],
    ["npc/1", 400, null, undefined, false],
    ["342", 342, null, undefined, true],
    ["342", 400, null, "room 342 east", true],
    ["342", 343, null, "hall", false],
    ["", 400, null, undefined, true],
    ["inn", 400, null, "The Inn", true],
  ] as const)("query %j: chunk %i of pack %j named %j matches: %s", (q, id, pack, label, match) => {
    expect(interiorMatches(q, id, pack, label)).toBe(match);
  });
});

describe("the chunk inspector", () => {
  it.each([
    [165376, 0.95, "warning", "95.0% · 8.5 KB left"],
    [0, 0, "neutral", "0.0% · 170.0 KB left"],
    [172339, 172339 / 174080, "warning", "99.0% · 1.7 KB left"], // just under 0.99
    [172400, 172400 / 174080, "danger", "99.0% · 1.6 KB left"],
    [180000, 1, "danger", "103.4% · -5.8 KB left"],
  ] as const)("meshEnd %i fills %f, %s, %s", (meshEnd, fill, tone, text) => {
    expect(meshBudget(meshEnd)).toEqual({ fill, tone, text });
  });

  const record = (id: number, extra: Partial<ChunkIndexRow> = {}) =>
    mergeChunks([{ id, groups: 0, vertices: 0, polygons: 0, meshEnd: 0, tim: { bpp: 4, x: 640, y: 256, bytes: 0 }, heights: { distinct: 1, min: 0, max: 0 }, attrs: [], texset: 3, atlasPages: 1, textured: true, ...extra }], null)[0];

  it("names places and textures", () => {
    expect(chunkPlace(1)).toBe("Overworld · grid (1, 1)");
    expect(chunkPlace(402)).toBe("Interior · group 400–403 · slot 2");
    expect(textureLines(record(1))).toEqual({ own: "4bpp · VRAM 640,256", shared: "SYS08 atlas · FE04" });
    expect(textureLines(record(402, { textured: false, atlasPages: 0 }))).toEqual({ own: "untextured", shared: "siblings 400–403" });
    expect(packTip(9)).toBe("npc/9 · NPC09.BIN · NPC10.BIN");
  });

  it.each([
    [400, { arrived: true }, "Emulator warped to chunk 400", "The Knight keeps his x/z, so in an interior he may stand outside the rooms."],
    [39, { arrived: true }, "Emulator warped to chunk 39", undefined],
    [39, { arrived: true, at: { x: -544, z: 96, h: -12 } }, "Emulator warped to chunk 39", "The Knight stands at x \u2212544 · z 96, height \u221212."],
    [39, { arrived: false, chunk: 40 }, "The warp to chunk 39 didn't arrive", "The game is on chunk 40 after 8 s."],
    [39, { arrived: false }, "The warp to chunk 39 didn't arrive", "The game is on chunk ? after 8 s."],
  ])("a warp to %i answered %j", (chunk, reply, title, detail) => {
    const n = warpNotice(chunk, reply);
    expect([n.title, n.detail]).toEqual([title, detail]);
    expect(n.tone).toBe(reply.arrived ? "success" : "danger");
  });

  it.each([
    [{ x: 10, h: -4, z: -20, moved: false }, true, "chunk 7 · x 10 · z \u221220", "h \u22124", true],
    [{ x: 10, h: -4, z: -20, moved: true }, true, "chunk 7 · x 10 · z \u221220", "nearest floor", true],
    [{ x: 10, h: -4, z: -20, moved: false }, false, "chunk 7 · x 10 · z \u221220", "no game running", false],
    [null, true, "chunk 7 · no floor near here", "", false],
  ])("stand spot %j, connected %s", (spot, connected, heading, hint, enabled) => {
    expect(standSpotMenu(7, spot, connected)).toEqual({ heading, hint, enabled });
  });

  it("counts the exported texture previews", () => {
    const one = exportNotice(39, { dir: "/out/chunk-039", files: ["map.obj", "map.mtl", "meta.json", "tex0.png"] });
    expect(one.detail).toBe("/out/chunk-039 · map.obj, map.mtl, meta.json and 1 texture preview. Keep meta.json beside map.obj for the import.");
    expect(exportNotice(39, { dir: "d", files: ["a.png", "b.png"] }).detail).toContain("and 2 texture previews.");
  });
});

describe("the 3D overworld", () => {
  const all: DetailChunk[] = Array.from({ length: 324 }, (_, id) => ({ ...chunkOrigin(id), id, hasPolygons: id !== 5 }));

  it("every chunk's origin lies in its own area", () => {
    for (let id = 0; id < 324; id++) {
      const o = chunkOrigin(id);
      expect(chunkAtWorld(o.x, o.z)).toBe(id);
      expect(chunkAtWorld(o.x + 2047, o.z - 2047)).toBe(id);
    }
    expect(chunkAtWorld(-2049, 0)).toBe(34); // the map repeats: left of chunk 0 lies column 34
  });

  it("wants no full detail 30000 away, and at most 12 nearest the target when close", () => {
    const target = chunkOrigin(40);
    expect(wantedDetail({ x: target.x, z: target.z + 30000 }, target, 30000, all)).toEqual([]);
    const wanted = wantedDetail({ x: target.x, z: target.z + 9000 }, target, 9000, all);
    expect(wanted).toHaveLength(12);
    expect(wanted[0]).toBe(40);
    expect(wanted).not.toContain(5); // no polygons
  });

  it("asks at most two at a time, never a held, loading or failed chunk", () => {
    expect(detailRequests([1, 2, 3, 4], new Set([1]), new Set(), new Set([2]))).toEqual([3, 4]);
    expect(detailRequests([1, 2, 3, 4], new Set(), new Set([9]), new Set())).toEqual([1]);
    expect(detailRequests([1, 2], new Set(), new Set([8, 9]), new Set())).toEqual([]);
  });

  it("holds 16: drops the one drawn longest ago that is not wanted, or keeps the new one out", () => {
    const held = new Map(Array.from({ length: 16 }, (_, i) => [i, 100 + i] as [number, number]));
    expect(placeDetail(new Map([[1, 5]]), [])).toEqual({ add: true, drop: null });
    expect(placeDetail(held, [0, 1])).toEqual({ add: true, drop: 2 });
    const sixteenWanted = Array.from({ length: 16 }, (_, i) => i);
    expect(placeDetail(held, sixteenWanted)).toEqual({ add: false, drop: null });
  });

  it("frames chunks and fades the wireframe in", () => {
    expect(chunkFrameDistance([0, 0, 0, 10, 10, 10])).toBeCloseTo((256 * 256) / 92);
    expect(chunkFrameDistance([-4096, 0, -4096, 4096, 0, 4096])).toBe(10500);
    expect([100, 110, 165, 220, 400].map(wireOpacity)).toEqual([0, 0, 0.5, 1, 1]);
  });
});

describe("3D overlays", () => {
  it("fades id labels with depth and leaves them out past the view's margins", () => {
    // s = 256 × 224 / 224 = 256: fully shown up to 4096 × 256 / 64 = 16384 away, gone from 4096 × 256 / 34.
    const faded = [16384, (4096 * 256) / 49, (4096 * 256) / 34, 40000].map((d) => idOpacity(d, 224));
    expect(faded.map((a) => Math.round(a * 1000) / 1000)).toEqual([1, 0.5, 0, 0]);
    expect(
      [
        [0.5, -40, 0],
        [0.5, -41, 0],
        [0.5, 1064, 500],
        [0.5, 100, 521],
        [0.01, 100, 100],
        [0.02, 100, -20],
      ].map(([a, x, y]) => idShown(a, x, y, 1024, 500)),
    ).toEqual([true, false, true, false, false, true]);
  });

  it("borders every drawn chunk with Borders or Tint on, else the selected and hovered only", () => {
    const drawn = [1, 2, 3, 4];
    const off = { ...START_OVERLAYS, borders: false };
    expect(borderedChunks(START_OVERLAYS, drawn, 2, null)).toEqual(drawn);
    expect(borderedChunks({ ...off, tint: true }, drawn, 2, null)).toEqual(drawn);
    expect(borderedChunks(off, drawn, 2, 4)).toEqual([2, 4]);
    expect(borderedChunks(off, drawn, 9, null)).toEqual([]);
  });

  it("tags the selected chunk with its label, or its id alone", () => {
    expect([chunkTag(39, "Bridge"), chunkTag(39, undefined), chunkTag(39, "")]).toEqual(["Bridge · 39", "39", "39"]);
  });

  it("walks a chunk's border round its four edges, missing samples at the ground", () => {
    // Three samples per edge 2048 apart: edge e's samples are 10e, 10e + 1, 10e + 2; edge 2's middle is missing.
    const edges = [0, 1, 2, 10, 11, 12, 20, -32768, 22, 30, 31, 32];
    expect(borderLoop(edges, 3, 2048, -7, 1)).toEqual([
      [-2048, 0, 2048],
      [0, 1, 2048],
      [2048, 12, 2048],
      [2048, 11, 0],
      [2048, 22, -2048],
      [0, -7, -2048],
      [-2048, 30, -2048],
      [-2048, 31, 0],
    ]);
  });

  it("finds the nearest projected point within 18 pixels", () => {
    const points = [{ x: 0, y: 0 }, null, { x: 10, y: 10 }, { x: 30, y: 0 }];
    expect(nearestPoint(points, 9, 9)).toBe(2);
    expect(nearestPoint(points, 1, 0)).toBe(0);
    expect(nearestPoint(points, 0, 40)).toBe(-1);
    expect(nearestPoint([null], 0, 0)).toBe(-1);
  });
});
