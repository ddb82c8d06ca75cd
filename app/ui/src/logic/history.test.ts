import { describe, expect, it } from "vitest";
import { buildCount, historyRows, lastBuildState, linesEdited, type HistoryEvent } from "./history";

const now = new Date("2025-09-23T12:30:00Z");
const ev = (t: string, kind: string, fields: Record<string, unknown> = {}): HistoryEvent => ({
  v: 1,
  t: `2025-09-23T${t}:00Z`,
  kind,
  ...fields,
});
const autosave = (t: string, summary?: Record<string, number>) => ev(t, "autosave", summary ? { summary } : {});
const rows = (history: HistoryEvent[], limit = 200) =>
  historyRows(history, now, limit).map(({ title, detail, marker, mono }) => ({ title, detail, marker, mono }));

describe("historyRows", () => {
  it("merges autosaves at most 30 minutes apart and sums their summaries", () => {
    const merged = rows([
      autosave("12:00", { textLines: 2, scripts: 1 }),
      autosave("11:40", { textLines: 1, files: 1 }),
      autosave("11:15", { files: 2 }),
    ]);
    expect(merged).toEqual([
      { title: "Autosave", detail: "3 lines of text · 1 event script · 3 files", marker: "primary", mono: false },
    ]);
    // 31 minutes apart: two rows; no summary at all reads "Edits saved".
    expect(rows([autosave("12:00", { textLines: 1 }), autosave("11:29")]).map((r) => r.detail)).toEqual([
      "1 line of text",
      "Edits saved",
    ]);
    // Each gap counts from the last absorbed event, not the first.
    expect(rows([autosave("12:00"), autosave("11:35"), autosave("11:10"), autosave("10:45")])).toHaveLength(1);
    // Another kind ends the run.
    expect(rows([autosave("12:00"), ev("11:59", "project.created"), autosave("11:58")])).toHaveLength(3);
  });

  it("shows a tested build once, and links a failed build to the lowest later success", () => {
    const history = [
      ev("12:05", "build.tested", { number: 4, booted: true, label: "gc-4" }),
      ev("12:04", "build.finished", { number: 4, status: "built" }),
      ev("12:03", "build.finished", { number: 5, status: "built" }),
      ev("12:02", "build.finished", { number: 3, status: "failed", error: { code: "SLOT_OVERFLOW" } }),
      ev("12:01", "build.finished", { number: 2, status: "boot-failed", error: { code: "NEW_CODE" } }),
      ev("12:00", "build.tested", { number: 1, booted: false }),
      ev("11:59", "build.finished", { number: 6, status: "cancelled" }),
      ev("11:58", "build.finished", { number: 7 }),
    ];
    expect(rows(history)).toEqual([
      { title: "Build #4 · booted", detail: "gc-4.bin · tested in Redux", marker: "success", mono: true },
      { title: "Build #5 · built", detail: "Not tested yet", marker: "success", mono: false },
      { title: "Build #3 · failed", detail: "A file grew past its slot · fixed in #4", marker: "danger", mono: false },
      { title: "Build #2 · failed", detail: "The build stopped with an error · fixed in #4", marker: "danger", mono: false },
      { title: "Build #1 · didn't boot", detail: "tested in Redux", marker: "danger", mono: true },
      { title: "Build #6 · cancelled", detail: "Nothing was kept", marker: "hollow", mono: false },
      { title: "Build #7 · built", detail: "Not tested yet", marker: "success", mono: false },
    ]);
  });

  it("gives the other kinds their rows and skips unknown ones", () => {
    const history = [
      ev("12:06", "snapshot.created", { name: "Before boss", snapshotKind: "named" }),
      ev("12:05", "snapshot.created", { snapshotKind: "pre-build" }),
      ev("12:04", "snapshot.restored", { name: "Before boss" }),
      ev("12:03", "disc.relinked", { toPath: "C:\\Games\\gc.cue" }),
      ev("12:02", "recovered", { ops: 7 }),
      ev("12:01", "base.set", { base: "brimvale@1.4.0" }),
      ev("12:00", "project.created", { verified: "redump" }),
    ];
    expect(rows(history)).toEqual([
      { title: "Snapshot · “Before boss”", detail: "Named by you · restorable", marker: "hollow", mono: false },
      { title: "Snapshot · “untitled”", detail: "Automatic · restorable", marker: "hollow", mono: false },
      { title: "Restored “Before boss”", detail: "A safety snapshot was taken first", marker: "hollow", mono: false },
      { title: "Disc relinked", detail: "gc.cue", marker: "hollow", mono: true },
      { title: "Recovered unsaved changes", detail: "7 edits from the last session", marker: "primary", mono: false },
      { title: "Project created", detail: "Disc indexed and cached", marker: "hollow", mono: false },
    ]);
  });

  it("stops at the limit, counts a merged run as one row, and keys rows uniquely", () => {
    const history = [autosave("12:00"), autosave("11:59"), ev("11:50", "project.created"), ev("11:50", "project.created")];
    const two = historyRows(history, now, 2);
    expect(two.map((r) => r.title)).toEqual(["Autosave", "Project created"]);
    expect(two[0].when).toBe("30 min ago");
    const all = historyRows(history, now, 200);
    expect(new Set(all.map((r) => r.key)).size).toBe(all.length);
    expect(historyRows([], now, 5)).toEqual([]);
  });
});

describe("lastBuildState", () => {
  it.each<[string, HistoryEvent[], string]>([
    ["no build", [autosave("12:00")], "not-built"],
    ["tested and booted", [ev("12:00", "build.tested", { booted: true })], "booted"],
    ["tested, no boot", [ev("12:00", "build.tested", { booted: false })], "failed"],
    ["boot-failed", [ev("12:00", "build.finished", { status: "boot-failed" })], "failed"],
    [
      "a cancelled build decides nothing; an older built one does",
      [ev("12:00", "build.finished", { status: "cancelled" }), ev("11:00", "build.finished", { status: "built" })],
      "built",
    ],
    [
      "the newest deciding event wins",
      [ev("12:00", "build.finished", { status: "booted" }), ev("11:00", "build.finished", { status: "failed" })],
      "booted",
    ],
  ])("%s", (_name, history, state) => {
    expect(lastBuildState(history)).toBe(state);
  });
});

describe("Continue card figures", () => {
  it("counts lines of text over all autosaves and distinct build numbers", () => {
    const history = [
      autosave("12:00", { textLines: 4 }),
      ev("11:00", "build.tested", { number: 2, booted: true }),
      ev("10:59", "build.finished", { number: 2, status: "built" }),
      ev("10:58", "build.started", { number: 2 }),
      ev("10:00", "build.finished", { number: 1, status: "failed" }),
      autosave("09:00", { textLines: 3 }),
    ];
    expect(linesEdited(history)).toBe(7);
    expect(buildCount(history)).toBe(2);
    expect([linesEdited([]), buildCount([])]).toEqual([0, 0]);
  });
});
