// The Story page's view of the game on the Play screen: the event script it
// runs (or that it is idle) with its event-flag words, as `inproc_script`
// answers, read again every second while the game runs; which story page that
// script is; and the state of one flag in the words read.

import type { Clock } from "./autosave";
import { createPoller } from "./poller";
import { NEW_AREA_FIRST, NEW_AREA_LAST, RETAIL_CHUNKS } from "./files";
import { formatFlag } from "./flagList";
import type { StoryPage } from "./storyView";

/** What `inproc_script` answers while a game runs (null while it boots or can't be read). */
export interface ScriptReport {
  running: boolean;
  pack: number;
  entry: number | null;
  at: number | null;
  chunk: number;
  /** The flag words as read: 16, then the base's extra words. */
  flags: number[];
}

/** How often the page reads the running game's script. */
export const SCRIPT_POLL_MS = 1000;

/** What the page says, and why its flag switches are off, while no game runs. */
export const NO_GAME = "Start the game on the Play screen first.";
export const NO_ANSWER = "The game hasn’t answered yet: it is still starting, or busy.";

/** Whether flag n is set in the words read; null when the words don't reach it. */
export function flagInWords(words: readonly number[], flag: number): boolean | null {
  const word = flag >> 5;
  if (!Number.isInteger(flag) || flag < 0 || word >= words.length) return null;
  return ((words[word] >>> (flag & 31)) & 1) === 1;
}

/** How many flags the words hold set. */
export function setFlagCount(words: readonly number[]): number {
  let n = 0;
  for (const w of words) for (let v = w >>> 0; v !== 0; v &= v - 1) n++;
  return n;
}

/** The story page whose program the game runs: same pack, an actor's page whose program starts at the script's entry. */
export function runningPageIndex(report: ScriptReport | null, pages: readonly StoryPage[]): number {
  if (!report?.running || report.entry === null) return -1;
  return pages.findIndex((p) => p.pack === report.pack && p.slot !== null && p.script === report.entry);
}

/** An offset in a pack's program area as the Events page writes it: "D+0x" and four hexadecimal digits. */
export const programOffset = (n: number) => `D+0x${n.toString(16).toUpperCase().padStart(4, "0")}`;

const isChunkId = (n: number) => n < RETAIL_CHUNKS || (n >= NEW_AREA_FIRST && n <= NEW_AREA_LAST);

/** The live lines: what runs (headline) and where the game stands with how many flags are set (details). */
export function scriptLines(report: ScriptReport, pages: readonly StoryPage[]): { headline: string; details: string } {
  const index = runningPageIndex(report, pages);
  const headline = !report.running
    ? "No script runs: the game is idle."
    : index >= 0
      ? `Running story page ${pages[index].id} (npc/${report.pack}).`
      : `Running a script of npc/${report.pack} that no story page starts.`;
  const parts: string[] = [];
  if (report.running) {
    if (report.entry !== null) parts.push(`entry ${programOffset(report.entry)}`);
    if (report.at !== null) parts.push(`at ${programOffset(report.at)}`);
  }
  parts.push(isChunkId(report.chunk) ? `chunk ${report.chunk}` : "no chunk loaded");
  parts.push(`npc/${report.pack} loaded`);
  const set = setFlagCount(report.flags);
  parts.push(`${set} ${set === 1 ? "flag" : "flags"} set of ${report.flags.length * 32}`);
  return { headline, details: parts.join(" · ") };
}

/** A flag as typed: hexadecimal, with or without "0x" (86, 0x086); null when it isn't one. */
export function parseFlagText(text: string): number | null {
  const m = /^(?:0[xX])?([0-9A-Fa-f]{1,4})$/.exec(text.trim());
  return m ? parseInt(m[1], 16) : null;
}

/**
 * Why the Set or Clear switch of a flag is off, or null when it can be
 * pressed: no game, no answer yet, no flag typed, a flag past the words
 * read, or the flag already in that state.
 */
export function flagSwitchReason(
  game: { running: boolean; report: ScriptReport | null; busy: boolean },
  flag: number | null,
  on: boolean,
): string | null {
  if (!game.running) return NO_GAME;
  if (!game.report) return NO_ANSWER;
  if (game.busy) return "Changing the flag in the game…";
  if (flag === null) return "Type a flag number in hexadecimal, such as 0x086.";
  const now = flagInWords(game.report.flags, flag);
  if (now === null) return `The game's flags read here end at ${formatFlag(game.report.flags.length * 32 - 1)}.`;
  if (now === on) return `${formatFlag(flag)} is already ${on ? "set" : "clear"} in the game.`;
  return null;
}

/** The flags one page touches (tests first, then sets and clears), each once. */
export function pageGameFlags(page: Pick<StoryPage, "tests" | "sets" | "clears">): number[] {
  return [...new Set([...page.tests, ...page.sets, ...page.clears])];
}

/**
 * Reads the running game's script now and then every `every` ms until
 * stopped (`createPoller`); a failed reading counts as no answer.
 */
export function createScriptPoller(deps: {
  read: () => Promise<ScriptReport | null>;
  onReport: (report: ScriptReport | null) => void;
  clock: Clock;
  every?: number;
}) {
  return createPoller({ ...deps, onFailure: () => deps.onReport(null), every: deps.every ?? SCRIPT_POLL_MS });
}
