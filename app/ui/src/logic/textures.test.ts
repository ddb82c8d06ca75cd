import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  clutRows,
  entryStrip,
  exportName,
  filterTree,
  glyphLabel,
  hoverText,
  importDetail,
  pickColour,
  PickQueue,
  rowsToggle,
  texelIndex,
  textureTree,
  wordColour,
  type ImportReport,
  type TimInfo,
} from "./textures";

describe("texture tree", () => {
  it("opens the system pages with the pinned ones first", () => {
    const tree = textureTree();
    const sys = tree.find((g) => g.key === "sys")!;
    expect(sys.open).toBe(true);
    expect(sys.items.slice(0, 6).map((i) => i.id)).toEqual(["sys/16", "sys/4", "sys/7", "sys/2", "sys/3", "sys/19"]);
    expect(tree.find((g) => g.key === "chunks")!.items).toHaveLength(524);
    expect(tree.find((g) => g.key === "fe")!.items.at(-1)!.id).toBe("fe/56");
  });
  it("filters by label or id", () => {
    const found = filterTree(textureTree(), "HUD");
    expect(found.map((g) => g.key)).toEqual(["sys"]);
    expect(found[0].items.map((i) => i.id)).toEqual(["sys/2"]);
    expect(filterTree(textureTree(), "zzz")).toEqual([]);
  });
});

describe("texts", () => {
  it("names colours, entries, texels and the export file", () => {
    expect(wordColour(0)).toBeNull();
    expect(wordColour(0x7fff)).toBe("#FFFFFF");
    expect(wordColour(0x8000)).toBe("#000000");
    expect(entryStrip(3, "#FF0000", 0x801f)).toBe("idx 3 · #FF0000 · 0x801F · STP");
    expect(entryStrip(0, null, 0)).toBe("idx 0 · transparent · 0x0000");
    expect(hoverText(9, 2, 4, { x: 896, y: 0, w: 128, h: 512 }, 1, "#FF0000", 0x001f)).toBe("u 9 v 2 · hw (898,2) · index 1 · 0x001F");
    expect(hoverText(9, 2, 8, { x: 640, y: 0, w: 1, h: 1 }, null, null, null)).toBe("u 9 v 2 · hw (644,2) · index ? · transparent");
    expect(exportName("toy/3#tim", 481)).toBe("toy-3-tim-row481.png");
    expect(texelIndex([0, 0, 0, 0], ["#FF0000"])).toBe(0);
    expect(texelIndex([255, 0, 0, 255], [null, "#FF0000"])).toBe(1);
    expect(texelIndex([1, 0, 0, 255], [null, "#FF0000"])).toBeNull();
    expect(glyphLabel(8, 1)).toBe("Glyph “A” · 0x41");
    expect(glyphLabel(23, 8)).toBe("Cell 0xF8");
    expect(pickColour("#A0B0C0")).toBe("#a0b0c0");
    expect(pickColour(null)).toBeNull();
    expect(rowsToggle(16, false, 2)).toBe("12 more rows · 2 palettes per row");
    expect(rowsToggle(16, true, 2)).toBe("Show 4 rows");
    expect(rowsToggle(3, false, 2)).toBeNull();
  });

  it("words the import report", () => {
    const base: ImportReport = { width: 16, height: 8, bpp: 4, lossless: true, coloursUsed: 2, paletteChanged: 0, meanError: 0, transparentPixels: 0, pixelsChanged: 0, otherPalettes: 0 };
    expect(importDetail(base)).toBe("0 pixels changed · indices kept exactly.");
    expect(importDetail({ ...base, lossless: false, pixelsChanged: 9, coloursUsed: 5, meanError: 1.26, paletteChanged: 4, otherPalettes: 1 })).toBe(
      "9 pixels changed · 5 colours, mean error 1.3 · 4 palette entries replaced. 1 other palette now show the new pixels in their own colours.",
    );
    expect(importDetail({ ...base, pixelsChanged: 1, otherPalettes: 15 })).toBe(
      "1 pixels changed · indices kept exactly. 15 other palettes now show the new pixels in their own colours.",
    );
  });

  it("makes rows from palette 0, else from its words, leaving empty rows out", () => {
    const info: TimInfo = {
      info: { flags: 8, bpp: 4, image: { x: 0, y: 0, w: 4, h: 4 }, clut: { x: 0, y: 480, w: 16, h: 3 }, width: 16, height: 4, len: 0 },
      palettesPerRow: 1,
      palettes: [[["#ff0000", null]], [[null, null]], [[]]],
      words: [[31, 0], [0, 0x7fff], []],
    };
    expect(clutRows(info)).toEqual([
      { row: 0, line: 480, colours: ["#FF0000", null], words: [31, 0] },
      { row: 1, line: 481, colours: [null, "#FFFFFF"], words: [0, 0x7fff] },
    ]);
  });
});

describe("palette picks", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("sends one pick per entry, the later colour, 2 s after the last", async () => {
    const saved: unknown[] = [];
    const q = new PickQueue(async (p) => void saved.push(p), () => Date.now());
    q.add({ row: 0, entry: 3, color: "#ff0000" });
    await vi.advanceTimersByTimeAsync(1000);
    q.add({ row: 0, entry: 3, color: "#00ff00" });
    await vi.advanceTimersByTimeAsync(1999);
    expect(saved).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(saved).toEqual([[{ row: 0, entry: 3, color: "#00ff00" }]]);
  });

  it("saves at most 10 s after the first unsaved pick, and at once on leaving", async () => {
    const saved: number[] = [];
    const q = new PickQueue(async (p) => void saved.push(p.length), () => Date.now());
    for (let i = 0; i < 12; i++) {
      q.add({ row: 0, entry: i, color: null });
      await vi.advanceTimersByTimeAsync(1000);
    }
    expect(saved).toEqual([10]);
    q.add({ row: 1, entry: 0, color: null });
    await q.flush();
    expect(saved).toEqual([10, 3]);
    await q.flush();
    expect(saved).toEqual([10, 3]);
  });
});
