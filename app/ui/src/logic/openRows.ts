import { releaseByCrc32, releaseByExe, releaseById, USA, type ReleaseFacts } from "../data/releases";
import { stepDone, type OpeningJob } from "./openJob";
import { lastComponent } from "./paths";
import { megabytes, MIB } from "./projectView";

export type RowState = "pending" | "active" | "done" | "failed";

export interface OpenRow {
  key: "checksum" | "directory" | "table" | "sort" | "previews";
  state: RowState;
  title: string;
  detail: string;
  /** Right-hand figure: seconds while active or once done, the hashing percent while hashing. */
  figure: string;
  /** Whole hashing percent, while the image is hashed. */
  hashing: number | null;
}


function stripCrcPrefix(detail: string): string {
  return detail.startsWith("CRC32 ") ? detail.slice("CRC32 ".length) : detail;
}

/**
 * The release the page's texts speak of: the summary's, else the one whose
 * CRC-32 step 1 reported, else the one whose executable ends step 2's detail,
 * else USA (then not yet known).
 */
export function releaseForTexts(job: OpeningJob): { release: ReleaseFacts; known: boolean } {
  const fromSummary = releaseById(job.summary?.release.id);
  if (fromSummary) return { release: fromSummary, known: true };
  const crcDetail = job.details[1];
  if (crcDetail) {
    const byCrc = releaseByCrc32(stripCrcPrefix(crcDetail));
    if (byCrc) return { release: byCrc, known: true };
  }
  const tableDetail = job.details[2];
  if (tableDetail) {
    const words = tableDetail.trim().split(/\s+/);
    const byExe = releaseByExe(words[words.length - 1] ?? "");
    if (byExe) return { release: byExe, known: true };
  }
  return { release: USA, known: false };
}

/** The checked row's detail once step 1 is done. */
export function checksumDoneDetail(detail: string | null): string {
  if (!detail) return "Checksum done";
  if (detail === "skipped") return "Checksum skipped · unverified";
  const crc = stripCrcPrefix(detail);
  const release = releaseByCrc32(crc);
  return release ? `${release.dump} match · CRC32 ${crc} · ${release.serial}` : `${crc} · not a known good dump`;
}

/**
 * What the disc's root holds, counted from the disc: "SYSTEM.CNF, SLUS_008.11
 * and 13 empty folders". Until the root is read, the sectors read in step 0.
 */
export function directoryDoneDetail(root: readonly { name: string; isDir: boolean }[] | null, sectors: string | null): string {
  if (root === null) return sectors ? `${sectors} read` : "Read";
  const files = root.filter((e) => !e.isDir).map((e) => e.name.replace(/;1$/, ""));
  const folders = root.length - files.length;
  const named = files.join(", ");
  if (folders === 0) return named || "An empty root folder";
  const plural = `${folders} empty ${folders === 1 ? "folder" : "folders"}`;
  return named ? `${named} and ${plural}` : plural;
}

const SORT_WORDS = " files into toys, NPCs, enemies, maps and more";

function seconds(ms: number): string {
  return `${(Math.max(0, ms) / 1000).toFixed(1)}s`;
}

function stateOf(job: OpeningJob, done: boolean, ready: boolean): RowState {
  if (done) return "done";
  if (!ready) return "pending";
  if (job.status === "running") return "active";
  if (job.status === "failed") return "failed";
  return "pending";
}

/**
 * How many files the disc's table sorted into: the summary's count once the
 * job finished, else the sort step's own "N files · M aliases", else the
 * release's own count.
 */
export function sortedFiles(job: OpeningJob, release: ReleaseFacts): number {
  if (typeof job.summary?.uniqueFiles === "number") return job.summary.uniqueFiles;
  const counted = /^(\d+) files\b/.exec(job.details[3] ?? "");
  return counted ? Number(counted[1]) : release.uniqueFiles;
}

/** The five rows of the opening page at a moment. */
export function openRows(job: OpeningJob, now: number, root: readonly { name: string; isDir: boolean }[] | null = null): OpenRow[] {
  const { release, known } = releaseForTexts(job);
  const d0 = stepDone(job, 0);
  const d1 = stepDone(job, 1);
  const d2 = stepDone(job, 2);
  const d3 = stepDone(job, 3);
  const at = (i: number) => job.doneAt[i] ?? now;

  // Checksum: active from the start, since reading the image leads into hashing.
  const checksumState = stateOf(job, d1, true);
  const hashingProgress = job.progress && job.progress.step === 1 && !d1 ? job.progress : null;
  const hashing = hashingProgress
    ? Math.floor((hashingProgress.done * 100) / Math.max(hashingProgress.total, 1))
    : null;
  let checksum: OpenRow;
  if (checksumState === "done") {
    checksum = {
      key: "checksum",
      state: "done",
      title: "Checked the disc image",
      detail: checksumDoneDetail(job.details[1]),
      figure: seconds(at(1) - job.startedAt),
      hashing: null,
    };
  } else if (checksumState === "active") {
    checksum = {
      key: "checksum",
      state: "active",
      title: "Checking the disc image",
      detail: hashingProgress
        ? `${megabytes(hashingProgress.done, 0, MIB)} of ${megabytes(hashingProgress.total, 0, MIB)} MB hashed`
        : `Reading ${lastComponent(job.path)}`,
      figure: hashing !== null ? `${hashing}%` : seconds(now - job.startedAt),
      hashing,
    };
  } else {
    checksum = {
      key: "checksum",
      state: checksumState,
      title: "Check the disc image",
      detail: "Redump checksum and boot executable",
      figure: "",
      hashing: null,
    };
  }

  const directory: OpenRow =
    d0 && d1
      ? {
          key: "directory",
          state: "done",
          title: "Read the disc directory",
          detail: directoryDoneDetail(root, job.details[0]),
          figure: seconds(at(0) - job.startedAt),
          hashing: null,
        }
      : {
          key: "directory",
          state: "pending",
          title: "Read the disc directory",
          detail: "SYSTEM.CNF, SLUS_008.11 and the decoy folders",
          figure: "",
          hashing: null,
        };

  const tableState = stateOf(job, d2, d0 && d1);
  const table: OpenRow = {
    key: "table",
    state: tableState,
    title: tableState === "active" ? "Reading the hidden file table" : "Read the hidden file table",
    detail:
      tableState === "done"
        ? (job.details[2] ?? "")
        : tableState === "active"
          ? known
            ? `${release.tableEntries} entries at ${release.tableOffset} in ${release.exe}`
            : "Inside the boot executable"
          : `${USA.tableEntries} entries inside ${USA.exe}`,
    figure:
      tableState === "done" ? seconds(at(2) - at(1)) : tableState === "active" ? seconds(now - at(1)) : "",
    hashing: null,
  };

  const sortState = stateOf(job, d3, d2);
  const sortPendingDetail = "Headers read in place — the game's data isn't compressed";
  const sort: OpenRow = {
    key: "sort",
    state: sortState,
    title:
      sortState === "done"
        ? `Sorted ${sortedFiles(job, release)}${SORT_WORDS}`
        : sortState === "active"
          ? `Sorting ${release.uniqueFiles}${SORT_WORDS}`
          : `Sort ${USA.uniqueFiles}${SORT_WORDS}`,
    detail: sortState === "done" ? `${job.details[3] ?? ""} · headers read in place` : sortPendingDetail,
    figure: sortState === "done" ? seconds(at(3) - at(2)) : sortState === "active" ? seconds(now - at(2)) : "",
    hashing: null,
  };

  const previews: OpenRow = {
    key: "previews",
    state: "pending",
    title: "Build previews",
    detail: "Keeps running in the background after the project opens",
    figure: "",
    hashing: null,
  };

  return [checksum, directory, table, sort, previews];
}
