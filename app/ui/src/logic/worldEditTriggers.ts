// The texts of the World editor's trigger marks and inspectors: record and
// drag labels, gates, rung summaries, the hover card, the hard-coded
// hotspots of the executable, and the layer list's count.

import { type Hotspot, isTakenOut, type TriggerItem, type TriggerRow, targetName } from "./worldEdit";
import { formatFlag } from "./flagList";

export const HOTSPOT_COLOUR = "#fb7185";

export const recordPlace = (at: number) => `D+0x${at.toString(16).toUpperCase().padStart(4, "0")}`;

/** A rung's gate: "always", "never (…)" or "if flag 0x…"; "otherwise" for flag 0 in a group of more than one rung. */
export function gateText(flag: number, rungs = 1): string {
  if (flag === 0) return rungs > 1 ? "otherwise" : "always";
  if (flag >= 512) return `never (${flag})`;
  return `if flag ${formatFlag(flag)}`;
}

const typ = (r: TriggerRow) => (r as TriggerRow & { typ?: number }).typ ?? 0;

/** The record's label: what it is. */
export function recordLabel(t: TriggerItem): string {
  const r = t.record;
  switch (t.kind) {
    case "talk":
      return "Talk trigger";
    case "door":
      return `Door → chunk ${r.to}`;
    case "set":
      return r.flag === 253 ? "Clear flags 0–63" : `Set flag ${formatFlag(r.flag ?? 0)}`;
    case "clear":
      return `Clear flag ${formatFlag(r.flag ?? 0)}`;
    default:
      return `Trigger type ${typ(r)}`;
  }
}

export function hotspotName(h: Hotspot): string {
  return h.kind === "warp" ? `Hard-coded warp → chunk ${h.to}` : `Hard-coded hotspot · nested script ${h.code & 0xffff}`;
}

/** What a script hotspot runs: a nested script when its code's upper 16 bits are 3, else a field state. */
export function hotspotRuns(code: number): string {
  return code >>> 16 === 3 ? `nested script ${code & 0xffff}` : `field state 0x${code.toString(16)}`;
}

/** The hover card's three lines. */
export function hoverCard(t: TriggerItem, at: { x: number; z: number }, story: string, rungs: number): { title: string; place: string; line: string } {
  const r = t.record;
  const title = t.kind === "talk" ? `Talk · wakes ${targetName(r)}` : t.kind === "door" ? `Door → chunk ${r.to} · arrives x ${r.tx} · z ${r.tz}` : recordLabel(t);
  return { title, place: `x ${at.x} · z ${at.z}`, line: `${gateText(t.flag, rungs)} · ${t.active ? "fires now" : `not active in ${story}`} · ${recordPlace(t.at)}` };
}

export function hotspotCard(h: Hotspot): { title: string; place: string; line: string } {
  return { title: hotspotName(h), place: `x ${h.x} · z ${h.z}`, line: `EXE 0x${h.addr.toString(16).toUpperCase()} · read-only · fires within ±0x40` };
}

const plural = (n: number, one: string) => `${n} ${one}${n === 1 ? "" : "s"}`;

/** A rung's records in a line: talk records and the actors they wake, doors, flag ops, others. */
export function rungSummary(records: readonly TriggerRow[]): string {
  if (records.length === 0) return "no records (nothing fires)";
  const talks = records.filter((r) => r.kind === "talk");
  const parts: string[] = [];
  if (talks.length) parts.push(`${talks.length} talk · ${[...new Set(talks.map((r) => targetName(r)))].join(", ")}`);
  const doors = records.filter((r) => r.kind === "door").length;
  if (doors) parts.push(plural(doors, "door"));
  const ops = records.filter((r) => r.kind === "set" || r.kind === "clear").length;
  if (ops) parts.push(plural(ops, "flag op"));
  const other = records.filter((r) => r.kind === "other").length;
  if (other) parts.push(`${other} other`);
  return parts.join(" · ");
}

/** The layer list's figure for "Triggers": "{active} of {all}", or the active number when all are. */
export function triggerCount(items: readonly { item: TriggerItem; at: { x: number; z: number } }[], hotspots: number): string {
  const kept = items.filter((i) => !isTakenOut(i.at));
  const all = kept.length + hotspots;
  const active = kept.filter((i) => i.item.active).length + hotspots;
  return all > active ? `${active} of ${all}` : String(active);
}
