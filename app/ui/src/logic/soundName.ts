// The Audio page names added sounds in place; only a changed name is sent.

/** The name to send for a sound named `name` when `typed` is in its field, or null when nothing changed. */
export function renamedTo(name: string | null, typed: string): string | null {
  const next = typed.trim();
  return next === (name ?? "").trim() ? null : next;
}
