// The overview's new-game start: where a new game begins (the boot record of
// a base's executable) and what it starts with (levels, rubies, items and
// story flags given by the starter scene). The records the boot and start
// commands answer, and the texts and checks of the two rows and their dialogs.

import type { ProjectSummary } from "../ipc/types";

export interface BootInfo {
  supported: boolean;
  chunk: number;
  x: number;
  z: number;
  facing: number;
  pack: number | null;
  tablePack: boolean;
  starter: number | null;
  areasNamed: number;
  areaCapacity: number;
}

export interface BootPackOf {
  pack: number | null;
  table: boolean;
}

export interface StartMember {
  name: string;
  level: number;
  hp: number;
  pp: number;
  /** The maximum HP and PP at levels 1 to 99. */
  levels: [number, number][];
}

export interface StartCard {
  supported: boolean;
  reason: string | null;
  knight: StartMember;
  babyMember: StartMember;
  baby: boolean;
  rubies: number | null;
  items: number[];
  flags: number[];
  rubiesNow: number;
  pack: number | null;
  starter: number | null;
  extraOps: number;
  baseEquipped: number[];
  baseKeyItems: number[];
  itemRoom: number;
  keyRoom: number;
  flagCount: number;
}

export interface StartEdit {
  level: number;
  babyLevel: number;
  baby: boolean;
  rubies: number | null;
  items: number[];
  flags: number[];
}

export interface BootSetReply {
  project: ProjectSummary | null;
  info: BootInfo;
}

export interface StartSetReply {
  project: ProjectSummary | null;
  info: StartCard;
}

export const FACING_ARROWS = ["↑", "↗", "→", "↘", "↓", "↙", "←", "↖"] as const;
export const FACING_NAMES = ["up (+z)", "up and right", "right (+x)", "down and right", "down (−z)", "down and left", "left (−x)", "up and left"] as const;

export const FIRST_NEW_AREA = 1328;
const KNIGHTS_HOUSE = 326;
const LAST_GAME_CHUNK = 523;
const NO_PACK = 17;
const LAST_PACK = 49;
const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

/** The start position row: its line and its tooltip. */
export function startPositionLine(b: BootInfo): { text: string; title: string } {
  const arrow = FACING_ARROWS[b.facing] ?? "?";
  const parts = [
    `chunk/${b.chunk}${b.chunk >= FIRST_NEW_AREA ? " · new area" : b.chunk === KNIGHTS_HOUSE ? " · the Knight's house" : ""}`,
    b.pack === null ? "no NPC pack" : `npc/${b.pack}`,
    arrow,
  ];
  if (b.starter === null) parts.push("no starter scene");
  return { text: parts.join(" · "), title: `x ${b.x} · z ${b.z}, facing ${arrow}` };
}

/** A chunk a new game can start on: one of the game's, or one of the project's new areas. */
export function chunkValid(chunk: number | null, newAreas: readonly number[]): boolean {
  if (chunk === null || !Number.isInteger(chunk) || chunk < 0) return false;
  return chunk <= LAST_GAME_CHUNK || newAreas.includes(chunk);
}

export function chunkHint(chunk: number | null, newAreas: readonly number[]): string {
  if (!chunkValid(chunk, newAreas)) return "0–523, or one of this project's new areas";
  return chunk! >= FIRST_NEW_AREA ? "A new area of this project" : "A chunk of the game";
}

/** The pack field's hint, from what `boot_pack_of` answered for the chunk. */
export function packHint(chunk: number, answer: BootPackOf): string {
  if (answer.table && answer.pack !== null) return `chunk/${chunk} is in the pack table, which loads npc/${answer.pack} there.`;
  return `The pack chunk/${chunk} loads${answer.pack !== null ? " (the one a door or the area table names now)" : ""}. Its people, examine spots and the starter scene live there.`;
}

/** A pack a start can name: 0 to 49 other than 17. */
export function packValid(text: string): boolean {
  if (!/^\d+$/.test(text)) return false;
  const n = Number(text);
  return n <= LAST_PACK && n !== NO_PACK;
}

export function canStartHere(chunk: number | null, newAreas: readonly number[], locked: boolean, pack: string): boolean {
  return chunkValid(chunk, newAreas) && (locked || packValid(pack));
}

export function startMovedNotice(chunk: number, info: BootInfo): { title: string; detail: string } {
  const pack = info.pack === null ? "" : `npc/${info.pack} loads there`;
  return {
    title: `A new game starts on chunk/${chunk}`,
    detail: pack === "" ? "" : info.starter !== null ? `${pack}, and its starter scene shows the Knight.` : `${pack}.`,
  };
}

/** The start card row's lines. */
export function startCardLines(c: StartCard, readOnly: boolean): string[] {
  const who = c.baby ? `Knight lv ${c.knight.level} and the Baby lv ${c.babyMember.level}` : `Knight lv ${c.knight.level}, alone`;
  const counts: string[] = [];
  if (c.rubies !== null && c.rubies > 0) counts.push(`${c.rubies.toLocaleString("en-US")} rubies`);
  if (c.items.length > 0) counts.push(plural(c.items.length, "item"));
  if (c.flags.length > 0) counts.push(plural(c.flags.length, "flag"));
  const why = readOnly ? "A new game starts as the disc's own opening does." : (c.reason ?? "");
  return [who, counts.join(" · "), why].filter((l) => l !== "");
}

/** Digits only, never above 99. */
export function levelInput(text: string): string {
  const digits = text.replace(/\D/g, "");
  if (digits === "") return "";
  return String(Math.min(99, Number(digits)));
}

const levelOk = (text: string) => /^\d+$/.test(text) && Number(text) >= 1 && Number(text) <= 99;
const MAX_RUBIES = 999_999;

export function canSaveStart(level: string, babyLevel: string, rubies: string): boolean {
  const rubiesOk = rubies === "" || (/^\d+$/.test(rubies) && Number(rubies) <= MAX_RUBIES);
  return levelOk(level) && levelOk(babyLevel) && rubiesOk;
}

/** The flag typed in hex, with or without "0x": its number, or null with nothing parsed. */
export function parseFlag(text: string): number | null {
  const m = /^\s*(?:0x)?([0-9a-f]+)\s*$/i.exec(text);
  return m ? parseInt(m[1], 16) : null;
}

/** Why a flag can't be set at the start, or null when it can. */
export function flagRefusal(flag: number, flagCount: number, listed: readonly number[]): string | null {
  if (flag === 0) return "Flag 0 is always set.";
  if (flag === 249 || flag === 254) return "The Baby switch sets this one.";
  if (flag === 252 || flag === 255) return "The starter scene clears this one.";
  if (flag === 253) return "SET 0xFD wipes flags 0–63 instead.";
  if (flag >= flagCount) return `This engine has flags up to 0x${(flagCount - 1).toString(16).toUpperCase().padStart(3, "0")}.`;
  if (listed.includes(flag)) return "Already in the list.";
  return null;
}

export const flagText = (flag: number) => `0x${flag.toString(16).toUpperCase().padStart(3, "0")}`;

export type ItemKind = "item" | "key" | "toy";

/** The kind of an item number: 1 to 197 items, 500 to 516 key items, 1000 to 1071 Zazizi Ruzs. */
export function itemKind(n: number): ItemKind | null {
  if (n >= 1 && n <= 197) return "item";
  if (n >= 500 && n <= 516) return "key";
  if (n >= 1000 && n <= 1071) return "toy";
  return null;
}

/** The number a game item is listed under: a key item numbered 198 to 499 in the game data moves up by 302. */
export const listedNumber = (n: number) => (n >= 198 && n <= 499 ? n + 302 : n);

export function itemCounts(items: readonly number[], c: Pick<StartCard, "itemRoom" | "keyRoom">): string {
  const n = (k: ItemKind) => items.filter((i) => itemKind(i) === k).length;
  return `${n("item")}/${c.itemRoom} items · ${n("key")}/${c.keyRoom} key items · ${n("toy")} toys`;
}

/** Why an item can't be added, or null. */
export function itemRefusal(item: number, items: readonly number[], c: Pick<StartCard, "itemRoom" | "keyRoom">): string | null {
  const kind = itemKind(item);
  if (kind === "toy") return items.includes(item) ? "in the list" : null;
  const room = kind === "key" ? c.keyRoom : c.itemRoom;
  return items.filter((i) => itemKind(i) === kind).length >= room ? "no room" : null;
}

/** The search: by part of the name, or the exact number; at most 60 items and 40 of each other kind. */
export function searchItems(all: readonly { id: number; name: string }[], query: string): { id: number; name: string }[] {
  const q = query.trim().toLowerCase();
  const limit: Record<ItemKind, number> = { item: 60, key: 40, toy: 40 };
  const out: { id: number; name: string }[] = [];
  for (const it of all) {
    const kind = itemKind(it.id);
    if (!kind || limit[kind] === 0) continue;
    if (q !== "" && !it.name.toLowerCase().includes(q) && String(it.id) !== q) continue;
    limit[kind] -= 1;
    out.push(it);
  }
  return out;
}

export function savedStartDetail(e: StartEdit, c: StartCard): string {
  const party = e.baby ? `The Knight at level ${e.level} with the Baby at level ${e.babyLevel}` : `The Knight at level ${e.level}, alone`;
  const rubies = e.rubies ?? c.rubiesNow;
  return `${party}, ${rubies.toLocaleString("en-US")} rubies. npc/${c.pack ?? "?"}'s starter scene gives it.`;
}
