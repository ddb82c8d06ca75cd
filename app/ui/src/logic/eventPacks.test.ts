import { describe, expect, test } from "vitest";
import { countOf, editedParts, editedSentence, packFill, packLine, packShut, triggerText, type PackEdited, type PackEntry, type TriggerRow } from "./eventPacks";

const entry = (over: Partial<PackEntry>): PackEntry => ({ index: 3, id: "npc/3", global: 0, sectors: 10, aliasOf: null, summary: null, error: null, staged: false, ...over });

describe("event pack list", () => {
  test.each([
    [entry({ summary: { actors: 1, lines: 4, orphans: 0, speakers: 1, chunks: 1, triggers: 0, doors: 2, scenes: 0 } }), "1 actor · 4 lines · 0 triggers · 2 doors"],
    [entry({ aliasOf: "npc/2", error: "NPC_BAD_HEADER" }), "Same file as npc/2"],
    [entry({ error: "NPC_BAD_HEADER" }), "Not an event pack"],
    [entry({ error: "The file could not be read." }), "The file could not be read."],
  ])("%j reads %j", (p, line) => expect(packLine(p)).toBe(line));

  test.each([
    // Not an event pack, also where it is the same file as another: nothing to open.
    [entry({ error: "NPC_BAD_HEADER" }), true],
    [entry({ aliasOf: "npc/2", error: "NPC_BAD_HEADER" }), true],
    // A pack that reads, or one whose read failed (the pack opens to say why, with its details).
    [entry({ summary: { actors: 1, lines: 4, orphans: 0, speakers: 1, chunks: 1, triggers: 0, doors: 2, scenes: 0 } }), false],
    [entry({ error: "The file could not be read." }), false],
  ])("%j shut: %j", (p, shut) => expect(packShut(p) !== null).toBe(shut));

  test("counts", () => expect([countOf(1, "gap"), countOf(0, "gap"), countOf(2, "flag", "flags")]).toEqual(["1 gap", "0 gaps", "2 flags"]));

  test("fill against the cap", () => {
    expect(packFill({ sectors: 49, capSectors: 98 })).toBe(0.5);
    expect(packFill({ sectors: 1, capSectors: 0 })).toBe(0);
  });
});

describe("pack details in words", () => {
  test.each<[TriggerRow, string]>([
    [{ kind: "door", at: 0, x: 10, z: -4, facing: 0, to: 78, tx: 1, tz: 2, flags: 0, pack: 3, music: 0 }, "Door at (10, -4) to chunk 78 (1, 2)"],
    [{ kind: "set", at: 0, x: 1, z: 2, flag: 0x81 }, "Sets flag 0x081 at (1, 2)"],
    [{ kind: "clear", at: 0, x: 1, z: 2, flag: 0xfd }, "Clears flag 0x0FD at (1, 2)"],
    [{ kind: "talk", at: 0, x: 1, z: 2, actor: 4 }, "Starts actor 4's scene at (1, 2)"],
    [{ kind: "other", at: 0, x: 1, z: 2, typ: 9, arg: -1 }, "Type 9 (-1) at (1, 2)"],
  ])("%j", (r, text) => expect(triggerText(r)).toBe(text));

  const none: PackEdited = { lines: [], relocated: 0, actors: [], moved: [], triggers: [], scripts: [], doors: 0, scenes: [], retailActors: 3, retailSize: 4096, other: false, compared: true };
  test.each<[Partial<PackEdited>, string[]]>([
    [{}, []],
    [{ scripts: [0x40], lines: [1, 2], relocated: 1 }, ["1 program", "2 text lines (1 moved)"]],
    [{ moved: [8], triggers: [1, 2, 3], doors: 1, other: true }, ["1 placement", "3 trigger records", "1 door", "other bytes"]],
  ])("an edit record %j", (over, parts) => expect(editedParts({ ...none, ...over })).toEqual(parts));

  test.each<[Partial<PackEdited>, string]>([
    [{}, "The project stages this pack with no change found against retail."],
    [{ lines: [4] }, "The project changed 1 text line."],
    [{ actors: [2] }, "The project stages this pack with no change found against retail."],
    [{ actors: [3] }, "The project added 1 actor."],
    [{ actors: [1, 3, 4], lines: [4] }, "The project changed 1 text line and added 2 actors."],
    // A scene's director is the scene, and its talk record no door.
    [{ actors: [3, 4, 5], scenes: [5] }, "The project added 2 actors and 1 scene."],
    [{ actors: [3, 4], scenes: [3, 4] }, "The project added 2 scenes."],
    [{ actors: [3, 4], scenes: [4], doors: 1 }, "The project changed 1 door and added 1 actor and 1 scene."],
    [{ actors: [3], compared: false }, "The project added 1 actor. Parts of the pack can't compare with retail, so there may be more."],
    [{ compared: false }, "The project stages this pack, but it can't compare with retail."],
    [{ compared: false, other: true }, "The project changed other bytes. Parts of the pack can't compare with retail, so there may be more."],
  ])("an edit record %j in a sentence", (over, text) => expect(editedSentence({ ...none, ...over })).toBe(text));
});
