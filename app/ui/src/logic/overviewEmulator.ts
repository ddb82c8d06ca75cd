// The overview's emulator card: what it says of in-editor play and of the
// PCSX-Redux link, and the notices its "Push changes" ends with.

import type { SyncResult } from "./playStates";

export interface PushedReport {
  pushed: { id: string }[];
  skipped: { id: string; reason: string }[];
  reloaded: number | null;
}

export interface LinkState {
  port: number;
  running: boolean;
  lua: boolean;
  chunk: number | null;
}

export interface EmulatorCardText {
  status: string;
  title: string;
  line: string;
  /** "play" during in-editor play, "redux" while PCSX-Redux is connected, else null. */
  live: "play" | "redux" | null;
}

const where = (chunk: number | null) => (chunk === null ? "not on a field map" : `chunk ${chunk}`);
const files = (n: number) => `${n} file${n === 1 ? "" : "s"}`;

/** The card's status and body, from the play store and the link state (null when none is attached). */
export function emulatorCard(play: { running: boolean; chunk: number | null }, link: LinkState | null): EmulatorCardText {
  if (play.running) return { status: "Playing · live", title: "Tarnwick · Guardian’s Crusade", line: `built-in · ${where(play.chunk)}`, live: "play" };
  if (link?.running) {
    return {
      status: "Running · live",
      title: "PCSX-Redux · Guardian’s Crusade",
      line: `port ${link.port} · ${where(link.chunk)}${link.lua ? "" : " · no Tarnwick Lua"}`,
      live: "redux",
    };
  }
  return {
    status: link ? "Starting…" : "Not connected",
    title: "Tarnwick or PCSX-Redux",
    line: "Play the game in Tarnwick, or start Redux with its web server and connect from the emulator chip in the title bar.",
    live: null,
  };
}

export interface PushNotice {
  tone: "info" | "success";
  title: string;
  detail: string;
  duration: number;
}

const PUSH_NOTICE_MS = 6000;

/** The notice after the card synced the project into the running game. */
export function syncNotice(r: SyncResult): PushNotice {
  const detail: string[] = [];
  if (r.changed.length > 0) detail.push(r.changed.join(", "));
  if (r.reloaded !== null) detail.push(`The game re-entered chunk ${r.reloaded}.`);
  if (r.needsReset.length > 0) detail.push(`Needs a reset: ${r.needsReset.join("; ")}`);
  return {
    tone: r.needsReset.length > 0 ? "info" : "success",
    title: r.changed.length === 0 ? "Nothing changed" : `Synced ${files(r.changed.length)} into the game`,
    detail: detail.join(" "),
    duration: PUSH_NOTICE_MS,
  };
}

/** The notice after the card pushed the project's files to PCSX-Redux. */
export function pushNotice(r: PushedReport): PushNotice {
  const detail: string[] = [];
  if (r.pushed.length > 0) detail.push(r.pushed.map((f) => f.id).join(", "));
  if (r.reloaded !== null) detail.push(`The game re-entered chunk ${r.reloaded}.`);
  for (const s of r.skipped) detail.push(`${s.id}: ${s.reason}`);
  return {
    tone: r.skipped.length > 0 ? "info" : "success",
    title: r.pushed.length === 0 ? "Nothing pushed" : `Pushed ${files(r.pushed.length)} to PCSX-Redux`,
    detail: detail.join(" "),
    duration: PUSH_NOTICE_MS,
  };
}
