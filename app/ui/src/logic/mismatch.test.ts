import { describe, expect, it } from "vitest";
import { EUROPE, USA } from "../data/releases";
import { RETAIL_USA_TABLE } from "../data/retailUsaTable.placeholder";
import type { DiscSummary, FsTable } from "../ipc/types";
import { sentence } from "./errorText";
import { checksumDiagnosis, checksumView, compareTable, errorView, relinkView, type Comparison } from "./mismatch";
import { projectSummary } from "./projectFixtures";

describe("sentence", () => {
  it.each([
    ["could not read x", "Could not read x."],
    ["already done.", "Already done."],
    ["what?", "What?"],
    ["stop!", "Stop!"],
    ["Command project_create not found", "Command project_create not found."],
    ["", ""],
  ])("%j shows as %j", (message, shown) => {
    expect(sentence(message)).toBe(shown);
  });
});

describe("errorView", () => {
  it.each([
    ["IO", "Couldn't open this disc image", "Couldn't read the disc image", 0, "The file may have moved or its drive was disconnected"],
    ["DISC_NOT_RAW", "This disc doesn't match", "This isn't a raw 2352-byte image", 1, "Looks like a 2048-byte ISO or a compressed image"],
    ["CUE_NO_BINARY", "Couldn't open this disc image", "The cue sheet doesn't name a BIN file", 0, "The .cue points at nothing"],
    ["DISC_NO_PVD", "This disc doesn't match", "There's no PlayStation file system on this image", 2, "Looks like a damaged or non-PlayStation image"],
    ["DISC_FILE_NOT_FOUND", "This disc doesn't match", "This isn't Guardian's Crusade", 2, "Looks like a different game"],
    ["DISC_OTHER_GAME", "This disc doesn't match", "This isn't Guardian's Crusade", 2, "Looks like a different game"],
    ["EXE_BAD_HEADER", "This disc doesn't match", "The boot executable isn't the retail one", 2, "Looks like the executable was patched or damaged"],
    ["EXE_ADDRESS", "This disc doesn't match", "The boot executable isn't the retail one", 2, "Looks like the executable was patched or damaged"],
    ["TABLE_BAD_BCD", "This disc doesn't match", "The hidden file table couldn't be read", 3, "Looks like an image patched by another tool"],
    ["TABLE_OUT_OF_BOUNDS", "This disc doesn't match", "The hidden file table couldn't be read", 3, "Looks like an image patched by another tool"],
    ["TABLE_UNKNOWN_ENTRY", "This disc doesn't match", "The hidden file table couldn't be read", 3, "Looks like an image patched by another tool"],
  ])("%s", (code, header, alertTitle, rowCount, diagnosisTitle) => {
    const view = errorView({ code, message: "x" });
    expect(view.header).toBe(header);
    expect(view.alertTitle).toBe(alertTitle);
    expect(view.rows).toHaveLength(rowCount);
    expect(view.diagnosis?.title).toBe(diagnosisTitle);
    expect(view.tryAgain).toBe(code === "IO");
    expect(view.canOpenAnyway).toBe(false);
  });

  it.each([
    [
      "the image is shorter than the release, Guardian's Crusade (USA), by 1200 sectors",
      "SLUS_008.11",
      { label: "Image size", expected: "185985 sectors", actual: "184785 sectors", mark: "differs" },
      "It is shorter than the release by 1200 sectors, so the files at the end of the disc are missing. Copy the whole image again, or re-dump the disc as raw BIN/CUE.",
    ],
    [
      "the image is shorter than the release, Knight & Baby (Japan), by 1 sector",
      "SLPS_015.31",
      { label: "Image size", expected: "172194 sectors", actual: "172193 sectors", mark: "differs" },
      "It is shorter than the release by 1 sector, so the files at the end of the disc are missing. Copy the whole image again, or re-dump the disc as raw BIN/CUE.",
    ],
  ])("tells an image cut short from a patched or non-raw one: %s", (message, exe, sizeRow, text) => {
    const view = errorView({ code: "DISC_SHORT", message });
    expect(view.header).toBe("This disc doesn't match");
    expect(view.alertTitle).toBe("The image is shorter than the retail disc");
    expect(view.body).toBe(`${message[0].toUpperCase()}${message.slice(1)}. Nothing has been copied into a project yet.`);
    expect(view.rows).toEqual([
      { label: "Boot executable", expected: exe, actual: exe, mark: "matches" },
      { label: "Sector format", expected: "Raw · 2352 bytes", actual: "Raw · 2352 bytes", mark: "matches" },
      sizeRow,
    ]);
    expect(view.diagnosis).toEqual({ title: "Looks like a copy that was cut short", text });
    expect(view.canOpenAnyway).toBe(false);
  });

  it("shows an unknown code as the generic view with the message and no diagnosis", () => {
    const view = errorView({ code: "JOB_PANICKED", message: "worker died" });
    expect(view).toMatchObject({
      header: "Couldn't open this disc image",
      alertTitle: "Something went wrong while reading the image",
      body: "Worker died. Nothing has been copied into a project yet.",
      rows: [],
      diagnosis: null,
    });
  });

  it("writes the body as a sentence followed by the reassurance", () => {
    const view = errorView({
      code: "DISC_NOT_RAW",
      message: "the image is 1000 bytes, which is not a whole number of 2352-byte sectors",
    });
    expect(view.body).toBe(
      "The image is 1000 bytes, which is not a whole number of 2352-byte sectors. Nothing has been copied into a project yet.",
    );
    expect(view.rows[0]).toEqual({
      label: "Sector format",
      expected: "Raw · 2352 bytes",
      actual: "Not 2352-byte sectors",
      mark: "differs",
    });
  });

  it("names the executable another game boots", () => {
    const other = errorView({ code: "DISC_OTHER_GAME", message: "the disc boots SCUS_000.01, which isn't Guardian's Crusade" });
    expect(other.rows[1]).toMatchObject({ expected: "SLUS_008.11, SLES_017.93 or SLPS_015.31", actual: "SCUS_000.01" });
    expect(other.diagnosis?.text).toBe(
      "Tarnwick opens Guardian's Crusade from the USA (SLUS_008.11) and Europe (SLES_017.93), and Knight & Baby from Japan (SLPS_015.31). This disc boots SCUS_000.01.",
    );
    const missing = errorView({ code: "DISC_FILE_NOT_FOUND", message: "SLUS_008.11, SLES_017.93, SLPS_015.31 was not found on the disc" });
    expect(missing.rows[1].actual).toBe("not found");
    expect(missing.diagnosis?.text.endsWith("This disc boots none of them.")).toBe(true);
  });
});

function usaSummary(over: Partial<DiscSummary> = {}): DiscSummary {
  return {
    path: "/d/gc.bin",
    fileName: "gc.bin",
    size: USA.bytes,
    sectors: USA.sectors,
    volume: { systemId: "PLAYSTATION", volumeId: "X", volumeSpaceSize: 1, rootLba: 22, rootSize: 2048 },
    exeLba: 24,
    exeSize: 1,
    fingerprint: { crc32: "12345678", sha1: "", size: USA.bytes, sectors: USA.sectors, matchesRedump: false, release: null, fromProject: false },
    release: { id: "usa", title: USA.title, region: "USA", serial: USA.serial, exeName: USA.exe, dump: "Redump", crc32: USA.crc32, sectors: USA.sectors, tableLen: 493, editable: true, pal: false },
    tableEntries: 493,
    uniqueFiles: 488,
    aliasEntries: 4,
    lastLba: USA.lastLba,
    base: null,
    knownBase: null,
    knownBuild: null,
    ...over,
  };
}

function table(extents: (readonly [number, number])[]): FsTable {
  return {
    release: "usa",
    subTables: [],
    entries: extents.map(([lba, sectors], global) => ({
      global,
      kind: "sys",
      index: global,
      id: `sys/${global}`,
      raw: [],
      msf: [0, 0, 0],
      extent: { lba, sectors },
      aliases: [],
      exeOffset: 0,
      vaddr: 0,
    })),
    uniqueFiles: 0,
    aliasEntries: 0,
    lastLba: 0,
  };
}

describe("compareTable", () => {
  it("counts USA entries moved from the retail rows and those past the retail end", () => {
    const extents = RETAIL_USA_TABLE.map((r) => [r[0], r[1]] as const);
    expect(compareTable(table(extents), USA, RETAIL_USA_TABLE)).toEqual({ moved: 0, pastEnd: 0 });
    const edited = extents.slice();
    edited[20] = [edited[20][0] + 1, edited[20][1]];
    edited[30] = [edited[30][0], edited[30][1] + 2];
    edited[40] = [USA.lastLba, 10];
    edited[41] = [USA.lastLba - 1, 1]; // ends exactly at the retail end: not past it
    const c = compareTable(table(edited), USA, RETAIL_USA_TABLE);
    expect(c.pastEnd).toBe(1);
    expect(c.moved).toBe(4);
  });

  it("counts only the past-end USA entries while the retail rows are a stand-in", () => {
    // A build of a disc laid out otherwise than the stand-in: every row differs from it, one file went past the end.
    const extents = RETAIL_USA_TABLE.map((r) => [Math.max(0, r[0] - 1), r[1]] as const);
    extents[40] = [USA.lastLba + 5, 10];
    expect(compareTable(table(extents), USA)).toEqual({ moved: 1, pastEnd: 1, rowsKnown: false });
    expect(compareTable(table(extents), USA, null)).toEqual({ moved: 1, pastEnd: 1, rowsKnown: false });
  });

  it("takes the past-end entries as the moved ones for other releases", () => {
    const t = table([[0, 0], [100, 5], [EUROPE.lastLba, 3], [EUROPE.lastLba + 50, 0]]);
    expect(compareTable(t, EUROPE)).toEqual({ moved: 1, pastEnd: 1 });
  });
});

describe("checksum mismatch", () => {
  const none: Comparison = { moved: 0, pastEnd: 0 };

  // The last of each case: whether the diagnosis is what the editor knows the image to be, said before the warning.
  it.each<[string, Partial<DiscSummary>, Comparison | null, string | null, boolean]>([
    ["a known base first", { knownBase: "brimvale@1.4.0" }, { moved: 3, pastEnd: 3 }, "This is the base brimvale@1.4.0", true],
    ["a build of a known project before its moved files", { knownBuild: { project: "Road mod", number: 3, label: "Road mod 3" } }, { moved: 5, pastEnd: 3 }, "This is an image Tarnwick built", true],
    ["a build of a known project before the comparison", { knownBuild: { project: "Road mod", number: 3, label: "Road mod 3" } }, null, "This is an image Tarnwick built", true],
    ["past-end files", {}, { moved: 5, pastEnd: 3 }, "Looks like an image that's already been patched", false],
    ["moved files", { size: USA.bytes + 2352, sectors: USA.sectors + 1 }, { moved: 1, pastEnd: 0 }, "Looks like an image that's been edited in place", false],
    ["a different size", { size: USA.bytes + 2352, sectors: USA.sectors + 1 }, none, "Looks like a different rip of the disc", false],
    ["a different size before the comparison", { size: USA.bytes - 2352, sectors: USA.sectors - 1 }, null, "Looks like a different rip of the disc", false],
    ["nothing else once compared", {}, none, "Some sectors differ from the retail disc", false],
    ["nothing before the comparison", {}, null, null, false],
  ])("diagnoses %s", (_name, over, comparison, title, known) => {
    const summary = usaSummary(over);
    const diagnosis = checksumDiagnosis(summary, USA, comparison);
    expect(diagnosis?.title ?? null).toBe(title);
    expect(diagnosis?.known === true).toBe(known);
  });

  it("names the build and what to open instead of a re-dump", () => {
    const text = checksumDiagnosis(usaSummary({ knownBuild: { project: "Road mod", number: 3, label: "Road mod 3" } }), USA, null)?.text;
    expect(text).toBe(
      "It is build #3 “Road mod 3” of the project Road mod, made from your retail disc. Projects open the untouched retail dump and build from it: open that dump, or the project, to keep editing. To play the build, load this image in an emulator as it is.",
    );
    expect(text).not.toMatch(/re-dump/i);
  });

  it("words the counts", () => {
    const s = usaSummary();
    expect(checksumDiagnosis(s, USA, { moved: 3, pastEnd: 3 })?.text).toBe(
      "3 files were moved past the original end of the disc — that's what a rebuild does. Editing on top of it can lose those changes, so start from your untouched dump.",
    );
    expect(checksumDiagnosis(s, USA, { moved: 1, pastEnd: 1 })?.text.startsWith("1 file was moved")).toBe(true);
    expect(checksumDiagnosis(s, USA, { moved: 1, pastEnd: 0 })?.text).toBe(
      "1 file sits at different sectors than on the retail disc. Start from your untouched dump so builds can be checked against retail.",
    );
    expect(checksumDiagnosis(s, USA, { moved: 2, pastEnd: 0 })?.text.startsWith("2 files sit at")).toBe(true);
    expect(checksumDiagnosis(usaSummary({ size: 1, sectors: 185000 }), USA, null)?.text).toBe(
      "The image has 185000 sectors instead of 185985. Some tools trim or pad the end of the disc — re-dump it as raw BIN/CUE.",
    );
    const eu = usaSummary({ size: EUROPE.bytes, sectors: EUROPE.sectors });
    expect(checksumDiagnosis(eu, EUROPE, none)?.text.startsWith("No file sits past the end of the disc")).toBe(true);
  });

  it("shows the table row checking until the comparison, then its result", () => {
    const s = usaSummary();
    const checking = checksumView(s, null);
    expect(checking.header).toBe("This disc doesn't match");
    expect(checking.alertTitle).toBe("The checksum isn't a known good dump");
    expect(checking.body).toBe(
      "It's Guardian's Crusade (USA), but the bytes differ from the retail disc. Nothing has been copied into a project yet.",
    );
    expect(checking.rows.map((r) => r.label)).toEqual(["Boot executable", "Sector format", "Image CRC32", "Hidden file table"]);
    expect(checking.rows[2]).toMatchObject({ expected: "cdc72c62 · Redump", actual: "12345678" });
    expect(checking.rows[3]).toMatchObject({ expected: "493 entries · retail", actual: "493 entries · checking…", mark: "checking" });
    expect(checksumView(s, { moved: 2, pastEnd: 0 }).rows[3]).toMatchObject({ actual: "493 entries · 2 moved", mark: "differs" });
    // The row counts the files the diagnosis below it speaks of.
    expect(checksumView(s, { moved: 1, pastEnd: 1 }).rows[3]).toMatchObject({ actual: "493 entries · 1 moved past the end", mark: "differs" });
    expect(checksumView(s, { moved: 5, pastEnd: 3 }).rows[3]).toMatchObject({ actual: "493 entries · 5 moved, 3 of them past the end" });
    expect(checksumView(s, none).rows[3]).toMatchObject({ actual: "493 entries · retail", mark: "matches" });
    // Against stand-in rows nothing is said to match retail but what can be seen.
    expect(checksumView(s, { moved: 0, pastEnd: 0, rowsKnown: false }).rows[3]).toMatchObject({ actual: "493 entries · none past the end", mark: "matches" });
    expect(checksumView(usaSummary({ tableEntries: 501 }), none).rows[3].mark).toBe("differs");
  });

  it("adds the size row only when the size differs", () => {
    const view = checksumView(usaSummary({ size: USA.bytes + 2352 * 10, sectors: USA.sectors + 10, fingerprint: null }), null);
    expect(view.rows[2]).toEqual({ label: "Image size", expected: "185985 sectors", actual: "185995 sectors", mark: "differs" });
    expect(view.rows[3].actual).toBe("—");
  });
});

describe("relinkView", () => {
  const project = projectSummary({ name: "Boss rush" });
  it("holds a refused image against the project's own disc, with no way to open it anyway", () => {
    const view = relinkView({ code: "PROJECT_DISC_MISMATCH", message: "The image moved.bin has CRC32 0badc0de; the project was made from the image with CRC32 cdc72c62. Its bytes differ from the project's disc." }, project);
    expect(view).toEqual({
      header: "This isn't the project's disc",
      alertTitle: "The image doesn't match the project's fingerprint",
      body: "The image moved.bin has CRC32 0badc0de; the project was made from the image with CRC32 cdc72c62. Its bytes differ from the project's disc. The project still points at the image it had.",
      rows: [],
      diagnosis: {
        title: "Choose the image this project was made from",
        text: "Boss rush was made from an image of 437,436,720 bytes with CRC32 cdc72c62 (Guardian's Crusade (USA)). A different rip, or an image another tool patched, can't stand in for it.",
      },
      tryAgain: false,
      canOpenAnyway: false,
    });
    const unhashed = relinkView({ code: "PROJECT_DISC_MISMATCH", message: "x" }, { ...project, disc: { ...project.disc, fingerprint: null } });
    expect(unhashed.alertTitle).toBe("The image isn't the project's release");
    expect(unhashed.diagnosis?.text).toMatch(/^Boss rush was made from Guardian's Crusade \(USA\)\. /);
  });

  it("explains an image that didn't open as an open would, but says the project kept its image", () => {
    const view = relinkView({ code: "DISC_NOT_RAW", message: "the image is 1000 bytes" }, project);
    expect(view.alertTitle).toBe("This isn't a raw 2352-byte image");
    expect(view.body).toBe("The image is 1000 bytes. The project still points at the image it had.");
    expect(view.canOpenAnyway).toBe(false);
    expect(relinkView({ code: "IO", message: "could not read x" }, project).tryAgain).toBe(false);
  });
});
