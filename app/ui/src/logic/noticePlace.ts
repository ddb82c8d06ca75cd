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

/** Where the stack stands: a corner, and its width there. */
export interface Placement {
  corner: Corner;
  width: number;
}

/** The narrowest the stack is made to stand beside a region kept clear; narrower, it covers the region instead. */
export const NARROWEST = 220;
/** The space left between the stack and a region it stands beside. */
const GAP = 8;

/**
 * Where the stack goes when `clear` lists regions where the user works (a
 * map they click on) that no notice may cover, besides the controls the
 * notices report on (`avoid`). The places tried: each corner at the stack's
 * width, then each corner with the stack made narrower (not below
 * `NARROWEST`) to stand beside the regions. Of the places clear of both, the
 * one covering least of the page's other controls (`others`); else of those
 * clear of the regions, the one covering least of the controls together;
 * else, as `placeNotices` does, the corner covering least of everything.
 */
export function placeStack(stack: { width: number; height: number }, frame: Frame, avoid: readonly Box[], clear: readonly Box[], others: readonly Box[] = []): Placement {
  const covered = (box: Box, boxes: readonly Box[]) => boxes.reduce((sum, b) => sum + overlap(box, b), 0);
  const full = CORNERS.map((corner) => ({ corner, width: stack.width, box: cornerBox(corner, stack, frame) }));
  const narrowed = CORNERS.flatMap((corner) => {
    const hit = clear.filter((c) => overlap(cornerBox(corner, stack, frame), c) > 0);
    if (hit.length === 0) return [];
    const width = corner.endsWith("right") ? frame.width - frame.margin - Math.max(...hit.map((c) => c.left + c.width)) - GAP : Math.min(...hit.map((c) => c.left)) - GAP - frame.margin;
    if (width < NARROWEST || width >= stack.width) return [];
    return [{ corner, width, box: cornerBox(corner, { width, height: stack.height }, frame) }];
  });
  const places = [...full, ...narrowed].filter((p) => covered(p.box, clear) === 0);
  const least = (list: typeof places, cost: (p: (typeof places)[number]) => number) =>
    list.reduce<(typeof places)[number] | null>((best, p) => (best === null || cost(p) < cost(best) ? p : best), null);
  const found = least(places.filter((p) => covered(p.box, avoid) === 0), (p) => covered(p.box, others)) ?? least(places, (p) => covered(p.box, avoid) + covered(p.box, others));
  if (found) return { corner: found.corner, width: found.width };
  return { corner: placeNotices(stack, frame, [...clear, ...avoid]), width: stack.width };
}
