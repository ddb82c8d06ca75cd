// The orbit camera of the 3D views: target, yaw, pitch and distance, and
// moves that ease out over a requested time.

export interface Orbit {
  target: [number, number, number];
  yaw: number;
  pitch: number;
  distance: number;
}

export const MIN_DISTANCE = 50;
export const MAX_DISTANCE = 20000;
export const MAX_PITCH = (89.5 * Math.PI) / 180;

export function startOrbit(): Orbit {
  return { target: [0, 0, 0], yaw: 0, pitch: 0, distance: 1000 };
}

export function limitOrbit(o: Orbit): Orbit {
  return {
    ...o,
    distance: Math.min(MAX_DISTANCE, Math.max(MIN_DISTANCE, o.distance)),
    pitch: Math.min(MAX_PITCH, Math.max(-MAX_PITCH, o.pitch)),
  };
}

type V3 = [number, number, number];

export function axes(o: Orbit): { right: V3; down: V3; forward: V3 } {
  const sy = Math.sin(o.yaw), cy = Math.cos(o.yaw), sp = Math.sin(o.pitch), cp = Math.cos(o.pitch);
  return {
    right: [cy, 0, -sy],
    down: [-sp * sy, cp, -sp * cy],
    forward: [sy * cp, sp, cy * cp],
  };
}

export function eye(o: Orbit): V3 {
  const f = axes(o).forward;
  return [o.target[0] - f[0] * o.distance, o.target[1] - f[1] * o.distance, o.target[2] - f[2] * o.distance];
}

// A point's view position: along right, down and forward from the eye.
export function toView(o: Orbit, p: V3): V3 {
  const e = eye(o);
  const { right, down, forward } = axes(o);
  const d: V3 = [p[0] - e[0], p[1] - e[1], p[2] - e[2]];
  const dot = (a: V3) => a[0] * d[0] + a[1] * d[1] + a[2] * d[2];
  return [dot(right), dot(down), dot(forward)];
}

export function easeOut(t: number): number {
  const c = Math.min(1, Math.max(0, t));
  return 1 - (1 - c) ** 3;
}

// The orbit t of the way (0-1) from `from` to `to`, yaw the shorter way round.
export function between(from: Orbit, to: Orbit, t: number): Orbit {
  const k = easeOut(t);
  let dy = (to.yaw - from.yaw) % (2 * Math.PI);
  if (dy > Math.PI) dy -= 2 * Math.PI;
  if (dy < -Math.PI) dy += 2 * Math.PI;
  const mix = (a: number, b: number) => a + (b - a) * k;
  return {
    target: [mix(from.target[0], to.target[0]), mix(from.target[1], to.target[1]), mix(from.target[2], to.target[2])],
    yaw: from.yaw + dy * k,
    pitch: mix(from.pitch, to.pitch),
    distance: mix(from.distance, to.distance),
  };
}
