// The World editor's Place tool: examine spots (a bed, a sign or a chest)
// and copies of a character added at a clicked cell, the chest's free flag,
// the pack budget checks made before sending, and the texts of the tool bar
// and its notices.

import { type CharacterBudget, signed } from "./worldEdit";

export type SpotKind = "bed" | "sign" | "chest";

export const SPOT_KINDS: readonly { value: SpotKind; label: string; hint: string }[] = [
  { value: "bed", label: "Bed", hint: "asks to rest, then rests and offers the save (INN on this chunk)" },
  { value: "sign", label: "Sign", hint: "shows one line" },
  { value: "chest", label: "Chest", hint: "gives an item once, with a flag of its own" },
];

export interface PackBudgetRow {
  pack: number;
  budget: CharacterBudget;
}

export interface PlaceState {
  kind: "character" | "spot";
  spot: SpotKind;
  signLine: string;
  chestItem: number | null;
  chestFlag: number | null;
  takenFlags: number[];
  facing: number;
  busy: boolean;
}

export const START_PLACE: PlaceState = { kind: "character", spot: "bed", signLine: "", chestItem: null, chestFlag: null, takenFlags: [], facing: 4, busy: false };

/** A flag as the page writes it: "0x" and three upper-case hexadecimal digits. */
export const flagHex = (flag: number) => `0x${flag.toString(16).toUpperCase().padStart(3, "0")}`;

/**
 * The chest's free flag: the first not taken since the page opened, used by
 * no script of the game and named by none of the flag list, from 512 up to
 * the base's flag count, then 256 to 511, then 64 to 239; null when none is.
 */
export function freeChestFlag(used: ReadonlySet<number>, taken: readonly number[], flagCount = 512): number | null {
  const ranges: [number, number][] = [
    [512, flagCount - 1],
    [256, 511],
    [64, 239],
  ];
  for (const [lo, hi] of ranges) {
    for (let f = lo; f <= hi; f++) if (!used.has(f) && !taken.includes(f)) return f;
  }
  return null;
}

/** The flags the game's scripts use (the flag index's sites) and the flags the list names. */
export function usedFlags(index: { sites: Record<string, unknown[]>; known: Record<string, string> } | null): Set<number> {
  const out = new Set<number>();
  if (!index) return out;
  for (const [k, sites] of Object.entries(index.sites)) if (sites.length > 0) out.add(Number(k));
  for (const k of Object.keys(index.known)) out.add(Number(k));
  return out;
}

/** The preset `edits_spot_add` takes. */
export function spotPreset(s: PlaceState): { kind: "bed" } | { kind: "sign"; line: string } | { kind: "chest"; item: number; flag: number } | null {
  if (s.spot === "bed") return { kind: "bed" };
  if (s.spot === "sign") return s.signLine.trim() === "" ? null : { kind: "sign", line: s.signLine };
  return s.chestItem === null || s.chestFlag === null ? null : { kind: "chest", item: s.chestItem, flag: s.chestFlag };
}

/** Why a click can't add the spot yet, as a notice; null when it can. */
export function spotNotReady(s: PlaceState): { title: string; body: string } | null {
  if (s.spot === "sign" && s.signLine.trim() === "") return { title: "Write the sign's line first", body: "Type what it says in the bar above the view, then click." };
  if (s.spot === "chest" && (s.chestItem === null || s.chestFlag === null)) {
    return { title: "Choose the chest's item first", body: s.chestFlag === null ? "Looking for a free flag…" : "Pick an item in the bar above the view." };
  }
  return null;
}

const RECORDS_FULL = (pack: number) => `npc/${pack} has no room for more records: they take the bytes its trigger table 2 had.`;

/**
 * The budget check before adding a spot (records) or a character; null when
 * it fits or nothing can be checked (no pack, no budget).
 */
export function budgetRefusal(
  what: "spot" | "character",
  pack: number | null,
  chunk: number,
  budget: CharacterBudget | null,
  rows: readonly PackBudgetRow[],
): { title: string; body: string } | null {
  if (pack === null || !budget) return null;
  let text: string;
  if (what === "spot") {
    if (budget.recordsLeft > 0) return null;
    text = RECORDS_FULL(pack);
  } else {
    if (budget.charactersLeft > 0) return null;
    if (budget.characters >= budget.limit) {
      text = `npc/${pack}'s ${budget.limit} character slots are used`;
      if (budget.takenOut > 0) text += `, ${budget.takenOut} of them by retail actors the blank slate took out (they keep their slot)`;
      text += ".";
      if (budget.recordsLeft > 0) text += " Examine spots still fit: they take no slot.";
    } else {
      text = RECORDS_FULL(pack);
    }
  }
  if (chunk >= 1328) text += ` Chunk ${chunk} runs on npc/${pack} because of the door into it; link it from a chunk whose pack has room instead.`;
  const room = (b: CharacterBudget) => (what === "spot" ? b.recordsLeft : b.charactersLeft);
  const others = rows
    .filter((r) => r.pack !== pack && room(r.budget) > 0)
    .sort((a, b) => room(b.budget) - room(a.budget) || a.pack - b.pack)
    .slice(0, 4);
  if (others.length > 0) text += ` Packs with room: ${others.map((r) => `npc/${r.pack} (${room(r.budget)})`).join(", ")}.`;
  return { title: what === "spot" ? "This pack can't take another record" : "This pack can't take another character", body: text };
}

/** The Place tool's hint in spot mode. */
export function spotHint(spot: SpotKind, pack: number | null, budget: CharacterBudget | null): string {
  const k = SPOT_KINDS.find((s) => s.value === spot)!;
  if (pack !== null && budget && budget.recordsLeft === 0) return `npc/${pack} has no room for more records (they take the bytes its trigger table 2 had).`;
  const room = pack === null ? "" : budget ? ` No character slot; npc/${pack} has room for ${budget.recordsLeft} more records.` : " No character slot.";
  return `Click where the Knight examines it: a ${k.label.toLowerCase()} ${k.hint}.${room}`;
}

/** The notice after a spot was added. */
export function spotAddedNotice(
  reply: { pack: number; slot: number; label: string; wake: [number, number] | null },
  cell: [number, number],
  chunk: number,
  s: PlaceState,
  itemName: string,
): { title: string; body: string } {
  const what =
    s.spot === "bed"
      ? `It asks to rest, then rests and offers the save, waking at (${signed(reply.wake?.[0] ?? 0)}, ${signed(reply.wake?.[1] ?? 0)}).`
      : s.spot === "sign"
        ? "It shows its line."
        : `It gives ${itemName} once (flag ${flagHex(s.chestFlag ?? 0)}).`;
  return { title: `${reply.label} added at cell ${cell[0]}, ${cell[1]}`, body: `Examine spot ${reply.slot} of npc/${reply.pack}, on chunk ${chunk}. ${what} Edit its script in Events.` };
}
