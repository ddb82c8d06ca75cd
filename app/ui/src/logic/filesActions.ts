import type { ExportedFile, ExtractItem, ExtractResult, FileVersion, ReplaceCheck } from "../ipc/filesTypes";
import type { DownloadEvent } from "../ipc/types";
import { CHUNK_BYTES, type FileRow } from "./files";
import { hex } from "./hexText";
import { SECTOR } from "./buildPlan";

// What the Files page's actions send and say: export names, extraction items
// and their progress, the replace warnings, and the hex view.

// ---- Hex view ----

export interface HexLine {
  offset: string;
  bytes: string[];
  ascii: string;
}

/** Lines of `perLine` bytes: the offset in 4 hex digits, the bytes, their printable ASCII or ".". */
export function hexLines(bytes: Uint8Array, perLine = 8, base = 0): HexLine[] {
  const out: HexLine[] = [];
  for (let at = 0; at < bytes.length; at += perLine) {
    const slice = [...bytes.subarray(at, at + perLine)];
    out.push({
      offset: hex(base + at, 4),
      bytes: slice.map((b) => hex(b, 2)),
      ascii: slice.map((b) => (b >= 0x20 && b < 0x7f ? String.fromCharCode(b) : ".")).join(""),
    });
  }
  return out;
}

/** Where the hex view reads: the entry's own bytes, or for a chunk the world entry at its byte offset. */
export function firstBytesRead(row: FileRow): { global: number; offset: number; len: number } | null {
  if (!row.entry || row.sectors === 0) return null;
  return { global: row.entry.global, offset: row.chunk !== null ? row.chunk * CHUNK_BYTES : 0, len: 48 };
}

/** The image byte of a sector's user data: LBA × 2352 + 24. */
export const imageOffset = (lba: number) => `0x${hex(lba * 2352 + 24)}`;

// ---- Export one ----

const isMovie = (row: FileRow) => row.kind === "movie";

/** The export id: orphans are raw extents "lba:{lba}:{bytes}". */
export const exportId = (row: FileRow) => (row.type === "orphan" ? `lba:${row.lba}:${row.sectors * SECTOR}` : row.id);

/** The proposed file name of a single export. */
export function exportFileName(row: FileRow, version: FileVersion): string {
  const stem = row.type === "orphan" ? `orphan_${row.lba}` : row.id.replace("/", "_");
  const retail = version === "retail" && row.staged ? ".retail" : "";
  return `${stem}${retail}${isMovie(row) ? ".str" : ".bin"}`;
}

export const exportTitle = (row: FileRow, version: FileVersion) => `Export ${row.id}${version === "retail" ? " (retail)" : ""}`;

/** The success toast's detail. */
export function exportedDetail(f: ExportedFile): string {
  const how =
    f.layout === "str" ? "2336-byte Mode 2 sectors" : f.trimmed ? "sector padding dropped" : f.bytes % SECTOR !== 0 ? "exact size" : "whole sectors";
  return `${f.bytes} B · ${how} · ${f.staged ? "project version" : "retail"}`;
}

// ---- Extract many ----

/** The name an extraction gives a row's file. */
export function extractName(row: FileRow): string {
  if (row.type === "chunk") return `chunk_${String(row.chunk).padStart(3, "0")}.bin`;
  if (row.type === "orphan") return `orphan_${row.lba}.bin`;
  const ext = row.ext?.name;
  if (ext && /\.(bin|str)$/i.test(ext)) return ext.slice(ext.lastIndexOf("/") + 1);
  return `${row.id.replace(/\//g, "_")}${isMovie(row) ? ".str" : ".bin"}`;
}

export interface ExtractPlan {
  items: ExtractItem[];
  /** Ids of rows skipped because an earlier row has the same extent. */
  aliased: string[];
}

/** Items of an extraction: 0-sector rows dropped, rows repeating an earlier extent skipped. */
export function extractItems(rows: readonly FileRow[]): ExtractPlan {
  const seen = new Set<string>();
  const items: ExtractItem[] = [];
  const aliased: string[] = [];
  for (const r of rows) {
    if (r.sectors === 0) continue;
    const k = `${r.lba}:${r.sectors}`;
    if (seen.has(k)) {
      aliased.push(r.id);
      continue;
    }
    seen.add(k);
    items.push({ id: exportId(r), name: extractName(r) });
  }
  return { items, aliased };
}

/** A job number: milliseconds since 1970 modulo 2^31. */
export const jobNumber = (now = Date.now()) => now % 2 ** 31;

export const extractFolderTitle = (label: string, version: FileVersion) => `Extract ${label}${version === "retail" ? " (retail)" : ""} to folder`;

export interface ExtractProgress {
  label: string;
  steps: string[];
  done: number;
  total: number;
  detail: string | null;
  stopping: boolean;
}

export const startProgress = (label: string, total: number): ExtractProgress => ({ label, steps: [], done: 0, total, detail: null, stopping: false });

/** Folds one record of the extraction's channel into its panel. */
export function extractProgressReduce(p: ExtractProgress, e: DownloadEvent): ExtractProgress {
  switch (e.kind) {
    case "started":
      return { ...p, steps: e.steps };
    case "progress":
      return e.step === 0 ? { ...p, done: e.done, total: e.total, detail: e.detail } : p;
    default:
      return p;
  }
}

export const progressPercent = (p: ExtractProgress) => (p.total > 0 ? Math.min(100, Math.round((p.done / p.total) * 100)) : 0);

/** "{done + 1} of {total} · {detail}" while a file is written, else "{done} of {total} files". */
export const progressText = (p: ExtractProgress) =>
  p.detail ? `${p.done + 1} of ${p.total} · ${p.detail}` : `${p.done} of ${p.total} files`;

/** Bytes as "512 B", "24.0 KB", "3.4 MB". */
export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

const lastPart = (path: string) => {
  const parts = path.split(/[\\/]+/).filter(Boolean);
  return parts[parts.length - 1] ?? path;
};

export interface ExtractToast {
  title: string;
  detail: string;
  body: string;
}

/** The result toast of an extraction. */
export function extractToast(result: ExtractResult, total: number, aliased: readonly string[]): ExtractToast {
  const n = result.files.length;
  const title = result.cancelled ? `Stopped after ${n} of ${total} files` : `Extracted ${n} ${n === 1 ? "file" : "files"}`;
  const detail = `${lastPart(result.dir)}/ · ${sizeText(result.bytes)} · index.json`;
  const body: string[] = [];
  if (aliased.length) {
    const shown = aliased.slice(0, 3).join(", ") + (aliased.length > 3 ? ", …" : "");
    body.push(`${aliased.length} aliased ${aliased.length === 1 ? "entry shares" : "entries share"} a file already written (${shown}).`);
  }
  if (result.failed.length) body.push(`${result.failed.length} couldn’t be written: ${result.failed.slice(0, 2).join("; ")}`);
  return { title, detail, body: body.join(" ") };
}

// ---- Replace ----

/** Why a row can't be replaced at all; null when it can. */
export function replaceRefusal(row: FileRow): string | null {
  if (row.type === "orphan") return "Nothing references it: give it an entry from the patcher first";
  // Its sectors are streamed as Form 2: the movie page encodes and writes them.
  if (row.kind === "movie") return "Movies are replaced in Audio · Movies, from PNG frames or an STR file";
  if (row.kind === "null") return "Unused entry";
  return null;
}

/** The warnings gathered from a replace check: over the cap, a bad header, aliases that change too. */
export function replaceWarnings(row: FileRow, check: ReplaceCheck): string[] {
  const out: string[] = [];
  if (row.cap && check.sectors > row.cap.sectors) {
    // An acronym at the start keeps its capitals ("NPC pack loader cap").
    const l = row.cap.label;
    const label = /^[A-Z]{2}/.test(l) ? l : l.charAt(0).toLowerCase() + l.slice(1);
    out.push(
      `${check.sectors} sectors is over the ${label} (0x${hex(row.cap.bytes)} = ${row.cap.sectors} sectors). The game won’t load it, and the build leaves the file retail.`,
    );
  }
  if (check.shape) out.push(`${check.shape} Make sure this is the right file.`);
  const others = check.aliasGroup.filter((id) => id !== check.id);
  if (others.length) out.push(`${others.join(", ")} ${others.length === 1 ? "is" : "are"} the same file on the disc and will change too.`);
  return out;
}

export const replaceConfirmText = (check: ReplaceCheck) =>
  `${check.bytes} B · ${check.sectors} sectors (retail ${check.retailSectors}). It is staged in the project; the disc is written only when you build.`;

export const replacedDetail = (check: ReplaceCheck) => `${check.fileName} · ${check.bytes} B · ${check.sectors} ${check.sectors === 1 ? "sector" : "sectors"}`;
