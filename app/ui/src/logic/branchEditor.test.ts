import { describe, expect, it } from "vitest";
import { addRungs, branchState, canMoveDown, canMoveUp, changeRungs, gateText, gateValid, ladderReason, moveRungs, parseFlag, removeRungs } from "./branchEditor";
import type { BranchView, EditorActor, EditorRoster } from "./worldEdit";

const place = (x: number, cond: number, at: number): BranchView => ({ at, cond, body: { kind: "place", x, h: -100, z: 0, dir: 0 }, walk: [] });
const ladder = [place(1, 0x60, 10), place(2, 0x50, 20), place(3, 0, 30)];
const actor = (branches: BranchView[], over: Partial<EditorActor> = {}): EditorActor => ({
  slot: 3,
  speaker: "Ria",
  party: false,
  object: false,
  look: { model: 1, poses: 1, kind: 0, shadow: 0 },
  branches,
  ...over,
});
const roster = (over: Partial<EditorRoster> = {}): EditorRoster => ({ chunk: 2, pack: 4, actors: [], moved: [], removed: [], retailActors: 5, ...over });

describe("a ladder's branches", () => {
  it("gates", () => {
    expect(gateText(0, true, 1)).toBe("always");
    expect(gateText(0, true, 2)).toBe("otherwise");
    expect(gateText(0x20, false, 2)).toBe("0x020");
    expect(gateText(0xf5, false, 2, "met the mayor")).toBe("0x0F5 · met the mayor");
    expect(gateText(600, false, 2)).toBe("never (600)");
  });
  it("which is in force under the story state", () => {
    expect([0, 1, 2].map((i) => branchState(ladder, i, [0x50], "Ch. 1"))).toEqual(["not set in Ch. 1", "active now", "not reached"]);
    expect([0, 1, 2].map((i) => branchState(ladder, i, [], "Ch. 1"))).toEqual(["not set in Ch. 1", "not set in Ch. 1", "active now"]);
  });
  it.each([
    ["the party", actor(ladder, { party: true }), roster(), "The Knight and the Baby stand where their door, warp or start puts them."],
    ["taken out", actor(ladder), roster({ removed: [3] }), "Ria is taken out of the game; put it back first."],
    ["no otherwise branch", actor([place(1, 0x60, 10)]), roster(), 'Ria\'s retail ladder has no "otherwise" branch: with none of its flags set, the game reads on into the next actor\'s words.'],
    ["no ladder", actor([]), roster(), "Ria has no placement ladder."],
    ["editable", actor(ladder), roster(), null],
  ])("why a ladder can't be edited: %s", (_, a, r, want) => expect(ladderReason(a, r)).toBe(want));
  it("moving: up not for the first, down not for the last two", () => {
    expect([0, 1, 2].map(canMoveUp)).toEqual([false, true, true]);
    expect([0, 1, 2].map((i) => canMoveDown(i, 3))).toEqual([true, false, false]);
  });
  it("flag gates a branch may take", () => {
    expect([0, 1, 511, 512, 0x60].map((c) => gateValid(c, null))).toEqual([false, true, true, false, true]);
    expect(gateValid(600, 600)).toBe(true);
    expect(["0x1A0", "26", "0xZ", ""].map(parseFlag)).toEqual([0x1a0, 26, null, null]);
  });
});

describe("rung lists", () => {
  const hidden = { kind: "hidden" as const };
  it.each([
    ["added before the last", addRungs(ladder, 2, 0x70, null), [{ from: 0, cond: 0x60 }, { from: 1, cond: 0x50 }, { from: null, cond: 0x70, body: hidden }, { from: 2, cond: 0 }]],
    ["added past the end stays before the last", addRungs(ladder, 9, 0x70, hidden), [{ from: 0, cond: 0x60 }, { from: 1, cond: 0x50 }, { from: null, cond: 0x70, body: hidden }, { from: 2, cond: 0 }]],
    ["changed gate only", changeRungs(ladder, 1, 0x51, null), [{ from: 0, cond: 0x60 }, { from: 1, cond: 0x51 }, { from: 2, cond: 0 }]],
    ["changed body", changeRungs(ladder, 2, 0, hidden), [{ from: 0, cond: 0x60 }, { from: 1, cond: 0x50 }, { from: 2, cond: 0, body: hidden }]],
    ["removed", removeRungs(ladder, 0), [{ from: 1, cond: 0x50 }, { from: 2, cond: 0 }]],
    ["moved down", moveRungs(ladder, 0, 1), [{ from: 1, cond: 0x50 }, { from: 0, cond: 0x60 }, { from: 2, cond: 0 }]],
  ])("%s", (_, got, want) => expect(got).toEqual(want));
});
