import { describe, expect, test } from "vitest";
import {
  houseViewFrame,
  applyEdit,
  blankDesign,
  centrePreset,
  cleanDesign,
  defaultPlot,
  dragPlot,
  layPlot,
  dragWing,
  exportName,
  type History,
  type HouseDesign,
  moveProp,
  moveWing,
  outsideDoors,
  readDraft,
  roofLines,
  sightFloorPoint,
  sightScreen,
  walkCellOf,
  redo,
  storeyName,
  storeyStepWhy,
  summarisePlan,
  undo,
  UNDO_STEPS,
  wallAt,
  wallClick,
  wallPosition,
  wingFits,
  withStoreys,
  yardBarText,
  yardHoverText,
  gateClick,
  eraseYardAt,
  hoverDescription,
  patchCounts,
  PATH_MATERIALS,
  BED_MATERIALS,
} from "./house";

// eslint-disable-next-line @typescript-eslint/no-explicit-any
const nodeModule = (name: string): Promise<any> => import(/* @vite-ignore */ name);

/** A design as the reader fills it in: the page always holds whole records. */
function filled(d: Partial<HouseDesign> & Pick<HouseDesign, "name" | "storeys" | "wings">): HouseDesign {
  return { ...blankDesign(), walls: [], chimneys: [], ...d };
}

describe("the plan case file the core runs too", async () => {
  const text: string = (await nodeModule("node:fs")).readFileSync(new URL("../../../tw-core/house/testdata/plan_cases.txt", import.meta.url), "utf8");
  const cases: { line: number; design: HouseDesign; chip?: string; doors?: string }[] = [];
  text.split("\n").forEach((raw, i) => {
    const line = raw.replace(/\r$/, "");
    if (line === "" || line.startsWith("#")) return;
    if (line.startsWith("design ")) cases.push({ line: i + 1, design: filled(JSON.parse(line.slice(7))) });
    else if (line.startsWith("chip => ")) cases[cases.length - 1].chip = line.slice(8);
    else if (line.startsWith("doors => ")) cases[cases.length - 1].doors = line.slice(9);
    else throw new Error(`plan_cases.txt:${i + 1}: not a case line`);
  });
  test("holds enough cases", () => expect(cases.length).toBeGreaterThan(10));
  test.each(cases.filter((c) => c.chip !== undefined))("line $line: the chip", (c) => expect(summarisePlan(c.design)).toBe(c.chip));
  test.each(cases.filter((c) => c.doors !== undefined))("line $line: the outside doors", (c) => expect(JSON.stringify(outsideDoors(c.design))).toBe(c.doors));
});

const cottage = (storeys = 2): HouseDesign =>
  filled({
    name: "Mill",
    storeys,
    wings: [{ at: [2, 2], length: 3, along: "x" }],
    walls: [
      { storey: 0, at: [3, 2], side: "south", kind: "door" },
      { storey: 1, at: [2, 2], side: "south", kind: "window" },
      { storey: 1, at: [3, 2], side: "north", kind: "window" },
    ],
    chimneys: [[2, 3]],
    extras: [
      { kind: "porch", storey: 0, at: [3, 2], side: "south" },
      { kind: "balcony", storey: 1, at: [4, 3], side: "east" },
    ],
  });

describe("clean-up and the undo stack", () => {
  test("one storey lower drops the upper walls and the balcony in the same step", () => {
    const start: History = { design: cottage(), past: [], future: [] };
    const lower = applyEdit(start, withStoreys(start.design, 1));
    expect(lower.design.walls).toEqual([{ storey: 0, at: [3, 2], side: "south", kind: "door" }]);
    expect(lower.design.extras).toEqual([{ kind: "porch", storey: 0, at: [3, 2], side: "south" }]);
    expect(lower.past).toHaveLength(1);
    // One undo brings all of it back.
    expect(undo(lower).design).toEqual(start.design);
    expect(redo(undo(lower)).design).toEqual(lower.design);
  });

  test.each([
    ["a wall facing the house", { walls: [{ storey: 0, at: [2, 2], side: "north", kind: "window" }] }, { walls: [] }],
    ["a chimney off the house", { chimneys: [[9, 9]] }, { chimneys: [] }],
    ["an extra against the house", { extras: [{ kind: "porch", storey: 0, at: [2, 2], side: "north" }] }, { extras: [] }],
  ] as const)("drops %s", (_, extra, want) => {
    const d = { ...filled({ name: "H", storeys: 1, wings: [{ at: [2, 2], length: 3, along: "x" }] }), ...extra } as unknown as HouseDesign;
    expect(cleanDesign(d)).toMatchObject(want);
  });

  test("a plot holding the house keeps gates on its edge and patches on open ground only", () => {
    const d = filled({
      name: "H",
      storeys: 1,
      wings: [{ at: [3, 3], length: 2, along: "x" }],
      yard: {
        at: [2, 2],
        size: [4, 4],
        fence: true,
        gates: [
          { at: [3, 2], side: "south" },
          { at: [3, 3], side: "south" },
        ],
        patches: [
          { at: [2, 2], material: 3 },
          { at: [3, 3], material: 3 },
          { at: [9, 9], material: 3 },
        ],
        props: [],
      },
    });
    const y = cleanDesign(d).yard!;
    expect(y.gates).toEqual([{ at: [3, 2], side: "south" }]);
    expect(y.patches).toEqual([{ at: [2, 2], material: 3 }]);
    // A plot that no longer holds the house keeps them.
    const moved: HouseDesign = { ...d, wings: [{ at: [10, 10], length: 2, along: "x" }] };
    expect(cleanDesign(moved).yard!.gates).toHaveLength(2);
  });

  test("the 201st edit drops the oldest step; an edit that changes nothing is no step", () => {
    let h: History = { design: blankDesign(), past: [], future: [] };
    for (let i = 1; i <= UNDO_STEPS + 1; ++i) h = applyEdit(h, { ...h.design, name: `House ${i}` });
    expect(h.past).toHaveLength(UNDO_STEPS);
    expect(h.past[0].name).toBe("House 1");
    expect(applyEdit(h, { ...h.design })).toBe(h);
    // A new edit after an undo clears the redo stack.
    const back = undo(h);
    expect(back.future).toHaveLength(1);
    expect(applyEdit(back, { ...back.design, name: "Other" }).future).toEqual([]);
  });
});

describe("drawing on the plan", () => {
  test.each([
    [[3, 3], [3, 9], { at: [3, 3], length: 7, along: "z" }],
    [[3, 9], [3, 3], { at: [3, 3], length: 7, along: "z" }],
    [[1, 5], [14, 6], { at: [1, 5], length: 8, along: "x" }],
    [[4, 15], [6, 15], { at: [4, 14], length: 3, along: "x" }],
    [[2, 2], [2, 2], { at: [2, 2], length: 1, along: "x" }],
  ] as const)("a drag from %j to %j", (a, b, want) => expect(dragWing([...a], [...b])).toEqual(want));

  test("wings stay on the plan and off each other", () => {
    const d = filled({ name: "H", storeys: 1, wings: [{ at: [2, 2], length: 3, along: "x" }] });
    expect(wingFits(d, { at: [4, 3], length: 2, along: "z" })).toBe(false);
    expect(wingFits(d, { at: [5, 2], length: 2, along: "z" })).toBe(true);
    expect(wingFits(d, { at: [15, 2], length: 2, along: "z" })).toBe(false);
    expect(wingFits(d, { at: [0, 0], length: 9, along: "x" })).toBe(false);
  });

  test("a moved wing carries its walls and chimneys", () => {
    const d = cottage(1);
    const moved = moveWing(d, 0, [6, 6])!;
    expect(moved.walls[0].at).toEqual([7, 6]);
    expect(moved.chimneys).toEqual([[6, 7]]);
    expect(moveWing({ ...d, wings: [...d.wings, { at: [8, 8], length: 2, along: "x" }] }, 0, [7, 7])).toBeNull();
  });

  test("walls: a click toggles the tool's kind, a shift-click steps back, doors stay downstairs", () => {
    const d = cottage(2);
    const plain = wallClick(d, 1, [2, 2], "south", "window", false);
    expect("design" in plain && plain.design.walls.some((s) => s.storey === 1 && s.at[0] === 2 && s.at[1] === 2)).toBe(false);
    const door = wallClick(d, 0, [2, 2], "south", "window", true);
    expect("design" in door && door.design.walls.find((s) => s.at[0] === 2 && s.storey === 0)?.kind).toBe("door");
    expect(wallClick(d, 1, [4, 3], "east", "door", false)).toEqual({ refused: ["Doors go on the ground floor", "A door needs ground under it. Upstairs walls take logs or a window."] });
    expect(wallAt(d, 0, 3.5, 2.05)).toEqual({ at: [3, 2], side: "south" });
    expect(wallAt(d, 0, 3.5, 2.5)).toBeNull();
    expect(wallPosition(d, [3, 2], "south")).toBe("South wall of wing 1, module 2");
  });

  test("plots: the default round the house, and at most 12 a side", () => {
    const d = filled({ name: "H", storeys: 1, wings: [{ at: [0, 3], length: 3, along: "x" }] });
    expect(defaultPlot(d)).toMatchObject({ at: [0, 2], size: [4, 4], fence: true });
    expect(defaultPlot(blankDesign())).toMatchObject({ at: [5, 5], size: [6, 6] });
    expect(dragPlot([0, 0], [12, 3])).toEqual({ refused: "A plot is at most 12 modules on a side" });
    expect(dragPlot([11, 3], [0, 0])).toEqual({ at: [0, 0], size: [12, 4] });
  });

  test("a plot laid by a drag: a new one fenced, the house held, props off it dropped", () => {
    const d = filled({ name: "H", storeys: 1, wings: [{ at: [3, 3], length: 2, along: "x" }] });
    const cart = [{ id: "hay-cart", name: "Hay cart", w: 3, h: 1, polygons: 5 }];
    const laid = layPlot(d, cart, [1, 1], [6, 5]);
    expect(laid).toEqual({ design: { ...d, yard: { at: [1, 1], size: [6, 5], fence: true, gates: [], patches: [], props: [] } } });
    expect(layPlot(d, cart, [1, 1], [3, 5])).toEqual({ refused: "The plot has to hold the whole house" });
    expect(layPlot(d, cart, [0, 0], [12, 5])).toEqual({ refused: "A plot is at most 12 modules on a side" });
    if (!("design" in laid)) throw new Error("refused");
    // The cart on cells 20-22 stays on a plot of modules 1-6 and goes with one of modules 1-4 (cells 4-19).
    const carted: HouseDesign = { ...laid.design, yard: { ...laid.design.yard!, props: [{ item: "hay-cart", at: [20, 8], rot: 0 }, { item: "barrel", at: [8, 8], rot: 0 }] } };
    expect(layPlot(carted, cart, [1, 1], [6, 5])).toMatchObject({ design: { yard: { props: carted.yard!.props } } });
    expect(layPlot(carted, cart, [1, 1], [4, 5])).toMatchObject({ design: { yard: { at: [1, 1], size: [4, 5], props: [{ item: "barrel", at: [8, 8], rot: 0 }] } } });
  });

  test("a preset is centred with its yard and props", () => {
    const d = filled({
      name: "P",
      storeys: 1,
      wings: [{ at: [0, 0], length: 4, along: "x" }],
      chimneys: [[1, 1]],
      yard: { at: [0, 0], size: [6, 4], fence: false, gates: [], patches: [{ at: [5, 0], material: 3 }], props: [{ item: "barrel", at: [20, 2], rot: 0 }] },
    });
    const c = centrePreset(d);
    expect(c.wings[0].at).toEqual([6, 7]);
    expect(c.chimneys).toEqual([[7, 8]]);
    expect(c.yard!.patches[0].at).toEqual([11, 7]);
    expect(c.yard!.props[0].at).toEqual([44, 30]);
    expect(centrePreset(blankDesign())).toEqual(blankDesign());
  });
});

describe("names and drafts", () => {
  test.each([
    ["Mill", "Mill.twhouse"],
    ['a/b:c*"d"', "a b c d .twhouse".replace(" .", ".")],
    ["  ::  ", "house.twhouse"],
  ])("export name of %j", (name, want) => expect(exportName(name)).toBe(want));

  test.each([
    [-1, 1, "Cellar"],
    [0, 3, "Ground floor"],
    [1, 3, "Middle floor"],
    [2, 3, "Upper floor"],
    [1, 2, "Upper floor"],
  ])("storey %i of %i is %s", (s, n, want) => expect(storeyName(s, n)).toBe(want));

  // The storey switch's off buttons say why, for outside names and the inside's ("The ground floor").
  test.each<[string, boolean, boolean, string | null, string | null]>([
    ["Ground floor", true, false, null, "Nothing below: the ground floor is the lowest storey."],
    ["Upper floor", false, true, "Nothing above: the upper floor is the top storey.", null],
    ["Middle floor", true, true, null, null],
    ["Floor 4", false, true, "Nothing above: Floor 4 is the top storey.", null],
    ["The cellar", true, false, null, "Nothing below: the cellar is the lowest storey."],
    ["The upper floor", false, true, "Nothing above: the upper floor is the top storey.", null],
  ])("the switch on %s (up %s, down %s)", (name, up, down, above, below) => expect(storeyStepWhy(name, up, down)).toEqual({ above, below }));

  test("a draft reads back whole, and anything else is none", () => {
    const h: History = { design: cottage(), past: [blankDesign()], future: [] };
    expect(readDraft(JSON.stringify({ id: "a1", saved: "x", history: h }))).toEqual({ id: "a1", saved: "x", history: h });
    for (const bad of [null, "", "{", "[]", JSON.stringify({ history: { design: {}, past: [], future: [] } }), JSON.stringify({ history: { design: h.design, past: [1], future: [] } })])
      expect(readDraft(bad)).toBeNull();
  });
});

describe("the plain browser's samples", async () => {
  const { SAMPLE_PRESETS, SAMPLE_STYLES, SAMPLE_YARD_PROPS } = await import("./houseSamples");
  test("every preset and the four styles, read from the core's own files", () => {
    expect(SAMPLE_PRESETS.map((p) => p.id)).toContain("cottage");
    expect(SAMPLE_PRESETS.length).toBe(10);
    expect(SAMPLE_STYLES.map((s) => [s.key, s.shape])).toEqual([
      ["log-village", "gable"],
      ["timber-trisken", "gable"],
      ["plaster-claria", "hip"],
      ["stone-amos", "gable"],
    ]);
    expect(SAMPLE_STYLES[0].palettes.roof.map((p) => p.key)).toEqual(["orange", "blue", "red"]);
    // Every preset's chip is worked out on the page as the core does.
    for (const p of SAMPLE_PRESETS) expect(summarisePlan(p.design)).toMatch(/^(L · |T · )?\d+ × \d+ · \d storeys?$/);
  });
  test("the yard props: the core's fifteen, in its order, with the stock catalogue's names", async () => {
    const fs = await nodeModule("node:fs");
    const checks: string = fs.readFileSync(new URL("../../../tw-core/house/checks.cpp", import.meta.url), "utf8");
    const stock: string = fs.readFileSync(new URL("../../../tw-core/kit/stock.cpp", import.meta.url), "utf8");
    const list = /kYardProps = \{([^}]*)\}/.exec(checks)![1];
    const ids = [...list.matchAll(/"([a-z-]+)"/g)].map((m) => m[1]);
    expect(ids.length).toBe(15);
    expect(SAMPLE_YARD_PROPS.map((e) => e.id)).toEqual(ids);
    for (const e of SAMPLE_YARD_PROPS) {
      expect(stock).toContain(`prop("${e.id}", "${e.name}",`);
      expect(e.w * e.h * e.polygons).toBeGreaterThan(0);
    }
  });
});

describe("props in the yard", async () => {
  const { placeProp, propAt, propFootprint } = await import("./house");
  const barrel = { id: "barrels", name: "Barrels", w: 2, h: 3, polygons: 12 };
  const yarded = (): HouseDesign => filled({ name: "H", storeys: 1, wings: [{ at: [3, 3], length: 2, along: "x" }], yard: { at: [2, 2], size: [4, 4], fence: true, gates: [], patches: [], props: [] } });
  test("stands with the hovered cell at its middle, pushed inside the plot", () => {
    const r = placeProp(yarded(), barrel, 0, [9, 9]);
    expect("design" in r && r.design.yard!.props).toEqual([{ item: "barrels", at: [9, 8], rot: 0 }]);
    const pushed = placeProp(yarded(), barrel, 1, [30, 30]);
    expect("design" in pushed && pushed.design.yard!.props[0].at).toEqual([21, 22]);
    expect(propFootprint(barrel, 1)).toEqual([3, 2]);
    if ("design" in r) expect(propAt(r.design, [barrel], [9, 10])).toBe(0);
  });
  test.each([
    ["no plot", { yard: null }, [9, 9], "Draw the plot first (Yard · Plot)"],
    ["on the house", {}, [13, 13], "It stands on the house"],
  ] as const)("refused with %s", (_, change, cell, why) => {
    const r = placeProp({ ...yarded(), ...change }, barrel, 0, [...cell]);
    expect(r).toEqual({ refused: ["The barrels won't stand there", `${why}. Props stand on the plot's open ground.`] });
  });
  test("a prop larger than the plot runs off it", () => {
    const r = placeProp(yarded(), { ...barrel, w: 20 }, 0, [9, 9]);
    expect(r).toEqual({ refused: ["The barrels won't stand there", "It runs off the plot. Props stand on the plot's open ground."] });
  });
});

describe("the yard tools", async () => {
  const { paintPatches, paintable, plotEdgeAt, toggleGate } = await import("./house");
  const d = (): HouseDesign => filled({ name: "H", storeys: 1, wings: [{ at: [3, 3], length: 2, along: "x" }], yard: { at: [2, 2], size: [4, 4], fence: true, gates: [], patches: [], props: [] } });
  test.each([
    [3.5, 2.05, { at: [3, 2], side: "south" }],
    [3.5, 5.9, { at: [3, 5], side: "north" }],
    [2.1, 4.5, { at: [2, 4], side: "west" }],
    [5.95, 2.5, { at: [5, 2], side: "east" }],
    [3.5, 3.5, null],
  ] as const)("the plot edge at (%f, %f)", (x, z, want) => expect(plotEdgeAt(d(), x, z)).toEqual(want));
  test("gates open and close; patches lay and lift off the house", () => {
    const gated = toggleGate(d(), { at: [3, 2], side: "south" });
    expect(gated.yard!.gates).toEqual([{ at: [3, 2], side: "south" }]);
    expect(toggleGate(gated, { at: [3, 2], side: "south" }).yard!.gates).toEqual([]);
    expect(paintable(d(), [2, 2])).toBe(true);
    expect(paintable(d(), [3, 3])).toBe(false);
    expect(paintable(d(), [9, 9])).toBe(false);
    const laid = paintPatches(d(), [[2, 2], [2, 3]], 3, false);
    expect(laid.yard!.patches).toEqual([{ at: [2, 2], material: 3 }, { at: [2, 3], material: 3 }]);
    expect(paintPatches(laid, [[2, 2]], 3, true).yard!.patches).toEqual([{ at: [2, 3], material: 3 }]);
  });
});

describe("colours", async () => {
  const { chooseRetail, shiftPalette, slotLabel, swatchEntry } = await import("./house");
  const { SAMPLE_STYLES } = await import("./houseSamples");
  test.each([
    ["log-village", "walls", "Logs"],
    ["timber-trisken", "trim", "Beams"],
    ["plaster-claria", "roof", "Thatch"],
    ["plaster-claria", "trim", "Frieze"],
    ["stone-amos", "trim", "Bands"],
    ["stone-amos", "roof", "Roof"],
  ] as const)("%s's %s is labelled %s", (style, slot, want) => expect(slotLabel(style, slot)).toBe(want));
  test("a swatch shows its main entry, else its most vivid one", () => {
    expect(swatchEntry({ key: "a", palette: [0, 0x1f, 0x3e0], main: 2 })).toBe(0x3e0);
    expect(swatchEntry({ key: "a", palette: [0, 0x4210, 0x1f] })).toBe(0x1f);
    expect(swatchEntry({ key: "a", palette: [0] })).toBeNull();
  });
  test("a roof colour takes a matching trim along", () => {
    const log = SAMPLE_STYLES[0];
    const d = blankDesign();
    expect(chooseRetail(d, log, "roof", "red").colours.trim).toEqual({ kind: "retail", key: "red" });
    const own = { ...d, colours: { ...d.colours, trim: { kind: "retail" as const, key: "orange" } } };
    expect(chooseRetail(own, log, "roof", "red").colours.trim).toEqual({ kind: "retail", key: "orange" });
  });
  test("a shifted palette keeps 0 and its top bits, never turns transparent, and no shift keeps it", () => {
    const p = [0, 0x801f, 0x03e0, 0x7c00, 0x4210];
    expect(shiftPalette(p, 0, 0, 0)).toEqual(p);
    const red = shiftPalette([0x001f], 120, 0, 0)[0];
    expect(red & 31).toBeLessThan(2);
    expect((red >> 5) & 31).toBe(31);
    expect(shiftPalette(p, 0, 0, -1)).toEqual([0, 0x8000, 32768, 32768, 32768]);
    expect(shiftPalette([0x801f], 180, 0.5, 0.1)[0] & 0x8000).toBe(0x8000);
  });
});

describe("the game camera's words", async () => {
  const { facingName, sightText, turnYaw } = await import("./house");
  test.each([
    [3584, 1, 512],
    [3584, -1, 2560],
    [0, -1, 3072],
  ] as const)("yaw %i turned %i is %i", (yaw, by, want) => expect(turnYaw(yaw, by)).toBe(want));
  test.each([
    [0, "north"],
    [3584, "north-west"],
    [1024, "east"],
    [4095, "north"],
    [2300, "south"],
  ])("yaw %i faces %s", (yaw, want) => expect(facingName(yaw)).toBe(want));
  test("the sight's status", () => {
    const s = { camera: { pitch: 512, yaw: 0, distance: 2000, lift: 20, h: 892 }, rotation: [], eye: [0, 0, 0], floor: 0, centre: [0, 0], cells: 40, hidden: [], blockers: [] } as unknown as Parameters<typeof sightText>[0];
    expect(sightText(s)).toBe("In sight everywhere he can stand (40 cells)");
    expect(sightText({ ...s, hidden: [[1, 2], [1, 3]], blockers: [{ piece: null, name: "House", cells: 2 }] })).toBe("Out of sight in 2 of 40 cells · House 2");
  });
});

describe("the game camera's projection", async () => {
  const { hiddenCellCorners, sightEye, sightScreen } = await import("./house");
  // Looking straight down +z from 1000 units before the centre, no turn.
  const s = { camera: { pitch: 0, yaw: 0, distance: 1000, lift: 0, h: 256 }, rotation: [[1, 0, 0], [0, 1, 0], [0, 0, 1]], eye: [0, 0, -1000], floor: -50, centre: [100, 200], cells: 1, hidden: [], blockers: [] } as unknown as Parameters<typeof sightEye>[0];
  test("the eye is the offset from the point looked at", () => expect(sightEye(s)).toEqual([100, -50, -800]));
  test("the point looked at is the screen's middle; behind the eye is nothing", () => {
    expect(sightScreen(s, [100, -50, 200])).toEqual([160, 112]);
    expect(sightScreen(s, [100 + 125, -50, 200])).toEqual([160 + 32, 112]);
    expect(sightScreen(s, [100, -50, -900])).toBeNull();
    expect(hiddenCellCorners(s, [66, 69])?.length).toBe(4);
  });
});

describe("the cost panel without a cost", async () => {
  const { costNote } = await import("./house");
  test.each([
    ["no check", null, "The cost is worked out from your disc in the desktop app."],
    ["errors", { problems: [{ error: true, code: "NO_WINGS", message: "Draw a wing to start the plan.", at: null }], cost: null }, "Fix the errors above to see what it costs."],
    ["only warnings and no disc", { problems: [{ error: false, code: "STOREYS_TALL", message: "…", at: null }], cost: null }, "The cost needs an open disc: open the project's disc to see what the house costs."],
    ["nothing and no disc", { problems: [], cost: null }, "The cost needs an open disc: open the project's disc to see what the house costs."],
  ] as const)("%s", (_, check, want) => expect(costNote(check as Parameters<typeof costNote>[0])).toBe(want));
});

describe("roof lines on the plan", () => {
  const one = (roof: "gable" | "hip") => filled({ name: "H", storeys: 1, roof, wings: [{ at: [0, 0], length: 3, along: "x" }] });
  test("a gable wing has only its ridge, end to end", () => {
    expect(roofLines(one("gable"), "gable")).toEqual([{ kind: "ridge", from: [0, 1], to: [3, 1] }]);
  });
  test("a hip wing: the ridge a module short at each open end, and a hip across each corner module", () => {
    const lines = roofLines(one("hip"), "hip");
    expect(lines[0]).toEqual({ kind: "ridge", from: [1, 1], to: [2, 1] });
    // Module (0, 0) has corner heights (0, 0, 0, 1): its diagonal from c0 to c3 is a hip.
    expect(lines.slice(1)).toContainEqual({ kind: "hip", from: [0, 0], to: [1, 1] });
    expect(lines.filter((l) => l.kind === "hip")).toHaveLength(4);
    expect(lines.filter((l) => l.kind === "valley")).toHaveLength(0);
  });
  test("a wing whose end joins another runs its ridge on over it, and the two roofs meet in valleys", () => {
    const d = filled({ name: "L", storeys: 1, wings: [{ at: [0, 0], length: 4, along: "x" }, { at: [1, 2], length: 3, along: "z" }] });
    const lines = roofLines(d, "gable");
    expect(lines.filter((l) => l.kind === "ridge")).toEqual([
      { kind: "ridge", from: [0, 1], to: [4, 1] },
      { kind: "ridge", from: [2, 1], to: [2, 5] },
    ]);
    // Module (1, 1): corner heights (1, 1, 0, 1), the valley from c1 to c2.
    expect(lines).toContainEqual({ kind: "valley", from: [2, 1], to: [1, 2] });
    expect(lines.filter((l) => l.kind === "valley")).toHaveLength(2);
  });
});

describe("the game camera's floor point", () => {
  // Looking straight down from 1000 above the floor at y = -128 (y grows downwards).
  const sight = { camera: { pitch: 0, yaw: 0, distance: 1000, lift: 0, h: 256 }, rotation: [[1, 0, 0], [0, 0, 1], [0, 1, 0]] as [number, number, number][], eye: [0, -1000, 0] as [number, number, number], floor: -128, centre: [100, 200] as [number, number], cells: 0, hidden: [], blockers: [] };
  test("the middle of the screen is the point looked at, and a point maps back to where it shows", () => {
    expect(sightFloorPoint(sight, 160, 112)).toEqual([100, -128, 200]);
    const p = sightFloorPoint(sight, 200, 150)!;
    const [sx, sy] = sightScreen(sight, p)!;
    expect(Math.abs(sx - 200)).toBeLessThan(0.5);
    expect(Math.abs(sy - 150)).toBeLessThan(0.5);
  });
  test("off the area or off the floor there is none", () => {
    expect(sightFloorPoint({ ...sight, centre: [2040, 0] }, 300, 112)).toBeNull();
    expect(sightFloorPoint({ ...sight, eye: [0, 1000, 0] }, 160, 112)).toBeNull();
  });
  test("walk cells are 32 units from -2048", () => {
    expect(walkCellOf(-2048, -2017)).toEqual([0, 0]);
    expect(walkCellOf(0, 31)).toEqual([64, 64]);
  });
});

describe("dragging a prop", () => {
  const entries = [{ id: "barrel", name: "Barrel", w: 2, h: 2, polygons: 12 }];
  const d = filled({ name: "H", storeys: 1, wings: [{ at: [6, 6], length: 3, along: "z" }], yard: { at: [5, 5], size: [4, 5], fence: true, gates: [], patches: [], props: [{ item: "barrel", at: [32, 28], rot: 0 }] } });
  test.each([
    ["along open ground", [32, 24], "moved"],
    ["where it was", [32, 28], "stays"],
    ["to a negative cell", [-1, 28], "stays"],
    ["onto the house", [28, 28], "The barrel won't stand there"],
    ["off the plot", [40, 28], "The barrel won't stand there"],
  ] as const)("%s", (_, to, want) => {
    const r = moveProp(d, entries, 0, [...to]);
    if (want === "stays") expect(r).toBeNull();
    else if (want === "moved") expect(r && "design" in r && r.design.yard!.props[0].at).toEqual([...to]);
    else expect(r && "refused" in r && r.refused[0]).toBe(want);
  });
});

describe("the 3D view's first camera", () => {
  test.each([
    [false, 30],
    [true, -30],
  ])("inside %s: yaw %i, over the middle of the bounds", (inside, yaw) => {
    const o = houseViewFrame([-100, 0, -200, 300, 50, 200], inside);
    expect(Math.round((o.yaw * 180) / Math.PI)).toBe(yaw);
    expect(o.target).toEqual([100, 25, 0]);
  });
});

test.each([
  { yard: null, text: "No plot yet" },
  { yard: { at: [1, 1], size: [10, 8], fence: false, gates: [], patches: [], props: [] }, text: "Plot 10 × 8 · no fence · 0 path · 0 bed · 0 props" },
  {
    yard: {
      at: [0, 0],
      size: [6, 4],
      fence: true,
      gates: [{ at: [1, 0], side: "south" }],
      patches: [
        { at: [1, 0], material: 3 },
        { at: [2, 0], material: 7 },
        { at: [3, 2], material: 2 },
      ],
      props: [{ item: "barrel", at: [20, 2], rot: 0 }],
    },
    text: "Plot 6 × 4 · fence · 1 gate · 2 path · 1 bed · 1 prop",
  },
  { yard: { at: [0, 0], size: [6, 4], fence: true, gates: [{ at: [1, 0], side: "south" }, { at: [2, 0], side: "south" }], patches: [], props: [{ item: "barrel", at: [20, 2], rot: 0 }, { item: "tub", at: [2, 2], rot: 1 }] }, text: "Plot 6 × 4 · fence · 2 gates · 0 path · 0 bed · 2 props" },
] as { yard: HouseDesign["yard"]; text: string }[])("the Yard and Props bar line: $text", ({ yard, text }) => {
  expect(yardBarText(filled({ name: "H", storeys: 1, wings: [{ at: [2, 1], length: 2, along: "x" }], yard }))).toBe(text);
});

describe("the status line over the yard", () => {
  const entries = [
    { id: "barrel", name: "Barrel", w: 1, h: 1, polygons: 6 },
    { id: "hay-cart", name: "Hay cart", w: 3, h: 1, polygons: 5 },
  ];
  const d = filled({
    name: "H",
    storeys: 1,
    wings: [{ at: [3, 3], length: 2, along: "x" }],
    yard: {
      at: [1, 1],
      size: [6, 5],
      fence: true,
      gates: [{ at: [2, 1], side: "south" }],
      patches: [{ at: [1, 2], material: 3 }, { at: [6, 5], material: 5 }],
      props: [{ item: "barrel", at: [9, 22], rot: 0 }, { item: "hay-cart", at: [20, 8], rot: 1 }],
    },
  });
  test.each([
    { at: [2.4, 5.6], tool: "props", text: "Barrel · cell 9, 22" },
    { at: [5.1, 2.6], tool: "select", text: "Hay cart · cell 20, 8 · turned 90°" },
    { at: [2.5, 1.05], tool: "yard", text: "south edge of the plot, module 2, 1 · gate" },
    { at: [3.5, 1.05], tool: "erase", text: "south edge of the plot, module 3, 1 · fence" },
    { at: [3.5, 1.05], tool: "props", text: "plot · cell 14, 4" },
    { at: [6.95, 4.5], tool: "select", text: "east edge of the plot, module 6, 4 · fence" },
    { at: [0.5, 0.5], tool: "props", text: "outside the plot" },
    { at: [1.5, 2.5], tool: "props", text: "path · dirt" },
    { at: [6.5, 5.5], tool: "props", text: "bed · water" },
  ] as { at: [number, number]; tool: string; text: string }[])("$tool at $at: $text", ({ at, tool, text }) => {
    expect(yardHoverText(d, entries, at[0], at[1], tool)).toBe(text);
  });
  test("without a yard, and an edge module that is house", () => {
    expect(yardHoverText({ ...d, yard: null }, entries, 2, 2, "select")).toBe("outside");
    const onEdge = { ...d, yard: { ...d.yard!, at: [3, 3] as [number, number], size: [4, 4] as [number, number], gates: [], patches: [], props: [] } };
    expect(yardHoverText(onEdge, entries, 3.5, 3.05, "yard")).toBe("south edge of the plot, module 3, 3 · the house");
  });
});

test("the Plot panel's patch counts per material", () => {
  const yard = { at: [0, 0], size: [6, 4], fence: true, gates: [], patches: [{ at: [1, 0], material: 3 }, { at: [2, 0], material: 3 }, { at: [3, 0], material: 4 }, { at: [3, 2], material: 2 }], props: [] } as HouseDesign["yard"] & object;
  expect(patchCounts(yard, PATH_MATERIALS)).toBe("2 dirt, 1 sand");
  expect(patchCounts(yard, BED_MATERIALS)).toBe("1 forest floor");
  expect(patchCounts({ ...yard, patches: [] }, PATH_MATERIALS)).toBe("none");
});

test("the Gate tool: a gate toggled with the fence put up; none on the house's own edge", () => {
  const d = filled({ name: "H", storeys: 1, wings: [{ at: [3, 3], length: 2, along: "x" }], yard: { at: [3, 2], size: [4, 4], fence: false, gates: [], patches: [], props: [] } });
  const opened = gateClick(d, { at: [5, 2], side: "south" });
  expect(opened).toEqual({ design: { ...d, yard: { ...d.yard!, fence: true, gates: [{ at: [5, 2], side: "south" }] } } });
  if (!("design" in opened)) throw new Error("refused");
  expect(gateClick(opened.design, { at: [5, 2], side: "south" })).toEqual({ design: { ...d, yard: { ...d.yard!, fence: true } } });
  expect(gateClick(d, { at: [3, 3], side: "west" })).toEqual({ refused: ["The house stands on the plot's edge here", "There's no fence along the house's own walls, so no gate either."] });
});

test("the Erase tool on the yard: a gate on the edge, else a patch on open ground", () => {
  const d = filled({
    name: "H",
    storeys: 1,
    wings: [{ at: [3, 3], length: 2, along: "x" }],
    yard: { at: [1, 1], size: [6, 5], fence: true, gates: [{ at: [2, 1], side: "south" }], patches: [{ at: [2, 1], material: 3 }, { at: [5, 5], material: 2 }], props: [] },
  });
  expect(eraseYardAt(d, 2.5, 1.05)?.yard).toMatchObject({ gates: [], patches: d.yard!.patches });
  expect(eraseYardAt(d, 2.5, 1.5)?.yard).toMatchObject({ gates: d.yard!.gates, patches: [{ at: [5, 5], material: 2 }] });
  expect(eraseYardAt(d, 3.5, 1.05)).toBeNull();
  expect(eraseYardAt(d, 3.5, 3.5)).toBeNull();
  expect(eraseYardAt({ ...d, yard: null }, 2.5, 1.5)).toBeNull();
});

describe("the status line over the house", () => {
  // Wing 1 stands two storeys, wing 2 one; a door with a porch and a bare door downstairs, a window and a balcony upstairs.
  const d = filled({
    name: "H",
    storeys: 2,
    wings: [
      { at: [3, 3], length: 4, along: "x" },
      { at: [3, 5], length: 2, along: "z", storeys: 1 },
    ],
    walls: [
      { storey: 0, at: [4, 3], side: "south", kind: "door" },
      { storey: 0, at: [6, 3], side: "south", kind: "door" },
      { storey: 1, at: [5, 3], side: "south", kind: "window" },
    ],
    chimneys: [[6, 4]],
    extras: [
      { kind: "porch", storey: 0, at: [4, 3], side: "south" },
      { kind: "balcony", storey: 1, at: [5, 4], side: "north" },
    ],
  });
  test.each([
    { at: [4.5, 3.05], storey: 0, tool: "extras", text: "Porch · South wall of wing 1, module 2" },
    { at: [4.5, 2.7], storey: 0, tool: "erase", text: "Porch · South wall of wing 1, module 2" },
    { at: [5.5, 4.95], storey: 1, tool: "select", text: "Balcony · North wall of wing 1, module 3" },
    { at: [3.5, 3.05], storey: 0, tool: "extras", text: "South wall of wing 1, module 1 · not a door" },
    { at: [6.5, 3.05], storey: 0, tool: "extras", text: "South wall of wing 1, module 4 · a porch goes here" },
    { at: [3.5, 3.05], storey: 1, tool: "extras", text: "South wall of wing 1, module 1 · a balcony goes here" },
    { at: [4.5, 3.05], storey: 0, tool: "walls", text: "South wall of wing 1, module 2 · door" },
    { at: [5.5, 3.05], storey: 1, tool: "walls", text: "South wall of wing 1, module 3 · window" },
    { at: [3.5, 3.05], storey: 0, tool: "select", text: "South wall of wing 1, module 1 · logs" },
    { at: [6.5, 4.5], storey: 0, tool: "roof", text: "chimney on wing 1" },
    { at: [6.1, 4.1], storey: 0, tool: "roof", text: "wing 1" },
    { at: [3.5, 3.05], storey: 0, tool: "wing", text: "wing 1" },
    { at: [3.5, 5.5], storey: 0, tool: "wing", text: "wing 2 · 1 storey" },
    { at: [9.5, 9.5], storey: 0, tool: "wing", text: "outside" },
  ] as { at: [number, number]; storey: number; tool: string; text: string }[])("$tool at $at on storey $storey: $text", ({ at, storey, tool, text }) => {
    expect(hoverDescription(d, storey, at[0], at[1], [], tool, null)).toBe(text);
  });
  test("a lower wing of a taller house, and a plot being dragged", () => {
    expect(hoverDescription({ ...d, storeys: 3, wings: [d.wings[0], { ...d.wings[1], storeys: 2 }] }, 0, 3.5, 5.5, [], "wing", null)).toBe("wing 2 · 2 storeys");
    expect(hoverDescription(d, 0, 9.5, 9.5, [], "yard", "plot 4 × 4 modules")).toBe("plot 4 × 4 modules");
    // Logs read "plain" on a style that isn't of logs.
    expect(hoverDescription({ ...d, style: "stone-town" }, 0, 3.5, 3.05, [], "walls", null)).toBe("South wall of wing 1, module 1 · plain");
  });
});
