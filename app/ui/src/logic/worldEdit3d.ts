// What the World editor's 3D view lays over the chunk: door ends, trigger
// boxes, walk paths and the crowd square as world-space lines standing on the
// walk heights, their labels, and the ground point under the pointer's ray.
// The vertical axis is negative upwards, as in the game.

import type { Ray } from "../render3d/marks";
import { formatFlag } from "./flagList";
import { chunkAtWorld, chunkOrigin } from "./worldMap";
import { type WalkPath } from "./walkWords";
import type { Place } from "./editLog";
import { type EditorActor, isTakenOut, type TriggerItem } from "./worldEdit";

export type V3 = [number, number, number];

export interface Line3 {
  points: V3[];
  /** A CSS colour, its opacity folded in. */
  colour: string;
  width?: number;
}

export interface Label3 {
  at: V3;
  text: string;
  colour: string;
}

export const WALK_AMBER = "#e8a24a";
export const CROWD_COLOUR = "#f2c47e";
export const DOOR_COLOUR = "#38bdf8";

/** A hex colour at an opacity, as rgba(). */
export function withAlpha(hex: string, alpha: number): string {
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  return `rgba(${r},${g},${b},${alpha})`;
}

/** The walk height of the cell under (x, z): null outside the chunk or on a blocked (−1) cell. */
export function groundAt(heights: ArrayLike<number>, x: number, z: number): number | null {
  const c = Math.floor((x + 2048) / 32);
  const r = Math.floor((z + 2048) / 32);
  if (c < 0 || c > 127 || r < 0 || r > 127) return null;
  const h = heights[r * 128 + c];
  return h === -1 ? null : h;
}

/** The twelve edges of a box `half` wide each way around (x, z), from the ground `y` up `tall` units. */
export function boxLines(x: number, z: number, y: number, half: number, tall: number, colour: string, width = 1.5): Line3[] {
  const top = y - tall;
  const ring = (h: number): V3[] => [
    [x - half, h, z - half],
    [x + half, h, z - half],
    [x + half, h, z + half],
    [x - half, h, z + half],
    [x - half, h, z - half],
  ];
  const posts: Line3[] = [
    [-1, -1],
    [1, -1],
    [1, 1],
    [-1, 1],
  ].map(([sx, sz]) => ({ points: [[x + sx * half, y, z + sz * half], [x + sx * half, top, z + sz * half]], colour, width }));
  return [{ points: ring(y), colour, width }, { points: ring(top), colour, width }, ...posts];
}

/** A door end: a 32-unit box on its cell and a 6-unit box at its landing point; the hovered one at 60%. */
export function doorEnd3d(heights: ArrayLike<number>, end: { x: number; z: number; facing: number }, hovered: boolean): Line3[] {
  const colour = withAlpha(DOOR_COLOUR, hovered ? 0.6 : 1);
  const a = (end.facing * Math.PI) / 4;
  const lx = Math.round(end.x + 96 * Math.sin(a));
  const lz = Math.round(end.z + 96 * Math.cos(a));
  const g = groundAt(heights, end.x, end.z) ?? 0;
  const lg = groundAt(heights, lx, lz) ?? g;
  return [...boxLines(end.x, end.z, g, 16, 32, colour, 2), ...boxLines(lx, lz, lg, 3, 6, colour, 2), { points: [[end.x, g - 3, end.z], [lx, lg - 3, lz]], colour, width: 1 }];
}

const LABEL_SPACING = 96;

/**
 * Trigger boxes: every record not taken out, a box 32 units each way at its
 * place standing on its cell's walk height (0 off the chunk or on a blocked
 * cell), dim in an inactive rung; its label kept when it is selected, or
 * when it is not dim and no earlier kept label of the same text lies within
 * 96 units on both axes. `nameOf` gives a talk record's target name.
 */
export function triggerBoxes3d(
  heights: ArrayLike<number>,
  items: readonly { item: TriggerItem; at: { x: number; z: number }; selected: boolean }[],
  nameOf: (slot: number) => string | null,
  colours: Record<TriggerItem["kind"], string>,
): { lines: Line3[]; labels: Label3[]; picks: { key: number; at: V3 }[] } {
  const lines: Line3[] = [];
  const labels: Label3[] = [];
  const picks: { key: number; at: V3 }[] = [];
  const kept: { text: string; x: number; z: number }[] = [];
  for (const { item, at, selected } of items) {
    if (isTakenOut(at)) continue;
    const g = groundAt(heights, at.x, at.z) ?? 0;
    const dim = !item.active;
    const colour = withAlpha(colours[item.kind], dim && !selected ? 0.45 : 1);
    lines.push(...boxLines(at.x, at.z, g, 32, 64, colour, selected ? 3 : 1.5));
    picks.push({ key: item.at, at: [at.x, g - 32, at.z] });
    const text = triggerLabel3d(item, nameOf);
    const near = kept.some((k) => k.text === text && Math.abs(k.x - at.x) < LABEL_SPACING && Math.abs(k.z - at.z) < LABEL_SPACING);
    if (selected || (!dim && !near)) {
      kept.push({ text, x: at.x, z: at.z });
      labels.push({ at: [at.x, g - 64 - 8, at.z], text, colour });
    }
  }
  return { lines, labels, picks };
}

/** A trigger box's label in the 3D view. */
export function triggerLabel3d(item: TriggerItem, nameOf: (slot: number) => string | null): string {
  const r = item.record;
  switch (item.kind) {
    case "talk":
      return `talk · ${(r.actor !== undefined && nameOf(r.actor)) || `actor ${r.actor ?? "?"}`}`;
    case "door":
      return `→ chunk ${r.to}`;
    case "set":
    case "clear":
      return `${item.kind} ${formatFlag(r.flag ?? 0)}`;
    default:
      return `type ${(r as { typ?: number }).typ ?? "?"}`;
  }
}

/**
 * A walk path in 3D: its legs cut into pieces of at most 16 units that follow
 * the ground 3 units up (the path's own height where the ground gives none),
 * a tick 10 units up at each turn, a diamond 16 units up on a post at each
 * wait, hide, replace, stop or loop, and an arrow on the first leg at least
 * 24 units long. Full strength for the selected actor, 55% for others.
 */
export function walkLines3d(heights: ArrayLike<number>, path: WalkPath, selected: boolean): Line3[] {
  const colour = withAlpha(WALK_AMBER, selected ? 1 : 0.55);
  const width = selected ? 2 : 1.5;
  const y = (x: number, z: number, own: number) => (groundAt(heights, x, z) ?? own) - 3;
  const out: Line3[] = [];
  const pts = path.points;
  if (pts.length >= 2) {
    const line: V3[] = [];
    for (let i = 1; i < pts.length; i++) {
      const [ax, ah, az] = pts[i - 1];
      const [bx, bh, bz] = pts[i];
      const n = Math.max(1, Math.ceil(Math.hypot(bx - ax, bz - az) / 16));
      for (let k = i === 1 ? 0 : 1; k <= n; k++) {
        const t = k / n;
        const x = ax + (bx - ax) * t;
        const z = az + (bz - az) * t;
        line.push([x, y(x, z, ah + (bh - ah) * t), z]);
      }
    }
    out.push({ points: line, colour, width });
  }
  for (const w of path.waypoints) {
    const g = y(w.x, w.z, w.h);
    if (w.kind === "turn") out.push({ points: [[w.x, g, w.z], [w.x, g - 10, w.z]], colour, width });
    else if (w.kind === "wait" || w.kind === "hide" || w.kind === "replace" || w.kind === "stop" || w.kind === "loop") {
      const c = g - 16;
      out.push({ points: [[w.x, g, w.z], [w.x, c + 8, w.z]], colour, width });
      out.push({ points: [[w.x - 8, c, w.z], [w.x, c - 8, w.z], [w.x + 8, c, w.z], [w.x, c + 8, w.z], [w.x - 8, c, w.z]], colour, width });
    }
  }
  for (let i = 1; i < pts.length; i++) {
    const [ax, ah, az] = pts[i - 1];
    const [bx, bh, bz] = pts[i];
    const len = Math.hypot(bx - ax, bz - az);
    if (len < 24) continue;
    const ux = (bx - ax) / len;
    const uz = (bz - az) / len;
    const mx = (ax + bx) / 2;
    const mz = (az + bz) / 2;
    const my = y(mx, mz, (ah + bh) / 2);
    const tip: V3 = [mx + ux * 5, my, mz + uz * 5];
    for (const side of [1, -1]) out.push({ points: [tip, [mx - ux * 6 + side * uz * 7, my, mz - uz * 6 - side * ux * 7]], colour, width });
    break;
  }
  return out;
}

/**
 * The crowd square in 3D: two rings 24 units apart along its edges, in pieces
 * of at most 32 units, each point 8 units above its cell's walk height (the
 * drawn members' mean height where the cell gives none), and a post at each corner.
 */
export function crowdRings3d(heights: ArrayLike<number>, corners: readonly [number, number][], meanH: number): Line3[] {
  if (corners.length < 3) return [];
  const colour = CROWD_COLOUR;
  const base = (x: number, z: number) => (groundAt(heights, x, z) ?? meanH) - 8;
  const ring = (lift: number): V3[] => {
    const pts: V3[] = [];
    for (let i = 0; i < corners.length; i++) {
      const [ax, az] = corners[i];
      const [bx, bz] = corners[(i + 1) % corners.length];
      const n = Math.max(1, Math.ceil(Math.hypot(bx - ax, bz - az) / 32));
      for (let k = 0; k < n; k++) {
        const x = ax + ((bx - ax) * k) / n;
        const z = az + ((bz - az) * k) / n;
        pts.push([x, base(x, z) - lift, z]);
      }
    }
    pts.push(pts[0]);
    return pts;
  };
  const posts: Line3[] = corners.map(([x, z]) => ({ points: [[x, base(x, z) + 8, z], [x, base(x, z) - 24, z]], colour, width: 1.5 }));
  return [{ points: ring(0), colour, width: 1.5 }, { points: ring(24), colour, width: 1.5 }, ...posts];
}

/** A short line from an actor's marker along its facing (4096 to a full turn; 0 faces +z). */
export function facingLine(at: V3, dir: number, colour: string): Line3 {
  const a = (dir * 2 * Math.PI) / 4096;
  return { points: [at, [at[0] + 40 * Math.sin(a), at[1], at[2] + 40 * Math.cos(a)]], colour, width: 2 };
}

/**
 * Where the pointer's ray first meets the chunk's walk ground, sampled every
 * 8 units along it (a blocked or outside cell counts as level 0); null when it
 * meets none inside the chunk.
 */
export function groundUnderRay(heights: ArrayLike<number>, ray: Ray, farthest = 24000): V3 | null {
  for (let t = 0; t <= farthest; t += 8) {
    const x = ray.from[0] + ray.dir[0] * t;
    const yy = ray.from[1] + ray.dir[1] * t;
    const z = ray.from[2] + ray.dir[2] * t;
    if (x < -2048 || x >= 2048 || z < -2048 || z >= 2048) continue;
    const g = groundAt(heights, x, z) ?? 0;
    if (yy >= g) return [Math.round(x), g, Math.round(z)];
  }
  return null;
}

/**
 * The overworld chunks in one ring around an overworld chunk, each with its
 * origin's offset from the open chunk's; none for an interior or a new area.
 */
export function neighbourRing(chunk: number): { id: number; dx: number; dz: number }[] {
  if (chunk >= 324) return [];
  const o = chunkOrigin(chunk);
  const out: { id: number; dx: number; dz: number }[] = [];
  for (const sz of [4096, 0, -4096]) {
    for (const sx of [-4096, -2048, 0, 2048, 4096]) {
      const id = chunkAtWorld(o.x + sx, o.z + sz);
      if (id === chunk || out.some((n) => n.id === id)) continue;
      const p = chunkOrigin(id);
      const dx = p.x - o.x;
      const dz = p.z - o.z;
      // Past the map's edge the grid wraps: those are no neighbours.
      if (Math.abs(dx) > 4096 || Math.abs(dz) > 4096) continue;
      out.push({ id, dx, dz });
    }
  }
  return out;
}

/**
 * The construction kit's placement ghost as lines: one for each six numbers
 * (x, y, z of both ends) of its outline, green, or red where the cost line
 * says the drop won't fit. A short tail is left out.
 */
export function ghostLines3d(segments: ArrayLike<number>, fits: boolean | null): Line3[] {
  const colour = fits === false ? "#f43f5e" : "#4ade80";
  const out: Line3[] = [];
  for (let i = 0; i + 6 <= segments.length; i += 6) {
    out.push({
      points: [
        [segments[i], segments[i + 1], segments[i + 2]],
        [segments[i + 3], segments[i + 4], segments[i + 5]],
      ],
      colour,
      width: 1.5,
    });
  }
  return out;
}

/** An actor drawn as its model in the 3D view; actors with the same `share` use one model. */
export interface ActorModel3d {
  slot: number;
  share: string;
  at: Place;
}

/**
 * The actors the 3D view draws as models: each party member, and each actor
 * whose look has a model and a type other than 1, 4 and 5. Actors of equal
 * model, pose set and type-3 flag share one model (the pack and chunk are the
 * view's own).
 */
export function actorModels3d(actors: readonly { actor: EditorActor; at: Place }[]): ActorModel3d[] {
  return actors.flatMap(({ actor: a, at }) => {
    const { model, poses, kind } = a.look;
    if (a.party) return [{ slot: a.slot, share: model === null ? `party ${a.slot}` : `${model}|${poses}|${kind === 3}`, at }];
    if (model === null || kind === 1 || kind === 4 || kind === 5) return [];
    return [{ slot: a.slot, share: `${model}|${poses}|${kind === 3}`, at }];
  });
}
