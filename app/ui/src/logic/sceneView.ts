// Where the Scenes page's top-down view puts the actors of a played scene: one
// fixed framing for the whole run (so marks move, not the view), +x to the
// right and +z up, and the text box where the game draws it.

import type { Frame, FrameActor } from "./scenePlayback";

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
