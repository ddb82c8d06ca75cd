import { describe, expect, it } from "vitest";
import { budgetRefusal, flagHex, freeChestFlag, spotAddedNotice, spotHint, spotNotReady, spotPreset, START_PLACE, usedFlags } from "./placeTool";
import type { CharacterBudget } from "./worldEdit";

const budget = (over: Partial<CharacterBudget> = {}): CharacterBudget => ({ characters: 10, limit: 80, takenOut: 0, added: 0, spots: 0, recordsLeft: 5, charactersLeft: 5, ...over });

describe("the chest's free flag", () => {
  it("skips used and taken flags, 512 up to the base's count, then 256 to 511, then 64 to 239", () => {
    const used = new Set([256, 257, 259]);
    expect(freeChestFlag(used, [])).toBe(258);
    // Two chests one after the other: the first one's flag is never offered again.
    expect(freeChestFlag(used, [258])).toBe(260);
    expect(freeChestFlag(new Set(), [], 600)).toBe(512);
    const high = new Set(Array.from({ length: 256 }, (_, i) => 256 + i));
    expect(freeChestFlag(high, [64])).toBe(65);
    const all = new Set(Array.from({ length: 512 }, (_, i) => i));
    expect(freeChestFlag(all, [])).toBeNull();
  });
  it("used flags are the index's sites and its named flags", () => {
    expect([...usedFlags({ sites: { "300": [["S", 4, 2, 0, 0, 0, 0]], "301": [] }, known: { "302": "door open" } })].sort()).toEqual([300, 302]);
    expect(usedFlags(null).size).toBe(0);
    expect([0x020, 0x0f5, 0x040].map(flagHex)).toEqual(["0x020", "0x0F5", "0x040"]);
  });
});

describe("a spot's preset and what stops a click", () => {
  it.each([
    ["a bed", { spot: "bed" as const }, { kind: "bed" }, null],
    ["a sign without its line", { spot: "sign" as const, signLine: " " }, null, "Write the sign's line first"],
    ["a sign", { spot: "sign" as const, signLine: "Keep out" }, { kind: "sign", line: "Keep out" }, null],
    ["a chest before its flag was found", { spot: "chest" as const, chestItem: 3 }, null, "Choose the chest's item first"],
    ["a chest", { spot: "chest" as const, chestItem: 3, chestFlag: 0x120 }, { kind: "chest", item: 3, flag: 0x120 }, null],
  ])("%s", (_, over, preset, stop) => {
    const s = { ...START_PLACE, kind: "spot" as const, ...over };
    expect(spotPreset(s)).toEqual(preset);
    expect(spotNotReady(s)?.title ?? null).toBe(stop);
  });
  it("a chest click before a free flag was found says it is looking", () => {
    expect(spotNotReady({ ...START_PLACE, spot: "chest", chestItem: 3, chestFlag: null })?.body).toBe("Looking for a free flag…");
    expect(spotNotReady({ ...START_PLACE, spot: "chest", chestItem: null, chestFlag: 0x120 })?.body).toBe("Pick an item in the bar above the view.");
  });
});

describe("pack budgets", () => {
  const rows = [
    { pack: 4, budget: budget({ recordsLeft: 0, charactersLeft: 0 }) },
    { pack: 9, budget: budget({ recordsLeft: 2, charactersLeft: 2 }) },
    { pack: 3, budget: budget({ recordsLeft: 7, charactersLeft: 1 }) },
    { pack: 6, budget: budget({ recordsLeft: 2, charactersLeft: 0 }) },
  ];
  it("a pack out of records refuses a spot but not a character it has slots for", () => {
    const b = budget({ recordsLeft: 0, charactersLeft: 3 });
    expect(budgetRefusal("spot", 4, 2, b, rows)).toEqual({
      title: "This pack can't take another record",
      body: "npc/4 has no room for more records: they take the bytes its trigger table 2 had. Packs with room: npc/3 (7), npc/6 (2), npc/9 (2).",
    });
    expect(budgetRefusal("character", 4, 2, b, rows)).toBeNull();
  });
  it("a pack whose slots are used, some by actors taken out, on a new area", () => {
    const b = budget({ characters: 80, takenOut: 3, recordsLeft: 4, charactersLeft: 0 });
    expect(budgetRefusal("character", 4, 1330, b, rows)?.body).toBe(
      "npc/4's 80 character slots are used, 3 of them by retail actors the blank slate took out (they keep their slot). Examine spots still fit: they take no slot. Chunk 1330 runs on npc/4 because of the door into it; link it from a chunk whose pack has room instead. Packs with room: npc/9 (2), npc/3 (1).",
    );
    expect(budgetRefusal("character", 4, 2, budget({ recordsLeft: 0, charactersLeft: 0 }), [])?.body).toBe("npc/4 has no room for more records: they take the bytes its trigger table 2 had.");
    expect(budgetRefusal("spot", null, 2, null, rows)).toBeNull();
  });
  it("the spot hint", () => {
    expect(spotHint("sign", 4, budget())).toBe("Click where the Knight examines it: a sign shows one line. No character slot; npc/4 has room for 5 more records.");
    expect(spotHint("bed", 4, budget({ recordsLeft: 0 }))).toBe("npc/4 has no room for more records (they take the bytes its trigger table 2 had).");
  });
  it("the notice after a spot", () => {
    const reply = { pack: 4, slot: 6, label: "Bed", wake: [-48, 16] as [number, number] };
    expect(spotAddedNotice(reply, [60, 64], 2, { ...START_PLACE, spot: "bed" }, "")).toEqual({
      title: "Bed added at cell 60, 64",
      body: "Examine spot 6 of npc/4, on chunk 2. It asks to rest, then rests and offers the save, waking at (−48, 16). Edit its script in Events.",
    });
    expect(spotAddedNotice({ ...reply, label: "Chest" }, [1, 2], 2, { ...START_PLACE, spot: "chest", chestFlag: 0x101 }, "Herb").body).toBe("Examine spot 6 of npc/4, on chunk 2. It gives Herb once (flag 0x101). Edit its script in Events.");
  });
});
