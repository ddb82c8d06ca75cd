import { describe, expect, it } from "vitest";
import { isRealWalk, pathKey, pathRows, standsStill, walkRequest, wordRows, type WalkPath } from "./walkPaths";

describe("walk words", () => {
  it.each([
    ["a loop of three steps", [0x2003, 0x4000], ["Walk 3 steps", "Then back to the first row"]],
    ["head east and stop", [0x1002, 0], ["Head east", "Then stop"]],
    ["a head word past seven is raw", [0x1009, 0], ["Word 1009", "Then stop"]],
    ["waits, speed, leaves, starts over", [0x0020, 0x8000, 0x70f5, 0xb040], ["Wait for flag 0x020", "Speed 0 (steps pause)", "Leave the map if flag 0x0F5", "Then start over (placed again once flag 0x040 is set)"]],
    ["no ending", [0x2001, 0x9000, 0xd006], ["Walk 1 step", "Talk to the Knight", "Face west", "No ending word (it stops where the words run out)"]],
  ])("%s", (_, words, rows) => expect(wordRows(words)).toEqual(rows));
  it("real walks and standing still", () => {
    expect([[0], [], [0x1002, 0], [0x2000, 0], [0x2003, 0x4000]].map((w) => [isRealWalk(w), standsStill(w)])).toEqual([
      [false, true],
      [false, true],
      [false, false],
      [false, false],
      [true, false],
    ]);
  });
});

describe("the walk request", () => {
  const branch = { at: 40, body: { kind: "place", x: 1, h: -100, z: 2, dir: 512 }, walk: [0x2003, 0x4000] };
  const o = { chunk: 2, pack: 4, slot: 3, removed: false, branch, now: null };
  it("asks from the place in force, the words 10 bytes into the branch, the flags ascending", () => {
    const r = walkRequest(o, [9, 3])!;
    expect(r).toEqual({ chunk: 2, pack: 4, slot: 3, x: 1, h: -100, z: 2, dir: 512, walk: 50, flags: [3, 9] });
    expect(pathKey("p#4", r)).toBe("p#4|2/4/3/1/-100/2/512/50/3.9");
    expect(walkRequest({ ...o, now: { x: 5, h: -90, z: 6, dir: 0 } }, [])?.x).toBe(5);
  });
  it.each([
    ["the Knight", { ...o, slot: 0 }],
    ["no pack", { ...o, pack: null }],
    ["taken out", { ...o, removed: true }],
    ["hidden", { ...o, branch: { ...branch, body: { kind: "absent" } } }],
    ["a head word without steps", { ...o, branch: { ...branch, walk: [0x1002, 0] } }],
  ])("none for %s", (_, oo) => expect(walkRequest(oo, [])).toBeNull());
});

describe("rows of a path", () => {
  it("a turn followed by a walk reads as the walk; a path without an ending is still going", () => {
    const path: WalkPath = {
      points: [],
      waypoints: [
        { x: 0, h: 0, z: 0, frame: 0, kind: "turn", dir: 1024 },
        { x: 0, h: 0, z: 0, frame: 0, kind: "walk", steps: 2 },
        { x: 0, h: 0, z: 0, frame: 40, kind: "turn", dir: 2048 },
      ],
      loops: false,
      frames: 95,
      reach: 64,
    };
    expect(pathRows(path, 0)).toEqual(["Walks 2 steps east", "Turns to face south", "Still going after 3 s"]);
    expect(pathRows({ ...path, waypoints: [{ x: 0, h: 0, z: 0, frame: 10, kind: "loop" }] }, 0)).toEqual(["Back to the start: it walks this every 1 s"]);
  });
});
