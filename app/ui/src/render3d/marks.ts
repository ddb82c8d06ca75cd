// Lines and markers laid over a 3D view on its 2D layer, in the view's own
// projection (focal length in pixels, the view's centre at the middle), and
// the pointer's ray into the world for picking and dragging them.

import { axes, eye, toView, type Orbit } from "./camera";

type V3 = [number, number, number];

/** A polyline in world space. */
export interface MarkLine {
  points: readonly V3[];
  colour: string;
  width?: number;
  dashed?: boolean;
}

/** A round marker at a world point; `key` names it to drag handlers. */
export interface Mark {
  key: number;
  at: V3;
  colour: string;
  label?: string;
  selected?: boolean;
}

/** The ray from the eye through a pixel of the view: origin and unit direction. */
export interface Ray {
  from: V3;
  dir: V3;
}

/** Nearest depth drawn: segments are cut where they pass behind it. */
const NEAR = 1;

/** A world point on the view (pixels, with its depth), or null behind the eye. */
export function projectMark(camera: Orbit, focalPx: number, w: number, h: number, p: V3): { x: number; y: number; depth: number } | null {
  const [x, y, z] = toView(camera, p);
  if (z <= NEAR) return null;
  return { x: w / 2 + (x * focalPx) / z, y: h / 2 + (y * focalPx) / z, depth: z };
}

/** The part of segment a–b in front of the eye, as two view pixels, or null when all of it is behind. */
export function projectSegment(camera: Orbit, focalPx: number, w: number, h: number, a: V3, b: V3): [[number, number], [number, number]] | null {
  let va = toView(camera, a), vb = toView(camera, b);
  if (va[2] <= NEAR && vb[2] <= NEAR) return null;
  const cut = (p: V3, q: V3): V3 => {
    const t = (NEAR - p[2]) / (q[2] - p[2]);
    return [p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t, NEAR];
  };
  if (va[2] <= NEAR) va = cut(va, vb);
  else if (vb[2] <= NEAR) vb = cut(vb, va);
  const px = (v: V3): [number, number] => [w / 2 + (v[0] * focalPx) / v[2], h / 2 + (v[1] * focalPx) / v[2]];
  return [px(va), px(vb)];
}

/** The ray through view pixel (px, py). */
export function pointerRay(camera: Orbit, focalPx: number, w: number, h: number, px: number, py: number): Ray {
  const { right, down, forward } = axes(camera);
  const dx = (px - w / 2) / focalPx, dy = (py - h / 2) / focalPx;
  const d = [0, 1, 2].map((a) => forward[a] + right[a] * dx + down[a] * dy) as V3;
  const n = Math.hypot(d[0], d[1], d[2]);
  return { from: eye(camera), dir: [d[0] / n, d[1] / n, d[2] / n] };
}

/** Where a ray meets the level plane y = `level` ahead of its origin, or null. */
export function rayOnLevel(ray: Ray, level: number): V3 | null {
  if (Math.abs(ray.dir[1]) < 1e-9) return null;
  const t = (level - ray.from[1]) / ray.dir[1];
  if (t <= 0) return null;
  return [ray.from[0] + t * ray.dir[0], level, ray.from[2] + t * ray.dir[2]];
}

/** The key of the marker drawn nearest (px, py) within `reach` pixels, the nearer to the eye on a tie; or null. */
export function markAt(marks: readonly Mark[], camera: Orbit, focalPx: number, w: number, h: number, px: number, py: number, reach: number): number | null {
  let best: { key: number; d: number; depth: number } | null = null;
  for (const m of marks) {
    const p = projectMark(camera, focalPx, w, h, m.at);
    if (!p) continue;
    const d = Math.hypot(p.x - px, p.y - py);
    if (d > reach) continue;
    if (!best || d < best.d - 0.5 || (Math.abs(d - best.d) <= 0.5 && p.depth < best.depth)) best = { key: m.key, d, depth: p.depth };
  }
  return best?.key ?? null;
}

/** Draws the lines, then the markers far to near, on a 2D layer of w by h pixels. */
export function drawMarks(ctx: CanvasRenderingContext2D, lines: readonly MarkLine[], marks: readonly Mark[], camera: Orbit, focalPx: number, w: number, h: number): void {
  ctx.save();
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  for (const line of lines) {
    ctx.strokeStyle = line.colour;
    ctx.lineWidth = line.width ?? 2;
    ctx.setLineDash(line.dashed ? [6, 5] : []);
    ctx.beginPath();
    for (let k = 1; k < line.points.length; k++) {
      const s = projectSegment(camera, focalPx, w, h, line.points[k - 1], line.points[k]);
      if (!s) continue;
      ctx.moveTo(s[0][0], s[0][1]);
      ctx.lineTo(s[1][0], s[1][1]);
    }
    ctx.stroke();
  }
  ctx.setLineDash([]);
  const shown = marks
    .map((m) => ({ m, p: projectMark(camera, focalPx, w, h, m.at) }))
    .filter((e): e is { m: Mark; p: { x: number; y: number; depth: number } } => e.p !== null)
    .sort((a, b) => b.p.depth - a.p.depth);
  ctx.font = "600 11px ui-monospace, monospace";
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  for (const { m, p } of shown) {
    const r = m.selected ? 9 : 7;
    ctx.beginPath();
    ctx.arc(p.x, p.y, r, 0, 2 * Math.PI);
    ctx.fillStyle = m.colour;
    ctx.fill();
    ctx.lineWidth = m.selected ? 3 : 2;
    ctx.strokeStyle = m.selected ? "#ffffff" : "rgba(17, 17, 19, 0.85)";
    ctx.stroke();
    if (m.label) {
      ctx.fillStyle = "#ffffff";
      ctx.fillText(m.label, p.x, p.y - r - 8);
    }
  }
  ctx.restore();
}
