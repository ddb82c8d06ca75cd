import { fileName } from "./paths";
import { shortTime } from "./times";

/** One event of a project's history as the summary carries it: `t`, `kind` and the kind's own fields. */
export type HistoryEvent = { t?: unknown; kind?: unknown } & Record<string, unknown>;

export type Marker = "primary" | "success" | "danger" | "hollow";

export interface HistoryRow {
  key: string;
  title: string;
  detail: string;
  when: string;
  marker: Marker;
  /** The detail is a file name or similar, shown monospaced. */
  mono: boolean;
}

export type BuildState = "booted" | "built" | "failed" | "not-built";

/** Row limits: the Continue card, the "View all" dialog, the overview. */
export const CARD_ROWS = 5;
export const DIALOG_ROWS = 200;
export const OVERVIEW_ROWS = 3;

/** Autosaves at most this far apart make one row. */
const AUTOSAVE_RUN_MS = 1_800_000;

const BUILD_ERROR_TEXTS: Record<string, string> = {
  TEXT_OVERFLOW: "Text block grew past its slot",
  SLOT_OVERFLOW: "A file grew past its slot",
  BASE_MISMATCH: "The disc changed under the project",
  BUDGET_NPC_CAP: "An NPC pack is over the 0x31000 loader cap",
  BUDGET_CHUNK: "A world chunk is over 125 sectors",
  BUDGET_SLOT: "A file is over its loader slot",
  BUDGET_STAGING: "A file is over its staging buffer",
  BUILD_CAPACITY: "The image doesn't fit the disc",
  BUILD_VERIFY_FAILED: "The written image didn't verify",
  BPS_VERIFY_FAILED: "The patch didn't reproduce the image",
  BUILD_BPS_UNVERIFIED: "A BPS needs the verified Redump dump",
  BUILD_OUT_EXISTS: "The output file already exists",
  EXE_SIZE_CHANGED: "The EXE changed size",
  EXE_TABLE_EDITED: "The file table was edited directly",
  NEW_FILE_NEEDS_EXE_GROWTH: "New files need a bigger file table",
  IO: "A file couldn't be read or written",
};

const text = (v: unknown): string | null => (typeof v === "string" ? v : null);
/** Numbers missing from an event count as 0. */
const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const kindOf = (e: HistoryEvent) => text(e.kind) ?? "";
const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

/** The text of a failed build's error code, or the generic sentence. */
export function buildErrorText(code: unknown): string {
  const c = text(code);
  return c !== null && Object.hasOwn(BUILD_ERROR_TEXTS, c) ? BUILD_ERROR_TEXTS[c] : "The build stopped with an error";
}

/** The newest event that decides: a tested build, or a finished one that failed, built or booted. */
export function lastBuildState(history: readonly HistoryEvent[]): BuildState {
  for (const e of history) {
    const kind = kindOf(e);
    if (kind === "build.tested") return e.booted === true ? "booted" : "failed";
    if (kind === "build.finished") {
      const status = text(e.status);
      if (status === "failed" || status === "boot-failed") return "failed";
      if (status === "booted" || status === "built") return status;
    }
  }
  return "not-built";
}

/** The time of the newest event: when the project was last opened. */
export function lastOpened(history: readonly HistoryEvent[]): string | null {
  return history.length > 0 ? text(history[0].t) : null;
}

function summaryOf(e: HistoryEvent): { textLines: number; scripts: number; files: number } {
  const s = typeof e.summary === "object" && e.summary !== null ? (e.summary as Record<string, unknown>) : {};
  return { textLines: num(s.textLines), scripts: num(s.scripts), files: num(s.files) };
}

/** Lines of text edited: the `textLines` of every autosave's summary. */
export function linesEdited(history: readonly HistoryEvent[]): number {
  return history.filter((e) => kindOf(e) === "autosave").reduce((n, e) => n + summaryOf(e).textLines, 0);
}

/** The number of distinct builds among the build events. */
export function buildCount(history: readonly HistoryEvent[]): number {
  return new Set(history.filter((e) => kindOf(e).startsWith("build.")).map((e) => num(e.number))).size;
}

function autosaveDetail(run: readonly HistoryEvent[]): string {
  const sum = { textLines: 0, scripts: 0, files: 0 };
  for (const e of run) {
    const s = summaryOf(e);
    sum.textLines += s.textLines;
    sum.scripts += s.scripts;
    sum.files += s.files;
  }
  const parts: string[] = [];
  if (sum.textLines) parts.push(`${plural(sum.textLines, "line")} of text`);
  if (sum.scripts) parts.push(plural(sum.scripts, "event script"));
  if (sum.files) parts.push(plural(sum.files, "file"));
  return parts.length ? parts.join(" · ") : "Edits saved";
}

/**
 * The rows that stand for a project's history (newest first), at most `limit`.
 * A run of autosaves, each at most 30 minutes older than the one before it,
 * makes one row; a finished build that was also tested shows only as tested.
 */
export function historyRows(history: readonly HistoryEvent[], now: Date, limit: number): HistoryRow[] {
  const tested = new Set<number>();
  const succeeded: number[] = [];
  for (const e of history) {
    const kind = kindOf(e);
    if (kind === "build.tested") {
      tested.add(num(e.number));
      if (e.booted === true) succeeded.push(num(e.number));
    } else if (kind === "build.finished" && (e.status === "built" || e.status === "booted")) {
      succeeded.push(num(e.number));
    }
  }

  const rows: HistoryRow[] = [];
  const keys = new Map<string, number>();
  const push = (e: HistoryEvent, row: Omit<HistoryRow, "key" | "when">) => {
    const base = `${text(e.t) ?? ""} ${kindOf(e)}`;
    const seen = keys.get(base) ?? 0;
    keys.set(base, seen + 1);
    rows.push({ ...row, key: seen ? `${base} ${seen}` : base, when: shortTime(text(e.t), now) });
  };

  for (let i = 0; i < history.length && rows.length < limit; i++) {
    const e = history[i];
    const n = num(e.number);
    switch (kindOf(e)) {
      case "autosave": {
        const run = [e];
        while (i + 1 < history.length && kindOf(history[i + 1]) === "autosave") {
          const gap = Date.parse(text(run[run.length - 1].t) ?? "") - Date.parse(text(history[i + 1].t) ?? "");
          if (!(gap <= AUTOSAVE_RUN_MS)) break;
          run.push(history[++i]);
        }
        push(e, { title: "Autosave", detail: autosaveDetail(run), marker: "primary", mono: false });
        break;
      }
      case "build.tested": {
        const booted = e.booted === true;
        const label = text(e.label);
        push(e, {
          title: `Build #${n} · ${booted ? "booted" : "didn't boot"}`,
          detail: `${label !== null ? `${label}.bin · ` : ""}tested in Redux`,
          marker: booted ? "success" : "danger",
          mono: true,
        });
        break;
      }
      case "build.finished": {
        if (tested.has(n)) break;
        const status = text(e.status);
        if (status === "cancelled") {
          push(e, { title: `Build #${n} · cancelled`, detail: "Nothing was kept", marker: "hollow", mono: false });
        } else if (status === "failed" || status === "boot-failed") {
          const error = typeof e.error === "object" && e.error !== null ? (e.error as Record<string, unknown>).code : null;
          const later = succeeded.filter((m) => m > n);
          const fixed = later.length ? ` · fixed in #${Math.min(...later)}` : "";
          push(e, { title: `Build #${n} · failed`, detail: `${buildErrorText(error)}${fixed}`, marker: "danger", mono: false });
        } else {
          push(e, { title: `Build #${n} · ${status ?? "built"}`, detail: "Not tested yet", marker: "success", mono: false });
        }
        break;
      }
      case "snapshot.created":
        push(e, {
          title: `Snapshot · “${text(e.name) || "untitled"}”`,
          detail: e.snapshotKind === "named" ? "Named by you · restorable" : "Automatic · restorable",
          marker: "hollow",
          mono: false,
        });
        break;
      case "snapshot.restored":
        push(e, {
          title: `Restored “${text(e.name) || "untitled"}”`,
          detail: "A safety snapshot was taken first",
          marker: "hollow",
          mono: false,
        });
        break;
      case "disc.relinked":
        push(e, { title: "Disc relinked", detail: fileName(text(e.toPath) ?? ""), marker: "hollow", mono: true });
        break;
      case "recovered":
        push(e, { title: "Recovered unsaved changes", detail: `${num(e.ops)} edits from the last session`, marker: "primary", mono: false });
        break;
      case "project.created":
        push(e, { title: "Project created", detail: "Disc indexed and cached", marker: "hollow", mono: false });
        break;
      default:
        break;
    }
  }
  return rows;
}
