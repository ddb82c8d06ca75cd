import { describe, expect, test } from "vitest";
import { bandOf, copyCsv, copyJson, copyMarkdown, csvField, flagCategory, flagRows, flagSites, wipeTotals, type FlagIndex, type MeaningsDocument } from "./flagList";

const meanings: MeaningsDocument = {
  updated: "2026-10-06",
  flags: {
    "0x0E6": { name: "worm", summary: "Worm | skies", area: "global", chapter: 3, confidence: "confirmed", engine: "Pack choice" },
    "0x001@npc/1": { name: "told", summary: "Told Amos", area: "Coastal Inn", chapter: 1, confidence: "guess" },
    "0x081": { name: "met", summary: "Met, then left", area: "Doze", chapter: null, confidence: "likely" },
    "0x200": { name: "extra", summary: "Past retail", confidence: "guess" },
  },
};

describe("flag list", () => {
  test("the project's names win, base empty keeps only engine flags, keys past the count are left out", () => {
    const retail = flagRows(meanings, { base: "retail", flags: { "0x081": { name: "mine", summary: "Mine" }, "0x090": { name: "new", summary: "New" } } }, 512);
    expect(retail.map((r) => [r.key, r.name, r.project])).toEqual([
      ["0x001@npc/1", "told", false],
      ["0x081", "mine", true],
      ["0x090", "new", true],
      ["0x0E6", "worm", false],
    ]);
    expect(retail[1].area).toBe("Doze");
    expect(flagRows(meanings, { base: "empty", flags: {} }, 672).map((r) => r.key)).toEqual(["0x0E6"]);
    expect(flagRows(meanings, { base: "retail", flags: {} }, 672).map((r) => r.key)).toContain("0x200");
  });

  test.each([
    [0x03f, "scratch"],
    [0x040, "story"],
    [0x0f0, "engine"],
    [0x100, "story-high"],
    [0x29f, "extra"],
  ])("flag %i lies in band %s", (flag, band) => expect(bandOf(flag)?.id).toBe(band));

  test.each([
    ["plain", "plain"],
    ["a,b", '"a,b"'],
    ['say "hi"', '"say ""hi"""'],
    ["two\nlines", '"two\nlines"'],
    ["carriage\rreturn", '"carriage\rreturn"'],
    ["=SUM(A1)", "'=SUM(A1)"],
    ["+1", "'+1"],
    ["-1", "'-1"],
    ["@cmd", "'@cmd"],
    ['=a,"b"', `"'=a,""b"""`],
    ["a=b", "a=b"],
  ])("CSV field %j is written %j", (text, out) => expect(csvField(text)).toBe(out));

  test("the three copies", () => {
    const rows = flagRows(meanings, { base: "retail", flags: {} }, 512);
    expect(copyCsv(rows).split("\n").slice(0, 3)).toEqual([
      "flag,pack,name,summary,area,chapter,confidence,detail",
      "0x001,npc/1,told,Told Amos,Coastal Inn,1,guess,",
      '0x081,,met,"Met, then left",Doze,,likely,',
    ]);
    expect(JSON.parse(copyJson(rows))["0x0E6"]).toEqual({ name: "worm", summary: "Worm | skies", detail: "", area: "global", chapter: 3, confidence: "confirmed" });
    expect(copyJson(rows).split("\n")[1]).toBe(' "0x001@npc/1": {');
    const md = copyMarkdown(rows, "2026-10-06").split("\n");
    expect(md[0]).toBe("# Guardian's Crusade event flags");
    expect(md[2]).toBe("Curated in Tarnwick, updated 2026-10-06. Scratch flags (0x000–0x03F) mean something different in each pack.");
    expect(md[8]).toBe("| 0x0E6 |  | `worm` | Worm \\| skies | global | 3 | confirmed |");
  });
});

describe("flag index reading", () => {
  const index: FlagIndex = {
    packs: [3],
    cats: "S".repeat(0x40) + "T" + "r" + "U".repeat(0xb0) + "RRRRRRRRRRRRRRRR" + "U".repeat(0x100),
    sites: { "65": [["S", 3, 1, 40, 7, 0, 0], ["T", 3, 2, 12, 7, -1, 0], ["s", 3, -1, -1, 7, -1, 0], ["H", 3, 9, 8, 7, 5, 0]] },
    says: ["Thanks!"],
    speakers: { "3:1": "Marco" },
    wipes: { "3": [2, 1], "5": [1, 0] },
    hints: {},
    known: {},
    objectives: [],
  };
  test("sites with labels, speakers and context", () => {
    expect(flagSites(index, 0x41)).toEqual([
      { label: "SET", pack: 3, actor: "Marco", context: "Thanks!" },
      { label: "IF", pack: 3, actor: "actor 2", context: null },
      { label: "SET", pack: 3, actor: null, context: null },
      { label: "CHEST", pack: 3, actor: "actor 9", context: null },
    ]);
    expect(flagSites(index, 0x42)).toEqual([]);
    expect(flagSites(index, 0x41, 3)).toHaveLength(4);
    expect(flagSites(index, 0x41, 5)).toEqual([]);
  });
  test.each([
    [0x03, "scratch", false],
    [0x40, "story", false],
    [0x41, "uncatalogued", true],
    [0xf8, "engine", false],
    [0x1ff, "uncatalogued", false],
  ])("flag %i is %s, referenced %s", (flag, category, referenced) => expect(flagCategory(index, flag)).toEqual({ category, referenced }));
  test("wipe totals", () => expect(wipeTotals(index)).toEqual([3, 1]));
});
