// The amber walk paths on the World editor's top-down map, and the handles
// at the ends of a walk being edited.

import { endBadge, type Leg, type WalkPath } from "../../logic/walkWords";
import { type Frame, toMap } from "../../logic/worldEdit";
import { WALK_AMBER } from "../../logic/worldEdit3d";

const BACKGROUND = "#111113";
const BADGE_SIGNS: Record<string, string> = { wait: "Ⅱ", hide: "×", stop: "■", replace: "↺", loop: "↻" };

/** A filled dot with an outline. */
function dot(ctx: CanvasRenderingContext2D, px: number, py: number, radius: number, fill: string, outline: string, width: number): void {
  ctx.beginPath();
  ctx.arc(px, py, radius, 0, Math.PI * 2);
  ctx.fillStyle = fill;
  ctx.fill();
  ctx.strokeStyle = outline;
  ctx.lineWidth = width;
  ctx.stroke();
}

/** Draws one path; the selected actor's at full strength and solid, others dashed at 60%. */
export function drawWalkPath(ctx: CanvasRenderingContext2D, frame: Frame, path: WalkPath, selected: boolean): void {
  const pts = path.points.map(([x, , z]) => toMap(frame, x, z));
  if (pts.length === 0) return;
  ctx.save();
  ctx.globalAlpha = selected ? 1 : 0.6;
  ctx.lineJoin = "round";
  ctx.lineCap = "round";
  const line = () => {
    ctx.beginPath();
    pts.forEach(([px, py], i) => (i === 0 ? ctx.moveTo(px, py) : ctx.lineTo(px, py)));
    ctx.stroke();
  };
  ctx.save();
  ctx.globalAlpha *= 0.6;
  ctx.strokeStyle = BACKGROUND;
  ctx.lineWidth = selected ? 4.5 : 3.5;
  line();
  ctx.restore();
  ctx.strokeStyle = WALK_AMBER;
  ctx.lineWidth = selected ? 2 : 1.5;
  ctx.setLineDash(selected ? [] : [5, 3]);
  line();
  ctx.setLineDash([]);
  for (const w of path.waypoints) {
    if (w.kind !== "turn") continue;
    const [px, py] = toMap(frame, w.x, w.z);
    dot(ctx, px, py, selected ? 3 : 2.5, WALK_AMBER, BACKGROUND, 1);
  }
  // The arrow on the first leg at least 24 pixels long.
  for (let i = 1; i < pts.length; i++) {
    const [ax, ay] = pts[i - 1];
    const [bx, by] = pts[i];
    const len = Math.hypot(bx - ax, by - ay);
    if (len < 24) continue;
    const at = Math.max(len / 2, Math.min(len - 10, 56));
    const ux = (bx - ax) / len;
    const uy = (by - ay) / len;
    const cx = ax + ux * at;
    const cy = ay + uy * at;
    ctx.beginPath();
    ctx.moveTo(cx + ux * 5, cy + uy * 5);
    ctx.lineTo(cx - ux * 4 - uy * 4, cy - uy * 4 + ux * 4);
    ctx.lineTo(cx - ux * 4 + uy * 4, cy - uy * 4 - ux * 4);
    ctx.closePath();
    ctx.fillStyle = WALK_AMBER;
    ctx.fill();
    break;
  }
  const badge = endBadge(path);
  if (badge) {
    let [px, py] = toMap(frame, badge.x, badge.z);
    if (Math.hypot(px - pts[0][0], py - pts[0][1]) <= 16 && pts.length >= 2) {
      const [ax, ay] = pts[pts.length - 2];
      const [bx, by] = pts[pts.length - 1];
      [px, py] = [(ax + bx) / 2, (ay + by) / 2];
    }
    dot(ctx, px, py, 7.5, BACKGROUND, WALK_AMBER, 1.5);
    ctx.fillStyle = WALK_AMBER;
    ctx.font = `${badge.kind === "stop" ? 7 : 10}px sans-serif`;
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    ctx.fillText(BADGE_SIGNS[badge.kind], px, py + 0.5);
  }
  ctx.restore();
}

/** The handle dots at the ends of a pending walk's runs. */
export function drawLegHandles(ctx: CanvasRenderingContext2D, frame: Frame, legs: readonly Leg[]): void {
  ctx.save();
  for (const l of legs) {
    const [px, py] = toMap(frame, l.to[0], l.to[1]);
    dot(ctx, px, py, 7, BACKGROUND, WALK_AMBER, 2.5);
  }
  ctx.restore();
}

/** The handle under a canvas point (within the dot), or null. */
export function handleAt(frame: Frame, legs: readonly Leg[], px: number, py: number): Leg | null {
  for (const l of legs) {
    const [hx, hy] = toMap(frame, l.to[0], l.to[1]);
    if (Math.hypot(hx - px, hy - py) <= 8) return l;
  }
  return null;
}
