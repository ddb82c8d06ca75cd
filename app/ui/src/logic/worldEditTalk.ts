// An actor's talk triggers on the World editor: the talk records that wake
// it, which of them lie near its spot and so move with it, the texts of the
// inspector's "Talk triggers" section, and the trigger moves that carry them
// along with the actor or back to their retail places.

import type { TriggerMove, XZ } from "./editLog";
import { countOf, type TriggerItem } from "./worldEdit";

/** How far (each axis) a talk record may lie from the actor's spot to count as its own. */
export const NEAR = 128;

export interface TalkTriggers {
  near: TriggerItem[];
  /** Talk records of the actor elsewhere on the chunk (scene triggers). */
  far: TriggerItem[];
  /** Near records still at their retail place. */
  waiting: TriggerItem[];
  /** The actor's current place minus its reference spot. */
  offset: XZ;
}

/** The talk records of slot `slot` (none for the party), split by their retail place's distance from `reference`. */
export function talkTriggers(items: readonly TriggerItem[], slot: number, reference: XZ, now: XZ, at: (t: TriggerItem) => XZ): TalkTriggers {
  const mine = slot < 2 ? [] : items.filter((t) => t.kind === "talk" && t.record.actor === slot);
  const near = mine.filter((t) => Math.abs(t.retail.x - reference.x) <= NEAR && Math.abs(t.retail.z - reference.z) <= NEAR);
  const far = mine.filter((t) => !near.includes(t));
  const waiting = near.filter((t) => {
    const p = at(t);
    return p.x === t.retail.x && p.z === t.retail.z;
  });
  return { near, far, waiting, offset: { x: now.x - reference.x, z: now.z - reference.z } };
}

const moved = (o: XZ) => o.x !== 0 || o.z !== 0;

/** The section's line under its heading. */
export function talkLine(t: TalkTriggers, name: string, follow: boolean): string {
  let line: string;
  if (t.near.length === 0) line = `No talk trigger near ${name}'s spot`;
  else if (moved(t.offset) && t.waiting.length > 0) line = `${countOf(t.waiting.length, "talk trigger")} near ${name}'s retail spot`;
  else line = `${countOf(t.near.length, "talk trigger")} · ${follow ? `move with ${name}` : `stay put when you move ${name}`}`;
  if (t.far.length > 0) line += ` · ${countOf(t.far.length, "scene trigger")} elsewhere on the chunk`;
  return line;
}

/** The warning and its button when the actor stands away from talk records still at the retail spot; null otherwise. */
export function talkWarning(t: TalkTriggers, name: string, reference: XZ): { text: string; button: string } | null {
  if (!moved(t.offset) || t.waiting.length === 0) return null;
  const one = t.waiting.length === 1;
  return {
    text: `${one ? "1 talk trigger is" : `${t.waiting.length} talk triggers are`} still at the retail spot. ${name}'s scene starts when the Knight walks into ${one ? "it" : "them"}, back at x ${reference.x} · z ${reference.z}.`,
    button: `Move ${one ? "it" : "them"} here`,
  };
}

/** "Move it here": each waiting record from its retail place by the offset. */
export function bringHere(t: TalkTriggers): TriggerMove[] {
  return t.waiting.map((r) => ({ at: r.at, from: { ...r.retail }, to: { x: r.retail.x + t.offset.x, z: r.retail.z + t.offset.z } }));
}

/** The near records' moves that follow an actor moved by (dx, dz). */
export function followMoves(t: TalkTriggers, at: (r: TriggerItem) => XZ, dx: number, dz: number): TriggerMove[] {
  if (dx === 0 && dz === 0) return [];
  return t.near.map((r) => {
    const from = at(r);
    return { at: r.at, from, to: { x: from.x + dx, z: from.z + dz } };
  });
}

/** "Revert" carries back the near records that are away from their retail places. */
export function backMoves(t: TalkTriggers, at: (r: TriggerItem) => XZ): TriggerMove[] {
  return t.near.flatMap((r) => {
    const from = at(r);
    return from.x === r.retail.x && from.z === r.retail.z ? [] : [{ at: r.at, from, to: { ...r.retail } }];
  });
}
