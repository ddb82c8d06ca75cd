import { describe, expect, it } from "vitest";
import { addEntry, EditLogSaver, emptyLog, undo, type EditEntry, type EditLog } from "./editLog";
import { manualClock } from "./manualClock";
import {
  askAgain,
  landHint,
  landRefusal,
  choosePrefab,
  costCell,
  costLine,
  footprintAt,
  ghostGround,
  groupName,
  guardedKit,
  kitAnswerOutside,
  KIT_START,
  KitSaves,
  kitSaveArgs,
  librarySections,
  LOG_HOUSE_START,
  logHouseLength,
  newPlacementId,
  placedAt,
  placedLabel,
  placementGhost,
  readStoredKit,
  placementsInForce,
  prefabOutline,
  raiseIsland,
  scatterFits,
  nearestChunks,
  overworldStep,
  pointHolders,
  sculptStrokeAcross,
  strokeChunks,
  turnPlaced,
  typedNumber,
  type LandView,
  type Placed,
  type PrefabShape,
  type PrefabSummary,
  type StockListing,
} from "./kitPanel";

const building = (over: Partial<Placed> = {}): Placed => ({ id: "p1", prefab: "hut", name: "Hut", col: 10, row: 10, rot: 0, lift: 0, w: 4, h: 2, category: "", height: 40, design: null, ...over });
const prefab = (over: Partial<PrefabSummary>): PrefabSummary => ({ id: "x", name: "X", sourceChunk: 0, w: 2, h: 2, polygons: 10, tiles: 1, cells: 0, category: "", height: 10, stock: null, design: null, ...over });
const stockEntry = (over: Partial<StockListing>): StockListing => ({ id: "s", name: "S", category: "Trees", chunk: 5, part: null, roof: null, prefab: null, ...over });

describe("footprints and turns", () => {
  it.each([
    ["a 20 × 12 prefab at the corner is pushed inside", [127, 127], 20, 12, 0, 1, [108, 116]],
    ["turned, width and depth swap", [64, 64], 20, 12, 1, 1, [58, 54]],
    ["snapped to 4 cells", [13, 13], 4, 4, 0, 4, [12, 12]],
    ["the far corner clamps to 0", [0, 0], 8, 8, 0, 1, [0, 0]],
  ] as const)("%s", (_what, cursor, w, h, rot, snap, want) => {
    const f = footprintAt([cursor[0], cursor[1]], w, h, rot, snap);
    expect([f.col, f.row]).toEqual(want);
  });

  it("turns a building about its middle, clamped inside the chunk", () => {
    expect(turnPlaced(building())).toMatchObject({ col: 11, row: 9, w: 2, h: 4, rot: 1 });
    expect(turnPlaced(building({ col: 0, row: 0 }))).toMatchObject({ col: 1, row: 0, w: 2, h: 4 });
    expect(turnPlaced(building({ rot: 3 })).rot).toBe(0);
  });

  it("finds the topmost building holding a cell", () => {
    const list = [building({ id: "a" }), building({ id: "b", col: 11 })];
    expect(placedAt(list, 12, 10)?.id).toBe("b");
    expect(placedAt(list, 10, 11)?.id).toBe("a");
    expect(placedAt(list, 10, 12)).toBeNull();
  });
});

describe("settings", () => {
  it("house parts snap to 4; another prefab puts a page-set snap back, not the user's", () => {
    const parts = choosePrefab({ ...KIT_START, rot: 2, lift: 64 }, { id: "wall", category: "House parts" });
    expect(parts).toMatchObject({ snap: 4, snapByPage: true, rot: 0, lift: 0, mode: "place", prefab: "wall" });
    expect(choosePrefab(parts, { id: "tree", category: "Trees" }).snap).toBe(1);
    expect(choosePrefab({ ...KIT_START, snap: 4 }, { id: "tree", category: "Trees" }).snap).toBe(4);
  });

  it.each([
    ["12", 0, 12],
    ["−40", 0, -40],
    ["-600", 0, -512],
    ["2000", 0, 1024],
    ["1.5", 7, 7],
    ["abc", 7, 7],
  ] as const)("a typed %s becomes %s → %s", (text, old, want) => {
    expect(typedNumber(text, old, -512, 1024)).toBe(want);
  });

  it("names a new placement by time and four random characters", () => {
    expect(newPlacementId(36 ** 3, () => 0.5)).toBe("p-1000-iiii");
  });
});

describe("cost line", () => {
  const cost = { fits: true, reason: null, polygons: 300, vertices: 200, tiles: 1, palettes: 2, meshBefore: 17408, meshAfter: 34816, meshBudget: 174080 };
  it("shows what fits, and why not", () => {
    expect(costLine(cost).text).toBe("+300 polys · mesh 10.0% → 20.0% · 1 tile · 2 palettes");
    expect(costLine({ ...cost, tiles: 3, palettes: 0 }).text).toBe("+300 polys · mesh 10.0% → 20.0% · 3 tiles");
    expect(costLine({ ...cost, fits: false, reason: "The chunk's mesh is full." })).toEqual({ text: "Won't fit: The chunk's mesh is full.", fits: false });
  });
  it("is asked for the chunk's middle", () => {
    expect(costCell(20, 12, 0)).toEqual([54, 58]);
    expect(costCell(20, 12, 1)).toEqual([58, 54]);
  });
  it("labels a placement with its turn and lift", () => {
    expect(placedLabel(building())).toBe("Hut placed at cell 10, 10");
    expect(placedLabel(building({ rot: 1, lift: -16 }))).toBe("Hut placed at cell 10, 10 · 90° · lifted -16");
  });
});

describe("library", () => {
  const prefabs = [
    prefab({ id: "home", name: "Cottage", design: "d1" }),
    prefab({ id: "mine", name: "Shed" }),
    prefab({ id: "wall", name: "Own wall", category: "House parts" }),
    prefab({ id: "farm", name: "Barn", category: "Farmyard" }),
    prefab({ id: "oak", name: "Old oak", category: "Trees" }),
    prefab({ id: "stock-pine", name: "Pine", category: "Trees", stock: "pine" }),
  ];
  const stock = [stockEntry({ id: "pine", name: "Pine", prefab: "stock-pine" }), stockEntry({ id: "w-b", name: "Log wall", category: "House parts", roof: "blue" }), stockEntry({ id: "w-r", name: "Log wall", category: "House parts", roof: "red" })];
  it("orders its sections and leaves out empty shelves", () => {
    const s = librarySections(prefabs, stock, "", "blue");
    expect(s.map((x) => x.title)).toEqual(["My houses", "In this project", "Farmyard", "Trees", "House parts"]);
    expect(s[1].tiles.map((t) => (t.kind === "prefab" ? t.prefab.id : t.stock.id))).toEqual(["mine", "wall"]);
    expect(s[3].tiles.map((t) => (t.kind === "prefab" ? t.prefab.id : t.stock.id))).toEqual(["pine", "oak"]);
    expect(s[4].tiles.map((t) => (t.kind === "stock" ? t.stock.id : ""))).toEqual(["w-b"]);
  });
  it("searches names and categories, case-insensitively", () => {
    const s = librarySections(prefabs, stock, "FARM", "blue");
    expect(s.filter((x) => x.tiles.length > 0).map((x) => x.title)).toEqual(["Farmyard"]);
  });
});

describe("log house and kit items", () => {
  it("moves a door or chimney past the length to the last module", () => {
    expect(logHouseLength({ ...LOG_HOUSE_START, door: 2, chimney: 2 }, 2)).toMatchObject({ length: 2, door: 1, chimney: 1 });
    expect(logHouseLength(LOG_HOUSE_START, 9).length).toBe(8);
    expect(logHouseLength({ ...LOG_HOUSE_START, door: null }, 1)).toMatchObject({ length: 1, door: null, chimney: 0 });
  });
  it("names a kit item after what was picked", () => {
    expect(groupName(["Hut"], [])).toBe("Hut copy");
    expect(groupName(["Hut"], ["piece 3", "piece 4"])).toBe("Hut and 2 more");
  });
});

describe("sculpt and island", () => {
  it("raises points within the radius and stops at the limit", () => {
    const flat = () => Array(1089).fill(0);
    const up = sculptStrokeAcross(100, flat, 16, 16, 1, 32);
    expect([...up.keys()]).toEqual([100]);
    const pts = up.get(100)!;
    expect([pts[16 * 33 + 16], pts[16 * 33 + 17], pts[18 * 33 + 16]]).toEqual([32, 16, 0]);
    expect(sculptStrokeAcross(100, () => Array(1089).fill(2048), 16, 16, 3, 32).size).toBe(0);
  });
  it("knows a chunk's six neighbours on the staggered grid", () => {
    const near = nearestChunks(100);
    expect(near.length).toBe(7);
    expect(near[0]).toBe(100);
    expect(near).toContain(102);
    expect(near).toContain(98);
    expect(nearestChunks(400)).toEqual([400]);
  });
  it("moves a shared edge point in both chunks", () => {
    // Chunk 100's east neighbour is two along its row; their edge column 32 is its column 0.
    expect(overworldStep(100, 32, 5)).toEqual({ chunk: 102, col: 0, row: 5 });
    expect(pointHolders(100, 32, 5).map((h) => h.chunk).sort()).toEqual([100, 102]);
    expect(strokeChunks(100, 16, 16, 3)).toEqual([100]);
    const up = sculptStrokeAcross(100, () => Array(1089).fill(0), 32, 5, 1, 32);
    expect([...up.keys()].sort()).toEqual([100, 102]);
    expect(up.get(100)![5 * 33 + 32]).toBe(32);
    expect(up.get(102)![5 * 33 + 0]).toBe(32);
    expect(up.get(102)![5 * 33 + 1]).toBe(16);
  });
  it("scatters only on walkable ground with room around", () => {
    const low = Array(16384).fill(-8);
    expect(scatterFits({ col: 10, row: 10, w: 2, h: 2 }, null, low, [])).toBe(true);
    expect(scatterFits({ col: 0, row: 10, w: 2, h: 2 }, null, low, [])).toBe(false);
    expect(scatterFits({ col: 10, row: 10, w: 2, h: 2 }, null, Array(16384).fill(0), [])).toBe(false);
    expect(scatterFits({ col: 10, row: 10, w: 2, h: 2 }, null, low, [{ col: 13, row: 10, w: 1, h: 1 }])).toBe(true);
    expect(scatterFits({ col: 10, row: 10, w: 2, h: 2 }, null, low, [{ col: 12, row: 10, w: 1, h: 1 }])).toBe(false);
  });
});

describe("kit saves", () => {
  const kitEntry = (kind: "place" | "remove", before: Placed[], after: Placed[]): EditEntry => ({ kind, label: kind, target: "kit", data: { before, after } });
  const read = () => ({ placements: [], pieces: [], cuts: [] });

  it("sends the open chunk's placements with the painted cells at their current values", () => {
    let log: EditLog = emptyLog(323, "k");
    log = addEntry(log, { kind: "paint", layer: "A", label: "h", target: "A", changes: [{ cell: 5, from: 0, to: 9 }] });
    log = addEntry(log, kitEntry("place", [], [building()]));
    log = addEntry(log, { kind: "paint", layer: "A", label: "h", target: "A", changes: [{ cell: 5, from: 9, to: 3 }] });
    const args = kitSaveArgs(undo(log), read())!;
    expect(args).toEqual({ chunk: 323, placements: [{ id: "p1", prefab: "hut", col: 10, row: 10, rot: 0, lift: 0 }], heights: [{ cell: 5, value: 9 }], zones: [], ground: null, pieces: null, cuts: null });
  });

  it("saves once, again after an undo, and not for edits never saved and undone", async () => {
    const sent: [string, Record<string, unknown>][] = [];
    const saves = new KitSaves(async (cmd, args) => (sent.push([cmd, args]), { project: { rev: sent.length } }), read);
    let log: EditLog = emptyLog(323, "k");
    log = addEntry(log, kitEntry("place", [], [building()]));
    expect(saves.pending(undo(log))).toBe(false);
    expect(saves.pending(log)).toBe(true);
    expect(await saves.save(log)).toEqual({ rev: 1 });
    expect(saves.pending(log)).toBe(false);
    log = undo(log);
    expect(saves.pending(log)).toBe(true);
    await saves.save(log);
    expect(sent.map(([cmd, a]) => [cmd, (a.placements as unknown[]).length])).toEqual([
      ["edits_chunk_kit", 1],
      ["edits_chunk_kit", 0],
    ]);
  });

  it("keeps an island's buildings of the open chunk under the kit's later placements", () => {
    let log: EditLog = emptyLog(0, "k");
    const rock = building({ id: "r1", prefab: "stock-rock" });
    log = addEntry(log, { kind: "land", label: "Island", target: "t", data: [{ chunk: 0, land: { before: null, after: { tiles: [], zone: 0 } }, placements: { before: [], after: [rock] } }] });
    const hut = building({ id: "h1", col: 50 });
    log = addEntry(log, kitEntry("place", [rock], [rock, hut]));
    expect(kitSaveArgs(log, read())!.placements.map((p) => p.id)).toEqual(["r1", "h1"]);
    expect(kitSaveArgs(undo(log), read())!.placements.map((p) => p.id)).toEqual(["r1"]);
  });

  it("writes terrain before the chunk, only what differs", async () => {
    const sent: string[] = [];
    const saves = new KitSaves(async (cmd, args) => (sent.push(`${cmd} ${JSON.stringify((args.writes as { chunk: number }[] | undefined)?.map((w) => w.chunk) ?? [])}`), {}), read);
    let log: EditLog = emptyLog(0, "k");
    const pts = Array(1089).fill(0);
    log = addEntry(log, { kind: "sculpt", label: "s", target: "t", data: [{ chunk: 0, sculpt: { before: null, after: [...pts.slice(1), 32] } }, { chunk: 1, sculpt: { before: null, after: pts } }] });
    log = addEntry(log, kitEntry("place", [], [building()]));
    await saves.save(log);
    expect(sent).toEqual(["edits_terrain [0]", "edits_chunk_kit []"]);
  });
});

describe("the kit's saves carry what the project holds", () => {
  const read = () => ({ placements: [], pieces: [], cuts: [] });
  const kitEntry = (before: Placed[], after: Placed[]): EditEntry => ({ kind: "place", label: "Hut placed", target: "kit", data: { before, after } });
  const pts = (at0: number) => [at0, ...Array(1088).fill(0)];
  const sculpt = (before: number[] | null, after: number[]): EditEntry => ({ kind: "sculpt", label: "Raised", target: "chunk 0", data: [{ chunk: 0, sculpt: { before, after } }] });
  const recorder = () => {
    const sent: [string, Record<string, unknown>][] = [];
    return { sent, send: async (cmd: string, args: Record<string, unknown>) => (sent.push([cmd, structuredClone(args)]), {}) };
  };
  const bases = (sent: [string, Record<string, unknown>][]) =>
    sent.map(([cmd, a]) => (cmd === "edits_terrain" ? (a.writes as { base: unknown }[]).map((w) => w.base) : a.base));

  it("sends as each write's base the part as last sent, else as the chunk held it before the first entry", async () => {
    const r = recorder();
    const saves = new KitSaves(r.send, read);
    const hut = building();
    let log: EditLog = emptyLog(0, "k");
    log = addEntry(log, sculpt(null, pts(16)));
    log = addEntry(log, kitEntry([], [hut]));
    await saves.save(log);
    log = addEntry(log, sculpt(pts(16), pts(32)));
    await saves.save(log);
    await saves.save(undo(log));
    const placed = [{ id: "p1", prefab: "hut", col: 10, row: 10, rot: 0, lift: 0 }];
    expect(bases(r.sent)).toEqual([
      // Nothing sculpted yet: the page's empty part.
      [{ sculpt: Array(1089).fill(0) }],
      { placements: [] },
      [{ sculpt: pts(16) }],
      [{ sculpt: pts(32) }],
    ]);
    expect(r.sent[1][1].placements).toEqual(placed);
  });

  it("an island's buildings of the open chunk, sent with the terrain, are the kit write's base after it", async () => {
    const r = recorder();
    const saves = new KitSaves(r.send, read);
    const rock = building({ id: "r1", prefab: "stock-rock" });
    const hut = building({ id: "h1", col: 50 });
    let log: EditLog = emptyLog(0, "k");
    log = addEntry(log, { kind: "land", label: "Island", target: "t", data: [{ chunk: 0, land: { before: null, after: { tiles: [], zone: 0 } }, placements: { before: [], after: [rock] } }] });
    log = addEntry(log, kitEntry([rock], [rock, hut]));
    await saves.save(log);
    // Undone: the kit's write goes back to the island's, over the kit's own last one.
    await saves.save(undo(log));
    const arg = ({ id, prefab, col, row, rot, lift }: Placed) => ({ id, prefab, col, row, rot, lift });
    expect(r.sent.map(([cmd]) => cmd)).toEqual(["edits_terrain", "edits_chunk_kit", "edits_chunk_kit"]);
    const [terrain, kit, back] = bases(r.sent) as [{ placements: unknown }[], { placements: unknown }, { placements: unknown }];
    expect(terrain[0].placements).toEqual([]);
    expect(kit.placements).toEqual([arg(rock)]);
    expect(back.placements).toEqual([arg(rock), arg(hut)]);
  });

  it("a refused write is remembered as unsent, and its base stays what the project held", async () => {
    let refuse = true;
    const sent: unknown[] = [];
    const saves = new KitSaves(async (_cmd, args) => {
      sent.push(structuredClone(args));
      if (refuse) throw { code: "TERRAIN_CHANGED", message: "Chunk 0's terrain has changed since that edit, so it can't be taken back or made again without losing the later change." };
      return {};
    }, read);
    const log = addEntry(emptyLog(0, "k"), sculpt(pts(8), pts(16)));
    await expect(saves.save(log)).rejects.toMatchObject({ code: "TERRAIN_CHANGED" });
    expect(saves.pending(log)).toBe(true);
    refuse = false;
    await saves.save(log);
    expect(sent.map((a) => (a as { writes: { base: unknown }[] }).writes[0].base)).toEqual([{ sculpt: pts(8) }, { sculpt: pts(8) }]);
    expect(saves.pending(log)).toBe(false);
  });

  it("settled to a kept log, sends nothing for it and builds the next write's base on its entries in force", async () => {
    const r = recorder();
    const saves = new KitSaves(r.send, read);
    let log: EditLog = emptyLog(0, "k");
    log = addEntry(log, sculpt(null, pts(16)));
    log = addEntry(log, sculpt(pts(16), pts(32)));
    log = addEntry(log, kitEntry([], [building()]));
    // A reload kept the log with the last sculpt and the hut undone.
    const kept = undo(undo(log));
    saves.settleTo(kept);
    expect(saves.pending(kept)).toBe(false);
    await saves.save(kept);
    expect(r.sent).toEqual([]);
    await saves.save(undo(kept));
    await saves.save(log);
    expect(bases(r.sent)).toEqual([[{ sculpt: pts(16) }], [{ sculpt: Array(1089).fill(0) }], { placements: [] }]);
  });
});

describe("the page's saver over a kit or terrain step that is refused", () => {
  const changed = { code: "TERRAIN_CHANGED", message: "Chunk 0's terrain has changed since that edit, so it can't be taken back or made again without losing the later change." };
  const sculpt = (before: number[] | null, after: number[]): EditEntry => ({ kind: "sculpt", label: "Raised", target: "chunk 0", data: [{ chunk: 0, sculpt: { before, after } }] });
  const pts = (at0: number) => [at0, ...Array(1088).fill(0)];

  it("an Undo refused keeps the step in force and says why; once the chunk is back as it was, the Undo lands", async () => {
    const c = manualClock();
    let refuse = false;
    const sent: unknown[] = [];
    const kit = new KitSaves(async (_cmd, args) => {
      if (refuse) throw changed;
      sent.push((args.writes as { sculpt: number[] }[])[0].sculpt[0]);
      return {};
    }, () => ({ placements: [], pieces: [], cuts: [] }));
    const refusals: [string, boolean, unknown][] = [];
    const s = new EditLogSaver({ send: async () => ({}), extra: { save: (l) => kit.save(l), pending: (l) => kit.pending(l), forget: () => kit.forget(), settle: (l) => kit.settleTo(l) }, refused: (e, back, err) => refusals.push([e.label, back, err]) }, c.clock);
    // A reload brought the log back: the sculpt is in force and the project holds it.
    // Each step waits for its save's reply.
    const stepped = async () => {
      await c.advance(10);
      for (let i = 0; i < 100 && s.stepping(); i++) await c.advance(10);
    };
    s.resume(addEntry(emptyLog(0, "k"), sculpt(null, pts(16))));
    expect(s.unsaved()).toBe(false);
    refuse = true;
    s.undo();
    await stepped();
    expect(refusals).toEqual([["Raised", true, changed]]);
    expect([s.log().cursor, s.stepping(), s.unsaved()]).toEqual([1, false, false]);
    await c.advance(10_000);
    expect(sent).toEqual([]);
    refuse = false;
    s.undo();
    await stepped();
    expect([s.log().cursor, sent]).toEqual([0, [0]]);
    s.redo();
    await stepped();
    expect([s.log().cursor, sent, refusals.length]).toEqual([1, [0, 16], 1]);
  });
});

describe("the page's saver with the kit's saves", () => {
  it("saves a kit entry 2 s later, counts it unsaved until then, and forgets on a reset", async () => {
    const c = manualClock();
    const sent: string[] = [];
    const send = async (cmd: string) => (sent.push(cmd), { project: { rev: sent.length } });
    const kit = new KitSaves(send, () => ({ placements: [], pieces: [], cuts: [] }));
    let project: unknown = null;
    const s = new EditLogSaver({ send, extra: { save: (l) => kit.save(l), pending: (l) => kit.pending(l), forget: () => kit.forget() }, onProject: (p) => ((project = p), "k2") }, c.clock);
    await s.reset(323, "k");
    s.add({ kind: "place", label: "Hut placed", target: "chunk 323", data: { before: [], after: [building()] } });
    expect(s.unsaved()).toBe(true);
    await c.advance(1000);
    expect(sent).toEqual([]);
    await c.advance(1000);
    expect(sent).toEqual(["edits_chunk_kit"]);
    expect(project).toEqual({ rev: 1 });
    expect(s.unsaved()).toBe(false);
    expect(s.status().kind).toBe("saved");
    // Another chunk: what was saved is forgotten with the log.
    expect(await s.reset(324, "k2")).toBe(true);
    expect(s.unsaved()).toBe(false);
  });
});

/** A repeatable stand-in for Math.random. */
const seeded = (seed: number) => () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);

describe("islands over several chunks", () => {
  // Chunk 40's east neighbour is chunk 42: its tile column 32 is 42's column 0.
  const sea = (chunk: number, editable = true): LandView => ({ chunk, editable, why: editable ? null : "This chunk has no sea to paint land on.", sea: Array(1024).fill(1), map: null, zones: [], heights: editable ? Array(16384).fill(0) : [] });
  const rock = prefab({ id: "stock-rock", name: "Rock", w: 1, h: 1 });
  const onPaintedLand = (changes: ReturnType<typeof raiseIsland>["changes"]) => {
    for (const c of changes) {
      for (const p of c.placements?.after ?? []) {
        expect(p.col).toBeGreaterThanOrEqual(1);
        expect(p.col + p.w - 1).toBeLessThanOrEqual(126);
        expect(c.land!.after.tiles[(p.row >> 2) * 32 + (p.col >> 2)].material, `${p.id} in chunk ${c.chunk}`).toBe(1);
      }
    }
  };

  it("paints and scatters across the chunk's edge, each prop a building of the chunk it lands in", () => {
    expect(overworldStep(40, 32, 16)).toEqual({ chunk: 42, col: 0, row: 16 });
    const views = new Map([40, 42].map((c) => [c, sea(c)]));
    const got = raiseIsland(40, [127, 64], { view: (c) => views.get(c), land: () => null, placed: () => [] }, [rock], 1000, seeded(7));
    expect(got.refused).toBeNull();
    expect(got.painted).toBe(25);
    expect(got.changes.map((c) => c.chunk)).toEqual([40, 42]);
    const c40 = got.changes[0].land!.after.tiles;
    const c42 = got.changes[1].land!.after.tiles;
    expect([c40[16 * 32 + 29], c40[16 * 32 + 31], c42[16 * 32 + 0], c42[16 * 32 + 1], c42[16 * 32 + 2]].map((t) => t.material)).toEqual([1, 1, 1, 1, 0]);
    expect(got.changes.every((c) => (c.placements?.after.length ?? 0) > 0), "props in both chunks").toBe(true);
    onPaintedLand(got.changes);
  });

  it("leaves out a chunk that can't take land, and names it when nothing was painted", () => {
    const views = new Map([sea(40), sea(42, false)].map((v) => [v.chunk, v]));
    const got = raiseIsland(40, [127, 64], { view: (c) => views.get(c), land: () => null, placed: () => [] }, [rock], 1000, seeded(7));
    expect(got.refused).toBe(42);
    expect(got.painted).toBe(15);
    expect(got.changes.map((c) => c.chunk)).toEqual([40]);
    onPaintedLand(got.changes);
    const none = raiseIsland(40, [64, 64], { view: (c) => (c === 40 ? sea(40, false) : undefined), land: () => null, placed: () => [] }, [rock], 1000, seeded(7));
    expect([none.painted, none.refused, none.changes]).toEqual([0, 40, []]);
    const land = { tiles: Array.from({ length: 1024 }, () => ({ material: 3, level: 0, ramp: 0 })), zone: 0 };
    expect(raiseIsland(40, [64, 64], { view: () => sea(40), land: () => land, placed: () => [] }, [rock], 1000).painted).toBe(0);
  });

  it("keeps a free cell from a neighbour's own buildings and adds to them", () => {
    const views = new Map([40, 42].map((c) => [c, sea(c)]));
    const hut = building({ id: "h", col: 1, row: 60, w: 2, h: 2 });
    const got = raiseIsland(40, [127, 64], { view: (c) => views.get(c), land: () => null, placed: (c) => (c === 42 ? [hut] : []) }, [rock], 1000, seeded(7));
    const c42 = got.changes.find((c) => c.chunk === 42)!;
    expect(c42.placements!.before).toEqual([hut]);
    expect(c42.placements!.after[0]).toEqual(hut);
    expect(c42.placements!.after.length).toBeGreaterThan(1);
    for (const p of c42.placements!.after.slice(1)) expect(p.col >= 4 || p.row >= 63 || p.row + p.h <= 59, `${p.col}, ${p.row}`).toBe(true);
  });

  it("saves the island in one terrain write per chunk, and a neighbour's buildings read back from the log", async () => {
    const views = new Map([40, 42].map((c) => [c, sea(c)]));
    const got = raiseIsland(40, [127, 64], { view: (c) => views.get(c), land: () => null, placed: () => [] }, [rock], 1000, seeded(7));
    let log: EditLog = emptyLog(40, "k");
    log = addEntry(log, { kind: "land", label: "Island", target: "chunk 40", data: got.changes } as EditEntry);
    const sent: [string, Record<string, unknown>][] = [];
    await new KitSaves(async (cmd, args) => (sent.push([cmd, args]), {}), () => ({ placements: [], pieces: [], cuts: [] })).save(log);
    expect(sent.map(([cmd]) => cmd)).toEqual(["edits_terrain"]);
    const writes = sent[0][1].writes as { chunk: number; land: unknown; placements: { prefab: string }[] | null }[];
    expect(writes.map((w) => [w.chunk, w.land !== null, w.placements?.length])).toEqual(got.changes.map((c) => [c.chunk, true, c.placements?.after.length]));
    expect(placementsInForce(log, [], 42)).toEqual(got.changes[1].placements!.after);
    expect(placementsInForce(undo(log), [], 42)).toEqual([]);
    expect(placementsInForce(log, [], 40)).toEqual(got.changes[0].placements!.after);
  });
});

describe("outside the desktop app", () => {
  it.each([
    ["kit_prefabs", {}, []],
    ["kit_stock", {}, []],
    ["kit_scene", { chunk: 3 }, []],
    ["kit_piece_cuts", { chunk: 3 }, []],
    ["kit_piece_moves", { chunk: 3 }, []],
    ["kit_pieces", { chunk: 3, cuts: null }, null],
    ["kit_object_at", { chunk: 3, x: 0, z: 0 }, null],
    ["kit_ground", { chunk: 3 }, null],
    ["kit_place_cost", { chunk: 3, prefab: "a", col: 0, row: 0, rot: 0, lift: 0 }, null],
    ["edits_terrain", { writes: [] }, null],
    ["edits_chunk_kit", { chunk: 3 }, null],
    ["edits_chunk_pieces", { chunk: 3 }, null],
    ["kit_sculpt", { chunks: [4, 2] }, [4, 2].map((chunk) => ({ chunk, editable: false, why: "Sculpting works in the desktop app.", points: null }))],
    ["kit_land", { chunks: [7] }, [{ chunk: 7, editable: false, why: "Land is painted in the desktop app.", sea: [], map: null, zones: [], heights: [] }]],
  ] as const)("%s answers its fixed value without a call", async (cmd, args, want) => {
    expect(kitAnswerOutside(cmd, args)).toEqual({ answer: want });
    const calls: string[] = [];
    const send = guardedKit(async (c) => (calls.push(c), "called"), false);
    expect(await send(cmd, args)).toEqual(want);
    expect(calls).toEqual([]);
  });

  it("passes other commands on, and inside the desktop app every command", async () => {
    expect(kitAnswerOutside("kit_stock_add", { id: "pine" })).toBeNull();
    expect(kitAnswerOutside("kit_prefab_thumb", { id: "a" })).toBeNull();
    const calls: string[] = [];
    const send = async (c: string) => (calls.push(c), "called");
    expect(await guardedKit(send, false)("kit_prefab_shape", { id: "a" })).toBe("called");
    expect(await guardedKit(send, true)("kit_prefabs", {})).toBe("called");
    expect(calls).toEqual(["kit_prefab_shape", "kit_prefabs"]);
  });

  it("lets a kit save pass without a back end", async () => {
    const saves = new KitSaves(guardedKit(() => Promise.reject(new Error("no back end")), false), () => ({ placements: [], pieces: [], cuts: [] }));
    let log: EditLog = emptyLog(323, "k");
    log = addEntry(log, { kind: "place", label: "place", target: "kit", data: { before: [], after: [building()] } } as EditEntry);
    log = addEntry(log, { kind: "sculpt", label: "s", target: "t", data: [{ chunk: 323, sculpt: { before: null, after: Array(1089).fill(16) } }] } as EditEntry);
    expect(await saves.save(log)).toBeUndefined();
    expect(saves.pending(log)).toBe(false);
  });
});

describe("the placement ghost of the 3D view", () => {
  // A 2 × 1-cell prefab: a quad on the ground in its first cell and a triangle sharing the quad's east edge.
  const shape: PrefabShape = {
    w: 2,
    h: 1,
    pool: [
      [0, 0, 0],
      [32, 0, 0],
      [0, 0, 32],
      [32, 0, 32],
      [64, -40, 16],
    ],
    polys: [
      [0, 1, 3, 2],
      [1, 4, 3],
    ],
  };
  const ends = (seg: Float32Array) => Array.from({ length: seg.length / 6 }, (_, i) => [[...seg.slice(i * 6, i * 6 + 3)], [...seg.slice(i * 6 + 3, i * 6 + 6)]]);

  it("draws each edge once, at the corner cell, on the ground less the lift", () => {
    const seg = prefabOutline(shape, { col: 10, row: 20, rot: 0, lift: 8 }, -100);
    const lines = ends(seg);
    expect(lines.length).toBe(6); // four of the quad, two more of the triangle
    const x0 = 10 * 32 - 2048;
    const z0 = 20 * 32 - 2048;
    expect(lines[0]).toEqual([
      [x0, -108, z0],
      [x0 + 32, -108, z0],
    ]);
    expect(lines.some(([a, b]) => a[0] === x0 + 64 && a[1] === -148 && b[2] === z0 + 32)).toBe(true);
  });

  it.each([
    [0, [64, 16]],
    [1, [16, 64]],
    [2, [0, 16]],
    [3, [16, 0]],
  ] as const)("turns the points as placement does, rot %i", (rot, [x, z]) => {
    // The triangle's far point (64, 16) of the 64 × 32 area.
    const seg = prefabOutline({ ...shape, polys: [[4, 0]] }, { col: 0, row: 0, rot, lift: 0 }, 0);
    expect([seg[0], seg[2]]).toEqual([x - 2048, z - 2048]);
  });

  it("leaves out a polygon that names a point past the pool", () => {
    expect(ends(prefabOutline({ ...shape, polys: [[0, 1, 9], [0, 1, 3]] }, { col: 0, row: 0, rot: 0, lift: 0 }, 0)).length).toBe(3);
    expect(prefabOutline({ ...shape, polys: [] }, { col: 0, row: 0, rot: 0, lift: 0 }, 0).length).toBe(0);
  });

  it.each([
    ["no heights", null, 0],
    ["a flat floor at walk height 49", 49, 50],
    ["all blocked", -1, 0],
  ] as const)("stands on the ground around the footprint: %s", (_what, fill, want) => {
    const heights = fill === null ? null : new Int16Array(16384).fill(fill);
    expect(ghostGround(heights, { col: 10, row: 10, w: 2, h: 2 })).toBe(want);
  });

  it("takes the level met most often around it, the highest on a tie", () => {
    const heights = new Int16Array(16384).fill(-1);
    // The ring of a 2 × 2 footprint at 10, 10 is 12 cells: 5 at 30, 5 at 20, 2 at 10.
    const ring = [[9, 9], [10, 9], [11, 9], [12, 9], [9, 10], [12, 10], [9, 11], [12, 11], [9, 12], [10, 12], [11, 12], [12, 12]];
    ring.forEach(([c, r], i) => (heights[r * 128 + c] = i < 5 ? 29 : i < 10 ? 19 : 9));
    expect(ghostGround(heights, { col: 10, row: 10, w: 2, h: 2 })).toBe(20);
    // Past the chunk's edge the ring is cut off, never read.
    expect(ghostGround(new Int16Array(16384).fill(5), { col: 0, row: 0, w: 128, h: 128 })).toBe(0);
  });

  it("follows the cursor's footprint, turned and snapped", () => {
    const g = placementGhost(shape, [127, 127], { rot: 1, lift: 0, snap: 1 }, null)!;
    expect([g.col, g.row, g.w, g.h, g.ground]).toEqual([127, 126, 1, 2, 0]);
    expect(placementGhost(null, [1, 1], { rot: 0, lift: 0, snap: 1 }, null)).toBeNull();
    expect(placementGhost(shape, null, { rot: 0, lift: 0, snap: 1 }, null)).toBeNull();
  });
});

describe("the chunk's stored kit read", () => {
  const LOST = "the connection to the editor was lost";
  /** A back end whose commands fail the given number of times first (Infinity: always). */
  const backEnd = (fails: Record<string, number>) => {
    const asked: string[] = [];
    const send = async (cmd: string, args: Record<string, unknown>) => {
      asked.push(cmd);
      expect(args).toEqual({ chunk: 323 });
      if ((fails[cmd] ?? 0) > 0) {
        fails[cmd]--;
        throw LOST;
      }
      if (cmd === "kit_ground") return { paintable: false, map: null };
      return cmd === "kit_scene" ? [{ prefab: "stock-rock" }] : [];
    };
    return { send, asked };
  };
  it.each([
    ["all answer", {}, { scene: 1, ground: { paintable: false, map: null } }, 4],
    ["the scene lost once, then asked again", { kit_scene: 1 }, { scene: 1, ground: { paintable: false, map: null } }, 5],
    ["the ground view lost: none", { kit_ground: 1 }, { scene: 1, ground: null }, 4],
  ] as const)("%s", async (_, fails, want, asked) => {
    const b = backEnd({ ...fails });
    const got = await readStoredKit(b.send, 323, 3, async () => undefined);
    expect({ scene: got.scene.length, ground: got.ground }).toEqual(want);
    expect(b.asked).toHaveLength(asked);
  });
  it.each(["kit_scene", "kit_piece_moves", "kit_piece_cuts"])("%s never read fails the read instead of standing for an empty list", async (cmd) => {
    const b = backEnd({ [cmd]: Infinity });
    await expect(readStoredKit(b.send, 323, 3, async () => undefined)).rejects.toBe(LOST);
    expect(b.asked.filter((c) => c === cmd)).toHaveLength(3);
  });
});

describe("a Library list asked again", () => {
  const reader = (fails: number) => {
    let asked = 0;
    return {
      read: async () => {
        asked++;
        if (asked <= fails) throw new Error(`failure ${asked}`);
        return ["rock"];
      },
      asked: () => asked,
    };
  };
  it.each([
    [0, 1, ["rock"], []],
    [1, 2, ["rock"], [1]],
    [2, 3, ["rock"], [1, 2]],
  ])("%i failures: asked %i times", async (fails, asked, answer, pauses) => {
    const r = reader(fails);
    const paused: number[] = [];
    expect(await askAgain(r.read, 3, async (n) => void paused.push(n))).toEqual(answer);
    expect(r.asked()).toBe(asked);
    expect(paused).toEqual(pauses);
  });
  it("gives up after the last try with its failure", async () => {
    const r = reader(5);
    await expect(askAgain(r.read, 3, async () => undefined)).rejects.toThrow("failure 3");
    expect(r.asked()).toBe(3);
  });
});

describe("the Land tool's readiness", () => {
  const view = (over: Partial<LandView>): LandView => ({ chunk: 0, editable: true, why: null, sea: new Array(1024).fill(1), map: null, zones: [], heights: [], ...over });
  it.each([
    ["still being read", undefined, false, "Its land is still being read."],
    ["unreadable", undefined, true, "Its land couldn't be read; open the chunk again to try once more."],
    ["not editable, with its reason", view({ editable: false, why: "It is a town." }), false, "It is a town."],
    ["not editable, no reason", view({ editable: false, why: null }), false, "It can't take land."],
  ])("refuses a stroke on a chunk %s", (_, v, unreadable, text) => {
    expect(landRefusal(v, unreadable)).toBe(text);
    expect(landHint(v, unreadable)).toBe(text);
  });
  it("asks for a drag only once the chunk's land is read and takes land", () => {
    expect(landRefusal(view({}), false)).toBeNull();
    expect(landHint(view({}), false)).toBe("Drag over the sea to paint new land; Dock puts a boarding dock on its shore.");
  });
});
