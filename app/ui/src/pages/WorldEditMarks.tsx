// The actors on the World editor's top-down map: a white dot with its name
// for every actor that stands on the chunk (a grey square for an object),
// and the selected one larger with its facing, a tag with its name and place
// (or what a drop does while it is dragged), and a line back to its
// reference spot when it stands away from it.

import type { Place } from "../logic/editLog";
import { withAlpha } from "../logic/worldEdit3d";
import { formatFlag } from "../logic/flagList";
import { HOTSPOT_COLOUR } from "../logic/worldEditTriggers";
import { type Frame, type Hotspot, isTakenOut, signed, toMap, TRIGGER_COLOURS, type TriggerItem } from "../logic/worldEdit";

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
    if (m.name !== "object") outlinedText(ctx, m.name, px + 9, py, "#ffffff");
  }
  if (chosen) {
    const { mark: m, reference } = chosen;
    const [px, py] = toMap(frame, m.at.x, m.at.z);
    if (reference && (reference.x !== m.at.x || reference.z !== m.at.z) && !chosen.dragging) {
      const [rx, ry] = toMap(frame, reference.x, reference.z);
      ctx.strokeStyle = "rgba(255,255,255,0.7)";
      ctx.lineWidth = 1.5;
      dashedToRing(ctx, [px, py], [rx, ry], 5);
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

/** The hotspots of the executable: dashed squares 128 units wide, stronger when selected or hovered, with their icons and labels. */
export function drawHotspots(ctx: CanvasRenderingContext2D, frame: Frame, spots: readonly Hotspot[], strong: (addr: number) => boolean, chosen: number | null = null): void {
  const k = frame.span / 640;
  ctx.save();
  ctx.font = "11px sans-serif";
  ctx.textBaseline = "middle";
  for (const h of spots) {
    const [px, py] = toMap(frame, h.x, h.z);
    const half = 64 / k;
    const on = strong(h.addr);
    ctx.setLineDash([4, 3]);
    ctx.fillStyle = withAlpha(HOTSPOT_COLOUR, on ? 0.22 : 0.1);
    ctx.strokeStyle = HOTSPOT_COLOUR;
    ctx.lineWidth = on ? 1.5 : 1;
    ctx.fillRect(px - half, py - half, 2 * half, 2 * half);
    ctx.strokeRect(px - half, py - half, 2 * half, 2 * half);
    ctx.setLineDash([]);
    drawIcon(ctx, px, py, 16, HOTSPOT_COLOUR, "hotspot", { dim: false, selected: h.addr === chosen });
    outlinedText(ctx, h.kind === "warp" ? `→ chunk ${h.to}` : `script ${h.code & 0xffff}`, px + 12, py, HOTSPOT_COLOUR);
  }
  ctx.restore();
}

/**
 * The labels beside trigger marks: "removed" for a taken-out record, the
 * flag for set and clear records, "→ chunk {}" for a door unless an earlier
 * door with the same destination lies within 40 pixels.
 */
export function triggerLabels(frame: Frame, items: readonly { item: TriggerItem; at: { x: number; z: number } }[]): { x: number; y: number; text: string; colour: string }[] {
  const out: { x: number; y: number; text: string; colour: string }[] = [];
  const doors: { x: number; y: number; dest: string }[] = [];
  for (const { item: t, at } of items) {
    const [px, py] = toMap(frame, at.x, at.z);
    const colour = TRIGGER_COLOURS[t.kind];
    if (isTakenOut(at)) {
      const [rx, ry] = toMap(frame, t.retail.x, t.retail.z);
      out.push({ x: rx + 12, y: ry, text: "removed", colour });
    } else if (t.kind === "set" || t.kind === "clear") {
      out.push({ x: px + 12, y: py, text: `${t.kind === "clear" ? "clear " : ""}${formatFlag(t.record.flag ?? 0)}`, colour });
    } else if (t.kind === "door") {
      const dest = `${t.record.to}/${t.record.tx}/${t.record.tz}`;
      const twin = doors.some((d) => d.dest === dest && Math.max(Math.abs(d.x - px), Math.abs(d.y - py)) <= 40);
      doors.push({ x: px, y: py, dest });
      if (!twin) out.push({ x: px + 10, y: py, text: `→ chunk ${t.record.to}`, colour });
    }
  }
  return out;
}

export function drawTriggerLabels(ctx: CanvasRenderingContext2D, labels: ReturnType<typeof triggerLabels>): void {
  ctx.save();
  ctx.font = "11px sans-serif";
  ctx.textBaseline = "middle";
  for (const l of labels) outlinedText(ctx, l.text, l.x, l.y, l.colour);
  ctx.restore();
}

/** Text in a colour with a dark edge, readable over any ground; in the context's font and alignment. */
export function outlinedText(ctx: CanvasRenderingContext2D, text: string, x: number, y: number, colour: string): void {
  ctx.lineWidth = 3;
  ctx.strokeStyle = "rgba(17,17,19,0.85)";
  ctx.strokeText(text, x, y);
  ctx.fillStyle = colour;
  ctx.fillText(text, x, y);
}

/** The cell the page's address names: a white outline two pixels wide. */
export function drawCellMark(ctx: CanvasRenderingContext2D, frame: Frame, cell: [number, number]): void {
  const [x0, y0] = toMap(frame, cell[0] * 32 - 2048, cell[1] * 32 - 2048 + 32);
  const [x1, y1] = toMap(frame, cell[0] * 32 - 2048 + 32, cell[1] * 32 - 2048);
  ctx.save();
  ctx.strokeStyle = "#ffffff";
  ctx.lineWidth = 2;
  ctx.strokeRect(x0 - 1, y0 - 1, Math.max(2, x1 - x0) + 2, Math.max(2, y1 - y0) + 2);
  ctx.restore();
}

/**
 * What ties trigger marks to the map: a talk record's dashed line to the
 * actor it wakes, a door's facing tick, and for a selected or hovered record
 * the line from its retail place (with the outline it had there) and, for a
 * door into this chunk, the line to where it lands.
 */
export function drawTriggerLinks(
  ctx: CanvasRenderingContext2D,
  frame: Frame,
  items: readonly { item: TriggerItem; at: { x: number; z: number } }[],
  actorAt: (slot: number) => { x: number; z: number } | null,
  strong: (at: number) => boolean,
  chunk: number,
): void {
  const k = frame.span / 640;
  const half = 33 / k;
  ctx.save();
  ctx.lineWidth = 1.5;
  for (const { item: t, at } of items) {
    if (isTakenOut(at)) continue;
    const on = strong(t.at);
    const dim = !t.active;
    const [px, py] = toMap(frame, at.x, at.z);
    const colour = TRIGGER_COLOURS[t.kind];
    if (t.kind === "talk" && t.record.actor !== undefined) {
      const a = actorAt(t.record.actor);
      if (a) {
        const [ax, ay] = toMap(frame, a.x, a.z);
        ctx.globalAlpha = dim ? 0.3 : on ? 0.95 : 0.65;
        ctx.setLineDash([2, 2]);
        ctx.strokeStyle = colour;
        ctx.beginPath();
        ctx.moveTo(px, py);
        ctx.lineTo(ax, ay);
        ctx.stroke();
      }
    }
    if (t.kind === "door") {
      const f = (((t.record.facing ?? 0) % 8) + 8) % 8;
      const len = Math.max(4, half - 1);
      ctx.globalAlpha = 1;
      ctx.setLineDash([]);
      ctx.strokeStyle = colour;
      ctx.beginPath();
      ctx.moveTo(px, py);
      ctx.lineTo(px + len * Math.sin((f * Math.PI) / 4), py - len * Math.cos((f * Math.PI) / 4));
      ctx.stroke();
      if (on && t.record.to === chunk && t.record.tx !== undefined && t.record.tz !== undefined) {
        const [lx, ly] = toMap(frame, t.record.tx, t.record.tz);
        dashedToRing(ctx, [px, py], [lx, ly], 5);
        ctx.beginPath();
        ctx.moveTo(lx - 3, ly - 3);
        ctx.lineTo(lx + 3, ly + 3);
        ctx.moveTo(lx + 3, ly - 3);
        ctx.lineTo(lx - 3, ly + 3);
        ctx.stroke();
      }
    }
    if (on && (at.x !== t.retail.x || at.z !== t.retail.z)) {
      const [rx, ry] = toMap(frame, t.retail.x, t.retail.z);
      ctx.globalAlpha = 1;
      ctx.setLineDash([3, 3]);
      ctx.strokeStyle = "#9aa0aa";
      ctx.beginPath();
      ctx.moveTo(rx, ry);
      ctx.lineTo(px, py);
      ctx.stroke();
      ctx.strokeRect(rx - half, ry - half, 2 * half, 2 * half);
    }
  }
  ctx.restore();
}

/** A dashed ("3 3") line from one point to another and a ring of `radius` pixels there, in the context's stroke. */
export function dashedToRing(ctx: CanvasRenderingContext2D, from: [number, number], to: [number, number], radius: number): void {
  ctx.setLineDash([3, 3]);
  ctx.beginPath();
  ctx.moveTo(from[0], from[1]);
  ctx.lineTo(to[0], to[1]);
  ctx.stroke();
  ctx.setLineDash([]);
  ctx.beginPath();
  ctx.arc(to[0], to[1], radius, 0, Math.PI * 2);
  ctx.stroke();
}

/**
 * Record boxes, 66 units wide at the record's current place: every door, and
 * the other kinds only while selected or hovered; a taken-out record only
 * then, at its retail place. Dim records (rung not active, or taken out) are
 * fainter and dashed.
 */
export function drawTriggerBoxes(
  ctx: CanvasRenderingContext2D,
  frame: Frame,
  items: readonly { item: TriggerItem; at: { x: number; z: number } }[],
  strong: (at: number) => boolean,
  chosen: number | null,
): void {
  const half = 33 / (frame.span / 640);
  ctx.save();
  for (const { item: t, at } of items) {
    const on = strong(t.at);
    const out = isTakenOut(at);
    if (!on && (out || t.kind !== "door")) continue;
    const dim = !t.active || out;
    const [px, py] = out ? toMap(frame, t.retail.x, t.retail.z) : toMap(frame, at.x, at.z);
    const colour = TRIGGER_COLOURS[t.kind];
    ctx.globalAlpha = dim && t.at !== chosen ? 0.75 : 1;
    ctx.fillStyle = withAlpha(colour, dim ? 0.06 : on ? 0.28 : 0.16);
    ctx.fillRect(px - half, py - half, 2 * half, 2 * half);
    ctx.strokeStyle = withAlpha(colour, dim ? 0.55 : 1);
    ctx.setLineDash(dim ? [3, 2] : []);
    ctx.lineWidth = on ? 1.5 : 1;
    ctx.strokeRect(px - half, py - half, 2 * half, 2 * half);
  }
  ctx.restore();
}

type IconKind = "talk" | "door" | "other" | "flag" | "hotspot";

/** A round icon `size` pixels wide: filled in its colour (white with a ring when selected), a 1.5-pixel border and the kind's symbol. */
export function drawIcon(ctx: CanvasRenderingContext2D, px: number, py: number, size: number, colour: string, kind: IconKind, look: { dim: boolean; selected: boolean }): void {
  const r = size / 2;
  ctx.save();
  if (look.dim && !look.selected) ctx.globalAlpha = 0.55;
  if (look.selected) {
    ctx.beginPath();
    ctx.arc(px, py, r + 3, 0, Math.PI * 2);
    ctx.strokeStyle = colour;
    ctx.lineWidth = 2;
    ctx.stroke();
  }
  ctx.beginPath();
  ctx.arc(px, py, r, 0, Math.PI * 2);
  ctx.fillStyle = look.selected ? "#ffffff" : colour;
  ctx.fill();
  ctx.setLineDash(look.dim && !look.selected ? [2, 2] : []);
  ctx.strokeStyle = "#111113";
  ctx.lineWidth = 1.5;
  ctx.stroke();
  ctx.setLineDash([]);
  // The symbol, in the dark ink, a little under half the icon's width.
  const s = r * 0.45;
  ctx.strokeStyle = "#111113";
  ctx.fillStyle = "#111113";
  ctx.lineWidth = 1.2;
  ctx.beginPath();
  switch (kind) {
    case "talk":
      // Three dots of speech.
      for (const dx of [-s, 0, s]) {
        ctx.moveTo(px + dx + 0.9, py);
        ctx.arc(px + dx, py, 0.9, 0, Math.PI * 2);
      }
      ctx.fill();
      break;
    case "door":
      ctx.rect(px - s * 0.6, py - s, s * 1.2, s * 2);
      ctx.stroke();
      break;
    case "flag":
      ctx.moveTo(px - s * 0.7, py + s);
      ctx.lineTo(px - s * 0.7, py - s);
      ctx.lineTo(px + s, py - s * 0.5);
      ctx.lineTo(px - s * 0.7, py);
      ctx.stroke();
      break;
    case "hotspot":
      ctx.moveTo(px - s, py);
      ctx.lineTo(px + s, py);
      ctx.moveTo(px, py - s);
      ctx.lineTo(px, py + s);
      ctx.stroke();
      break;
    default:
      ctx.arc(px, py, s * 0.6, 0, Math.PI * 2);
      ctx.fill();
  }
  ctx.restore();
}

export const iconKind = (t: TriggerItem): IconKind => (t.kind === "set" || t.kind === "clear" ? "flag" : t.kind);

/** The icons over the record marks (16 pixels, 12 for doors): a taken-out record's at its retail place. */
export function drawTriggerIcons(ctx: CanvasRenderingContext2D, frame: Frame, items: readonly { item: TriggerItem; at: { x: number; z: number } }[], chosen: number | null): void {
  for (const { item: t, at } of items) {
    const out = isTakenOut(at);
    const [px, py] = out ? toMap(frame, t.retail.x, t.retail.z) : toMap(frame, at.x, at.z);
    drawIcon(ctx, px, py, t.kind === "door" ? 12 : 16, TRIGGER_COLOURS[t.kind], iconKind(t), { dim: !t.active || out, selected: t.at === chosen });
  }
}

/** How far from a mark's centre a press still takes it: its box, or its icon where that is wider. */
export const markReach = (frame: Frame, halfUnits: number, iconPixels: number): number => Math.max(halfUnits, (iconPixels / 2) * (frame.span / 640));
