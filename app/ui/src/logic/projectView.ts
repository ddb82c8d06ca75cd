import { releaseBySerial } from "../data/releases";
import type { ProjectSummary } from "../ipc/types";
import { lastBuildState, lastOpened, type BuildState, type HistoryEvent } from "./history";
import { fileName } from "./paths";
import { shortTime } from "./times";

// Values the project pages derive from a project summary.

/** The word inside the first "(USA)", "(Europe)" or "(Japan)" of a disc title; USA when none. */
export function regionOf(discTitle: string): string {
  const m = /\((USA|Europe|Japan)\)/.exec(discTitle);
  return m ? m[1] : "USA";
}

/** Whether the release of this serial is one the editor only reads; an unknown serial is editable. */
export function isReadOnlySerial(serial: string): boolean {
  const release = releaseBySerial(serial);
  return release !== undefined && !release.editable;
}

export function historyOf(p: ProjectSummary): HistoryEvent[] {
  return Array.isArray(p.history) ? (p.history as HistoryEvent[]) : [];
}

/** The compact entry the projects store keeps of each project. */
export interface ProjectEntry {
  id: string;
  name: string;
  region: string;
  serial: string;
  verified: boolean;
  discMissing: boolean;
  changedFiles: number;
  /** Short form of the last opened time; "Just now" when there is none. */
  opened: string;
}

export function projectEntry(p: ProjectSummary, now: Date): ProjectEntry {
  // Events can carry partial summaries; an entry is made of what there is.
  const opened = lastOpened(historyOf(p));
  const title = p.disc?.title ?? "";
  return {
    id: p.id,
    name: p.name,
    region: regionOf(title),
    serial: p.disc?.serial ?? "",
    verified: p.disc?.verified === "redump",
    discMissing: !p.discPath,
    changedFiles: p.changedFiles ?? 0,
    opened: opened === null ? "Just now" : shortTime(opened, now),
  };
}

/** The text a search looks in: name, disc title, serial (also with "_"), disc path and recorded path. */
export function searchText(p: ProjectSummary): string {
  return [p.name, p.disc.title, p.disc.serial, p.disc.serial.replace(/-/g, "_"), p.discPath ?? "", p.disc.hintPath]
    .join(" ")
    .toLowerCase();
}

export function matchesQuery(p: ProjectSummary, query: string): boolean {
  const q = query.trim().toLowerCase();
  return q === "" || searchText(p).includes(q);
}

export type BadgeTone = "neutral" | "success" | "info" | "danger";

/** The "Last build" badge: read-only releases say so, others show the last build state. */
export function buildBadge(p: ProjectSummary): { label: string; tone: BadgeTone } {
  if (isReadOnlySerial(p.disc.serial)) return { label: "Read-only", tone: "neutral" };
  const labels: Record<BuildState, { label: string; tone: BadgeTone }> = {
    booted: { label: "Booted", tone: "success" },
    built: { label: "Built", tone: "info" },
    "not-built": { label: "Not built", tone: "neutral" },
    failed: { label: "Failed", tone: "danger" },
  };
  return labels[lastBuildState(historyOf(p))];
}

/** The Continue card's disc line. */
export function discLine(p: ProjectSummary): { text: string; warning: boolean; missing: boolean } {
  if (!p.discPath) {
    return { text: `Disc image not found · ${fileName(p.disc.hintPath)}`, warning: true, missing: true };
  }
  const verified = p.disc.verified === "redump";
  let text = [fileName(p.discPath), p.disc.serial, verified ? "checksum matches" : "unverified image"].join(" · ");
  if (isReadOnlySerial(p.disc.serial)) text += ` · ${regionOf(p.disc.title)} release, read-only`;
  return { text, warning: !verified, missing: false };
}

/** The project's initial letter, upper-case; "?" for an empty name. */
export function initialOf(name: string): string {
  const first = [...name.trim()][0];
  return first ? first.toUpperCase() : "?";
}

/** "1 file" / "3 files". */
export function filesText(n: number): string {
  return `${n} ${n === 1 ? "file" : "files"}`;
}

/** 437436720 → "437,436,720". */
export function withThousands(n: number): string {
  return Math.trunc(n)
    .toString()
    .replace(/\B(?=(\d{3})+(?!\d))/g, ",");
}

/** A megabyte of 1,048,576 bytes, as downloads and hashing count them. */
export const MIB = 1_048_576;

/** Bytes in megabytes (of 1,000,000 bytes unless `unit` says) with `digits` decimals: 437436720 → "437.4". */
export function megabytes(bytes: number, digits = 1, unit = 1_000_000): string {
  return (bytes / unit).toFixed(digits);
}
