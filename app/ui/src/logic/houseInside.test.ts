import { describe, expect, test } from "vitest";
import { blankDesign, centrePreset, type HouseDesign } from "./house";
import {
  freeFlag,
  freeFlagOrder,
  freeFlagsOf,
  hatchClick,
  insideExtent,
  insideRooms,
  keepClearPlaces,
  newAction,
  pieceRefusal,
  rescaleInside,
  residentRefusal,
  roomName,
  roomSize,
  routeRefusal,
  stairRefusal,
  storeyRooms,
  wallAllowed,
  wallsBetween,
  storeyArea,
  shopCatalogue,
  storeyProblemCells,
  withCellar,
} from "./houseInside";

// eslint-disable-next-line @typescript-eslint/no-explicit-any
const nodeModule = (name: string): Promise<any> => import(/* @vite-ignore */ name);

function filled(d: Partial<HouseDesign> & Pick<HouseDesign, "name" | "storeys" | "wings">): HouseDesign {
  return { ...blankDesign(), walls: [], chimneys: [], ...d };
}

describe("the inside plan case file the core runs too", async () => {
  const text: string = (await nodeModule("node:fs")).readFileSync(new URL("../../../tw-core/house/testdata/inside_plan_cases.txt", import.meta.url), "utf8");
  type Case = { line: number; design: HouseDesign; rooms?: string; clear?: string; scales: [number, string][] };
  const cases: Case[] = [];
  text.split("\n").forEach((raw, i) => {
    const line = raw.replace(/\r$/, "");
    if (line === "" || line.startsWith("#")) return;
    const scale = /^scale (\d+) => (.*)$/.exec(line);
    if (line.startsWith("design ")) cases.push({ line: i + 1, design: filled(JSON.parse(line.slice(7))), scales: [] });
    else if (line.startsWith("rooms => ")) cases[cases.length - 1].rooms = line.slice(9);
    else if (line.startsWith("clear => ")) cases[cases.length - 1].clear = line.slice(9);
    else if (scale) cases[cases.length - 1].scales.push([Number(scale[1]), scale[2]]);
    else throw new Error(`inside_plan_cases.txt:${i + 1}: not a case line`);
  });
  test("holds the cases", () => expect(cases.length).toBeGreaterThanOrEqual(6));
  test.each(cases.filter((c) => c.rooms !== undefined))("line $line: the rooms", (c) => expect(JSON.stringify(insideRooms(c.design).map((r) => [r.storey, r.key, r.cells.length, r.set]))).toBe(c.rooms));
  test.each(cases.filter((c) => c.clear !== undefined))("line $line: the keep-clear places", (c) => expect(JSON.stringify(keepClearPlaces(c.design).map((k) => [k.storey, k.cell, k.name]))).toBe(c.clear));
  test.each(cases.filter((c) => c.scales.length > 0))("line $line: rescaled", (c) => {
    for (const [scale, want] of c.scales) {
      const i = rescaleInside(c.design, scale).inside!;
      expect(JSON.stringify([...(i.furniture ?? []).map((p) => p.at), ...(i.residents ?? []).map((r) => r.at)])).toBe(want);
      expect(i.scale).toBe(scale);
    }
  });
});

// A 3 × 2 house, ground floor half-modules x 4..9 and z 4..7, a door south at module (3, 2).
const house = (inside: HouseDesign["inside"] = {}, more: Partial<HouseDesign> = {}): HouseDesign =>
  filled({ name: "H", storeys: 2, wings: [{ at: [2, 2], length: 3, along: "x" }], walls: [{ storey: 0, at: [3, 2], side: "south", kind: "door" }], inside, ...more });

describe("rooms", () => {
  test("names and sizes", () => {
    const d = house({ walls: [4, 5, 6, 7].map((z) => ({ storey: 0, at: [6, z] as [number, number], along: "z" as const })), rooms: [{ storey: 0, at: [7, 5], name: "Kitchen", floor: "planks", walls: "logs" }] });
    const rooms = storeyRooms(d, 0);
    expect(rooms.map((r) => roomName(d, rooms, r))).toEqual(["Room 1", "Kitchen"]);
    expect(rooms.map((r) => roomSize(r, 150))).toEqual(["1.5 × 3", "3 × 3"]);
    expect(roomSize(rooms[0], 200)).toBe("2 × 4");
    const upper = storeyRooms(d, 1);
    expect(roomName(d, upper, upper[0])).toBe("Room");
    const cellar = withCellar(d, true);
    expect(roomName(cellar, storeyRooms(cellar, -1), storeyRooms(cellar, -1)[0])).toBe("Cellar");
  });
  test("the cellar goes at the plan's corner, at most 8 by 8, and takes what was below ground with it", () => {
    const on = withCellar(house(), true);
    expect(on.inside!.cellar).toEqual({ outline: [[2, 2, 3, 2]] });
    expect(withCellar(filled({ name: "H", storeys: 1, wings: [], inside: {} }), true).inside!.cellar).toEqual({ outline: [[6, 6, 2, 2]] });
    expect(withCellar(filled({ name: "H", storeys: 1, wings: [{ at: [0, 0], length: 10, along: "x" }], inside: {} }), true).inside!.cellar!.outline[0]).toEqual([0, 0, 8, 2]);
    const dug = { ...on, inside: { ...on.inside!, walls: [{ storey: -1, at: [5, 5] as [number, number], along: "x" as const }, { storey: 0, at: [5, 5] as [number, number], along: "x" as const }], furniture: [{ storey: -1, item: "barrel", at: [12, 12] as [number, number] }] } };
    const off = withCellar(dug, false).inside!;
    expect(off.cellar).toBeUndefined();
    expect(off.walls).toEqual([{ storey: 0, at: [5, 5], along: "x" }]);
    expect(off.furniture).toEqual([]);
  });
  test("the extent: the wing bounds grown by the cellar and the hatch, and a module round", () => {
    expect(insideExtent(house())).toEqual({ minX: 1, minZ: 1, endX: 6, endZ: 5 });
    expect(insideExtent(filled({ name: "H", storeys: 1, wings: [] }))).toEqual({ minX: 5, minZ: 5, endX: 11, endZ: 11 });
    expect(insideExtent(house({ cellar: { outline: [[1, 2, 2, 2]], hatch: { at: [2, 0], side: "south" } } }))).toEqual({ minX: 0, minZ: -1, endX: 6, endZ: 5 });
  });
});

describe("walls", () => {
  test.each([
    ["across the middle", { at: [6, 5], along: "z" }, true],
    ["along the outside edge", { at: [4, 4], along: "x" }, false],
    ["off the storey", { at: [11, 5], along: "z" }, false],
    ["between the front door's two half-modules", { at: [7, 4], along: "z" }, false],
    ["between a door half-module and its landing", { at: [6, 5], along: "x" }, false],
    ["beside the door", { at: [6, 4], along: "z" }, true],
  ] as const)("%s", (_, w, ok) => {
    const d = house();
    expect(wallAllowed(d, storeyArea(d, 0), 0, { at: [...w.at], along: w.along })).toBe(ok);
    // Upper storeys have no front door.
    if (w.at[0] === 7) expect(wallAllowed(d, storeyArea(d, 1), 1, { at: [...w.at], along: w.along })).toBe(true);
  });
  test("a drag runs along the longer axis, smaller to larger", () => {
    expect(wallsBetween([8, 4], [6, 5])).toEqual([
      { at: [6, 4], along: "x" },
      { at: [7, 4], along: "x" },
    ]);
    expect(wallsBetween([6, 4], [6, 7])).toEqual([4, 5, 6].map((z) => ({ at: [6, z], along: "z" })));
    expect(wallsBetween([6, 4], [6, 4])).toEqual([]);
  });
  test("dragging across a half-module off the storey keeps the allowed walls on either side", () => {
    const d = filled({ name: "H", storeys: 1, wings: [{ at: [1, 1], length: 2, along: "z" }, { at: [4, 1], length: 2, along: "z" }], inside: {} });
    const area = storeyArea(d, 0);
    const kept = wallsBetween([2, 3], [10, 3]).filter((w) => wallAllowed(d, area, 0, w));
    expect(kept.map((w) => w.at[0])).toEqual([2, 3, 4, 5, 8, 9]);
  });
});

describe("placing", () => {
  test.each([
    ["on open floor", [25, 18], null],
    ["off the storey", [40, 18], "That's off the storey"],
    ["in the front door's way", [19, 13], "They'd stand in the way of the front door"],
    ["on a piece", [27, 21], "A piece of furniture stands there"],
    ["where someone stands", [15, 20], "Someone stands there already"],
  ] as const)("a resident %s", (_, cell, why) => {
    const d = house({ furniture: [{ storey: 0, item: "table", at: [26, 20] }], residents: [{ storey: 0, at: [15, 20], pack: 6, slot: 5, line: "Hi" }] });
    expect(residentRefusal(d, [{ id: "table", name: "Table", w: 3, h: 2, polygons: 10 }], 0, [...cell])).toBe(why);
  });
  test("the resident being moved doesn't refuse its own cell", () => {
    const d = house({ residents: [{ storey: 0, at: [15, 20], pack: 6, slot: 5, line: "Hi" }] });
    expect(residentRefusal(d, [], 0, [15, 20], 0)).toBeNull();
  });
  test.each([
    ["inside", [13, 18], [3, 2], null],
    ["running off", [28, 18], [3, 2], "It runs off the storey"],
    ["over the doorway", [18, 12], [2, 2], "It stands in the way of the front door"],
  ] as const)("a piece %s", (_, at, size, why) => expect(pieceRefusal(house(), 0, [...at], [...size])).toBe(why));
  test.each([
    ["up from the ground floor", { storey: 0, at: [8, 5], rises: "north" }, null],
    ["from the top storey", { storey: 1, at: [8, 5], rises: "north" }, "There's no storey above it"],
    ["with its head outside", { storey: 0, at: [8, 7], rises: "north" }, "Both its half-modules must be inside the storey and the one above"],
    ["onto another stair", { storey: 0, at: [8, 6], rises: "east" }, "Another stair is there"],
  ] as const)("a stair %s", (_, s, why) => {
    const d = house(_ === "onto another stair" ? { stairs: [{ storey: 0, at: [8, 5], rises: "north" }] } : {});
    expect(stairRefusal(d, { ...s, at: [...s.at] })).toBe(why);
  });
  test("route stops: at most six, on the storey, off the furniture", () => {
    const r = { storey: 0, at: [15, 15] as [number, number], pack: 6, slot: 5, line: "Hi", route: [] as [number, number][] };
    const d = house({ furniture: [{ storey: 0, item: "table", at: [20, 20] }] });
    const entries = [{ id: "table", name: "Table", w: 1, h: 1, polygons: 1 }];
    expect(routeRefusal(d, entries, r, [16, 16])).toBeNull();
    expect(routeRefusal(d, entries, r, [40, 16])).toEqual(["The route can't stop there", "That's off the storey."]);
    expect(routeRefusal(d, entries, r, [20, 20])).toEqual(["The route can't stop there", "A piece of furniture stands there."]);
    expect(routeRefusal(d, entries, { ...r, route: Array.from({ length: 6 }, () => [16, 16] as [number, number]) }, [17, 17])![0]).toBe("A route has at most 6 stops");
  });
  test("the hatch: on the plot's open ground over the cellar, turned by a second click", () => {
    const yard = { at: [0, 0] as [number, number], size: [8, 6] as [number, number], fence: false, gates: [], patches: [], props: [] };
    const d = withCellar(house({}, { yard }), true);
    d.inside!.cellar!.outline.push([2, 1, 1, 1]);
    expect(hatchClick(house(), [2, 1])).toEqual({ refused: ["The hatch stands on the plot", "Give the house a yard first (Outside · Yard), then put the hatch on its open ground."] });
    expect(hatchClick(d, [3, 2])).toEqual({ refused: ["The hatch stands on the plot", "Click a module of the plot's open ground, over the cellar."] });
    expect(hatchClick(d, [6, 4])).toEqual({ refused: ["The hatch leads straight down", "Put it over the cellar: draw the cellar's outline under that module first (Outline)."] });
    const placed = hatchClick(d, [2, 1]);
    if (!("design" in placed)) throw new Error("refused");
    expect(placed.design.inside!.cellar!.hatch).toEqual({ at: [2, 1], side: "east" });
    const turned = hatchClick(placed.design, [2, 1]);
    if (!("design" in turned)) throw new Error("refused");
    expect(turned.design.inside!.cellar!.hatch).toEqual({ at: [2, 1], side: "south" });
  });
  test("actions and free flags", () => {
    expect(newAction("examine", "Oven", 0)).toEqual({ kind: "examine", line: "It's an oven." });
    expect(newAction("examine", "Bed", 0)).toEqual({ kind: "examine", line: "It's a bed." });
    expect(newAction("chest", "Chest", 515)).toEqual({ kind: "chest", item: 1, flag: 515 });
    expect(newAction("rest", "Bed", 0)).toEqual({ kind: "rest", wake: "south" });
    const d = house({ furniture: [{ storey: 0, item: "chest", at: [1, 1], action: { kind: "chest", item: 1, flag: 256 } }], locks: [{ door: { kind: "front", at: [3, 2], side: "south" }, flag: 257 }] });
    expect(freeFlag(d, null)).toBe(258);
    expect(freeFlag(d, [256, 257])).toBe(416);
  });
  test("the flag index's free flags: below its count, none its scripts use or its list names", () => {
    const index = (count: number) => ({ cats: "U".repeat(count), sites: { "256": [{}], "300": [] }, known: { "257": "door open" } });
    const plain = freeFlagsOf(index(512));
    expect(plain.slice(0, 3)).toEqual([258, 259, 260]);
    expect(plain).toContain(300);
    expect(plain.some((f) => f >= 512)).toBe(false);
    expect(freeFlagsOf(index(600)).slice(0, 2)).toEqual([512, 513]);
    expect(freeFlagsOf({ cats: "", sites: {}, known: {} })[0]).toBe(256);
  });
  test.each([
    // An engine of 512 flags has none from 512 up: the check refuses a flag at or past the count.
    { limit: 512, first: 256, last: 239, count: 256 + 176 },
    { limit: 600, first: 512, last: 239, count: 88 + 256 + 176 },
  ])("free flags stay below the engine's $limit flags", ({ limit, first, last, count }) => {
    const order = [...freeFlagOrder(limit)];
    expect(order[0]).toBe(first);
    expect(order.at(-1)).toBe(last);
    expect(order.length).toBe(count);
    expect(order.every((f) => f > 0 && f < limit && f !== 0xf8)).toBe(true);
  });
});

test("centring a preset moves its inside with it: half-modules twice, cells 2N times the modules", () => {
  const d = filled({
    name: "H",
    storeys: 1,
    wings: [{ at: [0, 0], length: 2, along: "x" }],
    walls: [{ storey: 0, at: [0, 0], side: "south", kind: "door" }],
    inside: { scale: 150, walls: [{ storey: 0, at: [2, 0], along: "z" }], furniture: [{ storey: 0, item: "bed-quilt", at: [1, 2] }], residents: [{ storey: 0, at: [3, 3], pack: 6, slot: 5, line: "Hi", route: [[4, 4]] }], cellar: { outline: [[0, 0, 2, 2]], hatch: { at: [2, 0], side: "east" } }, locks: [{ door: { kind: "front", at: [0, 0], side: "south" }, flag: 512 }] },
  });
  const c = centrePreset(d);
  expect(c.wings[0].at).toEqual([7, 7]);
  const i = c.inside!;
  expect(i.walls![0].at).toEqual([16, 14]);
  expect(i.furniture![0].at).toEqual([43, 44]);
  expect(i.residents![0]).toMatchObject({ at: [45, 45], route: [[46, 46]] });
  expect(i.cellar).toEqual({ outline: [[7, 7, 2, 2]], hatch: { at: [9, 7], side: "east" } });
  expect(i.locks![0].door).toEqual({ kind: "front", at: [7, 7], side: "south" });
  expect(keepClearPlaces(c).map((k) => k.cell)).toEqual(keepClearPlaces(d).map((k) => [k.cell[0] + 14, k.cell[1] + 14]));
});

describe("the problems the inside plan marks", () => {
  // Ground and upper floor over modules x 2..4, z 2..3; a one-module cellar at (0, 0), off the house; someone
  // upstairs in module (4, 3) (inside cell (27, 21) at 1.5×, six cells a module); stairs from the cellar
  // up in module (2, 2).
  const d = house({ cellar: { outline: [[0, 0, 1, 1]] }, residents: [{ storey: 1, at: [27, 21], facing: 4, pack: 6, slot: 5, name: "Meg", line: "" }], stairs: [{ storey: -1, at: [4, 5], rises: "north" }] });
  const problems = [{ at: [3, 2] as [number, number] }, { at: null }, { at: [0, 0] as [number, number] }, { at: [9, 9] as [number, number] }, { at: [3, 2] as [number, number] }, { at: [4, 3] as [number, number] }, { at: [2, 2] as [number, number] }];
  test.each([
    [0, [[3, 2], [9, 9], [2, 2]]],
    [1, [[3, 2], [4, 3]]],
    [-1, [[0, 0], [2, 2]]],
  ])("storey %i", (storey, want) => expect(storeyProblemCells(d, storey, problems)).toEqual(want));
  test("a storey the house doesn't have marks nothing", () => expect(storeyProblemCells(d, 4, problems)).toEqual([]));
});

test("the shops go by number with their items' names", () => {
  expect(shopCatalogue([{ id: 0, items: [2, 9] }, { id: 1, items: [] }], [{ id: 2, name: "Herb" }, { id: 3, name: "" }])).toEqual([{ id: 0, items: ["Herb", "#9"] }, { id: 1, items: [] }]);
});
