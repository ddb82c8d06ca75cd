import { describe, expect, it, vi } from "vitest";
import {
  addLeg,
  closeLoop,
  ladderRungs,
  namedLegHandles,
  nudgedLegEnd,
  loopText,
  newRow,
  PathCache,
  pathKey,
  pathName,
  pathRows,
  pendingPath,
  reaim,
  removedWalk,
  rowOf,
  savedWords,
  sine,
  startingWords,
  stepOf,
  stepWalk,
  walkCheck,
  walkLine,
  walkRequest,
  waypointRefusal,
  wordOf,
  wordRows,
  wordText,
  type WalkPath,
} from "./walkWords";
import type { BranchView, EditorActor, EditorRoster } from "./worldEdit";

const place = (x: number, z: number, walk: number[], cond = 0, at = 100): BranchView => ({ at, cond, body: { kind: "place", x, h: -40, z, dir: 0 }, walk });
const actor = (slot: number, branches: BranchView[], more: Partial<EditorActor> = {}): EditorActor => ({
  slot,
  speaker: `Walker ${slot}`,
  party: slot <= 1,
  object: false,
  look: { model: 1, poses: 1, kind: 0, shadow: 0 },
  branches,
  ...more,
});
const roster = (actors: EditorActor[], more: Partial<EditorRoster> = {}): EditorRoster => ({ chunk: 39, pack: 12, actors, moved: [], removed: [], retailActors: actors.length, ...more });
const start = { x: 0, h: -40, z: 0, dir: 0 };

describe("walk word rows", () => {
  it.each([
    [[0x2003, 0x4000], ["Walk 3 steps", "Then back to the first row"]],
    [[0x2001, 0], ["Walk 1 step", "Then stop"]],
    [[0x1002, 0], ["Head east", "Then stop"]],
    [[0x1009, 0], ["Word 1009", "Then stop"]],
    [[0x8000, 0x8010, 0x6005, 0x6000], ["Speed 0 (steps pause)", "Speed 16", "Walk backwards at speed 5", "Word 6000", "No ending word (it stops where the words run out)"]],
    [[0x0040, 0x70f5, 0x3002, 0x9000, 0x9001, 0xc001, 0xd006, 0xe007, 0xb020], [
      "Wait for flag 0x040",
      "Leave the map if flag 0x0F5",
      "Animation 2",
      "Talk to the Knight",
      "Word 9001",
      "Tilt north-east",
      "Face west",
      "Roll north-west",
      "Then start over (placed again once flag 0x020 is set)",
    ]],
  ])("%j reads as rows", (words, rows) => {
    expect(wordRows(words)).toEqual(rows);
  });

  it("round-trips every row kind through its word, clamping values to the field", () => {
    for (const w of [0x2003, 0x1002, 0x8004, 0x6005, 0x0040, 0x70f5, 0x3002, 0x9000, 0xc001, 0xd006, 0xe007, 0x5000]) expect(wordOf(rowOf(w))).toBe(w);
    expect(wordOf({ kind: "walk", value: 9000 })).toBe(0x2fff);
    expect(wordOf({ kind: "head", value: 9 })).toBe(0x1007);
    expect(wordOf({ kind: "back", value: 0 })).toBe(0x6001);
    expect(wordOf({ kind: "wait", value: 0 })).toBe(0x0001);
    expect(wordOf({ kind: "speed", value: 3.6 })).toBe(0x8004);
    expect(wordOf(newRow("turn"))).toBe(0xd000);
    expect(wordOf(newRow("raw"))).toBe(0x5000);
    expect(wordText(0x1009)).toBe("Word 1009");
  });
});

describe("the path request and its cache", () => {
  const walker = actor(3, [place(64, -128, [0x8004, 0x2010, 0x4000], 0x20, 200), place(10, 10, [0x2003, 0], 0, 300)]);
  it.each([
    ["the Knight", actor(0, [place(0, 0, [0x2003, 0])]), roster([]), null],
    ["the Baby", actor(1, [place(0, 0, [0x2003, 0])]), roster([]), null],
    ["a hidden branch", actor(4, [{ at: 10, cond: 0, body: { kind: "absent" }, walk: [0x2003, 0] }]), roster([]), null],
    ["an arrival", actor(4, [{ at: 10, cond: 0, body: { kind: "arrival" }, walk: [0x2003, 0] }]), roster([]), null],
    ["a head word without steps", actor(4, [place(0, 0, [0x1002, 0])]), roster([]), null],
    ["a taken out actor", walker, roster([], { removed: [3] }), null],
    ["no pack", walker, roster([], { pack: null }), null],
  ])("%s gets no request", (_name, a, r, want) => {
    expect(walkRequest(39, r, a, [], null)).toBe(want);
  });

  it("asks from the moved place and the branch in force, flags ascending", () => {
    expect(walkRequest(39, roster([walker]), walker, [0x30, 0x20], null)).toEqual({ chunk: 39, pack: 12, slot: 3, x: 64, h: -40, z: -128, dir: 0, walk: 210, flags: [0x20, 0x30] });
    expect(walkRequest(39, roster([walker]), walker, [], { x: 1, h: 2, z: 3, dir: 512 })).toMatchObject({ x: 1, h: 2, z: 3, dir: 512, walk: 310 });
  });

  it("sends each key once, keeps a failure as no path, and a new story state asks again", async () => {
    const path: WalkPath = { points: [], waypoints: [], loops: false, frames: 0, reach: 0 };
    const send = vi.fn((req: { slot: number }) => (req.slot === 9 ? Promise.reject(new Error("no")) : Promise.resolve(path)));
    const cache = new PathCache(send);
    const fixed = actor(5, [place(0, 0, [0x2003, 0])]);
    const ask = (flags: number[]) =>
      Promise.all([walker, fixed].map((a) => {
        const req = walkRequest(39, roster([walker, fixed]), a, flags, null)!;
        return cache.get(pathKey("p#1", req), req);
      }));
    await ask([]);
    await ask([]);
    expect(send).toHaveBeenCalledTimes(2);
    // Both keys hold the flags: a new story state asks again for each.
    await ask([0x20]);
    await ask([0x20]);
    expect(send).toHaveBeenCalledTimes(4);
    const bad = { chunk: 1, pack: 1, slot: 9, x: 0, h: 0, z: 0, dir: 0, walk: 0, flags: [] };
    expect(await cache.get("bad", bad)).toBeNull();
    expect(pathKey("p#1", bad)).toBe("p#1|1/1/9/0/0/0/0/0/");
    expect(pathKey(null, { ...bad, flags: [1, 32] })).toBe("|1/1/9/0/0/0/0/0/1.32");
  });
});

describe("the section's texts", () => {
  const path: WalkPath = {
    points: [[0, 0, 0], [0, 0, 64], [64, 0, 64]],
    waypoints: [
      { x: 0, h: 0, z: 0, frame: 0, kind: "turn", dir: 1024 },
      { x: 0, h: 0, z: 0, frame: 0, kind: "walk", steps: 16 },
      { x: 0, h: 0, z: 64, frame: 16, kind: "turn", dir: 0 },
      { x: 0, h: 0, z: 64, frame: 16, kind: "wait", flag: 0x40 },
      { x: 0, h: 0, z: 64, frame: 16, kind: "walk", steps: 1 },
      { x: 0, h: 0, z: 64, frame: 20, kind: "hide", flag: 0 },
      { x: 0, h: 0, z: 64, frame: 100, kind: "loop" },
    ],
    loops: true,
    frames: 100,
    reach: 91,
  };
  it("writes a turn followed by a walk as the walk alone in the new facing", () => {
    expect(pathRows(path, 0).map((r) => r.text)).toEqual([
      "Walks 16 steps east",
      "Turns to face north",
      "Waits here until flag 0x040 is set",
      "Walks 1 step north",
      "Leaves the map",
      "Back to the start: it walks this every 3 s",
    ]);
    expect(pathRows({ ...path, waypoints: path.waypoints.slice(0, 2), frames: 10 }, 0).at(-1)!.text).toBe("Still going after 1 s");
    expect(pathName("Ola", path)).toBe("Ola's walk, loops");
  });
  it.each([
    [[0x2003, 0], { reqd: true, path: undefined }, "Working out the walk…"],
    [[0x2003, 0], { reqd: true, path: null }, null],
    [[0x2003, 0], { reqd: true, path }, "From the branch above, over and over. Reaches 91 units from the spot; the map draws it in amber."],
    [[0], { reqd: false, path: undefined }, "Ola stands still at the spot above."],
    [[0x1002, 0], { reqd: false, path: undefined }, "Ola doesn't move from the spot above."],
  ])("%j: the line", (words, c, line) => {
    const req = c.reqd ? { chunk: 1, pack: 1, slot: 2, x: 0, h: 0, z: 0, dir: 0, walk: 0, flags: [] } : null;
    expect(walkLine("Ola", words, req, c.path)).toBe(line);
  });
});

describe("stepping", () => {
  it("uses exact sines at the eight facings and truncates steps", () => {
    expect([0, 512, 1024, 1536, 2048, 2560, 3072, 3584].map(sine)).toEqual([0, 2896, 4096, 2896, 0, -2896, -4096, -2896]);
    expect(sine(100)).toBe(Math.round(Math.sin((100 * 2 * Math.PI) / 4096) * 4096));
    expect(stepOf(512, 4)).toEqual([2, 2]);
    expect(stepOf(0, 4)).toEqual([0, 4]);
  });
  it("walks backwards with a negative speed and pauses at speed 0", () => {
    const s = stepWalk([0x6004, 0x2002, 0x8000, 0x2005, 0x8004, 0x1002, 0x2003, 0, 0x2009], start);
    expect(s.legs.map((l) => l.to)).toEqual([[0, -8], [0, -8], [12, -8]]);
    expect(s.end).toBe(7);
  });
  it("draws a pending walk with one point per run and its waypoints", () => {
    const p = pendingPath([0x8004, 0x20ff, 0x20f5, 0x1002, 0x2010, 0x0040, 0x4000], start);
    expect(p.points).toEqual([[0, -40, 0], [0, -40, 2000], [64, -40, 2000]]);
    expect(p.waypoints.map((w) => w.kind)).toEqual(["walk", "walk", "turn", "walk", "wait", "loop"]);
    expect(p.loops).toBe(true);
    expect(p.reach).toBe(2001);
    expect(namedLegHandles([0x8004, 0x20ff, 0x20f5, 0x1002, 0x2010, 0], start).map((h) => h.leg.word)).toEqual([2, 4]);
  });
  it("names each handle by its leg, a run of walk words counting once", () => {
    const named = namedLegHandles([0x8004, 0x20ff, 0x20f5, 0x1002, 0x2010, 0x8000, 0x2003, 0], start);
    expect(named.map((h) => [h.leg.word, h.name])).toEqual([
      [2, "End of leg 1: drag to re-aim it"],
      [4, "End of leg 2: drag to re-aim it"],
    ]);
  });
  it("moves a handle's end one walk cell per arrow key, up the map being north", () => {
    const [{ leg }] = namedLegHandles([0x8004, 0x200a, 0], start);
    expect(leg.to).toEqual([0, 40]);
    expect(["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Enter"].map((k) => nudgedLegEnd(leg, k))).toEqual([
      { x: -32, z: 40 },
      { x: 32, z: 40 },
      { x: 0, z: 72 },
      { x: 0, z: 8 },
      null,
    ]);
  });
});

describe("drawing legs", () => {
  it.each([
    [600, [0x8004, 0x1000, 0x2096, 0]],
    [2000, [0x8004, 0x1000, 0x20ff, 0x20f5, 0]],
  ])("a click %i units north of a standing actor adds a head and its steps", (z, words) => {
    expect(addLeg(startingWords([0]), start, { x: 0, z })).toEqual(words);
  });
  it("puts speed 4 first at speed 0, adds nothing closer than a unit, and names the opposite facing walking backwards", () => {
    expect(addLeg([0], start, { x: 0, z: 40 })).toEqual([0x8004, 0x1000, 0x200a, 0]);
    expect(addLeg([0x8004, 0], start, { x: 0.4, z: 0 })).toEqual([0x8004, 0]);
    expect(addLeg([0x6004, 0], start, { x: 40, z: 0 })).toEqual([0x6004, 0x1006, 0x200a, 0]);
  });
  it("closes a loop from 100 east and 100 north with 50 steps south-west", () => {
    const { words, miss } = closeLoop([0x8004, 0x1001, 0x2032, 0], start);
    expect(words).toEqual([0x8004, 0x1001, 0x2032, 0x1005, 0x2032, 0x4000]);
    expect(miss).toBe(0);
    expect(loopText(miss)).toBe("Back to the spot, then it loops.");
    expect(loopText(1)).toBe("Back within 1 unit of the spot (steps are whole).");
    expect(closeLoop([0x8004, 0x1002, 0x200a, 0], start).words).toEqual([0x8004, 0x1002, 0x200a, 0x1006, 0x200a, 0x4000]);
  });
  it("re-aims a run, keeping later legs' heading", () => {
    // North 10 steps, then 5 more north; drag the first leg's end east.
    expect(reaim([0x8004, 0x200a, 0x1000, 0x2005, 0], start, 1, { x: 80, z: 0 })).toEqual([0x8004, 0x1002, 0x2014, 0x1000, 0x2005, 0]);
    // A head word before the run is replaced; a walk after it keeps the old heading.
    expect(reaim([0x8004, 0x1000, 0x200a, 0x1006, 0x2005, 0], start, 2, { x: 0, z: 400 })).toEqual([0x8004, 0x1000, 0x2064, 0x1006, 0x2005, 0]);
    expect(reaim([0x8004, 0x1000, 0x200a, 0x2003, 0x1006, 0], start, 3, { x: -80, z: 0 })).toEqual([0x8004, 0x1006, 0x2014, 0x1006, 0]);
    // Backwards: the word names the facing opposite the drag.
    expect(reaim([0x6004, 0x1000, 0x200a, 0], start, 2, { x: 0, z: 80 })).toEqual([0x6004, 0x1004, 0x2014, 0]);
    // Speed 0 changes nothing.
    expect(reaim([0x8000, 0x200a, 0], start, 1, { x: 80, z: 0 })).toEqual([0x8000, 0x200a, 0]);
  });
});

describe("checks and saving", () => {
  it.each([
    [[], "A walk has 1 to 60 words; this one has 0."],
    [[...Array(60).fill(0x2001), 0], "A walk has 1 to 60 words; this one has 61."],
    [[0xa001, 0], "Word 1 is a branch condition, not a walk word."],
    [[0x4001, 0], "Word 1: a loop back to the start is written 4000."],
    [[0x2001, 0, 0x2001, 0], "Word 2 ends the walk, so the rows after it never run."],
    [[0x2001], "A walk ends with a stop, a loop or a re-place."],
    [savedWords([0x2100]), "Row 1 walks 256 steps; the game counts at most 255 a row, so it would never stop. Split it into rows of 255 or fewer."],
    [[0x8004, 0x20ff, 0xb001], null],
  ])("%j", (words, text) => {
    expect(walkCheck(words)).toBe(text);
  });
  it("writes every branch in order with the edited one's walk, and a removed walk keeps the other rows", () => {
    const b = [place(0, 0, [0]), place(1, 1, [0x2003, 0], 7, 300)];
    expect(ladderRungs(b, 300, [0x2004, 0])).toEqual([{ from: 0, cond: 0 }, { from: 1, cond: 7, walk: [0x2004, 0] }]);
    expect(removedWalk([0x8004, 0x1002, 0x2003, 0x0040, 0x3001, 0x4000])).toEqual([0x0040, 0x3001, 0]);
    expect(startingWords([])).toEqual([0x8004, 0]);
  });
  it.each([
    [null, null, "select an actor"],
    [actor(0, [place(0, 0, [])]), null, "party"],
    [actor(3, [place(0, 0, [])], { look: { model: 1, poses: 1, kind: 4, shadow: 0 } }), null, "examine spot"],
    [actor(3, [{ at: 1, cond: 0, body: { kind: "absent" }, walk: [] }]), null, "not on the map"],
    [actor(3, [place(0, 0, [])]), "The ladder has no room.", "can't edit"],
    [actor(3, [place(0, 0, [])]), null, null],
  ])("waypoint refusal %#", (a, ladder, short) => {
    const r = waypointRefusal(a, roster(a ? [a] : []), a?.branches[0] ?? null, ladder);
    expect(r?.short ?? null).toBe(short);
  });
});
