// The actors on the World editor's top-down map: a white dot with its name
// for every actor that stands on the chunk (a grey square for an object),
// and the selected one larger with its facing, a tag with its name and place
// (or what a drop does while it is dragged), and a line back to its
// reference spot when it stands away from it.

import type { Place } from "../logic/editLog";
import { type Frame, signed, toMap } from "../logic/worldEdit";

export const SELECTED_DOT = "#f43f5e";
const OBJECT_GREY = "#c9c9cf";

export interface ActorMark {
  slot: number;
  name: string;
  at: Place;
  object: boolean;
  spot: boolean;
}

/** The tag's second line: the place, or while dragged what the drop does. */
export function tagText(at: Place, dragging: boolean, following: number): string {
  if (dragging) return `drop to move${following > 0 ? ` · ${following} talk trigger${following === 1 ? "" : "s"} follow` : ""}`;
  return `x ${signed(at.x)} · z ${signed(at.z)} · h ${signed(at.h)}`;
}

export function drawActorMarks(
  ctx: CanvasRenderingContext2D,
  frame: Frame,
  others: readonly ActorMark[],
  chosen: { mark: ActorMark; reference: Place | null; dragging: boolean; following: number } | null,
): void {
  ctx.save();
  ctx.font = "11px sans-serif";
  ctx.textBaseline = "middle";
  for (const m of others) {
    const [px, py] = toMap(frame, m.at.x, m.at.z);
    if (m.object) {
      ctx.fillStyle = OBJECT_GREY;
      ctx.fillRect(px - 5, py - 5, 10, 10);
      ctx.strokeStyle = "#111113";
      ctx.lineWidth = 1.5;
      ctx.strokeRect(px - 5, py - 5, 10, 10);
    } else {
      ctx.beginPath();
      ctx.arc(px, py, 6, 0, Math.PI * 2);
      ctx.fillStyle = "#ffffff";
      ctx.fill();
      ctx.strokeStyle = "#111113";
      ctx.lineWidth = 1.5;
      ctx.stroke();
    }
    if (m.name !== "object") {
      ctx.lineWidth = 3;
      ctx.strokeStyle = "rgba(17,17,19,0.8)";
      ctx.strokeText(m.name, px + 9, py);
      ctx.fillStyle = "#ffffff";
      ctx.fillText(m.name, px + 9, py);
    }
  }
  if (chosen) {
    const { mark: m, reference } = chosen;
    const [px, py] = toMap(frame, m.at.x, m.at.z);
    if (reference && (reference.x !== m.at.x || reference.z !== m.at.z) && !chosen.dragging) {
      const [rx, ry] = toMap(frame, reference.x, reference.z);
      ctx.setLineDash([3, 3]);
      ctx.strokeStyle = "rgba(255,255,255,0.7)";
      ctx.lineWidth = 1.5;
      ctx.beginPath();
      ctx.moveTo(rx, ry);
      ctx.lineTo(px, py);
      ctx.stroke();
      ctx.setLineDash([]);
      ctx.beginPath();
      ctx.arc(rx, ry, 5, 0, Math.PI * 2);
      ctx.stroke();
    }
    if (!m.spot) {
      // The facing: 0 is north (up the map), a quarter turn east.
      const a = (m.at.dir * 2 * Math.PI) / 4096;
      ctx.strokeStyle = SELECTED_DOT;
      ctx.lineWidth = 3;
      ctx.beginPath();
      ctx.moveTo(px, py);
      ctx.lineTo(px + 18 * Math.sin(a), py - 18 * Math.cos(a));
      ctx.stroke();
    }
    ctx.beginPath();
    ctx.arc(px, py, 9, 0, Math.PI * 2);
    ctx.fillStyle = SELECTED_DOT;
    ctx.fill();
    ctx.strokeStyle = "#ffffff";
    ctx.lineWidth = 2;
    ctx.stroke();
    // The tag: the name over the place.
    const second = tagText(m.at, chosen.dragging, chosen.following);
    ctx.font = "600 11px sans-serif";
    const w1 = ctx.measureText(m.name).width;
    ctx.font = "11px ui-monospace, monospace";
    const w2 = ctx.measureText(second).width;
    const w = Math.max(w1, w2) + 12;
    const tx = px + 14;
    const ty = py - 32;
    ctx.fillStyle = "rgba(17,17,19,0.88)";
    ctx.fillRect(tx, ty, w, 30);
    ctx.strokeStyle = SELECTED_DOT;
    ctx.lineWidth = 1;
    ctx.strokeRect(tx + 0.5, ty + 0.5, w - 1, 29);
    ctx.fillStyle = "#ffffff";
    ctx.font = "600 11px sans-serif";
    ctx.fillText(m.name, tx + 6, ty + 9);
    ctx.font = "11px ui-monospace, monospace";
    ctx.fillStyle = "#d4d4d8";
    ctx.fillText(second, tx + 6, ty + 22);
  }
  ctx.restore();
}
