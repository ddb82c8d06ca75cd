import { describe, expect, it } from "vitest";
import { decodeSlotView, editFromView, previewBodySum, previewTitle, storedBodySum } from "./saveModel";
import { sampleCard, sampleSlot } from "./saveSample";

describe("the browser preview's card", () => {
  it("holds one fresh save on block 1 and fourteen free blocks", () => {
    const card = sampleCard();
    expect(card.directory.map((d) => d.state)).toEqual([0x51, ...new Array(14).fill(0xa0)]);
    expect(card.directory[0].name).toBe("BASLUSP00811KNIGHT00");
    expect(card.saves.map((s) => [s.block, s.fileNo, s.headerMagic, s.headerVersion, s.iconFrames.length])).toEqual([[1, 0, 0x58285592, 0x100, 3]]);
    expect(card.saves[0].iconFrames.every((f) => f.length === 16 * 16 * 4)).toBe(true);
  });

  it("reads back as the sample save, its sum fresh and its title the page's own", () => {
    const slot = sampleSlot();
    const v = decodeSlotView(slot, 16);
    expect([v.knightName, v.babyName, v.map, v.savePoint, v.rubies, v.playFrames, v.steps, v.keyItems.length]).toEqual(["Knight", "Baby", 329, 9, 104, 17892, 224, 3]);
    expect(v.party.map((p) => p.level)).toEqual([1, 1]);
    expect(storedBodySum(slot)).toBe(previewBodySum(slot));
    expect(sampleCard().saves[0].titleFw).toBe("ＧＣ　　１　Ｋｎｉｇｈｔ　　Ｓａｎ　Ｃｌａｒｉａ　　　００：０４");
    expect(previewTitle(editFromView(v), 0)).toBe(sampleCard().saves[0].titleFw);
  });
});
