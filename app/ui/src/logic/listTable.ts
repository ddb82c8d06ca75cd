// Sorting and the saved layout (sort and column widths) of the pages' tables.

export type SortDir = "asc" | "desc";
export interface SortState {
  id: string;
  dir: SortDir;
}
export type SortKey = string | number | boolean | null | undefined;

/** What a table keeps in local storage under `tw:list:{name}`. */
export interface ListLayout {
  s?: SortState;
  w: Record<string, number>;
  /** Columns picked in the column chooser, the latest first. */
  c?: string[];
  /** Columns turned off in the column chooser. */
  x?: string[];
}

export const MIN_COLUMN_WIDTH = 32;

export const layoutKey = (name: string) => `tw:list:${name}`;

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

const missing = (k: SortKey) => k === null || k === undefined || k === "";

/** Compares two present keys: numbers by value, false before true, anything else as text. */
function compareKeys(a: Exclude<SortKey, null | undefined>, b: Exclude<SortKey, null | undefined>): number {
  if (typeof a === "number" && typeof b === "number") return a - b;
  if (typeof a === "boolean" && typeof b === "boolean") return Number(a) - Number(b);
  return collator.compare(String(a), String(b));
}

/**
 * Sorts rows by a key. Rows without a key go last in either direction; equal
 * keys keep the list order.
 */
export function sortRows<T>(rows: readonly T[], key: (row: T) => SortKey, dir: SortDir): T[] {
  const sign = dir === "asc" ? 1 : -1;
  return [...rows].sort((ra, rb) => {
    const a = key(ra);
    const b = key(rb);
    const ma = missing(a);
    const mb = missing(b);
    if (ma || mb) return Number(ma) - Number(mb);
    return sign * compareKeys(a as Exclude<SortKey, null | undefined>, b as Exclude<SortKey, null | undefined>);
  });
}

/** A header click: ascending, then descending, then unsorted. */
export function nextSort(current: SortState | undefined, id: string): SortState | undefined {
  if (!current || current.id !== id) return { id, dir: "asc" };
  return current.dir === "asc" ? { id, dir: "desc" } : undefined;
}

/** The saved layout; anything unreadable counts as nothing saved. */
export function readLayout(raw: string | null): ListLayout {
  const empty: ListLayout = { w: {} };
  if (!raw) return empty;
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return empty;
  }
  if (typeof value !== "object" || value === null) return empty;
  const { s, w, c, x } = value as { s?: unknown; w?: unknown; c?: unknown; x?: unknown };
  const layout: ListLayout = { w: {} };
  if (typeof s === "object" && s !== null) {
    const { id, dir } = s as { id?: unknown; dir?: unknown };
    if (typeof id === "string" && (dir === "asc" || dir === "desc")) layout.s = { id, dir };
  }
  if (typeof w === "object" && w !== null) {
    for (const [k, v] of Object.entries(w)) {
      if (typeof v === "number" && Number.isFinite(v)) layout.w[k] = Math.max(MIN_COLUMN_WIDTH, v);
    }
  }
  const ids = (v: unknown) => (Array.isArray(v) ? v.filter((id): id is string => typeof id === "string") : []);
  if (ids(c).length) layout.c = ids(c);
  if (ids(x).length) layout.x = ids(x);
  return layout;
}

export function writeLayout(layout: ListLayout): string {
  return JSON.stringify({
    ...(layout.s ? { s: layout.s } : {}),
    w: layout.w,
    ...(layout.c?.length ? { c: layout.c } : {}),
    ...(layout.x?.length ? { x: layout.x } : {}),
  });
}
