import { describe, expect, test } from "vitest";
import type { PlanItem } from "../ipc/buildTypes";
import type { FileEntryRow } from "../ipc/types";
import {
  appendedTitle,
  changeGroups,
  detailLabel,
  discRegions,
  freeTitle,
  layoutBar,
  lbaToX,
  LEGEND,
  mapTicks,
  orphanTitle,
  postgapTitle,
  regionLegend,
  regionLink,
  regionTitle,
  relocationArcs,
  segmentWidths,
  tightFigure,
  tightInRetail,
  tightSummary,
} from "./overview";

const item = (id: string, verdict: PlanItem["verdict"] = "inPlace") => ({ id, verdict }) as PlanItem;

test("staged changes group in order with summaries, statuses and links", () => {
  const groups = changeGroups([item("sys/1"), item("npc/7"), item("fe/1"), item("fe/2", "relocate"), item("fe/3"), item("exe", "blocked"), item("zzz")]);
  expect(groups.map((g) => [g.label, g.summary, g.status.text, g.to])).toEqual([
    ["Text & events", "npc/7 · town dialogue", "in place", "/p/files?id=npc%2F7"],
    ["Textures", "fe/1 · fe/2 · +1 sets", "1 relocates", "/p/files?id=fe%2F1"],
    ["Code & EXE tables", "exe", "1 blocked", "/p/patcher"],
    ["System files", "sys/1", "in place", "/p/files?id=sys%2F1"],
    ["Other files", "zzz", "in place", "/p/files?id=zzz"],
  ]);
  expect(changeGroups([])).toEqual([]);
});

test("regions come from the ISO root only when it lists every folder", () => {
  const builtIn = discRegions(170000, 172000, new Map([["LT", 200]]));
  expect(builtIn[0]).toMatchObject({ name: "Boot / ISO", lba: 0, end: 179 });
  expect(builtIn.at(-2)).toMatchObject({ name: "M2", lba: 164074, end: 170000 });
  expect(builtIn.at(-1)).toMatchObject({ name: "Postgap", lba: 170000, end: 172000 });
  const names = ["LT", "BF", "KN", "PB", "ENE", "SYS", "B", "FE", "BGM", "F", "NPC", "M", "M2"];
  const fromRoot = discRegions(900, 900, new Map(names.map((n, i) => [n, 100 + i * 50])));
  expect(fromRoot.map((r) => r.lba)).toEqual([0, ...names.map((_, i) => 100 + i * 50)]);
  expect(fromRoot.length).toBe(14);
});

test("narrow segments widen to 4 units, taken from the stretchable ones", () => {
  const w = segmentWidths(
    [
      { name: "LT", sectors: 1 },
      { name: "F", sectors: 600 },
      { name: "M", sectors: 399 },
    ],
    1000,
    1002,
    1,
  );
  expect(w[0]).toBe(4);
  expect(w[0] + w[1] + w[2]).toBeCloseTo(1000);
  expect(w[1] / w[2]).toBeCloseTo(600 / 399);
});

const planItem = (over: Partial<PlanItem> & { id: string }): PlanItem =>
  ({ global: 1, chunk: null, included: true, verdict: "inPlace", lba: 0, alloc: 1, need: 1, newLba: null, cap: null, spare: 0, ...over }) as PlanItem;

describe("sector map", () => {
  test("lbaToX follows widened and squeezed segments", () => {
    const bar = layoutBar(
      [
        { name: "LT", lba: 0, sectors: 1 },
        { name: "F", lba: 1, sectors: 599 },
        { name: "appended", lba: 700, sectors: 400 },
      ],
      1000,
      1002,
      1,
    );
    expect(bar.map((s) => s.x)).toEqual([0, 5, bar[1].width + 6]);
    expect(lbaToX(bar, 0)).toBe(0);
    expect(lbaToX(bar, 1)).toBe(5);
    expect(lbaToX(bar, 300.5)).toBeCloseTo(5 + bar[1].width / 2);
    // Between segments (the appended area starts past the image) and past the end.
    expect(lbaToX(bar, 650)).toBe(bar[2].x);
    expect(lbaToX(bar, 5000)).toBeCloseTo(bar[2].x + bar[2].width);
  });

  test("ticks: every included or blocked item, the exe at 24, no tick for placed relocations", () => {
    const ticks = mapTicks([
      planItem({ id: "exe", global: null, lba: 999 }),
      planItem({ id: "npc/7", lba: 86000 }),
      planItem({ id: "npc/9", lba: 86100, included: false, verdict: "blocked" }),
      planItem({ id: "fe/1", lba: 16100, included: false }),
      planItem({ id: "fe/2", lba: 16200, verdict: "relocate", newLba: 185985 }),
      planItem({ id: "fe/3", lba: 16300, verdict: "relocate" }),
    ]);
    expect(ticks.map((t) => [t.id, t.lba, t.blocked, t.to])).toEqual([
      ["exe", 24, false, "/p/patcher"],
      ["npc/7", 86000, false, "/p/files?id=npc%2F7"],
      ["npc/9", 86100, true, "/p/files?id=npc%2F9"],
      ["fe/3", 16300, false, "/p/files?id=fe%2F3"],
    ]);
    expect(ticks[1].title).toBe("npc/7 Town dialogue · LBA 86,000 · edited, in place");
    expect(ticks[2].title).toBe("npc/9 · LBA 86,100 · blocked");
  });

  test("relocation arcs take the appended area in plan order; only the first is labelled", () => {
    const arcs = relocationArcs(
      [
        planItem({ id: "bgm/3", lba: 17000, alloc: 40, need: 45, verdict: "relocate" }),
        planItem({ id: "npc/7", lba: 86000, verdict: "inPlace" }),
        planItem({ id: "fe/2", lba: 16200, alloc: 1200, need: 1300, verdict: "relocate" }),
        planItem({ id: "fe/4", lba: 16400, need: 3, verdict: "relocate", included: false }),
      ],
      185985,
    );
    expect(arcs).toEqual([
      { id: "bgm/3", from: 17000, to: [185985, 186030], label: "bgm/3 relocates · 40 → 45 sectors" },
      { id: "fe/2", from: 16200, to: [186030, 187330], label: null },
    ]);
  });

  test("hover texts", () => {
    const region = { name: "LT", long: "toys", lba: 179, end: 1849, files: 120, orphans: 8 };
    expect(regionTitle(region)).toBe("LT toys · LBA 179–1,849 · 1,670 sectors · 3.4 MB · 120 files + 8 orphans");
    expect(regionTitle({ ...region, name: "Boot / ISO", long: "", orphans: 0 })).toBe("Boot / ISO · LBA 179–1,849 · 1,670 sectors · 3.4 MB · 120 files");
    expect(freeTitle(147015, 333000)).toBe("Free · 147,015 sectors to 333,000 (74 min)");
    expect(appendedTitle(185985, 187330)).toBe("Appended by build · LBA 185,985–187,330 · 1,345 sectors");
    expect(postgapTitle(187330, 187480)).toBe("Postgap · LBA 187,330–187,480 · 150 zero sectors");
    expect(orphanTitle(698, 1)).toBe("Orphan · LBA 698 · 1 sector · TOY-shaped (guess)");
    expect(orphanTitle(1595, 15)).toBe("Orphan · LBA 1,595 · 15 sectors · TOY-shaped (guess)");
  });

  test("detail labels: long name past 100 units, orphans, or the one edited item past 200", () => {
    const r = { name: "FE", long: "field textures", lba: 16030, end: 16952, files: 30, orphans: 0 };
    const one = [planItem({ id: "fe/2", lba: 16100 })];
    expect(detailLabel(r, 90, one)).toBe("FE");
    expect(detailLabel(r, 150, one)).toBe("FE field textures");
    expect(detailLabel(r, 250, one)).toBe("FE field textures · fe/2 edited");
    expect(detailLabel(r, 250, [...one, planItem({ id: "fe/3", lba: 16200 })])).toBe("FE field textures");
    expect(detailLabel({ ...r, orphans: 8 }, 250, one)).toBe("FE field textures · 8 orphans");
  });

  test("regions map to legend colours and sub-table links", () => {
    expect(LEGEND.map((l) => l.label)).toEqual([
      "System & code",
      "Toys, knight, enemies",
      "Arenas",
      "Field textures",
      "Music",
      "World archive",
      "NPC packs",
      "Movies",
      "Appended by build",
      "Edited",
      "Blocked",
    ]);
    expect(["Boot / ISO", "B", "ENE", "M2", "Postgap"].map(regionLegend)).toEqual(["system", "system", "characters", "movies", null]);
    expect(["B", "M2", "F", "Boot / ISO"].map(regionLink)).toEqual(["/p/files?table=ovr", "/p/files?table=movie", "/p/files?table=world", null]);
  });
});

describe("tight in retail", () => {
  const entry = (id: string, kind: string, index: number, sectors: number) => ({ id, kind, index, extent: { lba: 100, sectors } }) as FileEntryRow;
  const entries = [
    entry("ovr/6", "ovr", 5, 8),
    entry("ovr/5", "ovr", 4, 8), // not an area overlay slot
    entry("ovr/25", "ovr", 24, 8),
    entry("ovr/23", "ovr", 22, 8),
    entry("ovr/7", "ovr", 6, 7), // 87.5%
    entry("npc/1", "npc", 1, 97), // 98.98%
    entry("npc/2", "npc", 2, 96), // 97.96%
    entry("npc/3", "npc", 3, 98),
    entry("npcsnd/3", "npcSnd", 3, 98),
  ];

  test("NPC packs, chunk/173, overlays, then the TIM line; staged files left out", () => {
    const lines = tightInRetail(entries, new Set(["npc/3"]), true);
    expect(lines.map((l) => [l.id, l.text, tightFigure(l)])).toEqual([
      ["npc/1", "NPC pack loader cap", "97 / 98 sectors"],
      ["chunk/173", "Mesh uses 0x2A764 of 0x2A800 (99.9%)", "173,924 / 174,080 B"],
      ["ovr/6", "Area overlay slot (inference)", "8 / 8 sectors"],
      ["ovr/25", "Area overlay slot (inference)", "8 / 8 sectors"],
      ["chunk/* TIM", "Largest chunk TIM section (98.5%)", "66,592 / 67,584 B"],
    ]);
    expect(tightSummary(lines)).toBe("npc/1 · chunk/173 · ovr/6 · +2");
    expect(tightSummary(lines.slice(0, 2))).toBe("npc/1 · chunk/173");
  });

  test("the measured chunk lines belong to the USA disc and drop out when chunk/173 is staged", () => {
    expect(tightInRetail(entries, new Set(["chunk/173"]), true).map((l) => l.id)).not.toContain("chunk/173");
    expect(tightInRetail(entries, new Set(), false).map((l) => l.id)).toEqual(["npc/1", "npc/3", "ovr/6", "ovr/25"]);
  });
});
