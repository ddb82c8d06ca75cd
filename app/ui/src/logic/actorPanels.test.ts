import { describe, expect, it } from "vitest";
import { actorEntries, type Candidate, crowd, crowdTexts, homeNote, moreText, slotsLine } from "./actorPanels";
import { actorName } from "./worldEdit";
import type { EditorActor, EditorRoster } from "./worldEdit";

const look = { model: 1, poses: 1, kind: 0, shadow: 0 };
const actor = (slot: number, over: Partial<EditorActor> = {}): EditorActor => ({
  slot,
  speaker: null,
  party: slot < 2,
  object: false,
  look,
  home: 2,
  branches: [{ at: slot * 10, cond: 0, body: { kind: "place", x: slot, h: -100, z: 0, dir: 0 }, walk: [] }],
  ...over,
});
const roster = (actors: EditorActor[], over: Partial<EditorRoster> = {}): EditorRoster => ({ chunk: 2, pack: 4, actors, moved: [], removed: [], retailActors: 4, ...over });

describe("actor entries", () => {
  it("names", () => {
    expect([actor(0), actor(1), actor(3, { speaker: "Ria" }), actor(4, { look: { ...look, kind: 0x14 } }), actor(5, { look: { ...look, kind: 5 } }), actor(6, { object: true }), actor(7)].map(actorName)).toEqual([
      "Knight",
      "Baby",
      "Ria",
      "examine spot",
      "torch flame",
      "object",
      "actor 07",
    ]);
  });
  it("an actor homed elsewhere is not listed, the party always is; a second character of a name is dim", () => {
    const r = roster([actor(0, { home: 9 }), actor(1, { home: 9 }), actor(2, { speaker: "Ria" }), actor(3, { speaker: "Ria" }), actor(4, { home: 9 }), actor(5)], { removed: [5] });
    const e = actorEntries(r, 2, []);
    // None homed here: the pack's actors are all this chunk's.
    expect(actorEntries(roster([actor(0), actor(3, { home: 9 })]), 2, []).map((x) => x.index)).toEqual([0, 3]);
    expect(e.map((x) => [x.index, x.name, x.dim, x.added, x.removed])).toEqual([
      [0, "Knight", false, false, false],
      [1, "Baby", false, false, false],
      [2, "Ria", false, false, false],
      [3, "Ria", true, false, false],
      [5, "actor 05", false, true, true],
    ]);
  });
  it("says what the list follows when the pack has actors at home on other chunks", () => {
    // The scenes disc's npc/4: actors 2 to 4 at home on chunk 1, serving chunk 2 too.
    const retail = [actor(0), actor(1), actor(2, { home: 1, object: true }), actor(3, { home: 1, object: true }), actor(4, { home: 1 })];
    const before = roster(retail, { retailActors: 5 });
    expect(actorEntries(before, 2, []).map((x) => x.index)).toEqual([0, 1, 2, 3, 4]);
    expect(homeNote(before, 2)).toEqual({ text: "No actor of npc/4 is at home on chunk 2, so all its actors are listed (at home on chunk 1).", chunks: [1] });
    // A copy added on chunk 2 is at home there, yet no retail actor is: the sources stay listed to copy again.
    const after = roster([...retail, actor(5, { object: true })], { retailActors: 5 });
    expect(actorEntries(after, 2, []).map((x) => [x.index, x.added])).toEqual([
      [0, false],
      [1, false],
      [2, false],
      [3, false],
      [4, false],
      [5, true],
    ]);
    expect(homeNote(after, 2)).toEqual({ text: "No retail actor of npc/4 is at home on chunk 2, so all its actors are listed: 1 added here, the rest at home on chunk 1.", chunks: [1] });
    // With a retail actor at home here, a copy is listed among this chunk's own.
    const homed = roster([...retail, actor(5, { home: 2 }), actor(6, { home: 2 })], { retailActors: 6 });
    expect(actorEntries(homed, 2, []).map((x) => x.index)).toEqual([0, 1, 5, 6]);
    const spread = roster([actor(0), actor(2), actor(3, { home: 9 }), actor(4, { home: 1 }), actor(5, { home: 9 })]);
    expect(homeNote(spread, 2)?.text).toBe("Listed: the actors at home on chunk 2. 3 more of npc/4 are at home on chunks 1 and 9.");
    expect(homeNote(roster([actor(0), actor(2), actor(3, { home: 9 })]), 2)?.text).toBe("Listed: the actors at home on chunk 2. 1 more of npc/4 is at home on chunk 9.");
    // Home 0 names no chunk: such an actor follows the Knight, and no chunk is offered to open for it.
    expect(homeNote(roster([actor(0), actor(2), actor(3, { home: 0 }), actor(4, { home: 9 })]), 2)).toEqual({
      text: "Listed: the actors at home on chunk 2. 1 more of npc/4 is at home on chunk 9. 1 more has no home chunk and follows the Knight.",
      chunks: [9],
    });
    expect(homeNote(roster([actor(0), actor(2), actor(3, { home: 0 }), actor(4, { home: 0 })]), 2)?.text).toBe("Listed: the actors at home on chunk 2. 2 of npc/4 have no home chunk and follow the Knight.");
    expect(homeNote(roster([actor(0), actor(3, { home: 0 })]), 2)).toEqual({ text: "No actor of npc/4 is at home on chunk 2, so all its actors are listed.", chunks: [] });
    // Every actor at home here, or no pack: nothing to say.
    expect(homeNote(roster([actor(0), actor(2)]), 2)).toBeNull();
    expect(homeNote(roster([actor(0), actor(3, { home: 9 })], { pack: null }), 2)).toBeNull();
  });
  it("the place in force, else the first place, and the more button", () => {
    const hidden = actor(3, { branches: [{ at: 1, cond: 0x40, body: { kind: "place", x: 7, h: -1, z: 8, dir: 512 }, walk: [] }, { at: 2, cond: 0, body: { kind: "absent" }, walk: [] }] });
    const [e] = actorEntries(roster([hidden]), 2, []);
    expect([e.present, e.retail]).toEqual([false, { x: 7, h: -1, z: 8, dir: 512 }]);
    const many = actorEntries(roster([2, 3, 4].map((s) => actor(s, { speaker: s === 4 ? "Ria" : "Tom" })).concat([actor(5, { object: true })])), 2, []);
    expect(moreText(many)).toBe("4 more · Tom, Ria, objects");
    expect(slotsLine({ characters: 80, limit: 80, takenOut: 2, added: 0, spots: 1, recordsLeft: 3, charactersLeft: 0 })).toBe("2 taken out (they keep their slot) · no room for another character · 1 added examine spot");
  });
});

describe("the crowd limit", () => {
  const c = (slot: number, x: number, z: number, slots = 1, name = `actor ${slot}`): Candidate => ({ slot, name, slots, x, z });
  it("three of one slot and one of two within 960 units make 5 of 5", () => {
    const got = crowd([c(2, 0, 0), c(3, 100, 0), c(4, 0, 100), c(5, 200, 200, 2)])!;
    expect([got.sum, got.undrawn.length]).toEqual([5, 0]);
    expect(crowdTexts(got)).toMatchObject({ bar: "5 / 5", tone: "warning", line: "the most NPCs in one camera view · 5 on this chunk · a big model counts 2–4", note: null });
  });
  it("a fifth one-slot character among them leaves the last that doesn't fit undrawn", () => {
    const got = crowd([c(2, 0, 0), c(3, 100, 0), c(4, 0, 100), c(5, 200, 200, 2), c(6, 50, 50, 1, "Tom")])!;
    expect(got.sum).toBe(6);
    expect(got.undrawn.map((u) => u.slot)).toEqual([6]);
    const t = crowdTexts(got);
    expect(t.tone).toBe("danger");
    expect(t.note).toBe(
      "More NPCs in one view than the game draws. 5 NPCs can be on screen together here, but the game draws 5 at a time besides the Knight and the Baby. While they are, Tom stays invisible. Spread them out, or give some a flag branch so they don't stand here at the same time.",
    );
  });
  it("all far apart: the single largest actor wins", () => {
    const got = crowd([c(2, -2000, -2000), c(3, 2000, 2000, 3), c(4, -2000, 2000)])!;
    expect([got.sum, got.drawn.map((d) => d.slot)]).toEqual([3, [3]]);
    expect(got.corners).toEqual([
      [1520, 1520],
      [2480, 1520],
      [2480, 2480],
      [1520, 2480],
    ]);
    expect(crowdTexts(got).note).toBeNull();
    expect(crowd([])).toBeNull();
  });
});
