import { describe, expect, it } from "vitest";
import { applyRecord, newJob, type OpeningJob } from "./openJob";
import { checksumDoneDetail, directoryDoneDetail, openRows, releaseForTexts } from "./openRows";
import { JAPAN, USA } from "../data/releases";

describe("checksumDoneDetail", () => {
  it.each([
    [null, "Checksum done"],
    ["", "Checksum done"],
    ["skipped", "Checksum skipped · unverified"],
    ["CRC32 cdc72c62", "Redump match · CRC32 cdc72c62 · SLUS-00811"],
    ["CRC32 b1a3672f", "Trurip match · CRC32 b1a3672f · SLES-01793"],
    ["CRC32 0badc0de", "0badc0de · not a known good dump"],
  ])("%j", (detail, shown) => {
    expect(checksumDoneDetail(detail)).toBe(shown);
  });

  it("names the folders of each release", () => {
    const dir = (name: string) => ({ name, isDir: true });
    const file = (name: string) => ({ name, isDir: false });
    expect(directoryDoneDetail([file("SYSTEM.CNF;1"), file("SLUS_008.11;1"), ...Array(13).fill(dir("D"))], null)).toBe(
      "SYSTEM.CNF, SLUS_008.11 and 13 empty folders",
    );
    // Counted from the disc: another image's root says what it holds.
    expect(directoryDoneDetail([file("SYSTEM.CNF;1"), file("A.EXE;1"), file("B.DAT"), dir("X")], null)).toBe("SYSTEM.CNF, A.EXE, B.DAT and 1 empty folder");
    expect(directoryDoneDetail([file("SYSTEM.CNF;1")], null)).toBe("SYSTEM.CNF");
    expect(directoryDoneDetail(null, "2048 sectors")).toBe("2048 sectors read");
  });
});

function run(records: Parameters<typeof applyRecord>[1][]): OpeningJob {
  let job = newJob(1, "k", "/home/u/discs/Knight.bin", "N", 0);
  records.forEach((r, i) => (job = applyRecord(job, r, (i + 1) * 1000)));
  return job;
}

describe("opening rows", () => {
  it("takes the release from the CRC, else the executable, else USA", () => {
    expect(releaseForTexts(run([{ kind: "stepDone", step: 1, detail: "CRC32 de78f968" }])).release).toBe(JAPAN);
    expect(releaseForTexts(run([{ kind: "stepDone", step: 2, detail: "491 entries in SLPS_015.31" }])).release).toBe(JAPAN);
    expect(releaseForTexts(run([{ kind: "stepDone", step: 1, detail: "CRC32 0badc0de" }]))).toEqual({ release: USA, known: false });
  });

  it("shows the hashing while step 1 runs", () => {
    const job = run([
      { kind: "stepDone", step: 0, detail: "185985 sectors" },
      { kind: "progress", step: 1, done: 104857600, total: 437436720, detail: null },
    ]);
    const [checksum, directory, table] = openRows(job, 2500);
    expect(checksum).toMatchObject({ state: "active", title: "Checking the disc image", detail: "100 of 417 MB hashed", figure: "23%", hashing: 23 });
    expect(directory.state).toBe("pending");
    expect(table).toMatchObject({ state: "pending", title: "Read the hidden file table", detail: "493 entries inside SLUS_008.11" });
  });

  it("gives the release's own numbers on the table and sort rows", () => {
    // Pending rows speak of the USA disc; an active row of the release at hand.
    const pending = openRows(run([]), 500);
    expect(pending[2]).toMatchObject({ state: "pending", detail: "493 entries inside SLUS_008.11" });
    expect(pending[3]).toMatchObject({ state: "pending", title: "Sort 488 files into toys, NPCs, enemies, maps and more" });
    const cases: [string, string, string][] = [
      ["CRC32 cdc72c62", "493 entries at 0x41B04 in SLUS_008.11", "Sorting 488 files into toys, NPCs, enemies, maps and more"],
      ["CRC32 b1a3672f", "493 entries at 0x41E1C in SLES_017.93", "Sorting 488 files into toys, NPCs, enemies, maps and more"],
      ["CRC32 de78f968", "491 entries at 0x42750 in SLPS_015.31", "Sorting 490 files into toys, NPCs, enemies, maps and more"],
      ["CRC32 0badc0de", "Inside the boot executable", "Sorting 488 files into toys, NPCs, enemies, maps and more"],
    ];
    for (const [crc, table, sorting] of cases) {
      const reading = openRows(run([{ kind: "stepDone", step: 0, detail: "x" }, { kind: "stepDone", step: 1, detail: crc }]), 9000);
      expect(reading[2]).toMatchObject({ state: "active", title: "Reading the hidden file table", detail: table });
      const sortingRows = openRows(
        run([
          { kind: "stepDone", step: 0, detail: "x" },
          { kind: "stepDone", step: 1, detail: crc },
          { kind: "stepDone", step: 2, detail: "n entries in X" },
        ]),
        9000,
      );
      expect(sortingRows[3]).toMatchObject({ state: "active", title: sorting });
    }
  });

  it("reads the file name before hashing and the table offset once the release is known", () => {
    expect(openRows(run([]), 1500)[0]).toMatchObject({ detail: "Reading Knight.bin", figure: "1.5s" });
    const job = run([
      { kind: "stepDone", step: 0, detail: "x" },
      { kind: "stepDone", step: 1, detail: "CRC32 b1a3672f" },
    ]);
    const rows = openRows(job, 2600);
    expect(rows[0]).toMatchObject({ state: "done", detail: "Trurip match · CRC32 b1a3672f · SLES-01793", figure: "2.0s" });
    expect(rows[1]).toMatchObject({ state: "done", detail: "x read" });
    expect(rows[2]).toMatchObject({ state: "active", title: "Reading the hidden file table", detail: "493 entries at 0x41E1C in SLES_017.93", figure: "0.6s" });
    expect(rows[3]).toMatchObject({ state: "pending", title: "Sort 488 files into toys, NPCs, enemies, maps and more" });
  });

  it("marks the running row failed when the job fails", () => {
    const job = run([
      { kind: "stepDone", step: 0, detail: "x" },
      { kind: "stepDone", step: 1, detail: "skipped" },
      { kind: "stepDone", step: 2, detail: "493 entries in SLUS_008.11" },
      { kind: "failed", code: "IO", message: "gone" },
    ]);
    const rows = openRows(job, 9000);
    expect(rows.map((r) => r.state)).toEqual(["done", "done", "done", "failed", "pending"]);
    expect(rows[0].detail).toBe("Checksum skipped · unverified");
  });

  it("ends with the sorted count and step 3's text", () => {
    const job = run([
      { kind: "stepDone", step: 0, detail: "x" },
      { kind: "stepDone", step: 1, detail: "CRC32 cdc72c62" },
      { kind: "stepDone", step: 2, detail: "493 entries in SLUS_008.11" },
      { kind: "stepDone", step: 3, detail: "17 files · 4 aliases" },
    ]);
    const [, , table, sort, previews] = openRows(job, 9000);
    expect(table).toMatchObject({ state: "done", detail: "493 entries in SLUS_008.11" });
    expect(sort).toMatchObject({
      state: "done",
      title: "Sorted 17 files into toys, NPCs, enemies, maps and more",
      detail: "17 files · 4 aliases · headers read in place",
    });
    expect(previews).toMatchObject({ state: "pending", title: "Build previews" });
  });
});
