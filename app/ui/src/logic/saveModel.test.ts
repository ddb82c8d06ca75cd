import { describe, expect, it } from "vitest";
import {
  bitCount,
  bitSet,
  blockLabel,
  equipRun,
  exportDialog,
  flagBand,
  flagSummary,
  focusRange,
  focusedFieldLine,
  gridCell,
  isEquipment,
  itemClass,
  itemName,
  itemRuns,
  keyItemName,
  mapName,
  mapNote,
  mapSuffix,
  ownsAllToys,
  practiceSaveBlock,
  pullFromEmulatorNotice,
  saveListTitle,
  parseClock,
  pendingRanges,
  rawWindowStart,
  regionAt,
  setBits,
  toggleBit,
  TOY_GAME_MASK,
  TOY_NEVER,
  TOY_STRIPPED,
  canRedo,
  canUndo,
  currentEdit,
  decodeSlotView,
  editFromView,
  expectedSlot,
  flagWordCount,
  historySet,
  newHistory,
  noteFocus,
  parseWhole,
  previewTitle,
  previewBodySum,
  previewSlot,
  saveChanges,
  saveDisplayName,
  saveIssues,
  storedBodySum,
  undo,
  redo,
  type SaveEdit,
} from "./saveModel";

function sampleSlot(): Uint8Array {
  const s = new Uint8Array(0x300);
  const dv = new DataView(s.buffer);
  s.set(new TextEncoder().encode("Knight"), 0x174);
  s.set(new TextEncoder().encode("Baby"), 0x19c);
  dv.setUint32(0x078, 104, true);
  dv.setUint32(0x0fc, 17892, true);
  dv.setUint32(0x100, 224, true);
  dv.setUint16(0x088, 329, true);
  dv.setInt16(0x08a, -1424, true);
  s[0x123] = 9;
  // The load preview's copies of the name, play time and save point.
  s.set(new TextEncoder().encode("Knight"), 0x008);
  dv.setUint32(0x004, 17892, true);
  s[0x028] = 9;
  dv.setUint32(0x1ec, 0x3, true); // flag word 17
  s[0x14c] = 1;
  s[0x14d] = 19;
  return s;
}

const stored = () => editFromView(decodeSlotView(sampleSlot(), 21));

describe("slot decoding and preview", () => {
  it("reads the fields at their slot offsets, the flag words by the base's count", () => {
    const v = decodeSlotView(sampleSlot(), 21);
    expect([v.knightName, v.babyName, v.rubies, v.playFrames, v.steps, v.map, v.x, v.savePoint]).toEqual(["Knight", "Baby", 104, 17892, 224, 329, -1424, 9]);
    expect(v.flags).toHaveLength(21);
    expect(v.flags[17]).toBe(3);
    expect(v.items[0]).toEqual({ equipped: true, id: 19 });
    expect([flagWordCount(null), flagWordCount(100), flagWordCount(600), flagWordCount(5000)]).toEqual([16, 16, 18, 21]);
  });

  it("writes an unchanged edit back to the same bytes and an edited one at every offset it names", () => {
    const slot = sampleSlot();
    expect(previewSlot(slot, stored())).toEqual(slot);
    const e: SaveEdit = { ...stored(), knightName: "Galahad", rubies: 777, x: -5, savePoint: 3 };
    const back = decodeSlotView(previewSlot(slot, e), 21);
    expect([back.knightName, back.rubies, back.x, back.savePoint]).toEqual(["Galahad", 777, -5, 3]);
    const p = previewSlot(slot, e);
    expect(new TextDecoder().decode(p.subarray(0x008, 0x00f))).toBe("Galahad");
    expect(p[0x028]).toBe(3);
  });

  it("stores the body sum so a fresh slot's sum previews to itself", () => {
    const s = expectedSlot(sampleSlot(), stored());
    expect(storedBodySum(s)).toBe(previewBodySum(s));
    s[0x10] ^= 1;
    expect(storedBodySum(s)).not.toBe(previewBodySum(s));
  });
});

describe("changes and checks", () => {
  it("lists one entry per changed field with its shown values", () => {
    const was = stored();
    const cases: [Partial<SaveEdit>, string[][]][] = [
      [{ rubies: 50000 }, [["Rubies", "104", "50,000"]]],
      [{ x: 12 }, [["Position", "\u22121424, 0, 0", "12, 0, 0"]]],
      [{ map: 39, x: 1 }, [["Map", "329", "39"], ["Position", "\u22121424, 0, 0", "1, 0, 0"]]],
      [{ playFrames: 216000 + 61 * 60 }, [["Play time", "0:04:58", "1:01:01"]]],
      [{ thirdName: "Tom" }, [["Jungo son's name", "empty", "Tom"]]],
    ];
    for (const [partial, want] of cases) {
      expect(saveChanges(was, { ...was, ...partial }).map((c) => [c.label, c.old, c.now])).toEqual(want);
    }
    const flags = [...was.flags];
    flags[17] = 7;
    expect(saveChanges(was, { ...was, flags }).map((c) => [c.old, c.now])).toEqual([["2 set", "3 set"]]);
    expect(saveChanges(was, was)).toEqual([]);
  });

  it("blocks the write with one sentence per failing check", () => {
    const e = stored();
    const cases: [Partial<SaveEdit>, string[]][] = [
      [{}, []],
      [{ rubies: 1_000_000 }, ["Rubies must be 0–999,999"]],
      [{ knightName: "ABCDEFGHIJKL" }, ["Knight name: 11 characters max"]],
      [{ babyName: "b\u00e9" }, ["Baby name: ASCII only"]],
      [{ map: 524, x: 40000, z: -40000 }, ["Map must be 0–523", "Position values are s16"]],
      [{ savePoint: 22, steps: -1 }, ["Steps must be a 32-bit count", "Save point must be 0–21"]],
    ];
    for (const [partial, want] of cases) expect(saveIssues({ ...e, ...partial }).map((i) => i.message)).toEqual(want);
  });

  it("reads typed whole numbers inside their range only", () => {
    expect([parseWhole("1,000", 0, 999999), parseWhole(" -12_0 ", -32768, 32767), parseWhole("1.5", 0, 9), parseWhole("10", 0, 9), parseWhole("", 0, 9)]).toEqual([1000, -120, null, null, null]);
  });
});

describe("edit history", () => {
  it("makes one stretch of typing one undo step, and a new change drops what redo would restore", () => {
    let h = newHistory(stored());
    h = noteFocus(h, "rubies");
    for (const v of [1, 12, 120]) h = historySet(h, "rubies", { rubies: v }, true);
    expect(h.entries).toHaveLength(2);
    expect(currentEdit(h).rubies).toBe(120);
    h = historySet(h, "map", { map: 39 }, false);
    h = undo(undo(h));
    expect(currentEdit(h)).toEqual(stored());
    expect([canUndo(h), canRedo(h)]).toEqual([false, true]);
    h = redo(h);
    h = historySet(h, "steps", { steps: 5 }, false);
    expect(canRedo(h)).toBe(false);
    expect(h.entries.map((e) => [e.rubies, e.map, e.steps])).toEqual([[104, 329, 224], [120, 329, 224], [120, 329, 5]]);
  });

  it("starts a new step when the field is focused again", () => {
    let h = newHistory(stored());
    h = historySet(h, "rubies", { rubies: 5 }, true);
    h = noteFocus(h, null);
    h = historySet(h, "rubies", { rubies: 50 }, true);
    expect(h.entries).toHaveLength(3);
  });
});

describe("names and block labels", () => {
  it("shows a save by its slot name and a block by its directory state", () => {
    expect(["BASLUSP00811KNIGHT00", "BESLES-01793KNIGHT03", "OTHERGAME"].map(saveDisplayName)).toEqual(["KNIGHT00", "KNIGHT03", "OTHERGAME"]);
    expect([blockLabel(0xa0, ""), blockLabel(0xa2, ""), blockLabel(0x53, "X"), blockLabel(0x51, "BESXYZ"), blockLabel(0x51, "")]).toEqual(["Free", "Deleted", "(continued)", "BESXYZ", "Other game"]);
  });
});

describe("a save's line in the block list", () => {
  it.each([
    ["a named Knight with a level", "Galahad", 12, "Galahad · Lv 12"],
    ["a named Knight without one", "Knight", 0, "Knight"],
    ["no name, no level", "", 0, "(no name)"],
    ["a name of spaces", "   ", 3, "(no name) · Lv 3"],
  ])("%s", (_, knightName, level, want) => {
    expect(saveListTitle({ knightName, level })).toBe(want);
  });
});

describe("the export dialog", () => {
  it("offers the format's own file type", () => {
    expect(exportDialog("mcd")).toEqual(["Export memory card", [{ name: "PlayStation memory card", extensions: ["mcd"] }]]);
    expect(exportDialog("mcs")).toEqual(["Export save", [{ name: "Single save", extensions: ["mcs"] }]]);
  });
});

describe("the practice save's block", () => {
  const dir = (states: number[]) => states.map((state, i) => ({ block: i + 1, state }));
  it.each([
    ["a free block chosen from its own view", dir([0x51, 0xa0, 0xa0]), 3, true, 3],
    ["a deleted block's view takes the first free one", dir([0x51, 0xa1, 0xa0, 0xa0]), 2, true, 3],
    ["a full card's block view keeps the chosen block", dir([0x51, 0x51, 0xa1]), 3, true, 3],
    ["a save takes the first free block", dir([0x51, 0x51, 0xa0]), 1, false, 3],
    ["a save on a full card falls back to block 2", dir([0x51, 0x51, 0x51]), 1, false, 2],
    ["a block the directory doesn't list counts as free", [], 5, true, 5],
  ])("%s", (_what, directory, selected, fromFree, want) => {
    expect(practiceSaveBlock(directory, selected, fromFree)).toBe(want);
  });
});

describe("what Pull from emulator says", () => {
  it.each([
    [true, true, "Pull from emulator", "Reading Redux’s memory card isn’t built yet."],
    [true, false, "Emulator isn’t running", "Connect to PCSX-Redux from the emulator chip in the title bar first."],
    [false, true, "Pull from emulator", "Needs the emulator bridge, which isn’t connected yet."],
    [false, false, "Emulator isn’t running", "Start it in Build & test first."],
  ])("desktop %s, connection live %s", (desktop, live, title, body) => {
    expect(pullFromEmulatorNotice(desktop, live)).toEqual({ title, body });
  });
});

describe("card title preview", () => {
  it("writes the title the back end stores, in full-width letters", () => {
    const e = { ...stored(), knightName: "Knight", savePoint: 9, playFrames: 17892 };
    const cases: [Partial<SaveEdit>, number, string][] = [
      [{}, 0, "ＧＣ　　１　Ｋｎｉｇｈｔ　　Ｓａｎ　Ｃｌａｒｉａ　　　００：０４"],
      [{ knightName: "Galahad", playFrames: 216000 * 2 + 3600 * 5 }, 0, "ＧＣ　　１　Ｇａｌａｈａｄ　Ｓａｎ　Ｃｌａｒｉａ　　　０２：０５"],
      [{ knightName: "Sir_Long", savePoint: 30, playFrames: 999_999_999 }, 11, "ＧＣ　１２　Ｓｉｒ　　　　　　　　　　　　　　　　　９９９：５９"],
    ];
    for (const [partial, fileNo, want] of cases) expect(previewTitle({ ...e, ...partial }, fileNo)).toBe(want);
    expect(previewTitle(e, 99)).toHaveLength(33);
  });
});

describe("shown-only fields and the tabs' rules", () => {
  it("decodes the party records, key items, Baby words, warp and context bytes", () => {
    const s = sampleSlot();
    const dv = new DataView(s.buffer);
    dv.setUint16(0x174 + 12, 17, true);
    dv.setUint16(0x174 + 16, 18, true);
    s[0x174 + 30] = 128;
    dv.setUint32(0x174 + 32, 0xdeadbeef, true);
    dv.setInt32(0x174 + 36, -2, true);
    s[0x125] = 198;
    s[0x129] = 212;
    dv.setUint32(0x1c4 + 4, 0x0f, true);
    dv.setUint16(0x1dc, 0xff00, true);
    dv.setUint16(0x1de, 0x1234, true);
    s[0x122] = 7;
    dv.setUint16(0x118 + 8, 0xabcd, true);
    dv.setUint32(0x2d4 + 28, 5, true);
    const v = decodeSlotView(s, 16);
    const k = v.party[0];
    expect([k.name, k.hp, k.maxHp, k.luck, k.affinity, k.exp]).toEqual(["Knight", 17, 18, 128, 0xdeadbeef, -2]);
    expect(v.party[1].name).toBe("Baby");
    expect(v.keyItems).toEqual([198, 212]);
    expect([v.baby[1], v.stockHeader, v.gameStateBits, v.contextByte, v.returnWarp[4], v.contextWords[7]]).toEqual([0x0f, 0xff00, 0x1234, 7, 0xabcd, 5]);
    // The edit carries the fourteen keys only.
    expect(Object.keys(editFromView(v))).toEqual(["knightName", "babyName", "thirdName", "rubies", "playFrames", "steps", "map", "x", "h", "z", "savePoint", "flags", "toys", "items"]);
  });

  it("reads a typed play time in frames", () => {
    const cases: [string, number | null][] = [
      ["0:04:58", (4 * 60 + 58) * 60],
      ["1:01:01", 3661 * 60],
      ["999:59:59", 215_999_940],
      ["1000:00:00", null],
      ["1:60:00", null],
      ["1:5:00", null],
      ["", null],
    ];
    for (const [text, want] of cases) expect([text, parseClock(text)]).toEqual([text, want]);
  });

  it("names items, maps and flag bands, and places a map on the grid", () => {
    expect([itemName(19), itemName(2), keyItemName(198), keyItemName(3), itemClass(127), isEquipment(127), isEquipment(1), isEquipment(2)]).toEqual([
      "Short Sword", "item 2", "Letter", "key 3", 0x2000, true, false, false,
    ]);
    expect([39, 80, 324, 323].map((m) => [mapName(m), mapNote(m), mapSuffix(m)])).toEqual([
      ["Village", "overworld · npc/7 town", "Village"],
      ["Overworld", "overworld · verified warp", "Overworld"],
      ["map 324", "interior", "interior"],
      ["map 323", "overworld", "overworld"],
    ]);
    expect([gridCell(329), gridCell(39), gridCell(0)]).toEqual([[5, 19], [3, 3], [0, 0]]);
    expect([0, 63, 64, 239, 240, 255, 256, 511, 512].map(flagBand)).toEqual([
      "scratch band", "scratch band", "story", "story", "engine band", "engine band", "story", "story", "the base's extra flags",
    ]);
  });

  it("counts and toggles flag and toy bits and lists the first six set flags", () => {
    const flags = Array(21).fill(0);
    expect(flagSummary(flags)).toBe("none set");
    let f = flags;
    for (const bit of [0xfd, 1, 0x200, 33, 2, 3, 4, 5]) f = toggleBit(f, bit);
    expect(bitSet(f, 0x200)).toBe(true);
    expect(f[16]).toBe(1);
    expect(flagSummary(f)).toBe("0x001 · 0x002 · 0x003 · 0x004 · 0x005 · 0x021 · +2");
    expect(setBits(toggleBit(f, 0xfd)).length).toBe(7);
    expect(toggleBit([0x80000000], 31)).toEqual([0]);
    expect(ownsAllToys(TOY_GAME_MASK)).toBe(true);
    expect(ownsAllToys([0xffffffff, 0xffffffff, 0x77])).toBe(false);
    // The mask leaves out exactly the rows that can't be owned in a retail game.
    expect(Array.from({ length: 72 }, (_, r) => r).filter((r) => !bitSet(TOY_GAME_MASK, r))).toEqual([...TOY_NEVER, ...TOY_STRIPPED].sort((a, b) => a - b));
    expect(bitCount(TOY_GAME_MASK)).toBe(68);
  });

  it("groups the inventory into runs and equips a whole run", () => {
    const items = Array.from({ length: 20 }, () => ({ equipped: false, id: 0 }));
    [1, 1, 19, 19, 0, 19, 127].forEach((id, k) => (items[k] = { equipped: k === 3, id }));
    const runs = itemRuns(items);
    expect(runs.map((r) => [r.id, r.first, r.count, r.equipped])).toEqual([
      [1, 0, 2, false],
      [19, 2, 2, true],
      [19, 5, 1, false],
      [127, 6, 1, false],
    ]);
    const off = equipRun(items, runs[1], false);
    expect(off.slice(2, 4).map((i) => i.equipped)).toEqual([false, false]);
    expect(equipRun(items, runs[3], true)[6]).toEqual({ equipped: true, id: 127 });
    expect(items[6].equipped).toBe(false);
  });

  it("highlights the changed bytes: whole fields, flag and toy words and item slots that differ", () => {
    const slot = sampleSlot();
    const was = stored();
    const flags = toggleBit(toggleBit(was.flags, 40), 17 * 32);
    const items = equipRun(was.items, { id: 0, first: 3, count: 1, equipped: false }, true);
    const now = { ...was, rubies: 5, flags, toys: toggleBit(was.toys, 70), items };
    const ranges = pendingRanges(saveChanges(was, now), slot, previewSlot(slot, now));
    // Rubies whole; flag word 1 only (word 17 lies outside the flags range); toy word 2; item slot 3.
    expect(ranges.map(([a, b]) => [a.toString(16), b - a])).toEqual([
      ["c78", 4],
      ["c30", 4],
      ["c74", 4],
      ["d52", 2],
    ]);
  });

  it("places the inspector's window and finds the region under a byte", () => {
    const cases: [string | null, number][] = [
      ["rubies", 0xc48],
      [null, 0xc48],
      ["x", 0xc48],
      ["knightName", 0xd40],
      ["flags", 0xc00],
      ["babyName", 0xd68],
    ];
    for (const [key, want] of cases) expect([key, rawWindowStart(focusRange(key)).toString(16)]).toEqual([key, want.toString(16)]);
    expect(rawWindowStart([0xef0, 0xef8])).toBe(0xe90);
    expect([regionAt(0x078)?.label, regionAt(0x2c)?.label, regionAt(0x10)?.label, regionAt(0x2f5)?.label, regionAt(0x2fa)]).toEqual(["Rubies", "Event flags", "Slot header (load preview)", "Body sum", null]);
    // The Knight's name lies inside the party records; the name's own region is the smaller.
    expect(regionAt(0x176)?.label).toBe("Knight name");
    expect(regionAt(0x180)?.label).toBe("Party records");
  });
});

describe("the inspector's line for the focused field", () => {
  it("names the field and its value until it has a pending change, map and position counting as one", () => {
    const was = stored();
    const cases: [string | null, Partial<SaveEdit>, string | null][] = [
      [null, {}, "Map 329 · x -1424, h 0, z 0"],
      ["x", {}, "Map 329 · x -1424, h 0, z 0"],
      ["map", { x: 3 }, null],
      ["position", { map: 39 }, null],
      ["rubies", { steps: 1_234_567 }, "Rubies +0x4C · 104"],
      ["steps", { rubies: 1 }, "Steps +0xD4 · 224"],
      ["steps", { steps: 1_234_567 }, null],
      ["playFrames", {}, "Play time +0xD0 · 17892 frames"],
      ["savePoint", {}, "Save point +0xF7 · 9"],
      ["knightName", {}, "Knight name +0x148"],
      ["flags", {}, "Event flags +0x00"],
    ];
    for (const [key, partial, want] of cases) {
      const now = { ...was, ...partial };
      expect([key, focusedFieldLine(key, now, saveChanges(was, now))]).toEqual([key, want]);
    }
  });
});
