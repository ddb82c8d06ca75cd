import type { BuildList, BuildRecord, BuildRow } from "../ipc/buildTypes";
import { fileName } from "./paths";
import { plainError, type PlainError } from "./plainError";

// Reading the build list and saying what each build left behind.

const isObj = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const isU32 = (v: unknown): v is number => typeof v === "number" && Number.isInteger(v) && v >= 0 && v <= 0xffffffff;
const str = (v: unknown): string | null => (typeof v === "string" ? v : null);
const bool = (v: unknown) => v === true;

/**
 * One row of `build_list` as the page keeps it, or null when it lacks what a
 * record must have (number, label, status, started). Optional parts missing
 * or null read as absent; a result or error that isn't an object is absent.
 */
export function readBuildRow(value: unknown): BuildRow | null {
  if (!isObj(value)) return null;
  const { number, label, status, started } = value;
  if (!isU32(number) || typeof label !== "string" || typeof status !== "string" || typeof started !== "string") return null;
  const inputs = isObj(value.inputs) ? value.inputs : {};
  const disc = isObj(inputs.disc) ? inputs.disc : {};
  const error = isObj(value.error) && typeof value.error.code === "string" ? value.error : null;
  return {
    schema: isU32(value.schema) ? value.schema : 1,
    number,
    label,
    status,
    started,
    finished: str(value.finished),
    dir: str(value.dir) ?? "",
    inputs: {
      app: str(inputs.app) ?? "",
      snapshot: str(inputs.snapshot),
      manifestRev: typeof inputs.manifestRev === "number" ? inputs.manifestRev : 0,
      disc: {
        path: str(disc.path) ?? "",
        sectors: isU32(disc.sectors) ? disc.sectors : 0,
        crc32: str(disc.crc32),
        sha1: str(disc.sha1),
        verified: bool(disc.verified),
      },
      outputs: Array.isArray(inputs.outputs) ? inputs.outputs.filter((o): o is string => typeof o === "string") : [],
      postgap: bool(inputs.postgap),
      outDir: str(inputs.outDir) ?? "",
      excluded: Array.isArray(inputs.excluded) ? inputs.excluded.filter((o): o is string => typeof o === "string") : [],
    },
    plan: Array.isArray(value.plan) ? (value.plan as BuildRecord["plan"]) : [],
    result: isObj(value.result) ? (value.result as unknown as BuildRecord["result"]) : null,
    error: error ? { code: error.code as string, message: str(error.message) ?? "", ...(str(error.asset) ? { asset: error.asset as string } : {}) } : null,
    test: value.test ?? null,
    imageExists: bool(value.imageExists),
    bpsExists: bool(value.bpsExists),
  };
}

/** `build_list`'s answer with unreadable rows left out, highest number first. */
export function readBuildList(value: unknown): BuildList {
  const v = isObj(value) ? value : {};
  const builds = (Array.isArray(v.builds) ? v.builds : [])
    .map(readBuildRow)
    .filter((r): r is BuildRow => r !== null)
    .sort((a, b) => b.number - a.number);
  return { builds, next: isU32(v.next) && v.next > 0 ? v.next : 1, project: str(v.project) };
}

export type StatusTone = "success" | "danger" | "muted" | "active";

/** The status a row shows: its word and tone. */
export function statusOf(row: Pick<BuildRecord, "status">): { text: string; tone: StatusTone } {
  switch (row.status) {
    case "built":
      return { text: "Built", tone: "success" };
    case "failed":
      return { text: "Failed", tone: "danger" };
    case "cancelled":
      return { text: "Cancelled", tone: "muted" };
    case "running":
      return { text: "Running or interrupted", tone: "active" };
    default:
      return { text: row.status, tone: "muted" };
  }
}

/** The files a built record lists, with whether each is still on disk. */
export function outputLines(row: BuildRow): { label: string; name: string; path: string; present: boolean; detail: string }[] {
  const r = row.result;
  if (!r) return [];
  const lines = [];
  if (r.bin) {
    lines.push({
      label: "Image",
      name: fileName(r.bin.path),
      path: r.bin.path,
      present: row.imageExists,
      detail: `${r.bin.bytes.toLocaleString("en-US")} B · CRC32 ${r.bin.crc32}`,
    });
  }
  if (r.bps) {
    lines.push({
      label: "Patch",
      name: fileName(r.bps.path),
      path: r.bps.path,
      present: row.bpsExists,
      detail: `${r.bps.bytes.toLocaleString("en-US")} B · CRC32 ${r.bps.crc32}`,
    });
  }
  return lines;
}

/**
 * One line under a row: what it made, or why it stopped, in words; the code
 * of a failure only in the details line.
 */
export function rowSummary(row: BuildRow): PlainError {
  if (row.error) {
    const plain = plainError(row.error);
    const details = [plain.details, row.error.asset].filter(Boolean).join(" · ");
    return { message: plain.message, details: details || null };
  }
  const r = row.result;
  if (!r) return { message: row.status === "running" ? "Never finished: the editor closed during the run" : "", details: null };
  const parts = [`${row.plan.length} file${row.plan.length === 1 ? "" : "s"}`];
  if (r.sectorsAppended > 0) parts.push(`+${r.sectorsAppended.toLocaleString("en-US")} sectors`);
  parts.push(`CRC32 ${r.crc32}`);
  parts.push(`${(r.durationMs / 1000).toFixed(1)} s`);
  return { message: parts.join(" · "), details: null };
}
