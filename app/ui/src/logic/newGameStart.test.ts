import { describe, expect, test } from "vitest";
import {
  canSaveStart,
  canStartHere,
  chunkHint,
  flagRefusal,
  itemCounts,
  itemRefusal,
  levelInput,
  listedNumber,
  packHint,
  parseFlag,
  savedStartDetail,
  searchItems,
  startCardLines,
  startMovedNotice,
  startPositionLine,
  type BootInfo,
  type StartCard,
} from "./newGameStart";

const boot = (over: Partial<BootInfo> = {}): BootInfo => ({
  supported: true,
  chunk: 326,
  x: 508,
  z: 76,
  facing: 5,
  pack: 7,
  tablePack: true,
  starter: 3,
  areasNamed: 0,
  areaCapacity: 40,
  ...over,
});
const member = (level: number) => ({ name: "", level, hp: 10, pp: 5, levels: [] as [number, number][] });
const card = (over: Partial<StartCard> = {}): StartCard => ({
  supported: true,
  reason: null,
  knight: member(1),
  babyMember: member(1),
  baby: false,
  rubies: null,
  items: [],
  flags: [],
  rubiesNow: 100,
  pack: 7,
  starter: 3,
  extraOps: 0,
  baseEquipped: [],
  baseKeyItems: [],
  itemRoom: 2,
  keyRoom: 1,
  flagCount: 0x400,
  ...over,
});

describe("where a new game starts", () => {
  test.each([
    [boot(), "chunk/326 · the Knight's house · npc/7 · ↙", "x 508 · z 76, facing ↙"],
    [boot({ chunk: 1330, pack: null, starter: null, facing: 0 }), "chunk/1330 · new area · no NPC pack · ↑ · no starter scene", "x 508 · z 76, facing ↑"],
    [boot({ chunk: 79, facing: 2 }), "chunk/79 · npc/7 · →", "x 508 · z 76, facing →"],
  ])("%#", (b, text, title) => expect(startPositionLine(b)).toEqual({ text, title }));

  test("the chunk, the pack and Start here", () => {
    expect(chunkHint(79, [])).toBe("A chunk of the game");
    expect(chunkHint(1328, [1328])).toBe("A new area of this project");
    expect(chunkHint(1329, [1328])).toBe("0–523, or one of this project's new areas");
    expect(chunkHint(null, [])).toBe("0–523, or one of this project's new areas");
    expect(packHint(326, { pack: 7, table: true })).toBe("chunk/326 is in the pack table, which loads npc/7 there.");
    expect(packHint(79, { pack: 3, table: false })).toBe("The pack chunk/79 loads (the one a door or the area table names now). Its people, examine spots and the starter scene live there.");
    expect(packHint(79, { pack: null, table: false })).toBe("The pack chunk/79 loads. Its people, examine spots and the starter scene live there.");
    for (const [pack, ok] of [["17", false], ["50", false], ["0", true], ["49", true], ["", false], ["4a", false]] as const) {
      expect(canStartHere(79, [], false, pack), pack).toBe(ok);
    }
    expect(canStartHere(79, [], true, "")).toBe(true);
    expect(canStartHere(600, [], true, "7")).toBe(false);
    expect(startMovedNotice(79, boot({ starter: 2 }))).toEqual({ title: "A new game starts on chunk/79", detail: "npc/7 loads there, and its starter scene shows the Knight." });
    expect(startMovedNotice(79, boot({ starter: null })).detail).toBe("npc/7 loads there.");
  });
});

describe("what a new game starts with", () => {
  test("the card's lines", () => {
    expect(startCardLines(card({ reason: "Set on this base." }), false)).toEqual(["Knight lv 1, alone", "Set on this base."]);
    expect(startCardLines(card({ baby: true, knight: member(5), babyMember: member(3), rubies: 1500, items: [1], flags: [3, 4] }), false)).toEqual([
      "Knight lv 5 and the Baby lv 3",
      "1,500 rubies · 1 item · 2 flags",
    ]);
    expect(startCardLines(card({ reason: "retail" }), true)).toEqual(["Knight lv 1, alone", "A new game starts as the disc's own opening does."]);
  });

  test("levels take digits only and never exceed 99; Save the start", () => {
    expect([levelInput("150"), levelInput("1a2"), levelInput(""), levelInput("07")]).toEqual(["99", "12", "", "7"]);
    expect(canSaveStart("1", "99", "")).toBe(true);
    expect(canSaveStart("0", "1", "")).toBe(false);
    expect(canSaveStart("1", "1", "999999")).toBe(true);
    expect(canSaveStart("1", "1", "1000000")).toBe(false);
  });

  test.each([
    ["0", "Flag 0 is always set."],
    ["0xF9", "The Baby switch sets this one."],
    ["fe", "The Baby switch sets this one."],
    ["0xFC", "The starter scene clears this one."],
    ["0xFF", "The starter scene clears this one."],
    ["0xFD", "SET 0xFD wipes flags 0–63 instead."],
    ["0x400", "This engine has flags up to 0x3FF."],
    ["0x10", "Already in the list."],
    ["0x11", null],
  ])("flag %s", (text, refusal) => {
    const flag = parseFlag(text);
    expect(flag).not.toBeNull();
    expect(flagRefusal(flag!, 0x400, [0x10])).toBe(refusal);
  });

  test("items: kinds, room and the search", () => {
    expect(parseFlag("zz")).toBeNull();
    expect([listedNumber(198), listedNumber(197), listedNumber(1000)]).toEqual([500, 197, 1000]);
    const c = card();
    expect(itemCounts([1, 2, 500, 1000], c)).toBe("2/2 items · 1/1 key items · 1 toys");
    expect(itemRefusal(3, [1, 2], c)).toBe("no room");
    expect(itemRefusal(501, [500], c)).toBe("no room");
    expect(itemRefusal(1000, [1000], c)).toBe("in the list");
    expect(itemRefusal(1001, [1000], c)).toBeNull();
    const all = [
      ...Array.from({ length: 70 }, (_, i) => ({ id: i + 1, name: `Herb ${i + 1}` })),
      { id: 500, name: "Key" },
      { id: 1000, name: "Herb toy" },
    ];
    expect(searchItems(all, "").length).toBe(62);
    expect(searchItems(all, "toy")).toEqual([{ id: 1000, name: "Herb toy" }]);
    expect(searchItems(all, "500")).toEqual([{ id: 500, name: "Key" }]);
  });

  test("the saved notice", () => {
    expect(savedStartDetail({ level: 5, babyLevel: 3, baby: true, rubies: null, items: [], flags: [] }, card())).toBe(
      "The Knight at level 5 with the Baby at level 3, 100 rubies. npc/7's starter scene gives it.",
    );
    expect(savedStartDetail({ level: 5, babyLevel: 3, baby: false, rubies: 20, items: [], flags: [] }, card())).toBe(
      "The Knight at level 5, alone, 20 rubies. npc/7's starter scene gives it.",
    );
  });
});
