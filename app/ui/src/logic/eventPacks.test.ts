import { describe, expect, test } from "vitest";
import { countOf, packFill, packLine, type PackEntry } from "./eventPacks";

const entry = (over: Partial<PackEntry>): PackEntry => ({ index: 3, id: "npc/3", global: 0, sectors: 10, aliasOf: null, summary: null, error: null, staged: false, ...over });

describe("event pack list", () => {
  test.each([
    [entry({ summary: { actors: 1, lines: 4, orphans: 0, speakers: 1, chunks: 1, triggers: 0, doors: 2, scenes: 0 } }), "1 actor · 4 lines · 0 triggers · 2 doors"],
    [entry({ aliasOf: "npc/2", error: "NPC_BAD_HEADER" }), "Same file as npc/2"],
    [entry({ error: "NPC_BAD_HEADER" }), "Not an event pack"],
    [entry({ error: "The file could not be read." }), "The file could not be read."],
  ])("%j reads %j", (p, line) => expect(packLine(p)).toBe(line));

  test("counts", () => expect([countOf(1, "gap"), countOf(0, "gap"), countOf(2, "flag", "flags")]).toEqual(["1 gap", "0 gaps", "2 flags"]));

  test("fill against the cap", () => {
    expect(packFill({ sectors: 49, capSectors: 98 })).toBe(0.5);
    expect(packFill({ sectors: 1, capSectors: 0 })).toBe(0);
  });
});
