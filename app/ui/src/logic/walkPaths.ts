// The paths characters walk, as the World editor reads them: the walk words
// of a ladder branch in words, the request `world_walk_path` takes, its cache
// key, and the rows made from the path's waypoints.

import type { Place } from "./editLog";
import { flagHex } from "./placeTool";

const FACING_NAMES = ["north", "north-east", "east", "south-east", "south", "south-west", "west", "north-west"];
const facing = (n: number) => FACING_NAMES[((n % 8) + 8) % 8];
const plural = (n: number, one: string) => `${n} ${one}${n === 1 ? "" : "s"}`;

/** One walk word in words. */
export function wordText(word: number): string {
  const top = word >> 12;
  const n = word & 0xfff;
  switch (top) {
    case 0x2:
      return `Walk ${plural(n, "step")}`;
    case 0x1:
      if (n <= 7) return `Head ${facing(n)}`;
      break;
    case 0x8:
      if (n <= 127) return n === 0 ? "Speed 0 (steps pause)" : `Speed ${n}`;
      break;
    case 0x6:
      if (n >= 1 && n <= 127) return `Walk backwards at speed ${n}`;
      break;
    case 0x0:
      if (n > 0) return `Wait for flag ${flagHex(n)}`;
      break;
    case 0x7:
      return `Leave the map if flag ${flagHex(n)}`;
    case 0x3:
      return `Animation ${n}`;
    case 0x9:
      if (n === 0) return "Talk to the Knight";
      break;
    case 0xc:
    case 0xd:
    case 0xe:
      if (n <= 7) return `${top === 0xc ? "Tilt" : top === 0xd ? "Face" : "Roll"} ${facing(n)}`;
      break;
  }
  return `Word ${word.toString(16).toUpperCase().padStart(4, "0")}`;
}

/** The words as rows, the ending word's text last. */
export function wordRows(words: readonly number[]): string[] {
  const last = words[words.length - 1];
  let ending: string | null = null;
  if (last === 0) ending = "Then stop";
  else if (last === 0x4000) ending = "Then back to the first row";
  else if (last !== undefined && last >> 12 === 0xb) ending = `Then start over (placed again once flag ${flagHex(last & 0xfff)} is set)`;
  const body = ending === null ? words : words.slice(0, -1);
  return [...body.map(wordText), ending ?? "No ending word (it stops where the words run out)"];
}

/** A walk with a step word of more than 0 steps. */
export const isRealWalk = (words: readonly number[]) => words.some((w) => w >> 12 === 0x2 && (w & 0xfff) > 0);
export const standsStill = (words: readonly number[]) => words.length === 0 || (words.length === 1 && words[0] === 0);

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

/**
 * The request of an actor's walk: none without a pack, for the party, a
 * taken-out actor, or an active branch that isn't a place with a real walk.
 */
export function walkRequest(
  o: { chunk: number; pack: number | null; slot: number; removed: boolean; branch: { at: number; body: { kind: string } & Partial<Place>; walk: number[] } | null; now: Place | null },
  flags: readonly number[],
): WalkRequest | null {
  const b = o.branch;
  if (o.pack === null || o.slot < 2 || o.removed || !b || b.body.kind !== "place" || !isRealWalk(b.walk)) return null;
  const at = o.now ?? { x: b.body.x!, h: b.body.h!, z: b.body.z!, dir: b.body.dir! };
  return { chunk: o.chunk, pack: o.pack, slot: o.slot, x: at.x, h: at.h, z: at.z, dir: at.dir, walk: b.at + 10, flags: [...flags].sort((a, c) => a - c) };
}

export const pathKey = (project: string, r: WalkRequest) => `${project}|${[r.chunk, r.pack, r.slot, r.x, r.h, r.z, r.dir, r.walk, r.flags.join(".")].join("/")}`;

export type WalkStep =
  | { kind: "turn"; dir: number }
  | { kind: "walk"; steps: number }
  | { kind: "wait" | "hide" | "replace"; flag: number }
  | { kind: "stop" | "loop" };

export type Waypoint = { x: number; h: number; z: number; frame: number } & WalkStep;

export interface WalkPath {
  points: [number, number, number][];
  waypoints: Waypoint[];
  loops: boolean;
  frames: number;
  reach: number;
}

const seconds = (frames: number) => Math.max(1, Math.round(frames / 30));
const ENDINGS = ["wait", "hide", "replace", "stop", "loop"];

/** The path's waypoints as numbered rows, the facing starting at `dir`; a turn followed by a walk reads as the walk. */
export function pathRows(path: WalkPath, dir: number): string[] {
  let face = Math.round((((dir % 4096) + 4096) % 4096) / 512) % 8;
  const rows: string[] = [];
  path.waypoints.forEach((w, i) => {
    switch (w.kind) {
      case "turn":
        face = Math.round((((w.dir % 4096) + 4096) % 4096) / 512) % 8;
        if (path.waypoints[i + 1]?.kind !== "walk") rows.push(`Turns to face ${facing(face)}`);
        break;
      case "walk":
        rows.push(`Walks ${plural(w.steps, "step")} ${facing(face)}`);
        break;
      case "wait":
        rows.push(`Waits here until flag ${flagHex(w.flag)} is set`);
        break;
      case "hide":
        rows.push(w.flag === 0 ? "Leaves the map" : `Leaves the map: flag ${flagHex(w.flag)} is set`);
        break;
      case "replace":
        rows.push(`Starts over from its spot (placed again once flag ${flagHex(w.flag)} is set)`);
        break;
      case "stop":
        rows.push("Stops here");
        break;
      case "loop":
        rows.push(`Back to the start: it walks this every ${seconds(w.frame)} s`);
        break;
    }
  });
  const last = path.waypoints[path.waypoints.length - 1];
  if (!last || !ENDINGS.includes(last.kind)) rows.push(`Still going after ${seconds(path.frames)} s`);
  return rows;
}
