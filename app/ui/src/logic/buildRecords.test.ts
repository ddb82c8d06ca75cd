import { expect, test } from "vitest";
import { outputLines, readBuildList, readBuildRow, rowSummary, statusOf } from "./buildRecords";

const BUILT = {
  schema: 1,
  number: 2,
  label: "My mod",
  status: "built",
  started: "2026-01-01T10:00:00Z",
  finished: "2026-01-01T10:00:05Z",
  dir: "/p/builds/2",
  inputs: { app: "0.1.27", snapshot: null, manifestRev: 4, disc: { path: "/d/usa.bin", sectors: 100, crc32: null, sha1: null, verified: true }, outputs: ["bin+cue", "bps"], postgap: true, outDir: "/p/builds/2", excluded: [] },
  plan: [{ id: "npc/7", action: "inPlace", bytes: 10, from: { lba: 1, sectors: 1 }, to: null, entries: [], sectorsChanged: 1 }],
  result: {
    bin: { path: "/p/builds/2/My mod.bin", bytes: 437000000, crc32: "0a0b0c0d", sha1: "x" },
    cue: "/p/builds/2/My mod.cue",
    bps: { path: "/p/builds/2/My mod.bps", bytes: 1200, crc32: "11223344" },
    readme: null,
    imageBytes: 437000000,
    crc32: "0a0b0c0d",
    sha1: "x",
    sectorsAppended: 1500,
    entriesRewritten: 2,
    exeSectorsWritten: 1,
    sectorsEncoded: 3,
    sectorsChanged: 3,
    volumeFrom: 1,
    volumeTo: 2,
    filesVerified: 1,
    durationMs: 4321,
  },
  error: null,
  test: null,
  imageExists: true,
  bpsExists: false,
};

test("rows: required keys, defaults for missing parts, unreadable rows left out, highest first", () => {
  const running = { number: 3, label: "next", status: "running", started: "2026-01-01T11:00:00Z", extra: 1 };
  const list = readBuildList({
    builds: [BUILT, running, { number: -1, label: "x", status: "built", started: "" }, { number: 4, label: null, status: "x", started: "" }, "junk"],
    next: 5,
    project: "/p",
  });
  expect(list.builds.map((b) => b.number)).toEqual([3, 2]);
  expect(list.next).toBe(5);
  const r = list.builds[0];
  expect(r).toMatchObject({ finished: null, dir: "", plan: [], result: null, error: null, imageExists: false });
  expect(r.inputs.disc).toEqual({ path: "", sectors: 0, crc32: null, sha1: null, verified: false });
  expect(readBuildRow({ ...running, number: 4294967296 })).toBeNull();
  expect(readBuildList(null)).toEqual({ builds: [], next: 1, project: null });
});

test("what a row says: status, outputs still on disk, summary or error", () => {
  const row = readBuildRow(BUILT)!;
  expect(statusOf(row)).toEqual({ text: "Built", tone: "success" });
  expect(outputLines(row)).toEqual([
    { label: "Image", name: "My mod.bin", path: "/p/builds/2/My mod.bin", present: true, detail: "437,000,000 B · CRC32 0a0b0c0d" },
    { label: "Patch", name: "My mod.bps", path: "/p/builds/2/My mod.bps", present: false, detail: "1,200 B · CRC32 11223344" },
  ]);
  expect(rowSummary(row)).toEqual({ message: "1 file · +1,500 sectors · CRC32 0a0b0c0d · 4.3 s", details: null });

  const failed = readBuildRow({ ...BUILT, status: "cancelled", result: null, plan: [], error: { code: "BUILD_CANCELLED", message: "The build was cancelled. Nothing was kept." } })!;
  expect(statusOf(failed).text).toBe("Cancelled");
  expect(outputLines(failed)).toEqual([]);
  expect(rowSummary(failed)).toEqual({ message: "The build was cancelled. Nothing was kept.", details: "BUILD_CANCELLED" });
  expect(rowSummary(readBuildRow({ number: 1, label: "a", status: "running", started: "t" })!)).toEqual({
    message: "Never finished: the editor closed during the run",
    details: null,
  });
  // A failure reads as words first; its code and the file it stopped at stand apart.
  const unverified = readBuildRow({
    ...BUILT,
    status: "failed",
    result: null,
    error: { code: "BUILD_BPS_UNVERIFIED", message: "a BPS needs the verified Redump dump as its source" },
  })!;
  expect(rowSummary(unverified)).toEqual({ message: "A BPS needs the verified Redump dump as its source.", details: "BUILD_BPS_UNVERIFIED" });
  const blocked = readBuildRow({ ...BUILT, status: "failed", result: null, error: { code: "BUDGET_NPC_CAP", message: "npc pack over its cap", asset: "npc/7" } })!;
  expect(rowSummary(blocked)).toEqual({ message: "Npc pack over its cap.", details: "BUDGET_NPC_CAP · npc/7" });
});
