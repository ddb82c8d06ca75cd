// Walk words of a placement branch, as the World editor reads and writes
// them: the row texts, the ending, the checks the game's counting needs,
// the request for the back end's walk path and its cache, and the page's own
// model of the game's stepping, which draws a walk being edited and turns
// clicks and drags on the map into head and walk words.

import { formatFlag } from "./flagList";
import { activeRung, type BranchView, type EditorActor, type EditorRoster } from "./worldEdit";
import type { Place } from "./editLog";

export const FACING_NAMES = ["north", "north-east", "east", "south-east", "south", "south-west", "west", "north-west"] as const;
export const facingName = (n: number) => FACING_NAMES[((n % 8) + 8) % 8];
/** The nearest of the eight facings to a direction (4096 to a full turn). */
export const nearestFacing = (dir: number) => ((Math.round(dir / 512) % 8) + 8) % 8;

const hex4 = (w: number) => w.toString(16).toUpperCase().padStart(4, "0");
const plural = (n: number, one: string) => `${n} ${one}${n === 1 ? "" : "s"}`;

// ---- Words and their rows.

export type Ending = { kind: "stop" } | { kind: "loop" } | { kind: "replace"; flag: number } | { kind: "none" };

/** The ending a word makes, or null when it is no ending. */
export function endingOf(w: number): Ending | null {
  if (w === 0) return { kind: "stop" };
  if (w === 0x4000) return { kind: "loop" };
  if (w >> 12 === 0xb) return { kind: "replace", flag: w & 0xfff };
  return null;
}

export function endingText(e: Ending): string {
  switch (e.kind) {
    case "stop":
      return "Then stop";
    case "loop":
      return "Then back to the first row";
    case "replace":
      return `Then start over (placed again once flag ${formatFlag(e.flag)} is set)`;
    default:
      return "No ending word (it stops where the words run out)";
  }
}

/** The rows and the ending: an ending as the last word is not a row. */
export function splitWalk(words: readonly number[]): { rows: number[]; ending: Ending } {
  const last = words.length > 0 ? endingOf(words[words.length - 1]) : null;
  return last ? { rows: words.slice(0, -1), ending: last } : { rows: [...words], ending: { kind: "none" } };
}

/** A word's row text. */
export function wordText(w: number): string {
  const n = w & 0xfff;
  switch (w >> 12) {
    case 0x2:
      return `Walk ${plural(n, "step")}`;
    case 0x1:
      if (n <= 7) return `Head ${facingName(n)}`;
      break;
    case 0x8:
      if (n <= 127) return n === 0 ? "Speed 0 (steps pause)" : `Speed ${n}`;
      break;
    case 0x6:
      if (n >= 1 && n <= 127) return `Walk backwards at speed ${n}`;
      break;
    case 0x0:
      if (n > 0) return `Wait for flag ${formatFlag(n)}`;
      break;
    case 0x7:
      return `Leave the map if flag ${formatFlag(n)}`;
    case 0x3:
      return `Animation ${n}`;
    case 0x9:
      if (n === 0) return "Talk to the Knight";
      break;
    case 0xc:
      if (n <= 7) return `Tilt ${facingName(n)}`;
      break;
    case 0xd:
      if (n <= 7) return `Face ${facingName(n)}`;
      break;
    case 0xe:
      if (n <= 7) return `Roll ${facingName(n)}`;
      break;
  }
  return `Word ${hex4(w)}`;
}

/** The rows of a walk read as words, the ending's text last. */
export function wordRows(words: readonly number[]): string[] {
  const { rows, ending } = splitWalk(words);
  return [...rows.map(wordText), endingText(ending)];
}

/** A walk with a walk word of more than 0 steps. */
export const isRealWalk = (words: readonly number[]) => words.some((w) => w >> 12 === 0x2 && (w & 0xfff) > 0);
export const standsStill = (words: readonly number[]) => words.length === 0 || (words.length === 1 && words[0] === 0);

// ---- The back end's path.

export interface WalkRequest {
  chunk: number;
  pack: number;
  slot: number;
  x: number;
  h: number;
  z: number;
  dir: number;
  walk: number;
  flags: number[];
}

export type WalkStepKind = "turn" | "walk" | "wait" | "hide" | "replace" | "stop" | "loop";

export interface Waypoint {
  x: number;
  h: number;
  z: number;
  frame: number;
  kind: WalkStepKind;
  dir?: number;
  steps?: number;
  flag?: number;
}

export interface WalkPath {
  points: [number, number, number][];
  waypoints: Waypoint[];
  loops: boolean;
  frames: number;
  reach: number;
}

/** The branch an actor walks: its active branch when that places it and its walk is a real walk. */
export function walkingBranch(branch: BranchView | null): BranchView | null {
  return branch && branch.body.kind === "place" && isRealWalk(branch.walk) ? branch : null;
}

/** The request for an actor's path, or null when it has none to ask for. */
export function walkRequest(
  chunk: number,
  roster: EditorRoster,
  actor: EditorActor,
  flags: readonly number[],
  place: Place | null,
  branch: BranchView | null = activeRung(actor.branches, flags),
): WalkRequest | null {
  if (roster.pack === null || actor.slot <= 1 || roster.removed.includes(actor.slot)) return null;
  const b = walkingBranch(branch);
  if (!b || b.body.kind !== "place") return null;
  const at = place ?? b.body;
  return { chunk, pack: roster.pack, slot: actor.slot, x: at.x, h: at.h, z: at.z, dir: at.dir, walk: b.at + 10, flags: [...flags].sort((a, c) => a - c) };
}

export function pathKey(projectKey: string | null, r: WalkRequest): string {
  return `${projectKey ?? ""}|${[r.chunk, r.pack, r.slot, r.x, r.h, r.z, r.dir, r.walk, r.flags.join(".")].join("/")}`;
}

/** The page's paths, each key asked once; a failed call keeps no path. */
export class PathCache {
  private answers = new Map<string, Promise<WalkPath | null>>();
  constructor(private send: (req: WalkRequest) => Promise<WalkPath | null>) {}
  get(key: string, req: WalkRequest): Promise<WalkPath | null> {
    let p = this.answers.get(key);
    if (!p) {
      p = this.send(req).catch(() => null);
      this.answers.set(key, p);
    }
    return p;
  }
}

const seconds = (frames: number) => Math.max(1, Math.round(frames / 30));
const ENDING_KINDS: readonly WalkStepKind[] = ["wait", "hide", "replace", "stop", "loop"];

/** The numbered rows of a path's waypoints, each with the flag it names. */
export function pathRows(path: WalkPath, startDir: number): { text: string; flag?: number }[] {
  const out: { text: string; flag?: number }[] = [];
  let facing = nearestFacing(startDir);
  path.waypoints.forEach((w, i) => {
    const next = path.waypoints[i + 1];
    switch (w.kind) {
      case "turn":
        facing = nearestFacing(w.dir ?? 0);
        if (!next || next.kind !== "walk") out.push({ text: `Turns to face ${facingName(facing)}` });
        break;
      case "walk":
        out.push({ text: `Walks ${plural(w.steps ?? 0, "step")} ${facingName(facing)}` });
        break;
      case "wait":
        out.push({ text: `Waits here until flag ${formatFlag(w.flag ?? 0)} is set`, flag: w.flag });
        break;
      case "hide":
        out.push(w.flag ? { text: `Leaves the map: flag ${formatFlag(w.flag)} is set`, flag: w.flag } : { text: "Leaves the map" });
        break;
      case "replace":
        out.push({ text: `Starts over from its spot (placed again once flag ${formatFlag(w.flag ?? 0)} is set)`, flag: w.flag });
        break;
      case "stop":
        out.push({ text: "Stops here" });
        break;
      case "loop":
        out.push({ text: `Back to the start: it walks this every ${seconds(w.frame)} s` });
        break;
    }
  });
  const last = path.waypoints[path.waypoints.length - 1];
  if (!last || !ENDING_KINDS.includes(last.kind)) out.push({ text: `Still going after ${seconds(path.frames)} s` });
  return out;
}

/** The last waypoint that ends the walk's drawing with a badge. */
export function endBadge(path: WalkPath): Waypoint | null {
  for (let i = path.waypoints.length - 1; i >= 0; i--) if (ENDING_KINDS.includes(path.waypoints[i].kind)) return path.waypoints[i];
  return null;
}

const BADGE_NAMES: Record<string, string> = { wait: "waits on a flag", hide: "leaves the map", stop: "stops", replace: "starts over", loop: "loops" };
export function pathName(name: string, path: WalkPath): string {
  const b = endBadge(path);
  return b ? `${name}'s walk, ${BADGE_NAMES[b.kind]}` : `${name}'s walk`;
}

/**
 * The section's line under "How {} walks": `path` undefined while the answer
 * is awaited, null when the back end gave none (no line: the words are read
 * as rows instead).
 */
export function walkLine(name: string, words: readonly number[], req: WalkRequest | null, path: WalkPath | null | undefined): string | null {
  if (!req) return standsStill(words) ? `${name} stands still at the spot above.` : `${name} doesn't move from the spot above.`;
  if (path === null) return null;
  if (!path) return "Working out the walk…";
  return `From the branch above${path.loops ? ", over and over" : ""}. Reaches ${path.reach} units from the spot; the map draws it in amber.`;
}

// ---- Stepping.

const EXACT_SINES = [0, 2896, 4096, 2896, 0, -2896, -4096, -2896];

/** Sine in 4096ths of a direction (4096 to a full turn). */
export function sine(dir: number): number {
  const d = ((dir % 4096) + 4096) % 4096;
  if (d % 512 === 0) return EXACT_SINES[d / 512];
  return Math.round(Math.sin((d * 2 * Math.PI) / 4096) * 4096);
}

/** The step of a direction at a length: x and z, each truncated. */
export const stepOf = (dir: number, len: number): [number, number] => [Math.trunc((sine(dir) * len) / 4096), Math.trunc((sine(dir + 1024) * len) / 4096)];

const signed8 = (n: number) => ((n & 0xff) << 24) >> 24;
const signed16 = (n: number) => ((n & 0xffff) << 16) >> 16;

export interface Leg {
  /** The walk word that made it. */
  word: number;
  steps: number;
  speed: number;
  /** The direction of the head word in force (the word's facing × 512). */
  dir: number;
  step: [number, number];
  from: [number, number];
  to: [number, number];
}

export interface Stepped {
  legs: Leg[];
  /** The speed and direction in force where the words before the ending run out. */
  speed: number;
  dir: number;
  /** The index of the first ending word, or the length. */
  end: number;
}

/** The page's model of the game walking the words from a start. */
export function stepWalk(words: readonly number[], start: { x: number; z: number; dir: number }): Stepped {
  let dir = start.dir;
  let speed = 0;
  let at: [number, number] = [start.x, start.z];
  const legs: Leg[] = [];
  let end = words.length;
  for (let i = 0; i < words.length; i++) {
    const w = words[i];
    if (endingOf(w)) {
      end = i;
      break;
    }
    const n = w & 0xfff;
    switch (w >> 12) {
      case 0x1:
        dir = signed16(n * 512);
        break;
      case 0x8:
        speed = signed8(n);
        break;
      case 0x6:
        speed = signed8(-n);
        break;
      case 0x2: {
        const step = stepOf(speed < 1 ? dir + 2048 : dir, Math.abs(speed));
        const to: [number, number] = [at[0] + n * step[0], at[1] + n * step[1]];
        legs.push({ word: i, steps: n, speed, dir, step, from: at, to });
        at = to;
        break;
      }
    }
  }
  return { legs, speed, dir, end };
}

const moves = (l: Leg) => l.steps > 0 && (l.step[0] !== 0 || l.step[1] !== 0);

/** The path of a walk being edited, at the start's height. */
export function pendingPath(words: readonly number[], start: Place): WalkPath {
  const s = stepWalk(words, start);
  const points: [number, number, number][] = [[start.x, start.h, start.z]];
  const waypoints: Waypoint[] = [];
  let prev: Leg | null = null;
  for (const l of s.legs) {
    if (!moves(l)) continue;
    const same = prev && prev.word === l.word - 1 && prev.step[0] === l.step[0] && prev.step[1] === l.step[1];
    if (same) points[points.length - 1] = [l.to[0], start.h, l.to[1]];
    else points.push([l.to[0], start.h, l.to[1]]);
    prev = l;
  }
  let at: [number, number] = [start.x, start.z];
  let frame = 0;
  const legOf = new Map(s.legs.map((l) => [l.word, l]));
  for (let i = 0; i < words.length; i++) {
    const w = words[i];
    const wp = (kind: WalkStepKind, more: Partial<Waypoint> = {}) => waypoints.push({ x: at[0], h: start.h, z: at[1], frame, kind, ...more });
    const e = endingOf(w);
    if (e) {
      if (e.kind === "replace") wp("replace", { flag: e.flag });
      else wp(e.kind === "loop" ? "loop" : "stop");
      break;
    }
    const n = w & 0xfff;
    switch (w >> 12) {
      case 0x1:
        wp("turn", { dir: (n * 512) & 0xffff });
        break;
      case 0x2: {
        wp("walk", { steps: n });
        const l = legOf.get(i)!;
        at = l.to;
        frame += n;
        break;
      }
      case 0x0:
        wp("wait", { flag: n });
        break;
      case 0x7:
        wp("hide", { flag: n });
        break;
    }
  }
  const reach = Math.max(0, ...points.map(([x, , z]) => Math.round(Math.hypot(x - start.x, z - start.z))));
  return { points, waypoints, loops: words[words.length - 1] === 0x4000, frames: frame, reach };
}

/** Leg handles, the end of every moving leg whose next leg doesn't come from the next word, with their names, "End of leg {}: drag to re-aim it": a run of walk words is one leg, as
 *  the map draws it, and the legs count from 1 in the walk's order. */
export function namedLegHandles(words: readonly number[], start: { x: number; z: number; dir: number }): Array<{ leg: Leg; name: string }> {
  const { legs } = stepWalk(words, start);
  return legs
    .filter((l, i) => moves(l) && legs[i + 1]?.word !== l.word + 1)
    .map((leg, n) => ({ leg, name: `End of leg ${n + 1}: drag to re-aim it` }));
}

/** Where a leg handle's end goes for an arrow key: one walk cell (32 units) that way on the map (up is +z). */
export function nudgedLegEnd(leg: Leg, key: string): { x: number; z: number } | null {
  const [x, z] = leg.to;
  switch (key) {
    case "ArrowLeft":
      return { x: x - 32, z };
    case "ArrowRight":
      return { x: x + 32, z };
    case "ArrowUp":
      return { x, z: z + 32 };
    case "ArrowDown":
      return { x, z: z - 32 };
    default:
      return null;
  }
}

// ---- Writing words.

const isWalk = (w: number) => w >> 12 === 0x2;
const isHead = (w: number) => w >> 12 === 0x1;
export const head = (facing: number) => 0x1000 | (((facing % 8) + 8) % 8);

/** Walk words of at most 255 steps each adding up to n. */
export function walkWords(n: number): number[] {
  const out: number[] = [];
  for (let left = n; left > 0; left -= 255) out.push(0x2000 | Math.min(255, left));
  return out;
}

const clampSteps = (n: number) => Math.min(4095, Math.max(1, Math.round(n)));
const facingToward = (dx: number, dz: number) => ((Math.round(Math.atan2(dx, dz) / (Math.PI / 4)) % 8) + 8) % 8;
const stepLength = (facing: number, speed: number) => Math.hypot(...stepOf(facing * 512, Math.abs(speed)));

/** The starting words of an edit: the branch's walk, or speed 4 and stop when it stands still. */
export const startingWords = (walk: readonly number[]) => (standsStill(walk) ? [0x8004, 0] : [...walk]);

/** Puts words in front of the ending word (at the end without one). */
function beforeEnding(words: readonly number[], add: readonly number[]): number[] {
  const { end } = stepWalk(words, { x: 0, z: 0, dir: 0 });
  return [...words.slice(0, end), ...add, ...words.slice(end)];
}

/** Speed 4 first when the speed in force before the ending is 0. */
function withSpeed(words: readonly number[], start: { x: number; z: number; dir: number }): number[] {
  return stepWalk(words, start).speed === 0 ? [0x8004, ...words] : [...words];
}

/** The walk's end: the last leg's end, else the start. */
function walkEnd(s: Stepped, start: { x: number; z: number }): [number, number] {
  return s.legs.length > 0 ? s.legs[s.legs.length - 1].to : [start.x, start.z];
}

/** A leg from the walk's end to a clicked point. */
export function addLeg(words: readonly number[], start: { x: number; z: number; dir: number }, point: { x: number; z: number }): number[] {
  const w = withSpeed(words, start);
  const s = stepWalk(w, start);
  const [ex, ez] = walkEnd(s, start);
  const dx = Math.round(point.x) - ex;
  const dz = Math.round(point.z) - ez;
  const d = Math.hypot(dx, dz);
  if (d < 1) return w;
  const f = facingToward(dx, dz);
  const len = stepLength(f, s.speed);
  const n = len === 0 ? 1 : clampSteps(d / len);
  return beforeEnding(w, [head(s.speed < 0 ? f + 4 : f), ...walkWords(n)]);
}

/** Makes the walk loop back to its spot; the miss is the rounded distance left. */
export function closeLoop(words: readonly number[], start: { x: number; z: number; dir: number }): { words: number[]; miss: number } {
  const { rows } = splitWalk(words);
  let w = withSpeed([...rows, 0x4000], start);
  const s = stepWalk(w, start);
  const [ex, ez] = walkEnd(s, start);
  let dx = start.x - ex;
  let dz = start.z - ez;
  const speed = s.speed;
  const face = (f: number) => head(speed < 0 ? f + 4 : f);
  const add: number[] = [];
  const d = stepOf(512, Math.abs(speed))[0];
  const straight = stepOf(0, Math.abs(speed))[1];
  if (dx !== 0 && dz !== 0 && d !== 0) {
    const n = Math.round(Math.min(Math.abs(dx), Math.abs(dz)) / d);
    if (n > 0) {
      const f = dz > 0 ? (dx > 0 ? 1 : 7) : dx > 0 ? 3 : 5;
      add.push(face(f), ...walkWords(Math.min(4095, n)));
      const st = stepOf(f * 512, Math.abs(speed));
      dx -= n * st[0];
      dz -= n * st[1];
    }
  }
  if (straight !== 0) {
    const alongX = Math.abs(dx) > Math.abs(dz);
    const rem = alongX ? dx : dz;
    const n = Math.round(Math.abs(rem) / straight);
    if (n > 0) add.push(face(alongX ? (rem > 0 ? 2 : 6) : rem > 0 ? 0 : 4), ...walkWords(Math.min(4095, n)));
  }
  w = beforeEnding(w, add);
  const [fx, fz] = walkEnd(stepWalk(w, start), start);
  return { words: w, miss: Math.round(Math.hypot(start.x - fx, start.z - fz)) };
}

export const loopText = (miss: number) => (miss === 0 ? "Back to the spot, then it loops." : `Back within ${plural(miss, "unit")} of the spot (steps are whole).`);

/** Re-aims the run of walk words around leg `word` so that it ends at the point. */
export function reaim(words: readonly number[], start: { x: number; z: number; dir: number }, word: number, point: { x: number; z: number }): number[] {
  const s = stepWalk(words, start);
  const leg = s.legs.find((l) => l.word === word);
  if (!leg || leg.speed === 0) return [...words];
  let a = word;
  while (a > 0 && isWalk(words[a - 1])) a--;
  let b = word + 1;
  while (b < words.length && isWalk(words[b])) b++;
  const runStart = s.legs.find((l) => l.word === a)!.from;
  const dx = point.x - runStart[0];
  const dz = point.z - runStart[1];
  const f = facingToward(dx, dz);
  const wordFacing = leg.speed < 0 ? (f + 4) % 8 : f;
  const len = stepLength(f, leg.speed);
  const n = len === 0 ? 1 : clampSteps(Math.hypot(dx, dz) / len);
  let before = words.slice(0, a);
  let after = words.slice(b);
  const oldFacing = nearestFacing(leg.dir);
  if (wordFacing !== oldFacing) {
    const nextStop = after.findIndex((w) => endingOf(w) !== null || isHead(w));
    const upto = nextStop < 0 ? after : after.slice(0, nextStop);
    if (upto.some(isWalk)) after = [head(oldFacing), ...after];
    let h = -1;
    for (let i = before.length - 1; i >= 0; i--) if (isHead(before[i])) { h = i; break; }
    const stepsBetween = h >= 0 && before.slice(h + 1).some((w) => isWalk(w) && (w & 0xfff) > 0);
    if (h < 0 || stepsBetween) before = [...before, head(wordFacing)];
    else before = before.map((w, i) => (i === h ? head(wordFacing) : w));
  }
  return [...before, ...walkWords(n), ...after];
}

// ---- Rows of the editor.

export type RowKind = "walk" | "head" | "speed" | "back" | "wait" | "leave" | "anim" | "talk" | "turn" | "raw";
export interface Row {
  kind: RowKind;
  value: number;
  /** The axis of a body turn: 0xC x, 0xD y, 0xE z. */
  axis?: number;
}

export const ROW_KINDS: readonly { kind: RowKind; label: string }[] = [
  { kind: "walk", label: "Walk" },
  { kind: "head", label: "Head" },
  { kind: "speed", label: "Speed" },
  { kind: "back", label: "Backwards" },
  { kind: "wait", label: "Wait for flag" },
  { kind: "leave", label: "Leave if flag" },
  { kind: "anim", label: "Animation" },
  { kind: "talk", label: "Talk" },
  { kind: "turn", label: "Turn body" },
  { kind: "raw", label: "Word" },
];

export function newRow(kind: RowKind): Row {
  switch (kind) {
    case "walk":
      return { kind, value: 16 };
    case "speed":
    case "back":
      return { kind, value: 4 };
    case "wait":
    case "leave":
      return { kind, value: 1 };
    case "turn":
      return { kind, value: 0, axis: 0xd };
    case "raw":
      return { kind, value: 0x5000 };
    default:
      return { kind, value: 0 };
  }
}

/** A word as an editor row. */
export function rowOf(w: number): Row {
  const n = w & 0xfff;
  const top = w >> 12;
  if (top === 0x2) return { kind: "walk", value: n };
  if (top === 0x1 && n <= 7) return { kind: "head", value: n };
  if (top === 0x8 && n <= 127) return { kind: "speed", value: n };
  if (top === 0x6 && n >= 1 && n <= 127) return { kind: "back", value: n };
  if (top === 0x0 && n > 0) return { kind: "wait", value: n };
  if (top === 0x7) return { kind: "leave", value: n };
  if (top === 0x3) return { kind: "anim", value: n };
  if (top === 0x9 && n === 0) return { kind: "talk", value: 0 };
  if (top >= 0xc && top <= 0xe && n <= 7) return { kind: "turn", value: n, axis: top };
  return { kind: "raw", value: w };
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, Math.round(Number.isFinite(v) ? v : lo)));

/** An editor row as its word, the value rounded and clamped to its field. */
export function wordOf(r: Row): number {
  switch (r.kind) {
    case "walk":
      return 0x2000 | clamp(r.value, 0, 4095);
    case "head":
      return 0x1000 | clamp(r.value, 0, 7);
    case "speed":
      return 0x8000 | clamp(r.value, 0, 127);
    case "back":
      return 0x6000 | clamp(r.value, 1, 127);
    case "wait":
      return clamp(r.value, 1, 4095);
    case "leave":
      return 0x7000 | clamp(r.value, 0, 4095);
    case "anim":
      return 0x3000 | clamp(r.value, 0, 4095);
    case "talk":
      return 0x9000;
    case "turn":
      return ((r.axis === 0xc || r.axis === 0xe ? r.axis : 0xd) << 12) | clamp(r.value, 0, 7);
    case "raw":
      return clamp(r.value, 0, 0xffff);
  }
}

/** The words of an ending (none adds nothing). */
export function endingWords(e: Ending): number[] {
  if (e.kind === "stop") return [0];
  if (e.kind === "loop") return [0x4000];
  if (e.kind === "replace") return [0xb000 | clamp(e.flag, 0, 4095)];
  return [];
}

// ---- Checks and saving.

/** The first check a walk fails, or null. */
export function walkCheck(words: readonly number[]): string | null {
  if (words.length < 1 || words.length > 60) return `A walk has 1 to 60 words; this one has ${words.length}.`;
  for (let i = 0; i < words.length; i++) {
    const w = words[i];
    const top = w >> 12;
    const last = i === words.length - 1;
    if (top === 0xa) return `Word ${i + 1} is a branch condition, not a walk word.`;
    if (top === 0x4 && w !== 0x4000) return `Word ${i + 1}: a loop back to the start is written 4000.`;
    if (endingOf(w) && !last) return `Word ${i + 1} ends the walk, so the rows after it never run.`;
    if (last && !endingOf(w)) return "A walk ends with a stop, a loop or a re-place.";
    if (top === 0x2 && (w & 0xfff) > 255) {
      return `Row ${i + 1} walks ${w & 0xfff} steps; the game counts at most 255 a row, so it would never stop. Split it into rows of 255 or fewer.`;
    }
  }
  return null;
}

/** The words a save writes: a stop added when there is no ending. */
export const savedWords = (words: readonly number[]) => (splitWalk(words).ending.kind === "none" ? [...words, 0] : [...words]);

/** "Remove walk": the rows other than walk, head, speed and backwards, then stop. */
export function removedWalk(words: readonly number[]): number[] {
  return [...splitWalk(words).rows.filter((w) => ![0x2, 0x1, 0x8, 0x6].includes(w >> 12)), 0];
}

/** Whether the starting words make a leg with steps at a non-zero speed. */
export const walksSomewhere = (words: readonly number[]) => stepWalk(words, { x: 0, z: 0, dir: 0 }).legs.some((l) => l.steps > 0 && l.speed !== 0);

/** The rung list of `edits_ladder_stage`: every branch in order, the edited one with its new walk. */
export function ladderRungs(branches: readonly BranchView[], at: number, walk: readonly number[]): { from: number; cond: number; walk?: number[] }[] {
  return branches.map((b, i) => (b.at === at ? { from: i, cond: b.cond, walk: [...walk] } : { from: i, cond: b.cond }));
}

/** Why no waypoint can be added for an actor (long and short forms), or null. */
export function waypointRefusal(
  actor: EditorActor | null,
  roster: EditorRoster | null,
  branch: BranchView | null,
  ladderReason: string | null,
): { long: string; short: string } | null {
  if (!actor || !roster) return { long: "Select an actor first, then add its waypoints.", short: "select an actor" };
  const name = actor.speaker ?? `Actor ${actor.slot}`;
  if (actor.party) return { long: "The Knight and the Baby go where the player takes them; they have no walk to edit.", short: "party" };
  if ((actor.look.kind & 15) === 4) return { long: "An examine spot doesn't walk.", short: "examine spot" };
  if (roster.removed.includes(actor.slot)) return { long: `${name} is taken out of the game; put it back first.`, short: "taken out" };
  if (!branch || branch.body.kind !== "place") return { long: `${name} isn't on the map in the branch shown; pick a branch where it stands.`, short: "not on the map" };
  if (ladderReason) return { long: ladderReason, short: "can't edit" };
  return null;
}
