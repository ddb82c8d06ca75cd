import { megabytes, MIB } from "./projectView";

// Texts and small rules of the update flow: sizes, times, the notes' markup.

export type UpdatePhase =
  | { kind: "idle" }
  | { kind: "checking" }
  | { kind: "upToDate"; checkedAt: number }
  | { kind: "available" }
  | { kind: "downloading"; downloaded: number; total: number | null }
  | { kind: "installing" }
  | { kind: "error"; message: string };

/** Whether a check, download or install is running. */
export function isBusy(phase: UpdatePhase): boolean {
  return phase.kind === "checking" || phase.kind === "downloading" || phase.kind === "installing";
}

/** Bytes as MB with one decimal. */
const formatMb = (bytes: number) => megabytes(bytes, 1, MIB);

export function downloadText(downloaded: number, total: number | null): string {
  return total === null
    ? `Downloading · ${formatMb(downloaded)} MB`
    : `Downloading · ${formatMb(downloaded)} of ${formatMb(total)} MB`;
}

/** The bar's filled part: of the total, or of twice the bytes so far without one. */
export function downloadFraction(downloaded: number, total: number | null): number {
  const max = total ?? Math.max(1, downloaded * 2);
  return max > 0 ? Math.min(1, downloaded / max) : 0;
}

/** "just now", "{n} min ago" or "{n} h ago". */
export function checkedAgo(checkedAt: number, now: number): string {
  const minutes = Math.floor(Math.max(0, now - checkedAt) / 60_000);
  if (minutes < 1) return "just now";
  if (minutes < 60) return `${minutes} min ago`;
  return `${Math.floor(minutes / 60)} h ago`;
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

/** A release date as day, short month and year; none when the text is no date. */
export function releaseDate(text: string | null): string | null {
  if (!text) return null;
  const ms = Date.parse(text);
  if (Number.isNaN(ms)) return null;
  const d = new Date(ms);
  return `${d.getDate()} ${MONTHS[d.getMonth()]} ${d.getFullYear()}`;
}

/** The dialog's text under its title. */
export function dialogText(current: string, windows: boolean): string {
  const how = windows ? "The installer closes Tarnwick and opens the new version." : "Tarnwick restarts into the new version.";
  return `You have ${current}. ${how} Edits waiting to autosave are saved first.`;
}

/** The title bar button's label; none when it is not shown. */
export function titleButtonText(phase: UpdatePhase, version: string): string {
  if (phase.kind === "downloading") {
    return phase.total === null || phase.total <= 0
      ? "Downloading…"
      : `Downloading ${Math.floor(downloadFraction(phase.downloaded, phase.total) * 100)}%`;
  }
  if (phase.kind === "installing") return "Installing…";
  return `Update to ${version}`;
}

/** The Settings row's line for a phase; `version` is the known update's. */
export function settingsLine(phase: UpdatePhase, version: string | null, now: number): string {
  switch (phase.kind) {
    case "checking":
      return "Checking for updates…";
    case "upToDate":
      return `Up to date · checked ${checkedAgo(phase.checkedAt, now)}`;
    case "available":
      return `Version ${version ?? ""} is ready to install`;
    case "downloading":
      return `Downloading ${version ?? ""}…`;
    case "installing":
      return `Installing ${version ?? ""}…`;
    case "error":
      return phase.message;
    case "idle":
      return "Check whether a newer version is out";
  }
}

// --- Release notes: a small subset of Markdown.

export type Span = { kind: "text" | "bold" | "code"; text: string };
export interface NoteItem {
  spans: Span[];
  items: NoteItem[];
}
export type NoteBlock =
  | { kind: "heading"; spans: Span[] }
  | { kind: "paragraph"; spans: Span[] }
  | { kind: "list"; items: NoteItem[] };

/** Text between double asterisks is bold, between back-quotes code; an unclosed mark is text. */
export function parseSpans(text: string): Span[] {
  const spans: Span[] = [];
  let plain = "";
  let i = 0;
  const flush = () => {
    if (plain) spans.push({ kind: "text", text: plain });
    plain = "";
  };
  while (i < text.length) {
    const mark = text.startsWith("**", i) ? "**" : text[i] === "`" ? "`" : null;
    if (mark) {
      const end = text.indexOf(mark, i + mark.length);
      if (end > i + mark.length) {
        flush();
        spans.push({ kind: mark === "**" ? "bold" : "code", text: text.slice(i + mark.length, end) });
        i = end + mark.length;
        continue;
      }
    }
    plain += text[i];
    i += 1;
  }
  flush();
  return spans;
}

const LIST_ITEM = /^([ \t]*)[-*][ \t]+(.*)$/;
const HEADING = /^[ \t]*#{1,4}[ \t]+(.*)$/;

/**
 * Lines beginning with "-" or "*" and white space are list items (indented two
 * spaces or more: items of the item above); one to four "#" and white space
 * make a bold paragraph; any other non-empty line is a paragraph.
 */
export function parseNotes(notes: string): NoteBlock[] {
  const blocks: NoteBlock[] = [];
  let list: NoteItem[] | null = null;
  for (const line of notes.split(/\r?\n/)) {
    const item = LIST_ITEM.exec(line);
    if (item) {
      const indent = item[1].replace(/\t/g, "  ").length;
      const entry: NoteItem = { spans: parseSpans(item[2].trim()), items: [] };
      if (!list) {
        list = [];
        blocks.push({ kind: "list", items: list });
      }
      const above = list[list.length - 1];
      if (indent >= 2 && above) above.items.push(entry);
      else list.push(entry);
      continue;
    }
    list = null;
    if (line.trim() === "") continue;
    const heading = HEADING.exec(line);
    if (heading) blocks.push({ kind: "heading", spans: parseSpans(heading[1].trim()) });
    else blocks.push({ kind: "paragraph", spans: parseSpans(line.trim()) });
  }
  return blocks;
}
