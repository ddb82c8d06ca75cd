// Placing the sector map's text labels so no two boxes overlap: each label is
// centred where it belongs when it can be, kept inside the map, and put on
// the first of the given rows where it clears every label already there. A
// label that fits on no row is left out (its segment keeps its tooltip).

export interface LabelWish {
  /** Where the label wants its centre (or its end, for `anchor: "end"`). */
  x: number;
  width: number;
  anchor?: "middle" | "end" | "start";
}

export interface PlacedLabel {
  /** Left edge of the label's box. */
  left: number;
  width: number;
  /** Index into the rows; null when left out. */
  row: number | null;
}

/** Places labels in order of priority (earlier first) on `rows` rows within [0, total]. */
export function placeLabels(wishes: readonly LabelWish[], rows: number, total: number, gap = 6): PlacedLabel[] {
  const taken: { left: number; right: number }[][] = Array.from({ length: rows }, () => []);
  return wishes.map((w) => {
    const width = Math.min(w.width, total);
    const wanted = w.anchor === "end" ? w.x - width : w.anchor === "start" ? w.x : w.x - width / 2;
    const left = Math.min(Math.max(wanted, 0), total - width);
    const right = left + width;
    for (let r = 0; r < rows; r++) {
      if (taken[r].every((t) => right + gap <= t.left || left >= t.right + gap)) {
        taken[r].push({ left, right });
        return { left, width, row: r };
      }
    }
    return { left, width, row: null };
  });
}

/** Whether any two placed boxes on the same row overlap (for checks). */
export function anyOverlap(boxes: readonly { left: number; width: number; row: number | null }[]): boolean {
  for (let i = 0; i < boxes.length; i++) {
    for (let j = i + 1; j < boxes.length; j++) {
      const a = boxes[i];
      const b = boxes[j];
      if (a.row === null || a.row !== b.row) continue;
      if (a.left < b.left + b.width && b.left < a.left + a.width) return true;
    }
  }
  return false;
}

let measureContext: CanvasRenderingContext2D | null | undefined;

/** The width of `text` in the map's 11 px type; a rough figure where no canvas exists. */
export function textWidth(text: string, font = "11px system-ui, sans-serif"): number {
  if (measureContext === undefined) {
    measureContext = typeof document === "undefined" ? null : document.createElement("canvas").getContext("2d");
  }
  if (!measureContext) return text.length * 6.5;
  measureContext.font = font;
  return Math.ceil(measureContext.measureText(text).width);
}

/** A sentence broken into lines no wider than `max` (by `width`); a word wider than that stands on a line of its own. */
export function wrapWords(text: string, max: number, width: (s: string) => number): string[] {
  const lines: string[] = [];
  let line = "";
  for (const word of text.split(/\s+/).filter(Boolean)) {
    const next = line ? `${line} ${word}` : word;
    if (line && width(next) > max) {
      lines.push(line);
      line = word;
    } else line = next;
  }
  if (line) lines.push(line);
  return lines;
}

/**
 * Every how many marks of a scale a number is written, so the widest number
 * (`widest` pixels) keeps `gap` pixels from the next: 1, else 2, 4, 8, …
 * marks `spacing` pixels apart.
 */
export function labelStep(spacing: number, widest: number, gap = 4): number {
  let step = 1;
  while (step * spacing < widest + gap && step < 1024) step *= 2;
  return step;
}
