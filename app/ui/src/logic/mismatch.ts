import { exeNameList, EUROPE, JAPAN, releaseById, RELEASES, USA, type ReleaseFacts } from "../data/releases";
import { RETAIL_USA_TABLE, RETAIL_USA_TABLE_IS_PLACEHOLDER } from "../data/retailUsaTable.placeholder";
import type { CommandErrorShape } from "../ipc/errors";
import type { DiscSummary, FsTable, ProjectSummary } from "../ipc/types";
import { sentence } from "./errorText";
import { withThousands } from "./projectView";

/** What the opening page hands over; a relink also hands the project whose disc was being relinked. */
export interface MismatchData {
  path: string;
  name: string;
  summary: DiscSummary | null;
  error: CommandErrorShape | null;
  relink?: ProjectSummary;
}

export type RowMark = "matches" | "differs" | "checking";

export interface MismatchRow {
  label: string;
  expected: string;
  actual: string;
  mark: RowMark;
}

export interface Diagnosis {
  title: string;
  text: string;
  /** What the editor knows the image to be (a base or a build it made), not a guess: the page says it before the warning. */
  known?: boolean;
}

export interface MismatchView {
  header: string;
  alertTitle: string;
  body: string;
  rows: MismatchRow[];
  diagnosis: Diagnosis | null;
  /** "Try again" instead of "Choose another image". */
  tryAgain: boolean;
  /** A checksum mismatch, which may be opened anyway. */
  canOpenAnyway: boolean;
}

/** The comparison of an image's file table with the retail one. */
export interface Comparison {
  moved: number;
  pastEnd: number;
  /** False when the retail rows are a stand-in: then only the past-end entries are known to have moved. */
  rowsKnown?: boolean;
}

export const NOTHING_COPIED = " Nothing has been copied into a project yet.";
const HEADER_MISMATCH = "This disc doesn't match";
const HEADER_COULDNT_OPEN = "Couldn't open this disc image";
const RAW = "Raw · 2352 bytes";

const sectorFormatMatches: MismatchRow = { label: "Sector format", expected: RAW, actual: RAW, mark: "matches" };

/** The boot name carried by a DISC_OTHER_GAME message ("the disc boots X, which …"). */
export function bootNameFrom(message: string): string | null {
  const m = /boots (.+?)(?:, |$)/.exec(message);
  return m ? m[1] : null;
}

/** The release and the missing sectors a DISC_SHORT message names ("… the release, {title}, by N sectors"). */
export function shortOfRelease(message: string): { release: ReleaseFacts; missing: number } | null {
  const m = /the release, (.+), by (\d+) sectors?$/.exec(message);
  const release = m ? RELEASES.find((r) => r.title === m[1]) : undefined;
  return m && release ? { release, missing: Number(m[2]) } : null;
}

/** The view of an open that failed, by its error code. */
export function errorView(error: CommandErrorShape): MismatchView {
  const body = sentence(error.message) + NOTHING_COPIED;
  const view = (
    header: string,
    alertTitle: string,
    rows: MismatchRow[],
    diagnosis: Diagnosis | null,
    tryAgain = false,
  ): MismatchView => ({ header, alertTitle, body, rows, diagnosis, tryAgain, canOpenAnyway: false });

  switch (error.code) {
    case "IO":
    case "PROJECT_DISC_UNREADABLE":
      return view(
        HEADER_COULDNT_OPEN,
        "Couldn't read the disc image",
        [],
        {
          title: "The file may have moved or its drive was disconnected",
          text: "Check that the image is still where it was and try again.",
        },
        true,
      );
    case "DISC_NOT_RAW":
      return view(
        HEADER_MISMATCH,
        "This isn't a raw 2352-byte image",
        [{ label: "Sector format", expected: RAW, actual: "Not 2352-byte sectors", mark: "differs" }],
        {
          title: "Looks like a 2048-byte ISO or a compressed image",
          text: "Tarnwick needs the raw BIN/CUE to verify the disc and rebuild it. Re-rip with raw reading, or convert a CHD with chdman extractcd.",
        },
      );
    case "CUE_NO_BINARY":
      return view(HEADER_COULDNT_OPEN, "The cue sheet doesn't name a BIN file", [], {
        title: "The .cue points at nothing",
        text: "Open the .bin directly, or fix the FILE line in the .cue so it names the image next to it.",
      });
    case "DISC_NO_PVD":
      return view(
        HEADER_MISMATCH,
        "There's no PlayStation file system on this image",
        [
          sectorFormatMatches,
          { label: "Volume descriptor", expected: "CD001 at sector 16", actual: "missing", mark: "differs" },
        ],
        {
          title: "Looks like a damaged or non-PlayStation image",
          text: "The first data track has no ISO9660 volume. Re-dump the disc as raw BIN/CUE.",
        },
      );
    case "DISC_FILE_NOT_FOUND":
    case "DISC_OTHER_GAME": {
      const name = bootNameFrom(error.message);
      return view(
        HEADER_MISMATCH,
        "This isn't Guardian's Crusade",
        [
          sectorFormatMatches,
          { label: "Boot executable", expected: exeNameList(), actual: name ?? "not found", mark: "differs" },
        ],
        {
          title: "Looks like a different game",
          text: `Tarnwick opens Guardian's Crusade from the USA (${USA.exe}) and Europe (${EUROPE.exe}), and Knight & Baby from Japan (${JAPAN.exe}). This disc boots ${name ?? "none of them"}.`,
        },
      );
    }
    case "EXE_BAD_HEADER":
    case "EXE_ADDRESS":
      return view(
        HEADER_MISMATCH,
        "The boot executable isn't the retail one",
        [
          sectorFormatMatches,
          { label: "Boot executable", expected: USA.exe, actual: `${USA.exe} · damaged`, mark: "differs" },
        ],
        {
          title: "Looks like the executable was patched or damaged",
          text: "Tarnwick reads the hidden file table out of the executable, so it has to be the retail one. Start from your untouched dump.",
        },
      );
    case "TABLE_BAD_BCD":
    case "TABLE_OUT_OF_BOUNDS":
    case "TABLE_UNKNOWN_ENTRY":
      return view(
        HEADER_MISMATCH,
        "The hidden file table couldn't be read",
        [
          { label: "Boot executable", expected: USA.exe, actual: USA.exe, mark: "matches" },
          sectorFormatMatches,
          {
            label: "Hidden file table",
            expected: `${USA.tableEntries} entries · retail`,
            actual: "unreadable",
            mark: "differs",
          },
        ],
        {
          title: "Looks like an image patched by another tool",
          text: "The table inside the executable points outside the image. Start from your untouched dump.",
        },
      );
    case "DISC_SHORT": {
      const short = shortOfRelease(error.message);
      const release = short?.release ?? USA;
      const missing = short ? plural(short.missing, "sector", "sectors") : "some sectors";
      const rows: MismatchRow[] = [
        { label: "Boot executable", expected: release.exe, actual: release.exe, mark: "matches" },
        sectorFormatMatches,
      ];
      if (short) {
        rows.push({
          label: "Image size",
          expected: `${release.sectors} sectors`,
          actual: `${release.sectors - short.missing} sectors`,
          mark: "differs",
        });
      }
      return view(HEADER_MISMATCH, "The image is shorter than the retail disc", rows, {
        title: "Looks like a copy that was cut short",
        text: `It is shorter than the release by ${missing}, so the files at the end of the disc are missing. Copy the whole image again, or re-dump the disc as raw BIN/CUE.`,
      });
    }
    default:
      return view(HEADER_COULDNT_OPEN, "Something went wrong while reading the image", [], null);
  }
}

/**
 * Counts the entries that reach past the release's last retail sector and the
 * entries that moved: for USA, while the retail rows are known, those whose
 * extent differs from the retail table's row of the same index; otherwise
 * (the other releases, or a stand-in table that no disc's layout matches)
 * only the past-end ones, the one move an image can be seen to have made.
 */
export function compareTable(
  table: FsTable,
  release: ReleaseFacts,
  retail: readonly (readonly [number, number])[] | null = RETAIL_USA_TABLE_IS_PLACEHOLDER ? null : RETAIL_USA_TABLE,
): Comparison {
  let pastEnd = 0;
  let moved = 0;
  table.entries.forEach((entry, i) => {
    const { lba, sectors } = entry.extent;
    if (sectors > 0 && lba + sectors > release.lastLba) pastEnd++;
    if (release.id === "usa" && retail) {
      const row = retail[i];
      if (row && (row[0] !== lba || row[1] !== sectors)) moved++;
    }
  });
  if (release.id === "usa" && !retail) return { moved: pastEnd, pastEnd, rowsKnown: false };
  return { moved: release.id === "usa" ? moved : pastEnd, pastEnd };
}

/** The moved count of the table row, with those of them past the end said as the diagnosis counts them. */
function movedText(c: Comparison): string {
  if (c.pastEnd === 0) return `${c.moved} moved`;
  if (c.pastEnd >= c.moved) return `${c.moved} moved past the end`;
  return `${c.moved} moved, ${c.pastEnd} of them past the end`;
}

function plural(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

/** The first diagnosis that applies to a checksum mismatch; the comparison is null until it is done. */
export function checksumDiagnosis(
  summary: DiscSummary,
  release: ReleaseFacts,
  comparison: Comparison | null,
): Diagnosis | null {
  if (summary.knownBase) {
    return {
      known: true,
      title: `This is the base ${summary.knownBase}`,
      text: "Tarnwick made this image from your retail disc for a project built on that base. Projects on a base open the retail disc and apply the base themselves: open your untouched dump, or the project.",
    };
  }
  if (summary.knownBuild) {
    const b = summary.knownBuild;
    return {
      known: true,
      title: "This is an image Tarnwick built",
      text: `It is build #${b.number} “${b.label}” of the project ${b.project}, made from your retail disc. Projects open the untouched retail dump and build from it: open that dump, or the project, to keep editing. To play the build, load this image in an emulator as it is.`,
    };
  }
  if (comparison && comparison.pastEnd > 0) {
    return {
      title: "Looks like an image that's already been patched",
      text: `${plural(comparison.pastEnd, "file was", "files were")} moved past the original end of the disc — that's what a rebuild does. Editing on top of it can lose those changes, so start from your untouched dump.`,
    };
  }
  if (comparison && comparison.moved > 0) {
    return {
      title: "Looks like an image that's been edited in place",
      text: `${plural(comparison.moved, "file sits", "files sit")} at different sectors than on the retail disc. Start from your untouched dump so builds can be checked against retail.`,
    };
  }
  if (summary.size !== release.bytes) {
    return {
      title: "Looks like a different rip of the disc",
      text: `The image has ${summary.sectors} sectors instead of ${release.sectors}. Some tools trim or pad the end of the disc — re-dump it as raw BIN/CUE.`,
    };
  }
  if (comparison) {
    return {
      title: "Some sectors differ from the retail disc",
      text:
        release.id === "usa"
          ? "The file table matches retail, so either files were edited in place or the rip has read errors. Re-dump the disc if you can."
          : "No file sits past the end of the disc, so either files were edited in place or the rip has read errors. Re-dump the disc if you can.",
    };
  }
  return null;
}

/** The view of an image that opened but whose checksum is not a known good dump. */
export function checksumView(summary: DiscSummary, comparison: Comparison | null): MismatchView {
  const release = releaseById(summary.release.id) ?? USA;
  const rows: MismatchRow[] = [
    { label: "Boot executable", expected: release.exe, actual: release.exe, mark: "matches" },
    sectorFormatMatches,
  ];
  if (summary.size !== release.bytes) {
    rows.push({
      label: "Image size",
      expected: `${release.sectors} sectors`,
      actual: `${summary.sectors} sectors`,
      mark: "differs",
    });
  }
  rows.push({
    label: "Image CRC32",
    expected: `${release.crc32} · ${release.dump}`,
    actual: summary.fingerprint?.crc32 ?? "—",
    mark: "differs",
  });
  const expectedTable = `${release.tableEntries} entries · retail`;
  if (!comparison) {
    rows.push({
      label: "Hidden file table",
      expected: expectedTable,
      actual: `${summary.tableEntries} entries · checking…`,
      mark: "checking",
    });
  } else {
    const clean = comparison.moved === 0 && summary.tableEntries === release.tableEntries;
    rows.push({
      label: "Hidden file table",
      expected: expectedTable,
      actual:
        comparison.moved > 0
          ? `${summary.tableEntries} entries · ${movedText(comparison)}`
          : comparison.rowsKnown === false
            ? `${summary.tableEntries} entries · none past the end`
            : `${summary.tableEntries} entries · retail`,
      mark: clean ? "matches" : "differs",
    });
  }
  return {
    header: HEADER_MISMATCH,
    alertTitle: "The checksum isn't a known good dump",
    body: `It's ${release.title}, but the bytes differ from the retail disc.${NOTHING_COPIED}`,
    rows,
    diagnosis: checksumDiagnosis(summary, release, comparison),
    tryAgain: false,
    canOpenAnyway: true,
  };
}

/** What a relink tells the user instead of "Nothing has been copied into a project yet.". */
export const RELINK_KEPT = " The project still points at the image it had.";

/** What a relink's mismatch page needs of the project. */
export type RelinkProject = Pick<ProjectSummary, "name" | "disc">;

/**
 * The view of a relink whose image was refused: the project's own disc is
 * what is expected, and the way on is another image (never "Open anyway").
 */
export function relinkView(error: CommandErrorShape, project: RelinkProject): MismatchView {
  const f = project.disc.fingerprint;
  const madeFrom = f
    ? `${project.name} was made from an image of ${withThousands(f.bytes)} bytes with CRC32 ${f.crc32} (${project.disc.title}).`
    : `${project.name} was made from ${project.disc.title}.`;
  if (error.code !== "PROJECT_DISC_MISMATCH") {
    const view = errorView(error);
    return { ...view, body: sentence(error.message) + RELINK_KEPT, tryAgain: false };
  }
  return {
    header: "This isn't the project's disc",
    alertTitle: f ? "The image doesn't match the project's fingerprint" : "The image isn't the project's release",
    body: sentence(error.message) + RELINK_KEPT,
    rows: [],
    diagnosis: {
      title: "Choose the image this project was made from",
      text: `${madeFrom} A different rip, or an image another tool patched, can't stand in for it.`,
    },
    tryAgain: false,
    canOpenAnyway: false,
  };
}
