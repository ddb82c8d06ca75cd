import { describe, expect, it } from "vitest";
import {
  cameraTexts,
  chunkSquare,
  type ChunkRecord,
  exportFolderName,
  gameSource,
  firstVisibleSquare,
  IDLE_READING,
  interiorGroups,
  interiorTileTip,
  layerForKey,
  liveDot,
  markPoint,
  MAP_SIZE,
  panByKey,
  readoutParts,
  repeatStarts,
  squareAt,
  START_VIEW,
  storyNote,
  tooltipLeft,
  warpReason,
} from "./worldMap";
import { flyByKey } from "../pages/worldOrbit";

const none = { ctrlKey: false, altKey: false, metaKey: false };

describe("the page frame's keys and texts", () => {
  it.each([
    ["g", none, "grid"],
    ["Z", none, "zones"],
    ["d", none, "doors"],
    ["N", none, "coverage"],
    ["h", none, "heights"],
    ["t", none, null],
    ["g", { ...none, ctrlKey: true }, null],
    ["h", { ...none, metaKey: true }, null],
    ["Enter", none, null],
  ])("key %s with %o toggles %s", (key, mods, want) => {
    expect(layerForKey(key, mods)).toBe(want);
  });

  it("says what the live preset shows and where flags come from", () => {
    expect(liveDot(IDLE_READING)).toEqual({ tone: "warning", label: "Showing a new game" });
    expect(liveDot({ ...IDLE_READING, status: "ready" })).toEqual({ tone: "success", label: "Showing the game's flags" });
    expect(storyNote("live", "emu")).toBe("Live reads the game's event flags from PCSX-Redux when you pick it and when the game changes chunk.");
    expect(storyNote("live", "inproc")).toBe("Live reads the event flags of the game on the Play screen when you pick it and when the game changes chunk.");
    expect(storyNote("live", null)).toMatch(/until then it shows a new game\.$/);
    expect(storyNote("ch2", "inproc")).toBe("Chapter presets set only the chapter flags, so many placements show their fallback.");
  });

  // The game on the Play screen wins over the outside emulator, for reading flags and for warps.
  it.each([
    [false, false, null, "Start the game on the Play screen, or connect to PCSX-Redux from the emulator chip in the title bar"],
    [true, false, "inproc", null],
    [false, true, "emu", null],
    [true, true, "inproc", null],
  ])("with the game running %s and an emulator attached %s the game is reached through %j and a warp is refused with %j", (running, attached, source, why) => {
    expect(gameSource(running, attached)).toBe(source);
    expect(warpReason(running, attached)).toBe(why);
  });

  it("reads chunk 39 like any chunk: no stored capture", () => {
    expect(cameraTexts(39, { running: false, chunk: null })).toEqual({ tag: null, caption: "Game camera · warp the emulator here to capture", away: null });
    expect(cameraTexts(39, { running: true, chunk: 5 })).toEqual({ tag: "Live · chunk 5", caption: "The game is on chunk 5", away: 5 });
    expect(cameraTexts(5, { running: true, chunk: 5 }).caption).toBe("Game camera · live from the built-in emulator");
  });

  it("names the export folder as the back end writes it", () => {
    expect(exportFolderName(39)).toBe("chunk-039");
    expect(exportFolderName(523)).toBe("chunk-523");
  });
});

describe("drawing the overworld map", () => {
  it("covers the view with repeats from one step before to one step past", () => {
    const starts = repeatStarts(-44, 1152, 862);
    expect(starts[0]).toBeLessThanOrEqual(-44 - 1152);
    expect(starts.at(-1)!).toBeGreaterThanOrEqual(862);
    for (let i = 1; i < starts.length; i++) expect(starts[i] - starts[i - 1]).toBe(1152);
    // Every offset the map can be at gives the same cover of the view.
    for (const o of [-5000, -1152, 0, 300, 1151, 9000]) {
      const s = repeatStarts(o, 288, 1000);
      expect(s[0]).toBeLessThanOrEqual(-288);
      expect(s.at(-1)!).toBeGreaterThanOrEqual(1000);
      expect(((s[0] - o) % 288) + 0).toBeCloseTo(0);
    }
  });

  it("places a mark inside its chunk's square", () => {
    expect(markPoint(0, 32, -2048, 2048)).toEqual([0, 32]);
    expect(markPoint(0, 32, 0, 0)).toEqual([32, 64]);
  });

  it.each([
    // Map point, chunk, the repeat's corner.
    [[0, 32], 0, [0, 32]],
    [[32, 96], 1, [32, 96]],
    [[1152 + 10, 40], 0, [1152, 32]],
    [[-1152 + 10, 40], 0, [-1152, 32]],
    // The last square of an odd row runs past the map's edge and wraps.
    [[1150, 100], 35, [1120, 96]],
    [[2, 100], 35, [-32, 96]],
  ])("the square at %j is chunk %i at %j", (point, id, corner) => {
    expect(squareAt(point[0], point[1])).toEqual({ id, u: corner[0], v: corner[1] });
  });

  it("finds chunk 42's first repeat inside the start view", () => {
    const sq = firstVisibleSquare(42, START_VIEW, 862, 794);
    const own = chunkSquare(42);
    expect((sq.u - own.u) % MAP_SIZE).toBe(0);
    const x = START_VIEW.ox + sq.u * START_VIEW.z, y = START_VIEW.oy + sq.v * START_VIEW.z;
    expect(x).toBeGreaterThanOrEqual(0);
    expect(x).toBeLessThan(862);
    expect(y).toBeGreaterThanOrEqual(0);
    expect(y).toBeLessThan(794);
  });

  it("keeps the tooltip inside the view", () => {
    expect(tooltipLeft(100, 164, 862)).toBe(170);
    expect(tooltipLeft(700, 764, 862)).toBe(700 - 226);
    // A box near both edges of a narrow view: the tip stays inside the left edge.
    expect(tooltipLeft(120, 184, 300)).toBe(0);
  });

  it("reads out a chunk, and with Shift the point and cell under the pointer", () => {
    expect(readoutParts(1, null)).toEqual(["chunk 1", "grid 1, 1", "world 2048, \u22124096"]);
    expect(readoutParts(0, { u: 32, v: 64 })).toEqual(["chunk 0", "grid 0, 0", "world 0, 0", "cell 64, 64"]);
    expect(readoutParts(400, null)).toEqual(["chunk 400"]);
  });

  it("pans a tenth of the smaller side per arrow key, other keys leave it", () => {
    expect(panByKey({ z: 1, ox: 0, oy: 0 }, "ArrowLeft", 1000, 800)).toEqual({ z: 1, ox: 80, oy: 0 });
    expect(panByKey({ z: 1, ox: 0, oy: 0 }, "ArrowDown", 1000, 800)).toEqual({ z: 1, ox: 0, oy: -80 });
    expect(panByKey({ z: 1, ox: 0, oy: 0 }, "a", 1000, 800)).toBeNull();
  });
});

describe("the interiors grid's groups", () => {
  const packs = new Map<number, number>([
    [324, 1],
    [325, 1],
    [330, 10],
    [342, 4],
    [400, 19],
    [404, 2],
  ]);
  const packOf = (id: number) => packs.get(id) ?? null;

  it("lists all 50 groups for no query, packs in member order, inherited when none", () => {
    const { groups, matching } = interiorGroups("  ", packOf, new Map());
    expect(groups).toHaveLength(50);
    expect(matching).toBe(200);
    expect(groups[0]).toEqual({ first: 324, ids: [324, 325, 326, 327], matches: [true, true, true, true], names: "No names yet", packs: [1] });
    expect(groups[2].packs).toEqual([]);
  });

  it("matches npc/1 to packs 1 and 10 to 19, and dims the rest of a group", () => {
    const { groups, matching } = interiorGroups("NPC/1", packOf, new Map());
    expect(groups.map((g) => g.first)).toEqual([324, 328, 400]);
    expect(groups[1].matches).toEqual([false, false, true, false]);
    expect(matching).toBe(4);
  });

  it("matches ids and names, and joins a group's names", () => {
    const labels = new Map([
      [401, "Castle 342 hall"],
      [402, "Cellar"],
    ]);
    const { groups } = interiorGroups("342", packOf, labels);
    expect(groups.map((g) => g.first)).toEqual([340, 400]);
    expect(groups[1].names).toBe("Castle 342 hall · Cellar");
    expect(interiorGroups("nothing like it", packOf, labels).groups).toEqual([]);
  });

  it("gives a tile its tip", () => {
    const record = { polygons: 812, heights: { distinct: 3, min: 0, max: 9 } } as ChunkRecord;
    expect(interiorTileTip(326, record)).toBe("chunk 326 · slot 2 · 812 polygons · 3 heights · double-click to edit");
    expect(interiorTileTip(327, undefined)).toBe("chunk 327 · slot 3 · double-click to edit");
  });
});

describe("flying the 3D views by keys", () => {
  const start = { target: [100, -50, 200] as [number, number, number], yaw: 0, pitch: -0.5, distance: 2000 };
  it.each([
    ["ArrowUp", [100, 300]],
    ["ArrowDown", [100, 100]],
    ["ArrowLeft", [0, 200]],
    ["ArrowRight", [200, 200]],
  ])("%s moves the target a twentieth of the distance to %j, height kept", (key, [x, z]) => {
    const next = flyByKey(start, key)!;
    expect(next.target[0]).toBeCloseTo(x);
    expect(next.target[2]).toBeCloseTo(z);
    expect([next.target[1], next.yaw, next.pitch, next.distance]).toEqual([-50, 0, -0.5, 2000]);
  });
  it("leaves other keys", () => {
    expect(flyByKey(start, "a")).toBeNull();
  });
});
