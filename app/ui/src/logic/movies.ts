// The Movies view's list: one row per group of movies over the same sectors.

import type { MovieReport } from "../ipc/audio";

export interface MovieRowLike {
  id: number;
  aliases: number[];
}

/** The movies that stand for their group: those whose aliases all have higher ids. */
export function movieRows<T extends MovieRowLike>(list: T[]): T[] {
  return list.filter((m) => m.aliases.every((a) => a > m.id));
}

/** The figures of a replacement the dialog shows; `entries` are the ids sharing the movie. */
export type ReplaceFigures = Omit<MovieReport, "source" | "width" | "height">;

/** The file kinds the dialog takes as a ready movie. */
export const STR_EXTENSIONS = ["str", "bin", "mov", "xa"];

/** Why a typed STR path can't be used, or null. */
export function strPathReason(path: string): string | null {
  const ext = /\.([^./\\]+)$/.exec(path)?.[1]?.toLowerCase();
  return ext && STR_EXTENSIONS.includes(ext) ? null : "Pick a movie file ending in .str, .bin, .mov or .xa.";
}

const oneDecimal = (n: number | null) => (n === null || !Number.isFinite(n) ? "–" : n.toFixed(1));

/** The report of a replacement, a sentence a line, for movie `id`. */
export function replaceReportLines(r: ReplaceFigures, id: number): string[] {
  const others = r.entries.filter((e) => e !== id);
  const lines = [
    `${r.frames} frames, ${oneDecimal(r.seconds)} s at 15 fps · ${r.audioSeconds === null ? "no sound" : `sound ${oneDecimal(r.audioSeconds)} s`}`,
    `Sectors ${r.sectorsBefore} → ${r.sectors}`,
    `Quantiser scale ${r.qscaleMin === r.qscaleMax ? r.qscaleMin : `${r.qscaleMin}–${r.qscaleMax}`}${r.psnr === null ? "" : ` · ${r.psnr.toFixed(1)} dB PSNR`} · ${r.frameBytes} B a frame`,
    `The game stops at frame ${r.lastFrameBefore} → ${r.frames}${others.length > 0 ? ` (also for ${others.map((e) => `movie/${e}`).join(", ")})` : ""}`,
  ];
  if (r.moves) lines.push(`It's longer than the old movie's ${r.sectorsBefore} sectors: the build moves it to the end of the disc and points the file table there.`);
  const warning = soundLengthWarning(r);
  if (warning) lines.push(warning);
  return lines;
}

/** Said when sound and picture lengths differ by more than half a second. */
export function soundLengthWarning(r: Pick<ReplaceFigures, "seconds" | "audioSeconds">): string | null {
  if (r.audioSeconds === null || r.seconds === null) return null;
  const gap = r.audioSeconds - r.seconds;
  if (gap > 0.5) return `The sound is ${gap.toFixed(1)} s longer than the picture: its end is cut.`;
  if (gap < -0.5) return `The sound is ${(-gap).toFixed(1)} s shorter than the picture: the rest is silence.`;
  return null;
}

/**
 * How the game shows a movie, from its player record: where it stops, the
 * colour depth, and the size of the picture when the record gives one (a
 * record of size 0 × 0 says nothing of it).
 */
export function playerLine(m: { lastFrame: number; player: { rgb24: boolean; lastFrame: number; width: number; height: number } | null }): string | null {
  const p = m.player;
  if (!p) return null;
  const stop = p.lastFrame >= m.lastFrame ? "the last frame" : `frame ${p.lastFrame}`;
  const size = p.width > 0 && p.height > 0 ? `, ${p.width} × ${p.height}` : "";
  return `The game stops it at ${stop}; ${p.rgb24 ? "24-bit" : "15-bit"} output${size}.`;
}
