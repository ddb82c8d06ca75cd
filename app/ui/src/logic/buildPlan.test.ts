import { describe, expect, it, test } from "vitest";
import type { DiscSummary, FileEntryRow, FsTable } from "../ipc/types";
import type { BuildPlan, PlanItem } from "../ipc/buildTypes";
import { bpsChoiceKey, bpsRefusal, bpsWanted, budgetAlerts, buildOffReason, capShortName, estimateBuildPlan, loadCap, planCounts, sectorMapFigure, stagedRow } from "./buildPlan";

const entry = (global: number, id: string, kind: string, lba: number, sectors: number, aliases: number[] = []): FileEntryRow => ({
  global,
  kind,
  index: 0,
  id,
  raw: [],
  msf: [0, 0, 0],
  extent: { lba, sectors },
  aliases,
  exeOffset: 0,
  vaddr: 0,
});

const TABLE: FsTable = {
  release: "usa",
  subTables: [],
  entries: [
    entry(5, "movie/5", "movie", 164074, 3000),
    entry(16, "sys/1", "sys", 14800, 10),
    entry(37, "world", "world", 20010, 65500),
    entry(50, "ovr/13", "ovr", 15800, 6),
    entry(70, "npc/7", "npc", 85600, 90, [71]),
    entry(71, "npc/8", "npc", 85600, 90, [70]),
    entry(200, "bgm/21", "bgm", 17000, 40),
  ],
  uniqueFiles: 6,
  aliasEntries: 2,
  lastLba: 170000,
};

const K = 2048;

describe("estimateBuildPlan", () => {
  test("verdicts, caps and relocation placement follow plan order", () => {
    const plan = estimateBuildPlan(
      TABLE,
      [
        { id: "npc/7", bytes: 95 * K }, // grows past its 90 sectors, under the 98 cap
        { id: "bgm/21", bytes: 65 * K }, // over the 64-sector staging cap
        { id: "sys/1", bytes: 12 * K - 100 }, // grows: relocates first (lower global)
        { id: "chunk/3", bytes: 126 * K }, // over a chunk slot
        { id: "ovr/13", bytes: 5 * K }, // fits in place
        { id: "exe", bytes: 600 * K },
        { id: "mystery/1", bytes: 10 },
      ],
      172000,
    );
    expect(plan.items.map((i) => i.id)).toEqual(["exe", "sys/1", "chunk/3", "ovr/13", "npc/7", "bgm/21", "mystery/1"]);
    const by = Object.fromEntries(plan.items.map((i) => [i.id, i]));
    expect(by["sys/1"]).toMatchObject({ verdict: "relocate", newLba: 185985, need: 12, alloc: 10, spare: 100 });
    expect(by["npc/7"]).toMatchObject({ verdict: "relocate", newLba: 185985 + 12, need: 95, entries: [70, 71] });
    expect(by["npc/7"].cap?.label).toBe("NPC pack loader cap");
    expect(by["bgm/21"]).toMatchObject({ verdict: "blocked", newLba: null });
    expect(by["bgm/21"].refusal?.asset).toBe("bgm/21");
    expect(by["chunk/3"]).toMatchObject({ verdict: "blocked", lba: 20010 + 375, alloc: 125, global: 37 });
    expect(by["ovr/13"]).toMatchObject({ verdict: "inPlace", cap: { sectors: 8, inference: true } });
    expect(by["exe"]).toMatchObject({ verdict: "inPlace", lba: 24, spare: 0 });
    expect(by["mystery/1"].refusal?.code).toBe("TABLE_UNKNOWN_ENTRY");
    expect(plan).toMatchObject({ cursorStart: 185985, appended: 107, postgap: 150, newVolume: 185985 + 107 + 150, blockedIncluded: true, nothing: false });
    expect(planCounts(plan)).toEqual({ included: 7, relocate: 2, blocked: 3 });
  });

  test("inclusion: excluded relocations take no room; an empty list includes nothing", () => {
    const staged = [
      { id: "sys/1", bytes: 12 * K },
      { id: "npc/7", bytes: 95 * K },
    ];
    const some = estimateBuildPlan(TABLE, staged, 190000, { included: ["npc/7"] });
    expect(some.items.find((i) => i.id === "sys/1")).toMatchObject({ included: false, newLba: null });
    expect(some.items.find((i) => i.id === "npc/7")?.newLba).toBe(190000);
    expect(some.cursorStart).toBe(190000);

    const none = estimateBuildPlan(TABLE, staged, 172000, { included: [] });
    expect(none).toMatchObject({ nothing: true, blockedIncluded: false, appended: 0, postgap: 0, newVolume: 172000 });
  });

  test("in-place edits leave the volume alone whatever the postgap; a new-area chunk raises the cursor", () => {
    const inPlace = estimateBuildPlan(TABLE, [{ id: "ovr/13", bytes: 100 }], 172000, { postgap: true });
    expect(inPlace).toMatchObject({ appended: 0, postgap: 0, newVolume: 172000, pvdChanged: false });

    const area = estimateBuildPlan(
      TABLE,
      [
        { id: "chunk/1400", bytes: 10 * K },
        { id: "sys/1", bytes: 11 * K },
      ],
      172000,
    );
    const slotEnd = 20010 + 125 * 1401;
    expect(area.items.find((i) => i.id === "sys/1")?.newLba).toBe(slotEnd);
    expect(area.newVolume).toBe(slotEnd + 11 + 150);
  });

  test("a new-area slot that ends below the relocation start still grows the image over it", () => {
    const small: FsTable = { ...TABLE, entries: TABLE.entries.map((e) => (e.id === "world" ? entry(37, "world", "world", 549, 300) : e)) };
    const slotEnd = 549 + 125 * 1329;
    const alone = estimateBuildPlan(small, [{ id: "chunk/1328", bytes: 10 * K }], 925);
    expect(alone).toMatchObject({ cursorStart: 185985, appended: 0, postgap: 150, newVolume: slotEnd + 150, pvdChanged: true });
    const withMove = estimateBuildPlan(small, [{ id: "chunk/1328", bytes: 10 * K }, { id: "sys/1", bytes: 11 * K }], 925, { postgap: false });
    expect(withMove.items.find((i) => i.id === "sys/1")?.newLba).toBe(185985);
    expect(withMove).toMatchObject({ appended: 11, postgap: 0, newVolume: 185985 + 11 });
  });
});

test("load caps by id", () => {
  expect(loadCap("npc/3")?.sectors).toBe(98);
  for (const id of ["npcsnd/2", "fe/0", "bf/9", "toy/22", "bgm/0"]) expect(loadCap(id)?.label).toBe("Staging buffer cap");
  expect(loadCap("bgm/57")).toBeNull();
  expect(loadCap("ovr/5")).toBeNull();
  expect(loadCap("ovr/6")?.sectors).toBe(8);
  expect(loadCap("ovr/22")?.sectors).toBe(8);
  expect(loadCap("ovr/23")).toBeNull();
  expect(loadCap("ovr/25")?.inference).toBe(true);
  expect(capShortName("NPC pack loader cap")).toBe("npc pack loader cap");
  expect(capShortName("Area overlay slot")).toBe("area overlay slot cap");
});

describe("budget alerts", () => {
  const item = (id: string, need: number, verdict: PlanItem["verdict"] = "inPlace", extra: Partial<PlanItem> = {}): PlanItem => ({
    id,
    global: 1,
    chunk: null,
    included: true,
    verdict,
    refusal: null,
    bytes: need * K,
    lba: 0,
    alloc: need,
    need,
    cap: loadCap(id),
    newLba: null,
    entries: [],
    spare: 12,
    raw: false,
    ...extra,
  });

  test("90% warns, 100% is at the cap, over is an error; errors first, then by use", () => {
    const alerts = budgetAlerts([
      item("toy/1", 57), // 89%: nothing
      item("toy/2", 58), // 90.6%: warning
      item("npc/3", 98), // at the cap
      item("npc/4", 99, "blocked"),
      item("npc/5", 97, "relocate", { newLba: 186000 }),
      item("sys/1", 500),
    ]);
    expect(alerts.map((a) => [a.id, a.severity])).toEqual([
      ["npc/4", "error"],
      ["npc/3", "warning"],
      ["npc/5", "warning"],
      ["toy/2", "warning"],
    ]);
    expect(alerts[0].text).toBe("Over the npc pack loader cap 0x31000. The build leaves it retail until the text is shorter.");
    expect(alerts[1].text).toBe("At the cap with 12 B to spare.");
    expect(alerts[2].text).toBe("Edited and one sector from the cap. Relocates to LBA 186,000.");
    expect(alerts[3].text).toBe("Edited and 6 sectors from the cap.");
  });
});

test("staged rows and the sector map figure", () => {
  expect(
    stagedRow({ id: "npc/7", aliasGroup: [], baseBytes: 4096, baseSectors: null, currentBytes: 4097, origin: "editor", created: "", modified: "" }),
  ).toMatchObject({ group: "text", sectors: 3, detail: "Edited · 4096 → 4097 B · 2 → 3 sectors", editor: { route: "/p/text" } });
  expect(stagedRow({ id: "pb/0", aliasGroup: [], baseBytes: 10, baseSectors: 4, currentBytes: 10, origin: "x", created: "", modified: "" }).detail).toBe(
    "Replaced · 10 B, same size",
  );
  const plan = { appended: 1200, newVolume: 185985 + 1200 + 150, capacity: 333000 } as BuildPlan;
  expect(sectorMapFigure(plan, 185985)).toBe("+1,200 sectors appended (+150 postgap) · 145,665 free");
  expect(sectorMapFigure({ appended: 0, newVolume: 170000, capacity: 333000 } as BuildPlan, 170000)).toBe("Retail layout · 163,000 free");
  // Free counts from where the map's free stretch starts, before and after a plan alike.
  expect(sectorMapFigure({ appended: 0, newVolume: 519, capacity: 333000 } as BuildPlan, 164074, 164074)).toBe("Retail layout · 168,926 free");
  expect(sectorMapFigure({ appended: 0, newVolume: 170000, capacity: 333000 } as BuildPlan, 164074, 164074)).toBe("Retail layout · 163,000 free");
});

describe("bpsRefusal", () => {
  const disc = {} as DiscSummary;
  const plan = (bpsRefusal: string | null) => ({ bpsRefusal }) as BuildPlan;
  test.each([
    ["a disc still being read", undefined, null, null, "Reading the disc…"],
    ["no disc", null, null, "No disc is open", "No disc is open."],
    ["a plan still being made", disc, null, null, "Planning the build…"],
    ["the pages' estimate", disc, plan(null), "the planner failed", "A BPS needs the build planner, and it isn’t available."],
    ["the back end's refusal, as a sentence", disc, plan("a BPS needs the verified Redump dump as its source: x"), null, "A BPS needs the verified Redump dump as its source: x."],
    ["a patch the back end can make", disc, plan(null), null, null],
  ] as const)("%s", (_, d, p, estimated, want) => {
    expect(bpsRefusal(d, p, estimated)).toBe(want);
  });
});

describe("the BPS switch's position", () => {
  it("keeps the user's last choice, else is on exactly when a patch can be made", () => {
    const cases: [string | null, boolean, boolean][] = [
      [null, true, true],
      [null, false, false],
      ["off", true, false],
      ["on", true, true],
      ["on", false, true],
      ["garbled", true, true],
    ];
    for (const [stored, canPatch, want] of cases) expect(bpsWanted(stored, canPatch)).toBe(want);
    expect(bpsChoiceKey("p1")).not.toBe(bpsChoiceKey("p2"));
  });
});

describe("buildOffReason", () => {
  const staged = [
    { id: "sys/1", bytes: 12 * K },
    { id: "npc/7", bytes: 95 * K },
  ];
  const ready = { running: false, image: true, bps: false, name: "road mod" };
  const some = estimateBuildPlan(TABLE, staged, 190000);
  test.each([
    ["nothing staged", estimateBuildPlan(TABLE, [], 190000), ready, "Nothing is staged yet: the edits you make in the pages are staged here, and then you can build."],
    ["staged files all unticked", estimateBuildPlan(TABLE, staged, 190000, { included: [] }), ready, "Nothing to build: tick a staged file."],
    ["a blocked file ticked", estimateBuildPlan(TABLE, [{ id: "chunk/3", bytes: 300 * K }], 190000), ready, "Untick the blocked files to build."],
    ["no plan", null, ready, "There is no build plan yet."],
    ["a build running", some, { ...ready, running: true }, "A build is running."],
    ["no output chosen", some, { ...ready, image: false }, "Turn on the disc image or the BPS patch to build."],
    ["a patch alone", some, { ...ready, image: false, bps: true }, null],
    ["a blank name", some, { ...ready, name: "  " }, "Give the build a name."],
    ["everything in place", some, ready, null],
  ])("%s", (_, plan, choices, want) => {
    expect(buildOffReason(plan, choices)).toBe(want);
  });
});
