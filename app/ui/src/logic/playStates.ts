// The Play page's save-state slots, live sync and re-entry: the records the
// commands answer and the texts the page shows of them.

import { agoText } from "./play";

export interface StateSlot {
  slot: number;
  savedAt: string | null;
  frame: number;
  chunk: number | null;
  tag: string;
  compatible: boolean;
  thumb: string | null;
}

export interface SyncResult {
  changed: string[];
  sectors: number;
  reloaded: number | null;
  needsReset: string[];
  ms: number;
}

export interface ReenterResult {
  chunk: number;
  ms: number;
}

export const SLOT_COUNT = 8;

/** The toast after Sync project. */
export function syncToast(r: SyncResult): { tone: "info" | "success"; title: string; body: string } {
  const title = r.changed.length === 0 ? "Nothing changed" : `Synced ${r.changed.join(", ")}`;
  let body = `${r.sectors} sector${r.sectors === 1 ? "" : "s"}`;
  if (r.reloaded !== null) body += `, chunk ${r.reloaded} re-entered`;
  body += ` in ${r.ms} ms`;
  if (r.needsReset.length > 0) body += `. Needs a reset: ${r.needsReset.join("; ")}`;
  return { tone: r.needsReset.length > 0 ? "info" : "success", title, body };
}

/** A slot's line under its name: when it was saved and where, or "Empty". */
export function slotLine(s: StateSlot, now: Date): string {
  if (!s.savedAt) return "Empty";
  return agoText(s.savedAt, now) + (s.chunk !== null ? ` · chunk ${s.chunk}` : "");
}

/** Why a slot can't be loaded, or null. */
export function slotRefusal(s: StateSlot): string | null {
  if (!s.savedAt) return "This slot is empty.";
  if (!s.compatible) return "Made by another build: can't load";
  return null;
}

/** The slot of a key F1 to F8, or null. */
export function functionKeySlot(key: string): number | null {
  const m = /^F([1-8])$/.exec(key);
  return m ? Number(m[1]) : null;
}

/** Text inputs and editable text keep their function keys. */
export function editableTarget(target: EventTarget | null): boolean {
  if (typeof HTMLElement === "undefined" || !(target instanceof HTMLElement)) return false;
  return target.closest("input, textarea, select, [contenteditable=''], [contenteditable='true']") !== null;
}
