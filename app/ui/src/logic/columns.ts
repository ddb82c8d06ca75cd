// Which columns of a table fit the width it has, and the column chooser that
// reaches the others: every column is either shown or one click away.

export interface ColumnSpec {
  id: string;
  label: string;
  /** The narrowest it can be and still be read. */
  min: number;
  /** Always shown (the row's marker and its id). */
  always?: boolean;
}

/** What the user chose: columns turned off, and columns picked, the latest first. */
export interface ColumnChoice {
  off: readonly string[];
  picked: readonly string[];
}

export const NO_CHOICE: ColumnChoice = { off: [], picked: [] };

export interface ColumnFit {
  /** Shown, in the table's order. */
  shown: string[];
  /** Wanted but left out for want of room. */
  noRoom: string[];
  /** Turned off by the user. */
  off: string[];
}

/**
 * Fits columns into `room` pixels: the columns that are always shown first,
 * then those the user picked (latest first), then the rest in the table's
 * order, each while its narrowest width still fits; a column the user turned
 * off is never shown.
 */
export function fitColumns(columns: readonly ColumnSpec[], choice: ColumnChoice, room: number): ColumnFit {
  const known = new Set(columns.map((c) => c.id));
  const off = new Set(choice.off.filter((id) => known.has(id) && !columns.find((c) => c.id === id)?.always));
  const order = [
    ...columns.filter((c) => c.always),
    ...choice.picked.flatMap((id) => columns.filter((c) => c.id === id && !c.always)),
    ...columns.filter((c) => !c.always && !choice.picked.includes(c.id)),
  ];
  const taken = new Set<string>();
  let used = 0;
  for (const c of order) {
    if (off.has(c.id) || taken.has(c.id)) continue;
    if (c.always || used + c.min <= room) {
      taken.add(c.id);
      used += c.min;
    }
  }
  return {
    shown: columns.filter((c) => taken.has(c.id)).map((c) => c.id),
    noRoom: columns.filter((c) => !taken.has(c.id) && !off.has(c.id)).map((c) => c.id),
    off: columns.filter((c) => off.has(c.id)).map((c) => c.id),
  };
}

/**
 * A click in the chooser: a shown column is turned off; a hidden one (off, or
 * without room) is picked first, so it is shown and the last of the others
 * gives way.
 */
export function toggleColumn(choice: ColumnChoice, fit: ColumnFit, id: string): ColumnChoice {
  if (fit.shown.includes(id)) return { off: [...choice.off.filter((c) => c !== id), id], picked: choice.picked.filter((c) => c !== id) };
  return { off: choice.off.filter((c) => c !== id), picked: [id, ...choice.picked.filter((c) => c !== id)] };
}

/** The chooser's button: "Columns", with how many are hidden. */
export function chooserLabel(fit: ColumnFit): string {
  const hidden = fit.noRoom.length + fit.off.length;
  return hidden > 0 ? `Columns · ${hidden} hidden` : "Columns";
}

/**
 * The shown columns' widths in pixels: each its narrowest, and the room left
 * shared out by their preferred widths (`preferred`, the user's or the
 * table's), so no column is drawn narrower than it can be read.
 */
export function columnWidths(shown: readonly (ColumnSpec & { width: number })[], room: number, preferred: Record<string, number> = {}): number[] {
  const want = shown.map((c) => preferred[c.id] ?? c.width);
  const spare = Math.max(0, room - shown.reduce((t, c) => t + c.min, 0));
  const total = want.reduce((t, w) => t + w, 0) || 1;
  return shown.map((c, i) => Math.floor(c.min + (spare * want[i]) / total));
}

/** A column that is left out, when it must be, by its rank: the lowest `drop` goes first, one without it never. */
export interface RankedColumn {
  id: string;
  width: number;
  drop?: number;
}

/**
 * The ids of the columns that fit `room` pixels at their widths: those that
 * are never left out, then the others from the highest `drop` down (the
 * earlier first on a tie), each while it still fits.
 */
export function fitByRank(columns: readonly RankedColumn[], room: number): Set<string> {
  const ranked = columns
    .map((c, i) => ({ c, i }))
    .sort((a, b) => (a.c.drop === undefined ? -1 : 0) - (b.c.drop === undefined ? -1 : 0) || (b.c.drop ?? 0) - (a.c.drop ?? 0) || a.i - b.i)
    .map(({ c }): ColumnSpec => ({ id: c.id, label: c.id, min: c.width, always: c.drop === undefined }));
  return new Set(fitColumns(ranked, NO_CHOICE, room).shown);
}
