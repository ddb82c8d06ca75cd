import { describe, expect, it } from "vitest";
import {
  blockLabel,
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
