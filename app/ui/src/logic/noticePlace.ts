// Where the stack of notices goes: a corner of the window that leaves the
// controls they report on uncovered.

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export type Corner = "bottom-right" | "top-right" | "bottom-left" | "top-left";

/** In order of preference: the usual corner first. */
export const CORNERS: readonly Corner[] = ["bottom-right", "top-right", "bottom-left", "top-left"];

export interface Frame {
  /** The window's size. */
  width: number;
  height: number;
  /** Space kept free at the top (the title bar). */
  top: number;
  /** Distance from the window's edges. */
  margin: number;
}

/** The stack's box in a corner. */
export function cornerBox(corner: Corner, stack: { width: number; height: number }, frame: Frame): Box {
  const left = corner.endsWith("right") ? frame.width - frame.margin - stack.width : frame.margin;
  const top = corner.startsWith("bottom") ? frame.height - frame.margin - stack.height : frame.top + frame.margin;
  return { left, top, width: stack.width, height: stack.height };
}

function overlap(a: Box, b: Box): number {
  const w = Math.min(a.left + a.width, b.left + b.width) - Math.max(a.left, b.left);
  const h = Math.min(a.top + a.height, b.top + b.height) - Math.max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

/**
 * The first corner whose stack covers none of `avoid` (the controls the
 * notices report on); when every corner covers one, the corner that covers
 * the least of them.
 */
export function placeNotices(stack: { width: number; height: number }, frame: Frame, avoid: readonly Box[]): Corner {
  let best: Corner = CORNERS[0];
  let bestCovered = Infinity;
  for (const corner of CORNERS) {
    const box = cornerBox(corner, stack, frame);
    const covered = avoid.reduce((sum, a) => sum + overlap(box, a), 0);
    if (covered === 0) return corner;
    if (covered < bestCovered) {
      best = corner;
      bestCovered = covered;
    }
  }
  return best;
}
