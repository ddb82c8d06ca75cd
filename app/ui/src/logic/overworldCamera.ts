// The cameras of the 3D overworld and chunk views. The views' world space
// is the game's own: y grows downward, so a camera looks down onto the
// ground with a positive pitch from an eye at a smaller y than its target.

import { axes, type Orbit, toView } from "../render3d/camera";
import type { OverworldRecord } from "./overworldScene";
import { chunkFrameDistance } from "./worldMap";

const DEG = Math.PI / 180;

/** A unit at distance d spans FOCAL × view height / 224 / d pixels. */
export const OVERWORLD_FOCAL = 256;
export const OVERWORLD_NEAREST = 150;
export const OVERWORLD_FARTHEST = 220000;
/** The pitch the user's orbit stays within: always looking down, never straight down. */
export const LEAST_PITCH = 2 * DEG;
export const MOST_PITCH = 89 * DEG;

/** The overworld's extent: x −2048 to 73728, z −71680 to 2048 (chunk 0's corner at −2048, 2048). */
export const OVERWORLD_X = [-2048, 73728] as const;
export const OVERWORLD_Z = [2048, -71680] as const;

/** The screen margins Frame all leaves: left and right, top (under the view's bar) and bottom (over its statistics). */
const SIDE = 16, TOP = 84, BOTTOM = 44;

export const limitDistance = (o: Orbit): Orbit => ({ ...o, distance: Math.min(OVERWORLD_FARTHEST, Math.max(OVERWORLD_NEAREST, o.distance)) });

/** The orbit turned to look down, never straight down. */
export const limitPitch = (o: Orbit): Orbit => ({ ...o, pitch: Math.min(MOST_PITCH, Math.max(LEAST_PITCH, o.pitch)) });

/** The orbit the user may turn to: distance within the view's range, looking down. */
export const limitOrbit = (o: Orbit): Orbit => limitPitch(limitDistance(o));

/** The chunk view's range of distances. */
export const CHUNK_NEAREST = 120;
export const CHUNK_FARTHEST = 11000;

/** The orbit the user may turn to in the chunk view. */
export const limitChunkOrbit = (o: Orbit): Orbit => limitPitch({ ...o, distance: Math.min(CHUNK_FARTHEST, Math.max(CHUNK_NEAREST, o.distance)) });

/** The chunk view's camera on a box (min x, y, z, max x, y, z): looking down at its middle from the south-west, north up. */
export function frameChunkBox(b: readonly [number, number, number, number, number, number]): Orbit {
  return { target: [(b[0] + b[3]) / 2, (b[1] + b[4]) / 2, (b[2] + b[5]) / 2], yaw: 30 * DEG, pitch: 38 * DEG, distance: chunkFrameDistance(b) };
}

/** The camera that frames one chunk, looking down at it from the south. */
export function frameChunk(r: Pick<OverworldRecord, "originX" | "originZ" | "ground">): Orbit {
  return { target: [r.originX, r.ground, r.originZ], yaw: 0, pitch: 42 * DEG, distance: 9500 };
}

/** A world point's pixel in a view of w by h pixels, with its depth (not in front of the eye when 0 or less). */
export function projectPoint(o: Orbit, p: readonly [number, number, number], w: number, h: number): [number, number, number] {
  const focal = (OVERWORLD_FOCAL * h) / 224;
  const [x, y, z] = toView(o, [p[0], p[1], p[2]]);
  return [w / 2 + (x * focal) / z, h / 2 + (y * focal) / z, z];
}

/** The overworld's four corners at the level `ground`. */
export function overworldCorners(ground: number): [number, number, number][] {
  return OVERWORLD_X.flatMap((x) => OVERWORLD_Z.map((z) => [x, ground, z] as [number, number, number]));
}

/**
 * The camera that frames the whole overworld in a view of w by h pixels:
 * the middle ground level, yaw 0, 58° down, at the least distance that
 * keeps the four corners inside the margins, then the target moved north or
 * south to centre them between the top and bottom margins (twice over).
 */
export function frameAll(records: readonly OverworldRecord[], w: number, h: number): Orbit {
  const grounds = records.filter((r) => r.quads + r.tris > 0).map((r) => r.ground).sort((a, b) => a - b);
  const ground = grounds.length > 0 ? grounds[grounds.length >> 1] : 0;
  const corners = overworldCorners(ground);
  const project = (o: Orbit) => corners.map((c) => projectPoint(o, c, w, h));
  let orbit: Orbit = { target: [35840, ground, -34816], yaw: 0, pitch: 58 * DEG, distance: 100000 };
  for (let round = 0; round < 2; round++) {
    let lo = 5000, hi = 400000;
    for (let i = 0; i < 40; i++) {
      const mid = (lo + hi) / 2;
      const fits = project({ ...orbit, distance: mid }).every(([x, y, z]) => z > 0 && x >= SIDE && x <= w - SIDE && y >= TOP && y <= h - BOTTOM);
      if (fits) hi = mid;
      else lo = mid;
    }
    orbit = { ...orbit, distance: hi };
    const ys = project(orbit).map((p) => p[1]);
    const middle = (Math.min(...ys) + Math.max(...ys)) / 2 - (TOP + (h - BOTTOM)) / 2;
    orbit = { ...orbit, target: [orbit.target[0], orbit.target[1], orbit.target[2] - middle * ((orbit.distance * 224) / (OVERWORLD_FOCAL * h)) * 1.2] };
  }
  return orbit;
}

/** The orbit dragged from `from` by (dx, dy) pixels: the ground under the pointer follows it (a pan), or the camera turns round its target. */
export function dragOrbit(from: Orbit, dx: number, dy: number, pan: boolean, limit: (o: Orbit) => Orbit = limitOrbit): Orbit {
  if (!pan) return limit({ ...from, yaw: from.yaw + dx * 0.01, pitch: from.pitch + dy * 0.01 });
  const k = from.distance / 400;
  const { right } = axes({ ...from, pitch: 0 });
  const ahead = [Math.sin(from.yaw), Math.cos(from.yaw)];
  return limit({
    ...from,
    target: [from.target[0] - right[0] * dx * k + ahead[0] * dy * k, from.target[1], from.target[2] - right[2] * dx * k + ahead[1] * dy * k],
  });
}
