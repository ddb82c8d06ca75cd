import { describe, expect, it } from "vitest";
import {
  allItems,
  AnswerCache,
  asksEffect,
  builtinNpcPacks,
  classLabel,
  discFileName,
  effectWarnings,
  exportClosing,
  exportFileName,
  filterModelTree,
  fitCamera,
  hasReader,
  importable,
  budgetLine, importLines,
  inspectCard,
  modeChip,
  modelTree,
  ownTim,
  parseScale,
  resetsPoses,
  selectModel,
  statusLine,
  texturePages,
  vramOf,
  type ImportAnswer,
  type PolygonFacts,
} from "./models";

const tree = modelTree(builtinNpcPacks());
const items = allItems(tree);

describe("model tree", () => {
  it("holds six categories with their counts, the toys open with six pinned", () => {
    const counts = tree.map((c) => [c.label, c.items.length + c.folded.length + c.groups.reduce((n, g) => n + g.items.length, 0)]);
    const npcModels = builtinNpcPacks().reduce((n, p) => n + p.models.length, 0);
    expect(counts).toEqual([
      ["Knight", 4],
      ["Baby & forms", 19],
      ["Toys", 72],
      ["Enemies", 110],
      ["NPC models", npcModels],
      ["Battle arenas", 48],
    ]);
    const toys = tree.find((c) => c.key === "toys")!;
    expect(toys.open).toBe(true);
    expect(toys.items.map((i) => i.id)).toEqual(["toy/0", "toy/1", "toy/4", "toy/22", "toy/39", "toy/59"]);
    expect(toys.items.map((i) => i.name)).toEqual(["Gabriel", "Angel", "Phoenix", "Draken", "D'Artagnan", "Insectorfly"]);
    expect(tree.filter((c) => c.open).map((c) => c.key)).toEqual(["toys"]);
  });

  it("groups NPC models per pack, marks unused ones and names the alias", () => {
    const npc = tree.find((c) => c.key === "npc")!;
    expect(npc.groups).toHaveLength(50);
    const pack3 = npc.groups[3];
    expect(pack3.label).toBe("npc/3");
    expect(pack3.items.filter((i) => i.tag === "unused").map((i) => i.id)).toEqual(["npc/3#12", "npc/3#20"]);
    expect(pack3.items[0].name).toBe("model 0");
    expect(npc.groups[17].detail).toBe("Alias of npc/0");
    expect(npc.groups[17].items.some((i) => i.tag === "unused")).toBe(false);
    expect(npc.groups[12].items.filter((i) => i.tag).length).toBe(9);
  });

  it("names NPC models by speaker from the back end's list", () => {
    const entry = { index: 2, offset: 64, bytes: 900, actors: [1], set: 1, pose: 3, lid: true, chunk: 40, speaker: "Mayor" };
    const [group] = modelTree([{ pack: 5, aliasOf: null, models: [entry] }]).find((c) => c.key === "npc")!.groups;
    expect(group.items).toEqual([{ id: "npc/5#2", lane: 2, name: "Mayor", category: "npc", tag: undefined, entry }]);
  });

  it.each([
    ["Draken", ["toy/22"]],
    ["ENEMY/111", ["enemy/111"]],
    ["sermone", ["toy/3"]],
    ["knight", ["sys/6#knight", "knight/0", "knight/1", "knight/2"]],
    ["nothing like it", []],
  ])("filters %s, folded toys included", (filter, ids) => {
    expect(allItems(filterModelTree(tree, filter)).map((i) => i.id)).toEqual(ids);
  });
});

describe("selection and files", () => {
  it.each([
    [null, "toy/22"],
    ["toy/3", "toy/3"],
    ["npc/3", "npc/3#0"],
    ["sys/6", "sys/6#knight"],
    ["sys/6#baby", "sys/6#baby"],
    ["toy/99", "toy/22"],
    ["npc/3#200", "toy/22"],
  ])("the id %s selects %s", (id, want) => {
    expect(selectModel(items, id).id).toBe(want);
  });

  it.each([
    ["toy/0", "TOY01.BIN"],
    ["toy/71", "TOY72.BIN"],
    ["pb/17", "PB18.BIN"],
    ["bf/47", "BF48.BIN"],
    ["fe/3", "FE04.BIN"],
    ["enemy/0", "KNIGHT02.BIN"],
    ["enemy/1", "KNIGHT03.BIN"],
    ["enemy/2", "ENEMY001.BIN"],
    ["enemy/111", "ENEMY110.BIN"],
    ["knight/2", "KNIGHT03.BIN"],
    ["npc/16#1", "NPC17.BIN"],
    ["npc/17#0", null],
    ["npc/18#0", "NPC18.BIN"],
    ["sys/6#knight", null],
  ])("%s lives in %s", (id, name) => {
    expect(discFileName(id)).toBe(name);
  });

  it.each([
    ["toy/22", true, true, "Battle"],
    ["enemy/5", true, true, "Battle"],
    ["pb/0", true, true, "Battle"],
    ["knight/2", true, true, "Battle"],
    ["knight/3", false, false, "Battle"],
    ["sys/6#baby", true, true, "Field"],
    ["sys/6#knight", true, true, "Field"],
    ["bf/3", true, false, "Battle"],
    ["npc/3#1", true, false, "Field"],
    ["npc/3", false, false, "Field"],
    ["toy/x", false, false, "Battle"],
  ])("%s: reader %s, importable %s, %s VRAM", (id, reader, imports, vram) => {
    expect([hasReader(id), importable(id), vramOf(id)]).toEqual([reader, imports, vram]);
  });

  it.each([
    ["toy/22", 12, true],
    ["toy/22", 0, false],
    ["toy/22", null, false],
    ["enemy/2", null, true],
    ["pb/3", null, true],
    ["knight/0", null, false],
    ["sys/6#baby", null, false],
  ])("%s with %s effect polygons asks for the effect mesh: %s", (id, polygons, asks) => {
    expect(asksEffect(id, polygons)).toBe(asks);
  });
});

describe("camera fit", () => {
  it.each([
    // A small model: r is held at 32.
    [[-10, -10, -10, 10, 10, 10], 512, { target: [0, 0, 0], nearest: 19.2, farthest: 2000, distance: 416 }],
    // r 100: r × focal / 80 wins.
    [[0, -200, 0, 100, 0, 50], 512, { target: [50, -100, 25], nearest: 60, farthest: 4000, distance: 640 }],
    // An arena: everything at its caps.
    [[-4000, -100, -4000, 4000, 0, 4000], 256, { target: [0, -50, 0], nearest: 400, farthest: 11000, distance: 6000 }],
  ])("frames %j at focal %d", (bbox, focal, want) => {
    const fit = fitCamera(bbox, focal);
    expect(fit.target).toEqual(want.target);
    expect(fit.nearest).toBeCloseTo(want.nearest);
    expect(fit.farthest).toBe(want.farthest);
    expect(fit.distance).toBeCloseTo(want.distance);
  });
});

describe("texts", () => {
  it.each([
    ["psx", true, true, "Affine UVs · vertex snap · OT sort · dither · placeholder light"],
    ["psx", false, false, "Affine UVs · vertex snap · OT sort · no dither"],
    ["clean", true, true, "Clean · perspective-correct UVs · z-buffer · no dither · placeholder light"],
  ] as const)("mode chip %s dither %s", (mode, dither, back, want) => {
    expect(modeChip(mode, dither, back)).toBe(want);
  });

  it.each([
    [0x2400, "FT3 lit, textured"],
    [0x3d01, "GT4 prelit, textured"],
    [0x3804, "G4 lit, gouraud"],
    [0x2701, "FT3 prelit, semi"],
    [0x2601, "class 2601"],
    [0x2e00, "FT4 lit, semi"],
    [0x1234, "class 1234"],
  ])("class %i reads %s", (cls, label) => {
    expect(classLabel(cls)).toBe(label);
  });

  const facts = (over: Partial<PolygonFacts>): PolygonFacts => ({
    cls: 0x2400,
    prim: 7,
    group: 0,
    tpage: 0,
    clut: 0,
    textured: false,
    semi: false,
    gouraud: false,
    unowned: false,
    colour: [0, 0, 0],
    ...over,
  });
  it.each([
    [
      "a textured semi-transparent polygon on unowned memory",
      facts({ cls: 0x2701, tpage: 0x10 | 5 | (1 << 5) | (1 << 7), clut: (481 << 6) | 9, textured: true, semi: true, unowned: true }),
      {
        title: "FT3 prelit, textured, semi",
        lines: [
          "class 2701 · prim 7 · obj 0",
          "tpage 0x0B5 (320,256) 8bpp · CLUT 0x7849 (144,481) · ABR 1",
          "semi ABR1 (B+F)",
          "samples unowned VRAM",
        ],
      },
    ],
    ["an opaque textured polygon", facts({ tpage: 2 | (2 << 7), clut: 0x7800, textured: true, group: 3 }), {
      title: "FT3 lit, textured",
      lines: ["class 2400 · prim 7 · obj 3", "tpage 0x102 (128,0) 15bpp · CLUT 0x7800 (0,480) · ABR –"],
    }],
    ["a gouraud polygon", facts({ cls: 0x3004, gouraud: true, colour: [10, 20, 30] }), {
      title: "G3 lit, gouraud",
      lines: ["class 3004 · prim 7 · obj 0", "untextured · colour 10, 20, 30 (per vertex)"],
    }],
  ])("inspects %s", (_, p, want) => {
    expect(inspectCard(p)).toEqual(want);
  });

  it.each([
    [{ polygons: 20, vertices: 8, skipped: 0, mode: "psx", size: null, npc: null }, "20 polys · 8 verts · …×224 · base pose"],
    [{ polygons: 20, vertices: 8, skipped: 2, mode: "psx", size: [399, 224], npc: null }, "20 polys · 8 verts · 2 skipped · 399×224 · base pose"],
    [{ polygons: 5, vertices: 4, skipped: 0, mode: "clean", size: [399, 224], npc: { set: 2, pose: 1 } }, "5 polys · 4 verts · full res · set 2 · pose 1"],
    [{ polygons: 5, vertices: 4, skipped: 0, mode: "clean", size: null, npc: { set: 2, pose: null } }, "5 polys · 4 verts · full res · set 2 · base pose"],
  ] as const)("status line %#", (o, want) => {
    expect(statusLine({ ...o, size: o.size ? [o.size[0], o.size[1]] : null })).toBe(want);
  });

  it("lists texture pages, own TIMs and effect warnings", () => {
    expect(texturePages([])).toBe("untextured");
    expect(texturePages([{ tpage: 0x215 }, { tpage: 0x15 }, { tpage: 0x16 }])).toBe("t015 t016 · 3 CLUTs");
    expect(texturePages([{ tpage: 7 }])).toBe("t007 · 1 CLUT");
    expect(ownTim(null)).toBe("No own TIM — samples shared pages.");
    expect(ownTim({ width: 128, height: 64, bpp: 4, clut: { h: 3 } })).toBe("128×64 · 4bpp · 3 CLUTs");
    expect(ownTim({ width: 64, height: 64, bpp: 16, clut: null })).toBe("64×64 · 16bpp");
    const battlePage = { tpage: 0x10 | 5, clut: 0, textured: true };
    const animated = { tpage: 0, clut: (484 << 6) | 9, textured: true };
    expect(effectWarnings([battlePage, animated], [])).toEqual([
      "Effect model borrows the SYS06 battle page.",
      "Its palette at VRAM 144,480 is animated in battle; shown with SYS06 row 304,496.",
    ]);
    expect(effectWarnings([animated, { ...battlePage, textured: false }], ["320,256 64×256"])).toEqual([
      "Effect model palette at VRAM 144,480 is animated in battle; shown with SYS06 row 304,496.",
      "No file paints VRAM 320,256 64×256; those texels are hatched.",
    ]);
  });

  it.each([
    [{ npc: false, textured: true, pages: 1, chunk: null }, "Keep the vertex count to keep the poses; Y is up."],
    [{ npc: true, textured: false, pages: 0, chunk: null }, "No texture: the colours are vertex colours; Y is up."],
    [{ npc: true, textured: true, pages: 1, chunk: null }, "The PNG is a whole texture page from SYS14 + SYS08; Y is up."],
    [{ npc: true, textured: true, pages: 2, chunk: 40 }, "The PNGs are whole texture pages from chunk/40 + SYS14; Y is up."],
    [{ npc: true, textured: true, pages: 1, chunk: undefined }, "The PNG is a whole texture page from the field VRAM; Y is up."],
  ])("export closing %#", (o, want) => {
    expect(exportClosing(o)).toBe(want);
  });

  it("names the export after the id", () => {
    expect(exportFileName("npc/3#12")).toBe("npc_3_12.obj");
    expect(exportFileName("toy/22")).toBe("toy_22.obj");
  });

  it.each([
    ["1", 1],
    [" 2.5 ", 2.5],
    [".5", 0.5],
    ["1e2", 100],
    ["0", null],
    ["-1", null],
    ["", null],
    ["abc", null],
    ["1,5", null],
  ])("scale %j reads %s", (text, want) => {
    expect(parseScale(text)).toBe(want);
  });
});

describe("import report", () => {
  const answer = (replaced: Partial<ImportAnswer["replaced"]>, report: Partial<ImportAnswer["replaced"]["report"]> = {}): ImportAnswer => ({
    project: null,
    saved: false,
    field: false,
    textureAvailable: false,
    texture: null,
    replaced: {
      report: {
        sizes: { vertices: 12, normals: 0, primitives: 10, file: 0, built: 0 },
        classes: { "2101": 10 },
        triangles: 10,
        quads: 0,
        dropped: 0,
        clampedUvs: 0,
        large: false,
        verticesBefore: 8,
        ...report,
      },
      fileBytes: 900,
      retailBytes: 1000,
      posesKept: false,
      poses: 10,
      morphs: null,
      budgets: [],
      ...replaced,
    },
  });

  it.each([
    ["a changed vertex count", answer({}), true, "Poses: All 10 poses reset to the rest shape: the vertex count changed"],
    ["the same vertex count", answer({ posesKept: true }), false, "Poses: 10 poses kept: the vertex count is unchanged"],
    ["shape keys", answer({ morphs: { poses: 3, maxDelta: 4, clamped: 1, still: 0 } }), false, "Poses: 3 shape keys become poses (10 in the block) · 1 clamped"],
    ["a file without poses", answer({ poses: 0 }), false, "Poses: No poses"],
  ])("%s resets poses: %s", (_, a, resets, line) => {
    expect(resetsPoses(a)).toBe(resets);
    expect(importLines(a).lines).toContain(line);
  });

  it("reports counts and every warning", () => {
    const { lines, warnings } = importLines(answer({}, { clampedUvs: 4, large: true, dropped: 2, classes: { "2101": 6, "2901": 4 }, quads: 4, triangles: 6 }));
    expect(lines.slice(0, 4)).toEqual(["Vertices 8 → 12", "Polygons 10 (6 triangles, 4 quads)", "File 900 B of 1000 B retail", "Classes 2101 × 6 · 2901 × 4"]);
    expect(warnings).toEqual([
      "4 UV corners clamped to the texture page",
      "After scaling, some corners lie past ±4096 units, farther out than any of the game's own models reach, so in the game this model looks far bigger than the others. A smaller Scale brings it in.",
      "2 faces dropped (two corners on one vertex)",
    ]);
  });

  it.each([
    ["far under", { what: "Staging buffer (file size over)", used: 2048, cap: 131072 }, "Staging buffer (file size) · 2,048 / 131,072 B"],
    ["at the cap", { what: "Toy slot (TW packet size over)", used: 57344, cap: 57344 }, "Toy slot (TW packet size) · 57,344 / 57,344 B"],
    ["over", { what: "Toy slot (TW packet size over)", used: 60000, cap: 57344 }, "Toy slot (TW packet size over) · 60,000 / 57,344 B · 2,656 B too many"],
    ["a budget named otherwise", { what: "Retail file size (heap headroom unmeasured)", used: 10, cap: 20 }, "Retail file size (heap headroom unmeasured) · 10 / 20 B"],
  ])("words a budget %s", (_, b, line) => {
    expect(budgetLine(b)).toBe(line);
  });
});

describe("answer cache", () => {
  it("asks once per key, and again for a new revision, letting go of the old one", async () => {
    const cache = new AnswerCache();
    let calls = 0;
    const run = () => Promise.resolve(++calls);
    expect(await cache.ask("main:toy/3@1", run)).toBe(1);
    expect(await cache.ask("main:toy/3@1", run)).toBe(1);
    expect(await cache.ask("fx:toy/3@1", run)).toBe(2);
    expect(await cache.ask("main:toy/3@2", run)).toBe(3);
    expect(cache.keys).toEqual(["main:toy/3@2"]);
  });

  it("holds at most its size, the oldest let go first", async () => {
    const cache = new AnswerCache(2);
    for (const id of ["a", "b", "c"]) await cache.ask(`main:${id}@1`, () => Promise.resolve(id));
    expect(cache.keys).toEqual(["main:b@1", "main:c@1"]);
  });

  it("asks again after a failure", async () => {
    const cache = new AnswerCache();
    await expect(cache.ask("main:x@1", () => Promise.reject(new Error("no")))).rejects.toThrow("no");
    expect(cache.keys).toEqual([]);
    expect(await cache.ask("main:x@1", () => Promise.resolve("yes"))).toBe("yes");
  });
});
