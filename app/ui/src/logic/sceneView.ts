// Where the Scenes page draws a played scene. The top-down view: one fixed
// framing for the whole run (so marks move, not the view), +x to the right and
// +z up, with the camera's field of view and the light pillar's ring. The
// camera's view: world points through the frame's game camera, and the
// screen's own layers where the game puts them (text box, typed text, name
// plate, menu, cursor, fade).

import type { Frame, FrameActor, FrameCamera, LightPillar } from "./scenePlayback";
import { glyphCell } from "./textPage";

/** The game screen the view is drawn at. */
export const VIEW_WIDTH = 320;
export const VIEW_HEIGHT = 240;
/** Pixels kept clear around the outermost marks. */
export const VIEW_MARGIN = 16;
/** The smallest span of ground the view shows, so one actor alone is not blown up. */
export const MIN_SPAN = 256;

export interface GroundBox {
  minX: number;
  maxX: number;
  minZ: number;
  maxZ: number;
}

export interface Framing {
  /** Pixels per world unit. */
  scale: number;
  centreX: number;
  centreZ: number;
}

/** The ground every seen actor covers over all frames; null when no actor is ever seen. */
export function groundBox(frames: Iterable<{ actors: FrameActor[] }>): GroundBox | null {
  let box: GroundBox | null = null;
  for (const f of frames)
    for (const a of f.actors) {
      if (!a.visible) continue;
      if (!box) box = { minX: a.x, maxX: a.x, minZ: a.z, maxZ: a.z };
      else {
        box.minX = Math.min(box.minX, a.x);
        box.maxX = Math.max(box.maxX, a.x);
        box.minZ = Math.min(box.minZ, a.z);
        box.maxZ = Math.max(box.maxZ, a.z);
      }
    }
  return box;
}

/** One scale for both axes fitting the box inside the view's margins, centred on it. */
export function frameGround(box: GroundBox | null, width = VIEW_WIDTH, height = VIEW_HEIGHT, margin = VIEW_MARGIN): Framing {
  if (!box) return { scale: Math.min(width - 2 * margin, height - 2 * margin) / MIN_SPAN, centreX: 0, centreZ: 0 };
  const spanX = Math.max(MIN_SPAN, box.maxX - box.minX);
  const spanZ = Math.max(MIN_SPAN, box.maxZ - box.minZ);
  return {
    scale: Math.min((width - 2 * margin) / spanX, (height - 2 * margin) / spanZ),
    centreX: (box.minX + box.maxX) / 2,
    centreZ: (box.minZ + box.maxZ) / 2,
  };
}

/** The view pixel of a ground point, rounded to the pixel grid. */
export function placeOnView(f: Framing, x: number, z: number, width = VIEW_WIDTH, height = VIEW_HEIGHT): { px: number; py: number } {
  return { px: Math.round(width / 2 + (x - f.centreX) * f.scale), py: Math.round(height / 2 - (z - f.centreZ) * f.scale) };
}

/** The view direction of a 12-bit facing (0 along +z, 1024 along +x) as a unit step in pixels. */
export function facingStep(facing: number): { dx: number; dy: number } {
  const a = ((facing & 0xfff) / 4096) * 2 * Math.PI;
  return { dx: Math.sin(a), dy: -Math.cos(a) };
}

/** The text box frame's top-left on the screen: the game puts style 3 at the top, 5 in the middle, others at the bottom. */
export function boxPlace(style: number): { x: number; y: number } {
  return { x: (VIEW_WIDTH - 232) / 2, y: style === 3 ? 16 : style === 5 ? 90 : 164 };
}

/** Whether a frame shows a line in the text window. */
export const showsLine = (f: Frame) => f.window;

/** The screen's centre the game projects to. */
export const SCREEN_CENTRE = { x: 160, y: 112 };

/** Where the frame's camera puts a world point on the screen (y down, as the game's heights), or null when it lies behind or too near. */
export function projectPoint(c: FrameCamera, x: number, y: number, z: number): { x: number; y: number; depth: number } | null {
  const r = c.rotation;
  const row = (i: number) => r[3 * i] * x + r[3 * i + 1] * y + r[3 * i + 2] * z + c.translation[i];
  const depth = row(2);
  if (depth <= 0 || c.projection >= 2 * depth) return null;
  return { x: SCREEN_CENTRE.x + (row(0) * c.projection) / depth, y: SCREEN_CENTRE.y + (row(1) * c.projection) / depth, depth };
}

/** A chunk's walk heights: 128 × 128 cells of 32 units, row by z, as the first 32768 bytes of the layers reply (i16 little-endian). */
export function walkHeights(layers: ArrayBuffer): Int16Array | null {
  if (layers.byteLength < 2 * 16384) return null;
  const data = new DataView(layers);
  const out = new Int16Array(16384);
  for (let i = 0; i < out.length; i++) out[i] = data.getInt16(2 * i, true);
  return out;
}

/** The ground's height under (x, z) as the scene's world reads it, or null off the chunk or where the cell has no ground (0xFFFF). */
export function groundHeight(heights: Int16Array, x: number, z: number): number | null {
  const gx = (x + 2048) & 0xffff;
  const gz = (z + 2048) & 0xffff;
  if (gx > 4095 || gz > 4095 || heights.length < 16384) return null;
  const h = heights[(gz >> 5) * 128 + (gx >> 5)];
  return h === -1 ? null : h;
}

/** One piece of the ground grid: its two ends in world units (x, y, z). */
export type GridPiece = readonly [number, number, number, number, number, number];

/**
 * The ground grid around (x, z): lines every 128 units, 1024 units each way,
 * in pieces of one 32-unit cell whose ends lie on the ground (pieces with an
 * end where there is none are left out). Without heights the grid is flat at
 * `y`.
 */
export function groundGrid(heights: Int16Array | null, x: number, z: number, y: number): GridPiece[] {
  const cx = Math.round(x / 128) * 128;
  const cz = Math.round(z / 128) * 128;
  const at = (px: number, pz: number) => (heights ? groundHeight(heights, px, pz) : y);
  const out: GridPiece[] = [];
  const piece = (x0: number, z0: number, x1: number, z1: number) => {
    const y0 = at(x0, z0);
    const y1 = at(x1, z1);
    if (y0 !== null && y1 !== null) out.push([x0, y0, z0, x1, y1, z1]);
  };
  for (let k = -8; k <= 8; k++)
    for (let s = -32; s < 32; s++) {
      piece(cx + 128 * k, cz + 32 * s, cx + 128 * k, cz + 32 * (s + 1));
      piece(cx + 32 * s, cz + 128 * k, cx + 32 * (s + 1), cz + 128 * k);
    }
  return out;
}

/** The camera's eye on the ground and the two ground directions bounding what it sees left and right. */
export function cameraWedge(c: FrameCamera): { x: number; z: number; left: { x: number; z: number }; ahead: { x: number; z: number }; right: { x: number; z: number } } | null {
  const r = c.rotation;
  const edge = (side: -1 | 0 | 1) => {
    const x = r[6] * c.projection + side * r[0] * SCREEN_CENTRE.x;
    const z = r[8] * c.projection + side * r[2] * SCREEN_CENTRE.x;
    const n = Math.hypot(x, z);
    return n > 0 ? { x: x / n, z: z / n } : null;
  };
  const [left, ahead, right] = [edge(-1), edge(0), edge(1)];
  if (!left || !ahead || !right || c.projection <= 0) return null;
  return { x: c.eye[0], z: c.eye[2], left, ahead, right };
}

/** The light pillar as the camera sees it: a column from its lower end up out of the screen, as wide as its radius there. */
export function pillarColumn(c: FrameCamera, p: LightPillar): { x: number; top: number; bottom: number; half: number } | null {
  const low = projectPoint(c, p.x, p.ground + p.bottom, p.z);
  if (!low) return null;
  // Its top as high as the camera can still see: a camera looking down has the sky behind it.
  let high = null;
  for (let up = 4096; up >= 64 && !high; up /= 2) high = projectPoint(c, p.x, p.ground + p.bottom - up, p.z);
  if (!high) return null;
  return { x: low.x, top: Math.min(high.y, low.y), bottom: Math.max(high.y, low.y), half: Math.max(1, (Math.max(0, p.radius) * c.projection) / low.depth) };
}

/** Where the text box picture goes: its full 232 × 56 at the window's place, or squeezed into the window while it opens and closes. */
export function windowPicturePlace(f: Frame): { x: number; y: number; w: number; h: number } | null {
  const r = f.windowRect;
  if (!f.window || r.w <= 0 || r.h <= 0) return null;
  // The picture is 4 rows taller than the window the game sizes; both share their middle.
  const h = Math.round((r.h * 56) / 52);
  return { x: r.x, y: r.y + Math.round(r.h / 2) + 2 - Math.round(h / 2), w: r.w, h };
}

/** How far the name plate picture (drawn at its resting place) moves while it slides in. */
export function plateShift(f: Frame): { dx: number; dy: number } | null {
  return f.bubble ? { dx: f.bubbleAt.x - 51, dy: f.bubbleAt.y - 155 } : null;
}

/** The system font cells of the page's first `count` glyphs at their screen places; characters the sheet lacks are left out. */
export function typedGlyphs(page: readonly (readonly [number, number, number])[] | undefined, count: number): { sx: number; sy: number; w: number; x: number; y: number }[] {
  const out = [];
  for (const [x, y, g] of (page ?? []).slice(0, Math.max(0, count))) {
    const cell = glyphCell(g);
    if (cell) out.push({ ...cell, x, y });
  }
  return out;
}

/** Glyph cells of a plain text written from (x, y) in the system font. */
export function textGlyphs(text: string, x: number, y: number): { sx: number; sy: number; w: number; x: number; y: number }[] {
  const out = [];
  for (const ch of text) {
    const cell = glyphCell(ch.codePointAt(0)!);
    if (cell) out.push({ ...cell, x, y });
    x += cell?.w ?? 8;
  }
  return out;
}

/** The answers' panel: flush with the text box's right edge, above it (below it for a box at the top), a row of 12 px per answer. */
export function menuPlace(entries: readonly string[], style: number): { x: number; y: number; w: number; h: number; rows: { x: number; y: number }[] } {
  const w = 8 * Math.max(1, ...entries.map((e) => e.length)) + 28;
  const h = 12 * entries.length + 12;
  const box = boxPlace(style);
  const x = box.x + 232 - w;
  const above = box.y - 6 - h;
  const y = above >= 4 ? above : box.y + 56 + 6;
  return { x, y, w, h, rows: entries.map((_, i) => ({ x: x + 20, y: y + 6 + 12 * i })) };
}

/** The fade's veil: black while fading out (levels 0–31), white for levels from 32; null with no fade. */
export function fadeVeil(fade: number): { colour: string; alpha: number } | null {
  const level = fade & 0x1f;
  if (level === 0) return null;
  return { colour: fade & 0x20 ? "#ffffff" : "#000000", alpha: level / 31 };
}

/** A point held inside the view by `inset` pixels: where a mark for something off the view goes. */
export function clampToView(px: number, py: number, inset: number): { px: number; py: number; inside: boolean } {
  const x = Math.min(VIEW_WIDTH - inset, Math.max(inset, px));
  const y = Math.min(VIEW_HEIGHT - inset, Math.max(inset, py));
  return { px: x, py: y, inside: x === px && y === py };
}

/** The line a name label goes on: moved down a line at a time while it would cover a label already placed. */
export function labelY(placed: readonly { x: number; y: number; w: number }[], x: number, y: number, w: number, line = 10): number {
  // At most one step per placed label: each step clears at least one of them.
  for (let n = 0; n <= placed.length && placed.some((l) => x < l.x + l.w && l.x < x + w && Math.abs(l.y - y) < line); n++) y += line;
  return y;
}
