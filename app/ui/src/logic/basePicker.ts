import { plainError } from "./plainError";
import { megabytes } from "./projectView";
import type { BasesCatalogueView, ChangedDownload, DownloadedBasesView, PublishedView } from "../ipc/basesTypes";
import type { DownloadEvent } from "../ipc/types";

// What the base picker shows: its catalogue state, the rows and their lines,
// the selection, the buttons' labels and the running step's progress.

export const DEFAULT_APPLYING = "Setting it up…";
export const FOLDER_PICKER_TITLE = "Choose a base package (the folder with base.json)";
export const LOADING_TEXT = "Reading the catalogue…";
export const NOTHING_PUBLISHED = "No bases are published yet. You can still choose a package folder.";

export type CatalogueState =
  | { kind: "loading" }
  | { kind: "ready"; view: BasesCatalogueView }
  /** The catalogue could not be read; `downloaded` is null when the downloaded list failed too. */
  | { kind: "failed"; code: string; message: string; downloaded: DownloadedBasesView | null };

export type Busy = null | "download" | "apply";

/** The progress of the running step; `bytes` when done and total count bytes. */
export interface PickerJob {
  title: string;
  steps: string[];
  step: number;
  done: number;
  total: number;
  detail: string | null;
  bytes: boolean;
}

export function pickerRows(state: CatalogueState): PublishedView[] {
  if (state.kind === "ready") return state.view.bases;
  if (state.kind === "failed") return state.downloaded?.bases ?? [];
  return [];
}

/** Whether the list holds downloaded bases in place of the catalogue's. */
export const showsDownloaded = (state: CatalogueState): boolean => state.kind === "failed";

/**
 * The selection after a read: the kept tag while its row still fits the
 * application, else the first row that fits, else none. A row that does not
 * fit is never selected.
 */
export function chooseSelection(rows: readonly PublishedView[], selected: string | null): string | null {
  if (selected !== null && rows.some((r) => r.tag === selected && r.fitsApp)) return selected;
  return rows.find((r) => r.fitsApp)?.tag ?? null;
}

/** The server part of an address: after the scheme's "://", up to the next "/". */
export function urlHost(url: string): string {
  const at = url.indexOf("://");
  const rest = at < 0 ? url : url.slice(at + 3);
  const slash = rest.indexOf("/");
  return slash < 0 ? rest : rest.slice(0, slash);
}

/** The list's heading, and in `ready` the catalogue's host beside it. */
export function listHeading(state: CatalogueState): { title: string; host: string | null } {
  if (state.kind === "failed" && state.downloaded && (state.downloaded.bases.length > 0 || state.downloaded.changed.length > 0)) {
    return { title: "Downloaded bases", host: null };
  }
  return { title: "Published bases", host: state.kind === "ready" ? urlHost(state.view.url) : null };
}

export interface PickerNotice {
  tone: "info" | "warning";
  text: string;
  /** Whether the notice offers "Try again". */
  retry: boolean;
}

/** The line above the list: why the catalogue is missing, or that it is empty. */
export function pickerNotice(state: CatalogueState): PickerNotice | null {
  if (state.kind === "failed") {
    const said = plainError({ code: state.code, message: state.message }).message;
    // A message that already names the way on (choosing a folder) isn't told it twice.
    const more =
      pickerRows(state).length > 0
        ? " Bases you downloaded earlier are below, checked again before use."
        : /choose its folder/.test(said)
          ? ""
          : " You can still choose a package folder.";
    // Without a server set up, trying again changes nothing.
    const retry = !said.startsWith("No bases server is set up");
    return { tone: state.code === "BASES_CATALOGUE_NEWER" ? "info" : "warning", text: `${said}${more}`, retry };
  }
  if (state.kind === "ready" && state.view.bases.length === 0) return { tone: "info", text: NOTHING_PUBLISHED, retry: false };
  return null;
}

/** The downloaded bases that failed their re-check, less the one the error line already names. */
export function changedWarnings(state: CatalogueState, error: string | null): ChangedDownload[] {
  if (state.kind !== "failed" || !state.downloaded) return [];
  return state.downloaded.changed.filter((c) => c.message !== error);
}

export interface RowLines {
  title: string;
  tag: string;
  badge: string | null;
  summary: string | null;
  size: string;
  tooltip: string;
}

export function rowLines(row: PublishedView): RowLines {
  const count = row.files.length;
  let size = `${megabytes(row.bytes)} MB · ${count} ${count === 1 ? "file" : "files"}`;
  if (row.published) size += ` · ${row.published}`;
  return {
    title: row.name ?? row.id,
    tag: row.tag,
    badge: !row.fitsApp ? `Needs Tarnwick ${row.minApp}` : row.downloaded ? "Downloaded" : null,
    summary: row.summary,
    size,
    tooltip: row.fitsApp ? row.files.join(", ") : `${row.tag} needs Tarnwick ${row.minApp} or newer`,
  };
}

const lowerFirst = (text: string) => text.charAt(0).toLowerCase() + text.slice(1);

export interface PrimaryInput {
  busy: Busy;
  selected: PublishedView | null;
  showsDownloaded: boolean;
  action: string;
  applying: string;
}

export function primaryLabel(p: PrimaryInput): string {
  if (p.busy === "download") return "Downloading…";
  if (p.busy === "apply") return p.applying;
  if (p.showsDownloaded || p.selected?.downloaded) return p.action;
  return `Download and ${lowerFirst(p.action)}`;
}

export const primaryDisabled = (selected: string | null, busy: Busy): boolean => selected === null || busy !== null;

/** The second button: "Stop" stops a download; "Cancel" closes, but not while the choice is applied. */
export function secondaryButton(busy: Busy): { label: "Stop" | "Cancel"; disabled: boolean } {
  return busy === "download" ? { label: "Stop", disabled: false } : { label: "Cancel", disabled: busy === "apply" };
}

/** Folds one progress record into the job; `bytes` says whether its numbers count bytes. */
export function jobUpdate(job: PickerJob | null, e: DownloadEvent, bytes: boolean): PickerJob | null {
  switch (e.kind) {
    case "started":
      return { title: e.title, steps: [...e.steps], step: 0, done: 0, total: 0, detail: null, bytes };
    case "progress":
      return job && { ...job, step: e.step, done: e.done, total: e.total, detail: e.detail };
    case "stepDone": {
      if (!job) return job;
      const step = Math.min(job.step + 1, Math.max(job.steps.length - 1, 0));
      return { ...job, step, done: job.bytes ? job.done : 0, total: job.bytes ? job.total : 0, detail: e.detail };
    }
    default:
      return job;
  }
}

export interface JobView {
  title: string;
  /** Sizes for a byte job, a percentage for others; null while no total is known. */
  figure: string | null;
  fraction: number;
  line: string;
}

export function jobView(job: PickerJob): JobView {
  const known = job.total > 0;
  const figure = !known
    ? null
    : job.bytes
      ? `${megabytes(job.done)} MB / ${megabytes(job.total)} MB`
      : `${Math.round((job.done / job.total) * 100)}%`;
  const name = job.steps[job.step] ?? "";
  return {
    title: job.title,
    figure,
    fraction: known ? Math.min(1, job.done / job.total) : 0,
    line: job.detail ? `${name} · ${job.detail}` : name,
  };
}
