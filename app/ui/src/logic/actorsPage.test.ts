import { describe, expect, test } from "vitest";
import { bringReason, budgetLine, freeReason, portabilityWarning, takeOutReason, takeOutSlots, type ActorInfoRow, type CharacterSource, type PackCharactersState, type RosterReply } from "./actorsPage";

const actor = (slot: number, more: Partial<ActorInfoRow> = {}): ActorInfoRow => ({ slot, speaker: null, party: false, object: false, home: 0, model: 0, script: 0x40, program: 0, lines: 0, ...more });
const roster: RosterReply = {
  pack: 3,
  packBytes: 1000,
  capBytes: 0x31000,
  actors: [actor(0, { party: true }), actor(1, { party: true }), actor(2), actor(3), actor(4)],
  retailActors: 4,
  room: 2,
  copyable: [2, 3],
  removed: [3],
};
const state: PackCharactersState = {
  pack: 3,
  characters: [],
  usedBytes: 0x30000,
  capBytes: 0x31000,
  freeable: { models: [], poses: [] },
  freeableBytes: 0,
  freed: { models: [], poses: [] },
  freedBytes: 0,
  modelRoom: 1,
  poseRoom: 0,
};
const source = (more: Partial<CharacterSource> = {}): CharacterSource => ({ pack: 5, slot: 2, name: "Mira", bytes: 0x800, posed: false, portable: true, built: 100, ...more });

describe("taking retail actors out", () => {
  test.each([
    [0, "Party members can't be taken out."],
    [2, null],
    [3, "Already taken out."],
    [4, "Actors the project added are removed with Remove."],
  ])("actor %i", (slot, reason) => {
    expect(takeOutReason(roster.actors[slot], roster)).toBe(reason);
  });
  test("only allowed slots are sent, once each, in order", () => {
    expect(takeOutSlots([4, 2, 2, 0, 3, 9], roster)).toEqual([2]);
  });
});

describe("bringing a character", () => {
  test.each([
    ["a look of another pack that fits", source(), state, null],
    ["the pack's own look", source({ pack: 3 }), state, "This look is the pack's own already."],
    ["no model room", source(), { ...state, modelRoom: 0 }, "The pack has no room for another model."],
    ["a posed look without pose room", source({ posed: true }), state, "The pack has no room for another pose set."],
    ["too many bytes", source({ bytes: 0x1001 }), state, "It needs 4097 bytes; the pack has 4096 left."],
  ])("%s", (_, s, st, reason) => {
    expect(bringReason(s, st)).toBe(reason);
  });
});

test("the budget line counts in the singular for one", () => {
  expect(budgetLine(state)).toBe("196608 of 200704 bytes used · room for 1 model · 0 pose sets");
  expect(budgetLine({ ...state, modelRoom: 2, poseRoom: 1, freedBytes: 64 })).toBe("196608 of 200704 bytes used · room for 2 models · 1 pose set · 64 bytes freed");
});

test("freeing needs an unused block unless some are freed already", () => {
  expect(freeReason(state)).toBe("No model or pose block of this pack is unused.");
  expect(freeReason({ ...state, freeableBytes: 32 })).toBeNull();
  expect(freeReason({ ...state, freedBytes: 32 })).toBeNull();
});

test("the portability warning", () => {
  expect(portabilityWarning("Mira")).toBe("Mira is textured from its own area's pages.");
});
