// The opening flyover's words and numbers: angle units, the caption pages'
// sizes and widths, the check that blocks saving and the warnings that don't,
// the flight the game will fly (memoised per leg), and the path edits.

import type { Flyover, FlyoverRoom, Waypoint } from "../ipc/packsTypes";
import { eye, type Orbit } from "../render3d/camera";
import { chunkAtWorld, chunkOrigin } from "./worldMap";

/** The overworld's chunks are 0 to 323. */
export const OVERWORLD_CHUNKS = 324;
/** Captions centre on a 512-wide screen and may be this wide. */
export const MAX_LINE_PX = 496;

export const LEG_MODES: readonly { mode: number; label: string; hint: string }[] = [
  { mode: 0, label: "Fly", hint: "Steer for this waypoint." },
  { mode: 3, label: "Fly, sharp turns", hint: "Steer half as fast again: tighter curves near this waypoint." },
  { mode: 2, label: "Fly, swaying", hint: "Weave a little north and south on the way." },
  { mode: 5, label: "Look around first", hint: "Stop, drift down and look all the way round, then fly here." },
];

/** A leg's mode in words; the first waypoint is the start and has no leg. */
export function legLabel(index: number, mode: number): string {
  if (index === 0) return "Start";
  return LEG_MODES.find((m) => m.mode === mode)?.label ?? `Mode ${mode}`;
}

// ---- Angles ----

const wrapUnits = (u: number) => ((u % 4096) + 4096) % 4096;

/** Degrees shown for an angle in 4096ths of a turn; `signed` shows above 180 as negative. */
export function unitsToDegrees(units: number, signed = false): number {
  const d = Math.round((units * 360) / 4096);
  return signed && d > 180 ? d - 360 : d;
}

/** Units for degrees entered, reduced into 0..4095. */
export function degreesToUnits(degrees: number): number {
  return wrapUnits(Math.round((degrees * 4096) / 360));
}

const RAD = Math.PI / 2048;

// ---- Positions ----

export type Vec3 = [number, number, number];

/** A waypoint's world position (game axes: y is `h`, downward). */
export function waypointPosition(w: Waypoint): Vec3 {
  const o = chunkOrigin(w.chunk);
  return [o.x + w.x, w.h, o.z + w.z];
}

/** A waypoint's view direction (game axes). */
export function waypointDirection(w: Waypoint): Vec3 {
  const yaw = w.yaw * RAD, pitch = w.pitch * RAD;
  return [Math.sin(yaw) * Math.cos(pitch), Math.sin(pitch), Math.cos(yaw) * Math.cos(pitch)];
}

const clampInt = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, Math.round(v)));

/** A world point as chunk, `x` and `z`; null outside the overworld's chunks. */
export function placeAtWorld(x: number, z: number): { chunk: number; x: number; z: number } | null {
  const chunk = chunkAtWorld(x, z);
  if (chunk < 0 || chunk >= OVERWORLD_CHUNKS) return null;
  const o = chunkOrigin(chunk);
  return { chunk, x: clampInt(x - o.x, -2048, 2047), z: clampInt(z - o.z, -2048, 2047) };
}

// ---- Pages ----

/** The page on screen at each waypoint (0: none yet). */
export function pagesShown(waypoints: readonly Waypoint[]): number[] {
  const shown: number[] = [];
  let page = 0;
  waypoints.forEach((w, k) => {
    if (k > 0 && w.page !== 0 && (k < waypoints.length - 1 || page === 0)) page = w.page;
    shown.push(page);
  });
  return shown;
}

/** Bytes the pages take: a byte per character and per line, one per page, one in all. */
export function textBytes(pages: readonly (readonly string[])[]): number {
  let n = 1;
  for (const page of pages) {
    n += 1;
    for (const line of page) n += [...line].length + 1;
  }
  return n;
}

const FONT_WIDTHS: Record<number, string> = {
  6: ".",
  7: "':I",
  8: ",;",
  9: "!]`",
  10: '"()<>',
  11: "1=",
  12: "/[\\",
  13: "*+-35L^",
  14: "$269B_",
  15: "048?DEFHOSY",
  16: "&7CGKPTU",
  17: "#%@AJMNQRVWXZ",
};
const WIDTH_OF = new Map<string, number>();
for (const [w, chars] of Object.entries(FONT_WIDTHS)) for (const c of chars) WIDTH_OF.set(c, Number(w));
WIDTH_OF.set(" ", 8);
for (let c = 0x61; c <= 0x7a; c++) WIDTH_OF.set(String.fromCharCode(c), 12);

/** Whether the caption font has the character. */
export function fontHas(c: string): boolean {
  return WIDTH_OF.has(c);
}

/** A line's width in screen pixels (8 for a character the font lacks). */
export function lineWidth(line: string): number {
  let w = 0;
  for (const c of line) w += WIDTH_OF.get(c) ?? 8;
  return w;
}

// ---- Check and warnings ----

const MODES = new Set(LEG_MODES.map((m) => m.mode));

/** The first reason the flyover can't be saved into the room, or null. */
export function checkFlyover(f: Flyover, room: FlyoverRoom): string | null {
  const n = f.waypoints.length;
  if (n < 2 || n > room.waypoints) return `A flyover needs 2 to ${room.waypoints} waypoints.`;
  for (let p = 0; p < f.pages.length; p++) {
    const page = f.pages[p];
    if (page.length === 0 || page.length > room.lines) return `Page ${p + 1} needs 1 to ${room.lines} lines.`;
    for (let l = 0; l < page.length; l++) {
      const line = page[l];
      const at = `Page ${p + 1}, line ${l + 1}`;
      if (line.length === 0) return `${at} is empty; an empty line ends the page.`;
      for (const c of line) if (!fontHas(c)) return `${at}: the caption font has no "${c}".`;
      if (lineWidth(line) > MAX_LINE_PX) return `${at} is wider than the screen.`;
    }
  }
  const bytes = textBytes(f.pages);
  if (bytes > room.textBytes) return `The pages take ${bytes} bytes; the flyover has room for ${room.textBytes}.`;
  for (let k = 0; k < n; k++) {
    const w = f.waypoints[k];
    if (!MODES.has(w.mode)) return `Waypoint ${k}: no leg mode ${w.mode}.`;
    if (w.page > f.pages.length) return `Waypoint ${k} shows page ${w.page}; there are ${f.pages.length} pages.`;
    if (w.chunk < 0 || w.chunk >= OVERWORLD_CHUNKS) return `Waypoint ${k}: chunk ${w.chunk} isn't part of the overworld.`;
  }
  return null;
}

/** Pages no waypoint shows (numbered from 1). */
export function unshownPages(f: Flyover): number[] {
  const shown = new Set(pagesShown(f.waypoints));
  return f.pages.map((_, p) => p + 1).filter((p) => !shown.has(p));
}

/** What is odd but allowed. */
export function flyoverWarnings(f: Flyover): string[] {
  const out = unshownPages(f).map((p) => `Page ${p} isn't shown: no waypoint before the last fades it in.`);
  const w = f.waypoints;
  if (w.length > 2) {
    const last = w[w.length - 1].page;
    const before = pagesShown(w)[w.length - 2];
    if (last !== 0 && before !== 0 && last !== before) out.push("The last waypoint's page doesn't show: pages change up to the one before it.");
  }
  return out;
}

// ---- Flight prediction ----

interface Camera {
  pos: Vec3;
  yaw: number;
  pitch: number;
}

export interface Leg {
  frames: number;
  /** Every fourth position flown (game axes). */
  path: Vec3[];
  circling: boolean;
  end: Camera;
}

export interface Flight {
  /** One per waypoint after the first. */
  legs: Leg[];
  frames: number;
}

const wrapAngle = (a: number) => {
  const t = (a + Math.PI) % (2 * Math.PI);
  return (t < 0 ? t + 2 * Math.PI : t) - Math.PI;
};
const turnTowards = (from: number, to: number, limit: number) => from + Math.max(-limit, Math.min(limit, wrapAngle(to - from)));
const farthestAxis = (a: Vec3, b: Vec3) => Math.max(Math.abs(b[0] - a[0]), Math.abs(b[1] - a[1]), Math.abs(b[2] - a[2]));

function flyLeg(start: Camera, w: Waypoint): Leg {
  const target = waypointPosition(w);
  const limit = (w.mode === 3 ? 24 : 16) * RAD;
  let pos: Vec3 = [...start.pos];
  let yaw = start.yaw, pitch = start.pitch;
  let frames = 0;
  const path: Vec3[] = [];
  if (w.mode === 5) {
    let counter = w.yaw;
    let spun = 0;
    do {
      counter = wrapUnits(counter + 16);
      pos = [pos[0], pos[1] + 1, pos[2]];
      spun++;
    } while (!(spun > 129 && counter >= 1024 && counter <= 1087));
    frames += spun;
    yaw = counter * RAD;
  }
  const spinFrames = frames;
  const most = Math.ceil(Math.hypot(target[0] - pos[0], target[1] - pos[1], target[2] - pos[2]) / 10) * 2 + 1200;
  let closest = farthestAxis(pos, target);
  let closestAt = { frames, path: 0 };
  for (let i = 0; i < most; i++) {
    if (farthestAxis(pos, target) < 33) return { frames, path, circling: false, end: { pos, yaw, pitch } };
    const dx = target[0] - pos[0], dy = target[1] - pos[1], dz = target[2] - pos[2];
    yaw = turnTowards(yaw, Math.atan2(dx, dz), limit);
    pitch = turnTowards(pitch, Math.atan2(dy, Math.hypot(dx, dz)), limit);
    pos = [pos[0] + 10 * Math.sin(yaw) * Math.cos(pitch), pos[1] + 10 * Math.sin(pitch), pos[2] + 10 * Math.cos(yaw) * Math.cos(pitch)];
    frames++;
    if ((frames - spinFrames) % 4 === 0) path.push(pos);
    const away = farthestAxis(pos, target);
    if (away < closest) {
      closest = away;
      closestAt = { frames, path: path.length };
    }
  }
  if (farthestAxis(pos, target) < 33) return { frames, path, circling: false, end: { pos, yaw, pitch } };
  return { frames: closestAt.frames, path: path.slice(0, closestAt.path), circling: closest >= 66, end: { pos: target, yaw, pitch } };
}

const legMemo = new Map<string, Leg>();

function flyLegMemo(start: Camera, w: Waypoint): Leg {
  const key = JSON.stringify([start.pos, start.yaw, start.pitch, w.mode, w.chunk, w.x, w.h, w.z, w.yaw]);
  const hit = legMemo.get(key);
  if (hit) return hit;
  const leg = flyLeg(start, w);
  if (legMemo.size > 512) legMemo.clear();
  legMemo.set(key, leg);
  return leg;
}

/** The flight the game flies through the waypoints; no legs with fewer than two. */
export function predictFlight(waypoints: readonly Waypoint[]): Flight {
  if (waypoints.length < 2) return { legs: [], frames: 0 };
  const p0 = waypointPosition(waypoints[0]), p1 = waypointPosition(waypoints[1]);
  const d = [p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]];
  let camera: Camera = { pos: p0, yaw: Math.atan2(d[0], d[2]), pitch: Math.atan2(d[1], Math.hypot(d[0], d[2])) };
  const legs: Leg[] = [];
  let frames = 0;
  for (const w of waypoints.slice(1)) {
    const leg = flyLegMemo(camera, w);
    legs.push(leg);
    frames += leg.frames;
    camera = leg.end;
  }
  return { legs, frames };
}

/** Waypoints whose leg circles for ever. */
export function circlingWaypoints(flight: Flight): number[] {
  return flight.legs.flatMap((l, i) => (l.circling ? [i + 1] : []));
}

// ---- Path edits ----

const plainCopy = (w: Waypoint, at: Partial<Waypoint>): Waypoint => ({ ...w, mode: 0, page: 0, ...at });

function placeOr(w: Waypoint, x: number, h: number, z: number): Waypoint {
  const at = placeAtWorld(x, z);
  return at ? plainCopy(w, { ...at, h: clampInt(h, -32768, 32767) }) : plainCopy(w, {});
}

/** Whether another waypoint fits the room. */
export const canAdd = (f: Flyover, room: FlyoverRoom) => f.waypoints.length < room.waypoints;
/** Whether a waypoint may go: two always stay. */
export const canDelete = (f: Flyover) => f.waypoints.length > 2;

/** "Add": a plain copy after `k`, halfway to the next (or half a leg on, or 800 units east). */
export function addAfter(ws: readonly Waypoint[], k: number): Waypoint[] {
  const w = ws[k];
  const here = waypointPosition(w);
  let to: Vec3;
  if (k + 1 < ws.length) {
    const next = waypointPosition(ws[k + 1]);
    to = [(here[0] + next[0]) / 2, (here[1] + next[1]) / 2, (here[2] + next[2]) / 2];
  } else if (k > 0) {
    const prev = waypointPosition(ws[k - 1]);
    to = [here[0] + (here[0] - prev[0]) / 2, here[1] + (here[1] - prev[1]) / 2, here[2] + (here[2] - prev[2]) / 2];
  } else {
    to = [here[0] + 800, here[1], here[2]];
  }
  return [...ws.slice(0, k + 1), placeOr(w, to[0], to[1], to[2]), ...ws.slice(k + 1)];
}

/** An exact copy after `k`. */
export const duplicateAt = (ws: readonly Waypoint[], k: number): Waypoint[] => [...ws.slice(0, k + 1), { ...ws[k] }, ...ws.slice(k + 1)];

/** Swaps `k` with its neighbour (`by` -1 up, +1 down); unchanged at either end. */
export function moveBy(ws: readonly Waypoint[], k: number, by: -1 | 1): Waypoint[] {
  const j = k + by;
  if (j < 0 || j >= ws.length) return [...ws];
  const out = [...ws];
  [out[k], out[j]] = [out[j], out[k]];
  return out;
}

/** Removes `k` unless only two remain; answers the list and the selection (the one before). */
export function deleteAt(ws: readonly Waypoint[], k: number): { waypoints: Waypoint[]; selected: number } {
  if (ws.length <= 2) return { waypoints: [...ws], selected: k };
  return { waypoints: ws.filter((_, i) => i !== k), selected: Math.max(0, k - 1) };
}

/** Inserts after `k` a plain waypoint at a world point 600 units above the ground there; null outside the overworld. */
export function addAtPoint(ws: readonly Waypoint[], k: number, ground: Vec3): Waypoint[] | null {
  const at = placeAtWorld(ground[0], ground[2]);
  if (!at) return null;
  const w: Waypoint = { ...ws[k], ...at, mode: 0, page: 0, h: clampInt(ground[1] - 600, -32768, 32767) };
  return [...ws.slice(0, k + 1), w, ...ws.slice(k + 1)];
}

/**
 * The camera framing the waypoints: the box's centre, yaw 0, 50° down onto
 * it (a positive pitch looks down, as a waypoint's does), distance 1.25 ×
 * the larger extent (at least 2000).
 */
export function frameFlight(ws: readonly Waypoint[]): Orbit {
  const ps = ws.map(waypointPosition);
  const lo = [0, 1, 2].map((i) => Math.min(...ps.map((p) => p[i])));
  const hi = [0, 1, 2].map((i) => Math.max(...ps.map((p) => p[i])));
  return {
    target: [(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2],
    yaw: 0,
    pitch: (50 * Math.PI) / 180,
    distance: 1.25 * Math.max(hi[0] - lo[0], hi[2] - lo[2], 2000),
  };
}

/** Whether two flyovers are the same, field by field. */
export function sameFlyover(a: Flyover | null, b: Flyover | null): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

// ---- The 3D view ----

const signedUnits = (u: number) => {
  const w = wrapUnits(u);
  return w > 2048 ? w - 4096 : w;
};

/** The camera at the waypoint looking along its view: the target lies `nearest` ahead, so the eye is the waypoint. */
export function lookThrough(w: Waypoint, nearest: number): Orbit {
  const p = waypointPosition(w), d = waypointDirection(w);
  return { target: [p[0] + d[0] * nearest, p[1] + d[1] * nearest, p[2] + d[2] * nearest], yaw: w.yaw * RAD, pitch: signedUnits(w.pitch) * RAD, distance: nearest };
}

/** The waypoint moved to the camera's eye and turned to its view; null when the eye is outside the overworld. */
export function fromCamera(w: Waypoint, camera: Orbit): Waypoint | null {
  const e = eye(camera);
  const at = placeAtWorld(e[0], e[2]);
  if (!at) return null;
  const units = (radians: number) => wrapUnits(Math.round(radians / RAD));
  return { ...w, ...at, h: clampInt(e[1], -8000, 4000), yaw: units(camera.yaw), pitch: units(camera.pitch) };
}

/** A pointer's ray into the world: origin and direction. */
export interface PointerRay {
  from: Vec3;
  dir: Vec3;
}

/**
 * A waypoint dragged from where it stood when the drag began: across the
 * level plane at its height to where the ray meets it, or with Shift up and
 * down by the pointer's vertical movement (`dy` pixels, down positive) scaled
 * by the camera's distance. Null when the ray misses the plane or leaves the
 * overworld: the waypoint stays.
 */
export function dragWaypoint(w: Waypoint, drag: { ray: PointerRay; dy: number; shift: boolean; distance: number }): Waypoint | null {
  if (drag.shift) return { ...w, h: clampInt(w.h + drag.dy * Math.max(1, drag.distance / 400), -8000, 4000) };
  const { from, dir } = drag.ray;
  if (Math.abs(dir[1]) < 1e-9) return null;
  const t = (w.h - from[1]) / dir[1];
  if (t <= 0) return null;
  const at = placeAtWorld(from[0] + t * dir[0], from[2] + t * dir[2]);
  return at ? { ...w, ...at } : null;
}

/** Where each leg starts: waypoint 0, then where the leg before it ended. */
export function legStarts(waypoints: readonly Waypoint[], flight: Flight): Vec3[] {
  if (waypoints.length === 0) return [];
  return [waypointPosition(waypoints[0]), ...flight.legs.slice(0, -1).map((l) => l.end.pos)];
}
