import { expect, test } from "vitest";
import type { PlanItem } from "../ipc/buildTypes";
import { changeGroups, discRegions, segmentWidths } from "./overview";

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
