// What the shared number, text and select fields accept as the user types.

/** A typed number: taken when it is an optional sign and digits within the range. */
export type NumberEntry = { kind: "value"; value: number } | { kind: "invalid" };

export function readNumberText(text: string, min: number, max: number): NumberEntry {
  const t = text.trim();
  if (!/^[+-]?\d+$/.test(t)) return { kind: "invalid" };
  const value = Number(t);
  if (!Number.isSafeInteger(value) || value < min || value > max) return { kind: "invalid" };
  return { kind: "value", value: value === 0 ? 0 : value };
}

/** The range a number field takes, as a sentence: "A whole number from 0 to 65,535." */
export function rangeText(min: number, max: number): string {
  const n = (v: number) => (v < 0 ? `−${(-v).toLocaleString("en-US")}` : v.toLocaleString("en-US"));
  return `A whole number from ${n(min)} to ${n(max)}.`;
}

/** What a number field says after it put back a typed text it can't take; null when the text was taken. */
export function putBackText(text: string, value: number, min: number, max: number, signed = false): string | null {
  if (readNumberText(text, min, max).kind !== "invalid") return null;
  return `${text.trim() || "An empty field"} isn't taken: ${rangeText(min, max).replace(/^A/, "a")} It stays ${numberText(value, signed)}.`;
}

/** The value shown: signed fields put "+" before values of 0 and up. */
export function numberText(value: number, signed = false): string {
  return signed && value >= 0 ? `+${value}` : String(value);
}

/** Arrow Up and Down move by 1, by 10 with Shift; null when the result leaves the range or the key is another. */
export function steppedNumber(key: string, shift: boolean, value: number, min: number, max: number): number | null {
  const step = shift ? 10 : 1;
  const next = key === "ArrowUp" ? value + step : key === "ArrowDown" ? value - step : null;
  if (next === null || next < min || next > max) return null;
  return next;
}

/** Why a text can't be stored in a field with `room` characters, or null when it can. */
export function textProblem(text: string, room: number): string | null {
  if (text.length > room) return `At most ${room} characters fit here.`;
  for (const ch of text) {
    const c = ch.codePointAt(0)!;
    if (c < 0x20 || c > 0x7e) return `“${ch}” can't be stored: the game shows only plain ASCII letters, digits and signs.`;
  }
  return null;
}

/** Drops characters the game can't show, as the user types. */
export function plainAscii(text: string): string {
  return [...text].filter((ch) => {
    const c = ch.codePointAt(0)!;
    return c >= 0x20 && c <= 0x7e;
  }).join("");
}

export interface SelectOption<V> {
  value: V;
  label: string;
  hint?: string;
  /** Shown with a warning mark. */
  warn?: boolean;
}

/** Options whose label, value or hint hold the filter, ignoring case. */
export function filterOptions<V>(options: readonly SelectOption<V>[], filter: string): SelectOption<V>[] {
  const f = filter.trim().toLowerCase();
  if (f === "") return [...options];
  return options.filter(
    (o) => o.label.toLowerCase().includes(f) || String(o.value).toLowerCase().includes(f) || (o.hint ?? "").toLowerCase().includes(f),
  );
}

/** The chosen option's label, else "#" and the value. */
export function optionLabel<V>(options: readonly SelectOption<V>[], value: V): string {
  return options.find((o) => o.value === value)?.label ?? `#${String(value)}`;
}
