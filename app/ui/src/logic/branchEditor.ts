// The actor inspector's branch editor: an actor's placement ladder as the
// page shows it (gates, which branch is in force, why a ladder can't be
// edited) and the rung lists that `edits_ladder_stage` takes for each change.

import type { Place } from "./editLog";
import { flagHex } from "./placeTool";
import { activeRung, actorName, type BranchView, type EditorActor, type EditorRoster } from "./worldEdit";

export type NewBody = { kind: "hidden" } | ({ kind: "place" } & Place);

export interface RungEdit {
  from: number | null;
  cond: number;
  body?: NewBody;
}

/** A branch's gate: "always" ("otherwise" for the last of several), the flag with its name, or "never ({})". */
export function gateText(cond: number, last: boolean, count: number, name: string | null = null): string {
  if (cond === 0) return last && count > 1 ? "otherwise" : "always";
  if (cond >= 512) return `never (${cond})`;
  return name ? `${flagHex(cond)} · ${name}` : flagHex(cond);
}

/** Where a branch stands under the story state: in force, after the one in force, or its flag not set. */
export function branchState(branches: readonly BranchView[], i: number, flags: readonly number[], story: string): string {
  const active = activeRung(branches, flags);
  const at = active ? branches.indexOf(active) : -1;
  if (i === at) return "active now";
  if (at >= 0 && i > at) return "not reached";
  return `not set in ${story}`;
}

/** Why an actor's ladder can't be edited here, or null when it can. */
export function ladderReason(a: EditorActor, roster: EditorRoster): string | null {
  const name = actorName(a);
  if (a.party) return "The Knight and the Baby stand where their door, warp or start puts them.";
  if (roster.removed.includes(a.slot)) return `${name} is taken out of the game; put it back first.`;
  if (a.branches.length === 0) return `${name} has no placement ladder.`;
  if (a.branches[a.branches.length - 1].cond !== 0) return `${name}'s retail ladder has no "otherwise" branch: with none of its flags set, the game reads on into the next actor's words.`;
  return null;
}

/** An examine spot: one position in every story state, no editing. */
export const isSpot = (a: EditorActor) => (a.look.kind & 15) === 4;

export const canMoveUp = (i: number) => i > 0;
/** The last branch stays last: neither it nor the one before it moves down. */
export const canMoveDown = (i: number, count: number) => i < count - 2;

/** A gate a branch may take: a flag 1 to 511, or the branch's own. */
export const gateValid = (cond: number, own: number | null) => (Number.isInteger(cond) && cond >= 1 && cond <= 511) || cond === own;

const kept = (branches: readonly BranchView[]): RungEdit[] => branches.map((b, i) => ({ from: i, cond: b.cond }));

/** A new branch before the branch at `before` (at most before the last); without a body it is hidden. */
export function addRungs(branches: readonly BranchView[], before: number, cond: number, body: NewBody | null): RungEdit[] {
  const out = kept(branches);
  out.splice(Math.min(Math.max(0, before), branches.length - 1), 0, { from: null, cond, body: body ?? { kind: "hidden" } });
  return out;
}

/** A branch's gate and body changed (the body only when given). */
export function changeRungs(branches: readonly BranchView[], i: number, cond: number, body: NewBody | null): RungEdit[] {
  const out = kept(branches);
  out[i] = body ? { from: i, cond, body } : { from: i, cond };
  return out;
}

export function removeRungs(branches: readonly BranchView[], i: number): RungEdit[] {
  return kept(branches).filter((_, k) => k !== i);
}

/** A branch swapped with its neighbour above (−1) or below (+1). */
export function moveRungs(branches: readonly BranchView[], i: number, by: -1 | 1): RungEdit[] {
  const out = kept(branches);
  const j = i + by;
  [out[i], out[j]] = [out[j], out[i]];
  return out;
}

/** The place a branch body shows, or null. */
export function bodyPlace(b: BranchView): Place | null {
  return b.body.kind === "place" ? { x: b.body.x, h: b.body.h, z: b.body.z, dir: b.body.dir } : null;
}

/** A typed flag: "0x" and hexadecimal digits, or a decimal number; null otherwise. */
export function parseFlag(text: string): number | null {
  const t = text.trim();
  if (/^0x[0-9a-f]+$/i.test(t)) return parseInt(t.slice(2), 16);
  if (/^\d+$/.test(t)) return Number(t);
  return null;
}
