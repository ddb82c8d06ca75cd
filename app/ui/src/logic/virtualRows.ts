// The rows of a long list that are drawn: those in view plus a few either side,
// with spacers standing in for the rest, so a list of thousands keeps few rows
// in the page.

export interface RowWindow {
  /** First and one past the last row drawn. */
  first: number;
  end: number;
  /** Heights of the spacers before and after the drawn rows. */
  before: number;
  after: number;
}

export const OVERSCAN_ROWS = 8;

export function rowWindow(count: number, rowHeight: number, scrollTop: number, viewport: number, overscan = OVERSCAN_ROWS): RowWindow {
  if (count <= 0 || rowHeight <= 0) return { first: 0, end: 0, before: 0, after: 0 };
  const top = Math.max(0, scrollTop);
  const first = Math.max(0, Math.min(count - 1, Math.floor(top / rowHeight)) - overscan);
  const end = Math.min(count, Math.ceil((top + Math.max(0, viewport)) / rowHeight) + overscan);
  return { first, end, before: first * rowHeight, after: (count - end) * rowHeight };
}

/**
 * The scroll position that shows row `index`: unchanged when the row is
 * already wholly in view, else the nearest edge, or the row in the middle when
 * `middle` is asked.
 */
export function scrollFor(index: number, rowHeight: number, scrollTop: number, viewport: number, middle = false): number {
  const top = index * rowHeight;
  const bottom = top + rowHeight;
  if (middle) return Math.max(0, Math.round(top + rowHeight / 2 - viewport / 2));
  if (top < scrollTop) return top;
  if (bottom > scrollTop + viewport) return Math.max(0, bottom - viewport);
  return scrollTop;
}

/** The row a key moves to from `index` (−1: none chosen), kept within the list; null for other keys. */
export function rowAfterKey(key: string, index: number, count: number, pageRows: number): number | null {
  if (count <= 0) return null;
  const last = count - 1;
  switch (key) {
    case "ArrowDown":
      return Math.min(last, index + 1);
    case "ArrowUp":
      return index < 0 ? 0 : Math.max(0, index - 1);
    case "PageDown":
      return Math.min(last, Math.max(0, index) + Math.max(1, pageRows));
    case "PageUp":
      return Math.max(0, index - Math.max(1, pageRows));
    case "Home":
      return 0;
    case "End":
      return last;
    default:
      return null;
  }
}
