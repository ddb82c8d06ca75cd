// Laying a change made elsewhere (an agent, another window) under what the
// user has typed and not yet saved, value by value: a value the user left as
// it was takes the outside value; a value the user changed stays the user's,
// and when the outside changed it too, to something else, the two clashed.

/** Equal JSON values: the same scalars, arrays of equal items, objects of the same keys with equal values. */
export function deepEqual(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (Array.isArray(a) && Array.isArray(b)) return a.length === b.length && a.every((v, i) => deepEqual(v, b[i]));
  if (isPlain(a) && isPlain(b)) {
    const ka = Object.keys(a);
    const kb = Object.keys(b);
    return ka.length === kb.length && ka.every((k) => Object.hasOwn(b, k) && deepEqual(a[k], b[k]));
  }
  return false;
}

const isPlain = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/** A value both sides changed, to different values: the user's is kept. */
export interface Clash {
  /** The keys leading to the value, outermost first; empty for the whole value. */
  path: string[];
  mine: unknown;
  theirs: unknown;
}

export interface Merged<T> {
  value: T;
  clashes: Clash[];
}

/**
 * `mine` (the user's unsaved value, made from `base`) laid over `theirs` (the
 * value as it is now saved): objects key by key, anything else (numbers,
 * texts, arrays) whole. A key missing on a side counts as undefined there;
 * a merged undefined leaves the key out.
 */
export function mergeByField<T>(base: T, mine: T, theirs: T): Merged<T> {
  const clashes: Clash[] = [];
  const value = mergeAt(base, mine, theirs, [], clashes) as T;
  return { value, clashes };
}

function mergeAt(base: unknown, mine: unknown, theirs: unknown, path: string[], clashes: Clash[]): unknown {
  if (deepEqual(mine, base)) return theirs;
  if (deepEqual(theirs, base) || deepEqual(theirs, mine)) return mine;
  if (isPlain(base) && isPlain(mine) && isPlain(theirs)) {
    const out: Record<string, unknown> = {};
    const keys = new Set([...Object.keys(theirs), ...Object.keys(mine)]);
    for (const k of keys) {
      const v = mergeAt(base[k], mine[k], theirs[k], [...path, k], clashes);
      if (v !== undefined) out[k] = v;
    }
    return out;
  }
  clashes.push({ path, mine, theirs });
  return mine;
}
