// The World editor's actor list and inspector: the entries built from the
// roster (who is listed, names, what the project changed), the budgets of the
// chunk and the pack, and the crowd limit (how many characters the game draws
// in one camera view).

import type { Place } from "./editLog";
import { flagHex } from "./placeTool";
import type { CharacterBudget } from "./worldEdit";
import { actorName, type EditorActor, type EditorRoster, isChunkId, signed } from "./worldEdit";

export const LIST_SHOWN = 7;
/** Drawing slots the game draws at once besides the Knight and the Baby. */
export const CROWD_SLOTS = 5;
const VIEW = 960;

const two = (n: number) => String(n).padStart(2, "0");

export type Tag = "party" | "object" | null;

export interface ActorEntry {
  index: number;
  name: string;
  tag: Tag;
  added: boolean;
  removed: boolean;
  ladderEdited: boolean;
  /** The active branch's place, else the first place of any branch, else zero. */
  retail: Place;
  present: boolean;
  dim: boolean;
  spot: boolean;
  slots: number;
  actor: EditorActor;
}

const passes = (cond: number, flags: readonly number[]) => cond === 0 || (cond < 512 && flags.includes(cond));

/**
 * Whether some retail actor of the pack, not the party, is at home on the
 * chunk. The project's own don't count: a copy made here leaves its source,
 * at home elsewhere, in the list to copy again.
 */
const homedOn = (roster: EditorRoster, chunk: number) => roster.actors.some((a) => !a.party && a.slot < roster.retailActors && a.home === chunk);

/** Whether the chunk's list shows the actor: the party, and the actors at home here (all of them while none is). */
const listedOn = (chunk: number, homed: boolean) => (a: EditorActor) => a.party || !homed || a.home === undefined || a.home === chunk;

export function actorEntries(roster: EditorRoster, chunk: number, flags: readonly number[]): ActorEntry[] {
  // A pack serving several chunks lists each chunk's own actors; a pack none
  // of whose actors is homed here lists them all.
  const kept = roster.actors.filter(listedOn(chunk, homedOn(roster, chunk)));
  const seen = new Set<string>();
  return kept.map((a) => {
    const activeIx = Math.max(0, a.branches.findIndex((b) => passes(b.cond, flags)));
    const active = a.branches[activeIx];
    const firstPlace = a.branches.find((b) => b.body.kind === "place");
    const src = active?.body.kind === "place" ? active.body : firstPlace?.body.kind === "place" ? firstPlace.body : null;
    const name = actorName(a);
    const character = !a.party && !a.object;
    const dim = character && seen.has(name);
    seen.add(name);
    return {
      index: a.slot,
      name,
      tag: a.party ? "party" : a.object ? "object" : null,
      added: a.slot >= roster.retailActors,
      removed: roster.removed.includes(a.slot),
      ladderEdited: roster.ladders?.includes(a.slot) ?? false,
      retail: src ? { x: src.x, h: src.h, z: src.z, dir: src.dir } : { x: 0, h: 0, z: 0, dir: 0 },
      present: active?.body.kind === "place",
      dim,
      spot: (a.look.kind & 15) === 4 || (a.look.kind & 15) === 5,
      slots: a.packetSlots ?? 1,
      actor: a,
    };
  });
}

/**
 * What the list follows, said under it when the pack has actors at home on
 * other chunks: while none of the pack's actors is at home on this chunk it
 * lists them all; once one is (an actor added here is), it lists only those,
 * and names where the others are. `chunks` are the other homes, to open.
 */
export function homeNote(roster: EditorRoster, chunk: number): { text: string; chunks: number[] } | null {
  if (roster.pack === null) return null;
  const others = roster.actors.filter((a) => !a.party && a.home !== undefined && a.home !== chunk);
  if (others.length === 0) return null;
  // Home 0 (or a value that names no area) is no chunk: such an actor follows the Knight.
  const area = (h: number) => h !== 0 && isChunkId(h);
  const elsewhere = others.filter((a) => area(a.home!));
  const roaming = others.length - elsewhere.length;
  const chunks = [...new Set(elsewhere.map((a) => a.home!))].sort((a, b) => a - b);
  const where = `chunk${chunks.length === 1 ? "" : "s"} ${andList(chunks.map(String))}`;
  if (!homedOn(roster, chunk)) {
    const added = roster.actors.filter((a) => !a.party && a.home === chunk).length;
    if (added > 0) return { text: `No retail actor of npc/${roster.pack} is at home on chunk ${chunk}, so all its actors are listed: ${added} added here, the rest ${chunks.length > 0 ? `at home on ${where}` : "following the Knight"}.`, chunks };
    return { text: `No actor of npc/${roster.pack} is at home on chunk ${chunk}, so all its actors are listed${chunks.length > 0 ? ` (at home on ${where})` : ""}.`, chunks };
  }
  const n = elsewhere.length;
  const away = n > 0 ? ` ${n} more of npc/${roster.pack} ${n === 1 ? "is" : "are"} at home on ${where}.` : "";
  const homeless = roaming > 0 ? ` ${roaming}${n > 0 ? " more" : ` of npc/${roster.pack}`} ${roaming === 1 ? "has" : "have"} no home chunk and follow${roaming === 1 ? "s" : ""} the Knight.` : "";
  return { text: `Listed: the actors at home on chunk ${chunk}.${away}${homeless}`, chunks };
}

/** The "more" button's text: the hidden count, then their distinct names, "objects" for hidden objects. */
export function moreText(hidden: readonly ActorEntry[]): string {
  const names: string[] = [];
  let objects = false;
  for (const e of hidden) {
    if (e.tag === "object") objects = true;
    else if (!names.includes(e.name)) names.push(e.name);
  }
  if (objects) names.push("objects");
  return `${hidden.length} more · ${names.join(", ")}`;
}

/** The inspector's line under the name: the slot, the pack and what it is. */
export function entryLine(e: ActorEntry, pack: number | null, walkAnim: number | null): string {
  const what = e.tag === "party" ? "party" : e.spot ? "examine spot" : e.tag === "object" ? "static object" : walkAnim !== null ? `walk anim ${walkAnim}` : "no walk anim";
  return `actor ${two(e.index)} · npc/${pack ?? "?"} · ${what}`;
}

/** The blank slate section's text for a retail actor. */
export function blankText(e: ActorEntry): string {
  if (e.removed) return e.spot ? "Examining it runs nothing. The project keeps every byte, so it can come back." : `${e.name} is off the map in every story state and can't be spoken to. Its talk program stays; scenes that wake it may still play until their triggers go too.`;
  return e.spot
    ? "This examine spot (furniture text, a bed, a sign) belongs to the retail story. Removing it makes examining it do nothing."
    : `Take ${e.name} out of the game for a story of your own: off the map in every story state. Nothing is deleted; Put back undoes it.`;
}

export const putBackLabel = (e: ActorEntry) => `Put ${e.spot ? "it" : e.name} back`;

/** What an added actor's section says. */
export function addedText(e: ActorEntry, home: number, directs: readonly SceneSpot[] = []): string {
  if (directs.length > 0) {
    const when = (sc: SceneSpot) => `(${signed(sc.x)}, ${signed(sc.z)})${sc.cue === 0 ? " on every visit" : ` under story flag ${flagHex(sc.cue)}`}`;
    return `This project added actor ${e.index} as the director of its scene on chunk ${home}: a hidden copy whose own program is the scene. It plays when the Knight steps onto ${andList(directs.map(when))}. Edit the scene on the Scenes page.`;
  }
  return e.spot
    ? `This project added this examine spot on chunk ${home}. When the Knight faces it from up to 112 units away and presses ✕, its program runs as his. It takes no character slot. Move drags it.`
    : `This project added ${e.name}: a copy homed on chunk ${home}, with the model and type of the actor it copies. It says what that actor says until you give it lines of its own. Move drags it.`;
}

/** A scene's trigger, as the scene list gives it. */
export interface SceneSpot {
  x: number;
  z: number;
  cue: number;
}

/** What goes with a director when it is removed: its scene's trigger(s). */
export function directorScenes(directs: readonly SceneSpot[]): string {
  const at = andList(directs.map((sc) => `(${signed(sc.x)}, ${signed(sc.z)})`));
  return `The scene's trigger${directs.length === 1 ? "" : "s"} at ${at}`;
}

/** The notice of an added actor removed; a director takes its scene with it. */
export function removedTitle(e: ActorEntry, director: boolean): string {
  return director ? `Removed actor ${e.index} and its scene` : `Removed ${e.name}`;
}

/** The lines under "Character slots". */
export function slotsLine(b: CharacterBudget): string {
  const parts: string[] = [];
  if (b.takenOut > 0) parts.push(`${b.takenOut} taken out (they keep their slot)`);
  parts.push(b.charactersLeft > 0 ? `room for ${b.charactersLeft} more` : "no room for another character");
  if (b.spots > 0) parts.push(`${b.spots} added examine spot${b.spots === 1 ? "" : "s"}`);
  return parts.join(" · ");
}

/** A share as a percentage with one decimal. */
export const shareText = (share: number) => `${(share * 100).toFixed(1)}%`;
export const meshShare = (bytes: number) => bytes / 174080;
export const textureShare = (bytes: number) => bytes / 67584;

// ---- The crowd limit.

export interface Candidate {
  slot: number;
  name: string;
  slots: number;
  x: number;
  z: number;
}

export interface Crowd {
  /** The largest sum of slots inside one 960-unit square. */
  sum: number;
  /** Its members, in slot order. */
  drawn: Candidate[];
  /** Members past the five slots the game draws. */
  undrawn: Candidate[];
  /** The square's corners in world units. */
  corners: [number, number][];
  /** The slots of every candidate. */
  total: number;
}

export function crowd(cands: readonly Candidate[]): Crowd | null {
  if (cands.length === 0) return null;
  let best: { sum: number; members: Candidate[]; a: number; rot: { u: number; w: number }[] } | null = null;
  for (const deg of [0, 22.5, 45, 67.5]) {
    const a = (deg * Math.PI) / 180;
    const rot = cands.map((c) => ({ u: c.x * Math.cos(a) + c.z * Math.sin(a), w: c.z * Math.cos(a) - c.x * Math.sin(a) }));
    for (const p of rot) {
      for (const q of rot) {
        let sum = 0;
        const members: Candidate[] = [];
        rot.forEach((r, i) => {
          if (r.u >= p.u && r.u <= p.u + VIEW && r.w >= q.w && r.w <= q.w + VIEW) {
            sum += cands[i].slots;
            members.push(cands[i]);
          }
        });
        if (!best || sum > best.sum) best = { sum, members, a, rot };
      }
    }
  }
  const { sum, members, a, rot } = best!;
  const drawn = [...members].sort((x, y) => x.slot - y.slot);
  const mine = drawn.map((m) => rot[cands.indexOf(m)]);
  const us = mine.map((r) => r.u);
  const ws = mine.map((r) => r.w);
  const cu = (Math.min(...us) + Math.max(...us)) / 2;
  const cw = (Math.min(...ws) + Math.max(...ws)) / 2;
  const h = VIEW / 2;
  const corners = (
    [
      [cu - h, cw - h],
      [cu + h, cw - h],
      [cu + h, cw + h],
      [cu - h, cw + h],
    ] as const
  ).map(([u, w]) => [Math.round(u * Math.cos(a) - w * Math.sin(a)), Math.round(u * Math.sin(a) + w * Math.cos(a))] as [number, number]);
  let left = CROWD_SLOTS;
  const undrawn: Candidate[] = [];
  for (const m of drawn) {
    if (m.slots <= left) left -= m.slots;
    else undrawn.push(m);
  }
  return { sum, drawn, undrawn, corners, total: cands.reduce((n, c) => n + c.slots, 0) };
}

const andList = (xs: readonly string[]) => (xs.length <= 1 ? xs.join("") : `${xs.slice(0, -1).join(", ")} and ${xs[xs.length - 1]}`);

/** The undrawn actors' distinct names, each with " ×" and its count when repeated, joined with " and " before the last. */
function undrawnNames(c: Crowd): string {
  const counts = new Map<string, number>();
  for (const u of c.undrawn) counts.set(u.name, (counts.get(u.name) ?? 0) + 1);
  return andList([...counts].map(([n, k]) => (k > 1 ? `${n} ×${k}` : n)));
}

/** The status bar chip's tip while some actor is undrawn; null otherwise. */
export function crowdChipTip(c: Crowd): string | null {
  if (c.undrawn.length === 0) return null;
  return `${c.drawn.length} NPCs can be on screen together here. The game draws ${CROWD_SLOTS} at a time besides the Knight and the Baby, so ${undrawnNames(c)} ${c.undrawn.length === 1 ? "stays" : "stay"} invisible while they are. Click to select ${c.undrawn[0].name}.`;
}

/** The crowd display: the bar's text and tone, its line, and the warning or note. */
export function crowdTexts(c: Crowd): { bar: string; tone: "danger" | "warning" | "neutral"; line: string; note: string | null } {
  const tone = c.undrawn.length > 0 ? "danger" : c.sum === CROWD_SLOTS ? "warning" : "neutral";
  const big = c.drawn.some((m) => m.slots > 1) ? " · a big model counts 2–4" : "";
  const line = `the most NPCs in one camera view · ${c.total} on this chunk${big}`;
  let note: string | null = null;
  if (c.undrawn.length > 0) {
    note = `More NPCs in one view than the game draws. ${c.drawn.length} NPCs can be on screen together here, but the game draws ${CROWD_SLOTS} at a time besides the Knight and the Baby. While they are, ${undrawnNames(c)} ${c.undrawn.length === 1 ? "stays" : "stay"} invisible. Spread them out, or give some a flag branch so they don't stand here at the same time.`;
  } else if (c.total > CROWD_SLOTS) {
    note = `More than ${CROWD_SLOTS} NPCs on this chunk: the game draws ${CROWD_SLOTS} at a time, so keep no more than that in one view.`;
  }
  return { bar: `${c.sum} / ${CROWD_SLOTS}`, tone, line, note };
}
