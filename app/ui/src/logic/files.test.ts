import { describe, expect, test } from "vitest";
import type { IsoDirEntry, ManifestRow } from "../ipc/buildTypes";
import { estimateBuildPlan } from "./buildPlan";
import {
  applyFilters,
  buildRows,
  capPercent,
  externalNames,
  fileRegions,
  listForId,
  listFromParam,
  ORPHANS,
  plannedExtent,
  readHeader,
  rowsOf,
  searchRows,
  sortKey,
  summaryLine,
  type FileRow,
} from "./files";
import { usaTable } from "./filesFixtures";
import { sortRows } from "./listTable";
import { USA_REGIONS } from "./overview";

const staged = (id: string, bytes: number, aliasGroup: string[] = [id]): ManifestRow => ({
  id,
  aliasGroup,
  baseBytes: 0,
  baseSectors: null,
  currentBytes: bytes,
  origin: "raw-replace",
  created: "2025-01-01T00:00:00Z",
  modified: "2025-01-01T00:00:00Z",
});

const table = usaTable();
const rows = buildRows({ table, staged: [], usa: true });
const byId = (list: readonly FileRow[], id: string) => list.find((r) => r.id === id)!;

describe("external names", () => {
  const names = externalNames(table.entries);
  const nameOf = (id: string) => names.get(table.entries.find((e) => e.id === id)!.global);
  test.each([
    ["npc/0", "NPC01.BIN", true],
    ["npc/16", "NPC17.BIN", true],
    ["npc/18", "NPC18.BIN", true],
    ["enemy/0", "KNIGHT02", true],
    ["enemy/1", "KNIGHT03", true],
    ["enemy/5", "ENEMY004", true],
    ["knight/0", "KNIGHT01.BIN", true],
    ["movie/5", "M2/ATTRACT.STR", false],
    ["movie/0", "VIDEOS01.STR", false],
    ["npcsnd/2", "NPC52", false],
    ["toy/0", "TOY01", true],
    ["world", "F.BIN", true],
  ])("%s is %s", (id, name, verified) => {
    expect(nameOf(id)).toMatchObject({ name, verified });
  });

  test("npc/17 has none: the extractor skips it", () => {
    expect(nameOf("npc/17")).toBeUndefined();
  });

  test("sys and ovr count the non-empty entries in disc order", () => {
    const t = usaTable((ext) => {
      // sys/0 moves behind sys/1; sys/2 becomes empty.
      ext[15] = { lba: 999_000, sectors: 4 };
      ext[17] = { lba: 0, sectors: 0 };
    });
    const n = externalNames(t.entries);
    expect(n.get(16)?.name).toBe("SYS01.BIN");
    expect(n.get(17)).toBeUndefined();
    expect(n.get(18)?.name).toBe("SYS02.BIN");
    expect(n.get(15)?.name).toBe("SYS21.BIN");
  });

  test("retail chunks are named by their byte offset in F.BIN", () => {
    expect(byId(rows, "chunk/1").ext?.name).toBe("F.BIN +0x3E800");
    expect(byId(rows, "chunk/523").ext?.name).toBe(`F.BIN +0x${(523 * 256000).toString(16).toUpperCase()}`);
  });
});

describe("rows", () => {
  test("every entry, 524 chunk slots and the 8 orphans; staged new-area chunks are added", () => {
    expect(rows.filter((r) => r.type === "entry")).toHaveLength(493);
    expect(rows.filter((r) => r.type === "chunk")).toHaveLength(524);
    expect(rows.filter((r) => r.type === "orphan").map((r) => r.key)).toEqual(ORPHANS.map(([lba]) => `@${lba}`));
    const chunk1 = byId(rows, "chunk/1");
    expect([chunk1.lba, chunk1.sectors, chunk1.kind]).toEqual([20136, 125, "world"]);
    const withNew = buildRows({ table, staged: [staged("chunk/1400", 256000)], usa: true });
    expect(byId(withNew, "chunk/1400").lba).toBe(20011 + 125 * 1400);
    expect(rowsOf({ kind: "world", part: "new" }, withNew).map((r) => r.id)).toEqual(["chunk/1400"]);
  });

  test("a non-USA table has no orphans", () => {
    expect(buildRows({ table, staged: [], usa: false }).some((r) => r.type === "orphan")).toBe(false);
  });

  test("a staged alias group marks every id of the group", () => {
    const t = usaTable((ext) => (ext[71] = { ...ext[70] }));
    const r = buildRows({ table: t, staged: [staged("npc/7", 1000, ["npc/7", "npc/8"])], usa: true });
    expect(byId(r, "npc/8").staged?.id).toBe("npc/7");
    expect(byId(r, "npc/8").aliases).toEqual(["npc/7"]);
  });
});

describe("where an address leads", () => {
  const kinds = table.subTables.map((s) => s.kind);
  test.each([
    ["chunk/400", { kind: "world", part: "interiors" }],
    ["chunk/100", { kind: "world", part: "overworld" }],
    ["chunk/1400", { kind: "world", part: "new" }],
    ["npc/12", { kind: "sub", fileKind: "npc" }],
    ["@1595", { kind: "orphans" }],
  ])("id %s", (id, list) => {
    expect(listForId(id, rows)).toEqual(list);
  });

  test("table values: kinds, world parts, orphans; anything else opens npc", () => {
    expect(listFromParam("toy", kinds)).toEqual({ kind: "sub", fileKind: "toy" });
    expect(listFromParam("world:interiors", kinds)).toEqual({ kind: "world", part: "interiors" });
    expect(listFromParam("orphans", kinds)).toEqual({ kind: "orphans" });
    expect(listFromParam("nonsense", kinds)).toEqual({ kind: "sub", fileKind: "npc" });
    expect(listFromParam(null, kinds)).toEqual({ kind: "sub", fileKind: "npc" });
  });

  test("the knight's item lists the two enemies that share its region", () => {
    expect(rowsOf({ kind: "sub", fileKind: "knight" }, rows).map((r) => r.id)).toEqual(["knight/0", "enemy/0", "enemy/1"]);
  });
});

describe("search", () => {
  const found = (text: string) => searchRows(rows, text).map((m) => `${m.row.id}:${m.by}`);
  test("an LBA, decimal or hex, lists every extent holding it", () => {
    expect(found("20200")).toEqual(["world:lba", "chunk/1:lba"]);
    expect(found("0x4ED8")).toEqual(["world:lba", "chunk/1:lba"]);
    expect(found(" 20,200 ")).toEqual(["world:lba", "chunk/1:lba"]);
  });

  test("ids and names first, then the extractor's and the zero-based names", () => {
    expect(found("town")).toEqual(["npc/7:id"]);
    expect(found("NPC08")).toEqual(["npc/7:ext", "npc/8:second"]);
    expect(found("npc07")).toEqual(["npc/6:ext", "npc/7:second"]);
    expect(found("toy/22")).toContain("toy/22:id");
  });

  test("orphans are searched; blank text matches nothing", () => {
    expect(found("1600")).toContain("@1595:lba");
    expect(found("   ")).toEqual([]);
  });
});

describe("the planned build", () => {
  const plannedRows = (stage: ManifestRow[]) => {
    const r = buildRows({ table, staged: stage, usa: true });
    const plan = estimateBuildPlan(table, stage.map((s) => ({ id: s.id, bytes: s.currentBytes })), 185985);
    return { r, plan };
  };
  const npc3 = byId(rows, "npc/3");
  const npc4 = byId(rows, "npc/4");

  test("a grown file relocates past the disc's end; one over its cap is blocked; a chunk keeps its slot", () => {
    const { r, plan } = plannedRows([
      staged("npc/3", (npc3.sectors + 2) * 2048),
      staged("npc/4", 99 * 2048),
      staged("chunk/7", 256000),
    ]);
    expect(plannedExtent(byId(r, "npc/3"), plan)).toMatchObject({ lba: 185985, sectors: npc3.sectors + 2, relocates: true, blocked: false });
    expect(plannedExtent(byId(r, "npc/4"), plan)).toMatchObject({ lba: npc4.lba, sectors: 99, relocates: false, blocked: true });
    expect(plannedExtent(byId(r, "chunk/7"), plan)).toMatchObject({ lba: 20011 + 875, sectors: 125, relocates: false });
    expect(capPercent(byId(r, "npc/4"), plan)).toBe(101);
  });

  test("filters count edited, near-cap (planned, rounded) and aliased rows", () => {
    const t = usaTable((ext) => (ext[64] = { ...ext[63] }));
    const stage = [staged("npc/5", 88 * 2048)];
    const r = buildRows({ table: t, staged: stage, usa: true });
    const plan = estimateBuildPlan(t, [{ id: "npc/5", bytes: 88 * 2048 }], 185985);
    const npcs = rowsOf({ kind: "sub", fileKind: "npc" }, r);
    expect(applyFilters(npcs, new Set(["edited"]), plan).map((x) => x.id)).toEqual(["npc/5"]);
    expect(applyFilters(npcs, new Set(["aliased"]), plan).map((x) => x.id)).toEqual(["npc/0", "npc/1"]);
    // 88 of 98 is 89.8%, which rounds to 90.
    expect(applyFilters(npcs, new Set(["edited", "nearCap"]), plan).map((x) => x.id)).toEqual(["npc/5"]);
    const near = applyFilters(npcs, new Set(["nearCap"]), plan);
    expect(near.every((x) => (capPercent(x, plan) ?? 0) >= 90)).toBe(true);
  });

  test("sorting by LBA uses the planned LBA", () => {
    const { r, plan } = plannedRows([staged("npc/0", 90 * 2048)]);
    const sorted = sortRows(rowsOf({ kind: "sub", fileKind: "npc" }, r), (x) => sortKey(x, "lba", plan), "desc");
    expect(sorted[0].id).toBe("npc/0");
    expect(sortKey(byId(r, "npc/0"), "sectors", plan)).toBe(90);
  });
});

describe("offset headers", () => {
  const le = (...words: number[]) => {
    const b = new Uint8Array(48);
    words.forEach((w, i) => new DataView(b.buffer).setUint32(i * 4, w, true));
    return b;
  };
  test("ascending words below the size are good; a zero, an overrun or a step back is bad", () => {
    expect(readHeader("bgm", "bgm/1", 1, le(8, 0x1000), 0x8000)).toEqual({
      kind: "good",
      words: [
        { offset: 0, label: "Sequence", value: 8 },
        { offset: 4, label: "Sample bank", value: 0x1000 },
      ],
    });
    expect(readHeader("bgm", "bgm/1", 1, le(0, 0x1000), 0x8000).kind).toBe("bad");
    expect(readHeader("bgm", "bgm/1", 1, le(8, 0x8000), 0x8000).kind).toBe("bad");
    expect(readHeader("knight", "knight/0", 0, le(0x10, 0x800, 0x700, 0x900), 0x8000).kind).toBe("bad");
    expect(readHeader("enemy", "enemy/1", 1, le(0x10, 0x800, 0x900, 0xa00), 0x8000).kind).toBe("good");
    expect(readHeader("sys", "sys/1", 1, le(1, 2), 0x8000)).toEqual({ kind: "none" });
  });

  test("an NPC pack's P, D and model count", () => {
    const good = readHeader("npc", "npc/7", 7, le(0x28, 0x1c40, 8), 0x20000);
    expect(good.kind === "good" && good.words.map((w) => w.label)).toEqual(["P-chain · 16+10", "D-block · text", "Models × 8"]);
    expect(readHeader("npc", "npc/1", 1, le(4, 0x100, 0), 0x20000).kind).toBe("bad");
    expect(readHeader("npc", "npc/1", 1, le(0x100, 0x100, 0), 0x20000).kind).toBe("bad");
    expect(readHeader("npc", "npc/1", 1, le(0x28, 0x20000, 0), 0x20000).kind).toBe("bad");
  });
});

describe("regions", () => {
  const folders = (lba: (name: string, built: number) => number): IsoDirEntry[] => [
    { name: "SYSTEM.CNF", lba: 23, size: 68, isDir: false },
    ...USA_REGIONS.map(([name, , built]) => ({ name, lba: lba(name, built), size: 2048, isDir: true })),
  ];

  // One file in each region, where the retail disc has them.
  const laidOut = usaTable((ext) => {
    const at = (g: number, lba: number) => (ext[g] = { lba, sectors: 1 });
    ext.forEach((_, g) => g !== 14 && (ext[g] = { lba: 0, sectors: 0 }));
    [[0, 88400], [5, 164074], [15, 14784], [37, 20010], [38, 15729], [63, 85511], [113, 85600], [122, 16030], [179, 16952],
     [240, 1849], [288, 179], [361, 4641], [380, 4261], [381, 4262], [383, 5650]].forEach(([g, lba]) => at(g, lba));
  });

  test("the root's folder LBAs are used when every entry lies in its kind's region", () => {
    const table = laidOut;
    const { regions, fromRoot } = fileRegions(table, 186200, folders((_, b) => b), ORPHANS);
    expect(fromRoot).toBe(true);
    expect(regions.map((r) => r.name)).toEqual(["Boot / ISO", ...USA_REGIONS.map(([n]) => n), "Postgap"]);
    const lt = regions.find((r) => r.name === "LT")!;
    expect(lt.orphans).toBe(8);
    expect(lt.first?.id).toBe("toy/0");
    expect(regions.find((r) => r.name === "M2")).toMatchObject({ files: 1, first: { id: "movie/5", lba: 164074 } });
    expect(regions.at(-1)).toMatchObject({ name: "Postgap", lba: table.lastLba, end: 186200 });
  });

  test("a folder that would put entries in the wrong region, or a missing one, falls back to the built-in list", () => {
    const moved = fileRegions(laidOut, 185835, folders((n, b) => (n === "NPC" ? b + 500 : b)), ORPHANS);
    expect(moved.fromRoot).toBe(false);
    expect(moved.regions.find((r) => r.name === "NPC")?.lba).toBe(85511);
    expect(fileRegions(table, 185835, folders((_, b) => b).slice(0, 5), ORPHANS).fromRoot).toBe(false);
  });

  test("files count distinct extents", () => {
    const t = usaTable((ext) => (ext[64] = { ...ext[63] }));
    const a = fileRegions(table, 0, null, []).regions.find((r) => r.name === "NPC")!;
    const b = fileRegions(t, 0, null, []).regions.find((r) => r.name === "NPC")!;
    expect(b.files).toBe(a.files - 1);
  });
});

test("summary lines", () => {
  const npcs = rowsOf({ kind: "sub", fileKind: "npc" }, rows);
  const sectors = npcs.reduce((t, r) => t + r.sectors, 0);
  const last = npcs.at(-1)!;
  expect(summaryLine({ kind: "sub", fileKind: "npc" }, npcs)).toBe(
    `global #63–112 · LBA ${npcs[0].lba.toLocaleString("en-US")}–${(last.lba + last.sectors - 1).toLocaleString("en-US")} · ${sectors.toLocaleString("en-US")} sectors`,
  );
  expect(summaryLine({ kind: "search", text: " npc " }, [])).toBe("“npc” · ids, old file names, LBAs");
  expect(summaryLine({ kind: "orphans" }, [])).toBe("LT region · no table entry points here");
});
