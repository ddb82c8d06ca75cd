import type { PackListEntry } from "../ipc/packsTypes";

/** The built-in prologue pack the "Opening" panel is about. */
export const PROLOGUE_ID = "jp-prologue";
/** The busy mark while the retail pair is being put back. */
export const KNIGHT_BUSY = "knight";

/** A row's state in words. */
export function stateText(row: PackListEntry): string {
  switch (row.state.kind) {
    case "available":
      return "Not in this project";
    case "applied":
      return row.state.edited ? "In this project · flight edited" : "In this project";
    default:
      return row.state.reason;
  }
}

/** The files of a pack in a notice: "Its files", "ovr/1 and ovr/25" or "9 files". */
export function filesPhrase(row: PackListEntry | undefined): string {
  if (!row) return "Its files";
  if (row.files.length > 2) return `${row.files.length} files`;
  return row.files.join(" and ");
}

/** Ids to fetch in the background: not downloaded, usable, and not fetched before in this page's life. */
export function idsToFetch(rows: readonly PackListEntry[], fetched: ReadonlySet<string>): string[] {
  return rows.filter((r) => !r.downloaded && r.state.kind !== "unavailable" && !fetched.has(r.id)).map((r) => r.id);
}

/** A flight's length at 30 frames a second: "42 s", or "1 min 5 s" from a minute on. */
export function flightDuration(frames: number): string {
  const seconds = Math.floor(frames / 30);
  if (seconds < 60) return `${seconds} s`;
  return `${Math.floor(seconds / 60)} min ${seconds % 60} s`;
}

export interface PlayAsChoice {
  /** Null for the Knight and the Baby. */
  id: string | null;
  label: string;
}

export interface PlayAsView {
  current: string | null;
  choices: PlayAsChoice[];
  caption: string;
}

const pairLabel = (row: PackListEntry) => (row.playAs ? `${row.playAs.hero} & ${row.playAs.partner}` : row.title);

/** The "Play as" panel, or null when no pack changes who you play. */
export function playAsView(rows: readonly PackListEntry[], busy: string | null): PlayAsView | null {
  const pairs = rows.filter((r) => r.playAs);
  if (pairs.length === 0) return null;
  const current = pairs.find((r) => r.state.kind === "applied" || r.state.kind === "conflict") ?? null;
  const choices: PlayAsChoice[] = [
    { id: null, label: "Knight & Baby" },
    ...pairs.filter((r) => r.state.kind !== "unavailable").map((r) => ({ id: r.id, label: pairLabel(r) })),
  ];
  let caption: string;
  if (busy !== null && (busy === KNIGHT_BUSY || pairs.some((r) => r.id === busy))) {
    caption = "Changing…";
  } else if (current && current.state.kind === "conflict") {
    caption = current.state.reason;
  } else if (pairs.some((r) => r.state.kind === "applied")) {
    caption = "They walk, fly and fight in the Knight's and the Baby's place; build the disc to play them.";
  } else if (pairs.every((r) => r.state.kind === "unavailable") && pairs[0].state.kind === "unavailable") {
    caption = pairs[0].state.reason;
  } else {
    caption = "The retail heroes; another pair can walk, fly and fight in their place.";
  }
  return { current: current?.id ?? null, choices, caption };
}

export interface OpeningView {
  title: string;
  caption: string;
  /** The main button's label, or null when the pack can't be used. */
  action: string | null;
  busy: boolean;
  canEditFlyover: boolean;
}

/** The "Opening" panel, or null without the prologue pack. `frames` is the predicted flight's length. */
export function openingView(rows: readonly PackListEntry[], busy: string | null, frames?: number): OpeningView | null {
  const row = rows.find((r) => r.id === PROLOGUE_ID);
  if (!row) return null;
  const isBusy = busy === row.id;
  const applied = row.state.kind === "applied";
  let caption: string;
  if (row.state.kind === "applied") {
    caption = "In English, after the stork movie";
    if (row.flyover && frames !== undefined) caption += ` · about ${flightDuration(frames)}`;
    if (row.state.edited) caption += " · flight edited";
  } else if (row.state.kind === "available") {
    const kb = Math.max(1, Math.round(row.downloadBytes / 1024));
    caption = `Knight & Baby's in-engine prologue can play in between${row.downloaded ? "." : ` (a ${kb} kB download).`}`;
  } else {
    caption = stateText(row);
  }
  let action: string | null = null;
  if (row.state.kind !== "unavailable") {
    if (isBusy) action = applied ? "Taking out…" : "Adding…";
    else if (applied) action = "Take out";
    else if (row.state.kind === "conflict") action = "Add again";
    else action = "Add prologue";
  }
  return {
    title: applied ? row.title : "The stork movie, then the bedroom",
    caption,
    action,
    busy: isBusy,
    canEditFlyover: applied && row.flyover !== null,
  };
}
