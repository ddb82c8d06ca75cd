import { describe, expect, test } from "vitest";
import {
  budgetOf,
  byteEstimate,
  fitOf,
  joinMarkup,
  layerToSend,
  lineChecks,
  gatePhrase,
  listLines,
  baseLayer,
  changedLines,
  lostLines,
  pageGlyphs,
  previewStyle,
  readTextDrafts,
  unsureLines,
  relocatedText,
  splitMarkup,
  writeTextDrafts,
  type ListedLine,
  type TextReport,
} from "./textPage";

const report = (over: Partial<TextReport> = {}): TextReport => ({
  fileBytes: 4096,
  retailBytes: 4096,
  usedBytes: 3000,
  retailUsedBytes: 3000,
  sectors: 2,
  capSectors: 98,
  dSpan: 1000,
  retailDSpan: 1000,
  appended: 0,
  inPlace: [],
  relocated: [],
  ...over,
});

const x = (n: number) => "x".repeat(n);

describe("a line's markup as pages and lines", () => {
  test("box, pages and lines split and join back", () => {
    const m = "{box:3}Hello{nl}there{wait}Next {brk:2}#007";
    expect(splitMarkup(m)).toEqual({ box: 3, pages: [["Hello", "there"], ["Next {brk:2}#007"]] });
    expect(joinMarkup(splitMarkup(m))).toBe(m);
    expect(splitMarkup("Hi{box:3}").box).toBeNull();
  });

  test.each([
    [x(24), 24, "success"],
    [x(25), 25, "warning"],
    [x(26), 26, "danger"],
    ["a{nl}b{nl}c{nl}d", 1, "danger"],
  ])("fit of %j", (markup, width, tone) => expect(fitOf(markup)).toMatchObject({ width, tone }));

  test.each<[string, string[]]>([
    [x(24), []],
    [x(25), ["p1 line 1 reaches the retail maximum (25/24)."]],
    [x(26), ["p1 line 1 overflows the box: 26/24 (25 is the retail maximum)."]],
    ["$A" + x(17), ["p1 line 1 reaches the retail maximum (25/24)."]],
    ["$A" + x(16), ["p1 line 1 fits with an 8-letter name (24/24) but reaches 27 at the 11-letter maximum."]],
    ["$C" + x(18), []],
    ["a{nl}b{nl}c{nl}d", ["p1 has 4 lines; the 4th crosses the box border."]],
    ["ok{wait}" + x(26), ["p2 line 1 overflows the box: 26/24 (25 is the retail maximum)."]],
  ])("width and page checks of %j", (markup, want) => {
    const texts = lineChecks(markup, 64, 1, null, null).map((c) => c.text);
    expect(texts.slice(0, -1)).toEqual(want);
  });
});

describe("slot check", () => {
  test("estimated before the dry run", () => {
    expect(byteEstimate("{box:3}Hi{nl}yo{wait}")).toBe(1 + 3 + 2 + 1 + 2 + 1);
    expect(lineChecks("Hey", 4, 1, null, 8).at(-1)!.text).toBe("Fits its slot: 4 of 4 B, written in place. No operand moves.");
    expect(lineChecks("Hello", 4, 2, null, 8).at(-1)!.text).toBe("Grows past its slot (6 of 4 B): appended at the D-span end and 2 operands repointed.");
  });

  test("follows the dry run's report once it is there", () => {
    const moved = report({ relocated: [{ off: 8, at: 0x3f0, len: 4, sites: [20] }] });
    // The estimate would say it fits; the rebuild moved it.
    expect(lineChecks("Hey", 4, 1, moved, 8).at(-1)).toEqual({ tone: "warning", text: "Grows past its slot (4 of 4 B): appended at the D-span end and 1 operand repointed." });
    const kept = report({ inPlace: [{ off: 8, at: 8, len: 8, sites: [] }] });
    expect(lineChecks("Hello!!", 8, 1, kept, 8).at(-1)!.text).toBe("Fits its slot: 8 of 8 B, written in place. No operand moves.");
    expect(relocatedText(moved, 8)).toBe("Saved at D+0x03F0 (end of the D-span); its operands point there");
    expect(relocatedText(moved, 12)).toBeNull();
  });
});

describe("preview", () => {
  test("an apostrophe advances 3 pixels, a character outside 33-126 leaves an 8-pixel gap", () => {
    const g = pageGlyphs(["a'b c"], 0);
    expect(g.map((d) => [d.x, d.w])).toEqual([
      [72, 8],
      [80, 3],
      [83, 8],
      [99, 8],
    ]);
    expect(g[0]).toMatchObject({ sx: ((97 - 33) % 24) * 8, sy: Math.floor((97 - 33) / 24) * 12, y: 172 });
    expect(g[1].sx).toBe(((39 - 33) % 24) * 8 + 1);
    expect(pageGlyphs(["é"], 3)).toEqual([]);
    expect(pageGlyphs(["x", "$C"], 5).map((d) => d.y)).toEqual([98, 110, 110, 110, 110, 110, 110]);
  });

  test("a line without its own box takes the nearest earlier one's style, else 0", () => {
    const listed = [{ retail: "{box:5}One" }, { retail: "Two" }, { retail: "Three" }].map((l, i) => ({ off: i * 4, speaker: null, kind: "say", retail: l.retail, retailLen: 4, sites: [], gates: [] }) as ListedLine);
    expect(previewStyle("Three", listed, 8)).toBe(5);
    expect(previewStyle("{box:3}Three", listed, 8)).toBe(3);
    expect(previewStyle("One", listed.slice(1), 4)).toBe(0);
  });
});

describe("the pack's lines", () => {
  const pool = [
    { offset: 0, kind: "name" as const, markup: "{box:3}Sam", len: 8, slot: 8 },
    { offset: 8, kind: "say" as const, markup: "Hi", len: 3, slot: 4 },
    { offset: 12, kind: "objective" as const, markup: "Go", len: 3, slot: 4 },
    { offset: 16, kind: "orphan" as const, markup: "Old", len: 4, slot: 4 },
    { offset: 0x300, kind: "say" as const, markup: "Hello there", len: 12, slot: 12 },
  ];
  const actor = (slot: number, script: number) => ({ slot, script, placement: 0, chunk: 0, speaker: null, tags: [], scene: false, ops: 0, bytes: 0, error: null });
  const op = (at: number, code: number, kind: string, value: number) => ({ at, op: code, operands: [{ kind, value }] });
  const programs = [
    { entry: 100, instrs: [op(100, 0x1f, "name", 0), op(103, 0x01, "text", 8), { at: 106, op: 0x20, operands: [] }, op(107, 0x44, "objective", 12)], error: null },
    { entry: 200, instrs: [op(200, 0x01, "text", 0x300)], error: null },
  ];

  test("speakers, sites, moved lines by their retail offset, lines without a site", () => {
    const moved = [{ off: 8, at: 0x300, markup: "Hello there", len: 12, relocated: true }];
    const lines = listLines([actor(0, 100), actor(2, 100), actor(1, 200)], programs, pool, moved);
    expect(lines.map((l) => [l.off, l.speaker, l.sites])).toEqual([
      [8, "Sam", [103, 200]],
      [12, null, [107]],
      [16, null, []],
    ]);
    expect(lines[0].retail).toBe("Hi");
  });

  test("an edited line moved away is still in use: its retail place, an orphan in the edited pool, isn't listed as one", () => {
    const edited = pool.map((t) => (t.offset === 8 ? { ...t, kind: "orphan" as const } : t));
    const repointed = [{ entry: 100, instrs: [op(100, 0x1f, "name", 0), op(103, 0x01, "text", 0x300)], error: null }];
    const moved = [{ off: 8, at: 0x300, markup: "Hello there", len: 12, relocated: true }];
    const lines = listLines([actor(0, 100)], repointed, edited, moved);
    expect(lines.map((l) => [l.off, l.kind, l.sites])).toEqual([
      [8, "say", [103]],
      [16, "orphan", []],
    ]);
  });

  test("each site carries the gates of the blocks around it: begin takes the if-card, else its other side, endif closes", () => {
    const bare = (at: number, code: number) => ({ at, op: code, operands: [] });
    const gated = [
      {
        entry: 300,
        instrs: [
          op(300, 0x0b, "flag", 0x0ab),
          bare(303, 0x0d),
          op(304, 0x01, "text", 8),
          bare(307, 0x0a),
          bare(308, 0x0d),
          op(309, 0x02, "text", 0x300),
          bare(312, 0x0e),
          op(313, 0x44, "objective", 12),
          bare(316, 0x0f),
          bare(317, 0x0e),
          op(318, 0x01, "text", 8),
          bare(321, 0x0f),
          bare(322, 0x0d),
          op(323, 0x03, "text", 0x300),
          bare(326, 0x0f),
          op(327, 0x01, "text", 8),
        ],
        error: null,
      },
    ];
    const lines = listLines([actor(0, 300)], gated, pool, []);
    const byOff = new Map(lines.map((l) => [l.off, l]));
    expect(byOff.get(8)?.sites).toEqual([304, 318, 327]);
    expect(byOff.get(8)?.gates).toEqual([["flag 0x0AB set"], ["flag 0x0AB clear"], []]);
    expect(byOff.get(0x300)?.gates).toEqual([["flag 0x0AB set", "answer yes"], ["one branch"]]);
    expect(byOff.get(12)?.gates).toEqual([["flag 0x0AB set", "answer no"]]);
    expect(gatePhrase(byOff.get(0x300)!.gates[0])).toBe("flag 0x0AB set, answer yes");
    expect(gatePhrase([])).toBeNull();
  });
});

describe("saving", () => {
  test("own lines go over the layer as read", () => {
    const fresh = [
      { off: 8, at: 8, markup: "From an agent", len: 14, relocated: false },
      { off: 12, at: 12, markup: "Old edit", len: 9, relocated: false },
    ];
    expect(layerToSend(fresh, { 12: "Mine" })).toEqual({ "8": "From an agent", "12": "Mine" });
  });

  test("a reply that lost a line names it; codes written another way are the same text", () => {
    const sent = { "8": "{box:+3}Hi{0a}", "12": "Mine", "16": "Old" };
    const reply = [{ off: 8, at: 8, markup: "{box:3}Hi{0A}", len: 7, relocated: false }];
    expect(lostLines(sent, reply, new Map([[12, "Retail"], [16, "Old"]]))).toEqual([12]);
  });

  test("the base names each typed line as it was when the user typed over it, not as the layer was read since", () => {
    // Read again after an agent saved 8 and 12 (line 8 held "Old 8" and 12 its retail text when the user typed).
    const read = [
      { off: 8, at: 8, markup: "AGENT SAME LINE", len: 16, relocated: false },
      { off: 12, at: 12, markup: "Agent twelve", len: 13, relocated: false },
      { off: 20, at: 20, markup: "Agent other line", len: 17, relocated: false },
    ];
    const base = baseLayer(read, { 8: "Old 8", 12: null });
    expect(base).toEqual({ "8": "Old 8", "20": "Agent other line" });
    // 8 and 12 typed, 16 restored from storage with no base known (it counts as typed over the layer as read).
    const layer = layerToSend(read, { 8: "PAGE SAME LINE", 12: "Mine 12", 16: "Restored" });
    expect(changedLines(layer, base)).toEqual([8, 12, 16]);
    // A line typed back to its base, and a line only the agent saved, are no change: the editor keeps what it holds.
    expect(changedLines(layerToSend(read, { 8: "Old 8" }), base)).toEqual([12]);
    // Put back to retail: left out of the layer.
    const { "20": _, ...restored } = layerToSend(read, {});
    expect(changedLines(restored, baseLayer(read, {}))).toEqual([20]);
  });

  test("drafts kept by offset with the base each was typed over; a damaged entry reads as none", () => {
    const m = new Map<string, string>();
    const store = { getItem: (k: string) => m.get(k) ?? null, setItem: (k: string, v: string) => void m.set(k, v), removeItem: (k: string) => void m.delete(k) };
    // 8 typed over its retail text, 12 over a saved line: both bases come back with the lines.
    writeTextDrafts(store, "k", { lines: { 8: "Hi", 12: "Mine" }, over: { 8: null, 12: "Saved 12", 40: "no such line" } });
    const back = readTextDrafts(store, "k");
    expect(back).toEqual({ lines: { 8: "Hi", 12: "Mine" }, over: { 8: null, 12: "Saved 12" } });
    expect(unsureLines(back)).toEqual([]);
    writeTextDrafts(store, "k", { lines: {}, over: { 8: null } });
    expect(m.has("k")).toBe(false);
    for (const damaged of ["{not json", "[1]", "null", '"text"']) {
      m.set("k", damaged);
      expect(readTextDrafts(store, "k"), damaged).toEqual({ lines: {}, over: {} });
    }
  });

  test("drafts kept in the first form, lines alone, read with no base: they wait for the user", () => {
    const m = new Map([["k", JSON.stringify({ 8: "Old draft", 12: "Another", x: "not an offset", 16: 3 })]]);
    const store = { getItem: (k: string) => m.get(k) ?? null, setItem: (k: string, v: string) => void m.set(k, v), removeItem: (k: string) => void m.delete(k) };
    const kept = readTextDrafts(store, "k");
    expect(kept).toEqual({ lines: { 8: "Old draft", 12: "Another" }, over: {} });
    expect(unsureLines(kept)).toEqual([8, 12]);
    // A base given for one of them later (the user chose to save it) is kept; the other still waits.
    writeTextDrafts(store, "k", { lines: kept.lines, over: { 12: "Project 12" } });
    expect(unsureLines(readTextDrafts(store, "k"))).toEqual([8]);
  });
});

describe("budget panel", () => {
  test.each([
    // The used bytes and 64 B of retail's padding, never fewer sectors than retail's.
    [report(), "success", "2 of 98 sectors (3064 B) · 1032 B spare in the last sector · retail 4096 B"],
    // A line grown by 16 B fits the one sector the rebuild stages.
    [report({ fileBytes: 2048, retailBytes: 2048, usedBytes: 1916, retailUsedBytes: 1900 }), "success", "1 of 98 sectors (1980 B) · 68 B spare in the last sector · retail 2048 B"],
    // Less padding than 64 B: all of it is kept.
    [report({ fileBytes: 2048, retailBytes: 2048, usedBytes: 2036, retailUsedBytes: 2020 }), "success", "2 of 98 sectors (2064 B) · 2032 B spare in the last sector"],
    [report({ retailBytes: 0x30000, usedBytes: 0x30000 - 100 + 0x1000, retailUsedBytes: 0x30000 - 100 }), "warning", "98 of 98 sectors (200668 B) · 36 B spare in the last sector"],
    [report({ retailBytes: 0x31000, usedBytes: 0x31000 - 10 + 20, retailUsedBytes: 0x31000 - 10 }), "danger", "20 B over the cap"],
  ])("%#", (r, tone, part) => {
    const b = budgetOf(r, 1);
    expect(b.capTone).toBe(tone);
    expect(b.capLine).toContain(part);
    expect(b.capLine.startsWith("Loader cap 0x31000")).toBe(true);
  });

  test("reach", () => {
    expect(budgetOf(report({ retailDSpan: 0xfff0, usedBytes: 3020 }), 2)).toMatchObject({ reachTone: "danger", reachLine: "D-span reach (u16) · 0x10004 of 0xFFFF · retail D span 65520 B + 20 B appended by 2 edits" });
  });
});
