// The page's model of one memory-card save: it decodes the 768 slot bytes a
// card read returns, builds the edit a write sends, checks it, lists pending
// changes, keeps an undo history and previews the slot the back end will write.

import { formatFlag } from "./flagList";

export const SLOT_BYTES = 0x300;
export const SLOT_ON_BLOCK = 0xc00;
const PROGRESS = 0x2c;
const BODY_SUM = 0x2f4;

export interface SaveItemSlot {
  equipped: boolean;
  id: number;
}

export interface SaveEdit {
  knightName: string;
  babyName: string;
  thirdName: string;
  rubies: number;
  playFrames: number;
  steps: number;
  map: number;
  x: number;
  h: number;
  z: number;
  savePoint: number;
  flags: number[];
  toys: number[];
  items: SaveItemSlot[];
}

export interface PartyRecord {
  name: string;
  hp: number;
  pp: number;
  maxHp: number;
  maxPp: number;
  level: number;
  agility: number;
  strength: number;
  power: number;
  ppGrowth: number;
  luck: number;
  weaponElement: number;
  affinity: number;
  exp: number;
}

/** The page's decoding of a slot: the editable fields, and some shown only. */
export interface SlotView extends SaveEdit {
  level: number;
  location: string;
  party: PartyRecord[];
  keyItems: number[];
  baby: number[];
  stockHeader: number;
  gameStateBits: number;
  contextByte: number;
  returnWarp: number[];
  contextWords: number[];
}

/** The event-flag words a save holds for a base with `flagCount` flags (512 without one). */
export function flagWordCount(flagCount: number | null | undefined): number {
  const f = Math.min(672, Math.max(512, flagCount ?? 512));
  return Math.floor(f / 32);
}

export function flagWordOffset(word: number): number {
  if (word <= 15) return 0x2c + 4 * word;
  if (word === 16) return 0x1e0;
  return 0x1ec + 4 * (word - 17);
}

const u16 = (s: Uint8Array, at: number) => s[at] | (s[at + 1] << 8);
const i16 = (s: Uint8Array, at: number) => (u16(s, at) << 16) >> 16;
const u32 = (s: Uint8Array, at: number) => (s[at] | (s[at + 1] << 8) | (s[at + 2] << 16) | (s[at + 3] << 24)) >>> 0;

function put16(s: Uint8Array, at: number, v: number) {
  s[at] = v & 0xff;
  s[at + 1] = (v >> 8) & 0xff;
}
function put32(s: Uint8Array, at: number, v: number) {
  for (let i = 0; i < 4; i++) s[at + i] = (v >>> (8 * i)) & 0xff;
}

function readText(s: Uint8Array, at: number, len: number): string {
  let out = "";
  for (let i = 0; i < len && s[at + i] !== 0; i++) out += String.fromCharCode(s[at + i]);
  return out;
}
function writeText(s: Uint8Array, at: number, text: string) {
  for (let i = 0; i < 12; i++) s[at + i] = i < text.length ? text.charCodeAt(i) & 0xff : 0;
}

function partyRecord(s: Uint8Array, at: number): PartyRecord {
  return {
    name: readText(s, at, 12),
    hp: u16(s, at + 12),
    pp: u16(s, at + 14),
    maxHp: u16(s, at + 16),
    maxPp: u16(s, at + 18),
    level: u16(s, at + 20),
    agility: u16(s, at + 22),
    strength: u16(s, at + 24),
    power: u16(s, at + 26),
    ppGrowth: u16(s, at + 28),
    luck: s[at + 30],
    weaponElement: s[at + 31],
    affinity: u32(s, at + 32),
    exp: u32(s, at + 36) | 0,
  };
}

/**
 * A save's head line in the card's block list. The game names the Knight
 * before its first save and starts him at level 1, so a slot with no name
 * and level 0 holds no game the game wrote (a blank or made-up slot): it
 * reads "(no name)", and the level is given only when there is one.
 */
export function saveListTitle(v: Pick<SlotView, "knightName" | "level">): string {
  const name = v.knightName.trim() === "" ? "(no name)" : v.knightName;
  return v.level > 0 ? `${name} · Lv ${v.level}` : name;
}

export function decodeSlotView(slot: Uint8Array, words: number): SlotView {
  return {
    knightName: readText(slot, 0x174, 12),
    babyName: readText(slot, 0x19c, 12),
    thirdName: readText(slot, 0x07c, 12),
    rubies: u32(slot, 0x078),
    playFrames: u32(slot, 0x0fc),
    steps: u32(slot, 0x100),
    map: u16(slot, 0x088),
    x: i16(slot, 0x08a),
    h: i16(slot, 0x08c),
    z: i16(slot, 0x08e),
    savePoint: slot[0x123],
    flags: Array.from({ length: words }, (_, i) => u32(slot, flagWordOffset(i))),
    toys: [0, 1, 2].map((i) => u32(slot, 0x06c + 4 * i)),
    items: Array.from({ length: 20 }, (_, k) => ({ equipped: slot[0x14c + 2 * k] !== 0, id: slot[0x14d + 2 * k] })),
    level: u16(slot, 0x002),
    location: readText(slot, 0x104, 20),
    party: [partyRecord(slot, 0x174), partyRecord(slot, 0x19c)],
    keyItems: Array.from({ length: 20 }, (_, k) => slot[0x125 + 2 * k]).filter((id) => id !== 0),
    baby: Array.from({ length: 6 }, (_, i) => u32(slot, 0x1c4 + 4 * i)),
    stockHeader: u16(slot, 0x1dc),
    gameStateBits: u16(slot, 0x1de),
    contextByte: slot[0x122],
    returnWarp: Array.from({ length: 5 }, (_, i) => u16(slot, 0x118 + 2 * i)),
    contextWords: Array.from({ length: 8 }, (_, i) => u32(slot, 0x2d4 + 4 * i)),
  };
}

export function editFromView(v: SlotView): SaveEdit {
  return {
    knightName: v.knightName,
    babyName: v.babyName,
    thirdName: v.thirdName,
    rubies: v.rubies,
    playFrames: v.playFrames,
    steps: v.steps,
    map: v.map,
    x: v.x,
    h: v.h,
    z: v.z,
    savePoint: v.savePoint,
    flags: [...v.flags],
    toys: [...v.toys],
    items: v.items.map((i) => ({ ...i })),
  };
}

export function previewSlot(stored: Uint8Array, e: SaveEdit): Uint8Array {
  const s = stored.slice(0, SLOT_BYTES);
  writeText(s, 0x174, e.knightName);
  writeText(s, 0x008, e.knightName);
  writeText(s, 0x19c, e.babyName);
  writeText(s, 0x07c, e.thirdName);
  put32(s, 0x078, e.rubies);
  put32(s, 0x0fc, e.playFrames);
  put32(s, 0x004, e.playFrames);
  put32(s, 0x100, e.steps);
  put16(s, 0x088, e.map);
  put16(s, 0x08a, e.x);
  put16(s, 0x08c, e.h);
  put16(s, 0x08e, e.z);
  s[0x123] = e.savePoint & 0xff;
  s[0x028] = e.savePoint & 0xff;
  e.flags.forEach((w, i) => put32(s, flagWordOffset(i), w));
  e.toys.forEach((w, i) => put32(s, 0x06c + 4 * i, w));
  e.items.forEach((it, k) => {
    s[0x14c + 2 * k] = it.equipped ? 1 : 0;
    s[0x14d + 2 * k] = it.id & 0xff;
  });
  return s;
}

/** The body sum as the back end stores it: NOT of the first 191 words with the stored sum counted as 0. */
export function previewBodySum(slot: Uint8Array): number {
  const s = slot.slice(0, SLOT_BYTES);
  put32(s, BODY_SUM, 0);
  let sum = 0;
  for (let i = 0; i < 191; i++) sum = (sum + u32(s, 4 * i)) >>> 0;
  return ~sum >>> 0;
}

export const storedBodySum = (slot: Uint8Array) => u32(slot, BODY_SUM);

/** The slot a write is expected to give back: the preview with its body sum in place. */
export function expectedSlot(stored: Uint8Array, e: SaveEdit): Uint8Array {
  const s = previewSlot(stored, e);
  put32(s, BODY_SUM, previewBodySum(s));
  return s;
}

export type FieldKey =
  | "flags"
  | "toys"
  | "rubies"
  | "thirdName"
  | "map"
  | "position"
  | "playFrames"
  | "steps"
  | "savePoint"
  | "items"
  | "knightName"
  | "babyName";

export const FIELDS: Record<FieldKey, { label: string; start: number; end: number; tab: string }> = {
  flags: { label: "Event flags", start: 0x00, end: 0x40, tab: "Flags" },
  toys: { label: "Quinder Toys", start: 0x40, end: 0x4c, tab: "Toys" },
  rubies: { label: "Rubies", start: 0x4c, end: 0x50, tab: "Overview" },
  thirdName: { label: "Jungo son's name", start: 0x50, end: 0x5c, tab: "Overview" },
  map: { label: "Map", start: 0x5c, end: 0x5e, tab: "Position" },
  position: { label: "Position", start: 0x5e, end: 0x64, tab: "Position" },
  playFrames: { label: "Play time", start: 0xd0, end: 0xd4, tab: "Overview" },
  steps: { label: "Steps", start: 0xd4, end: 0xd8, tab: "Overview" },
  savePoint: { label: "Save point", start: 0xf7, end: 0xf8, tab: "Position" },
  items: { label: "Inventory", start: 0x120, end: 0x148, tab: "Inventory" },
  knightName: { label: "Knight name", start: 0x148, end: 0x154, tab: "Overview" },
  babyName: { label: "Baby name", start: 0x170, end: 0x17c, tab: "Overview" },
};

export interface SaveChange {
  key: FieldKey;
  label: string;
  range: [number, number];
  old: string;
  now: string;
}

// One formatter for every call: toLocaleString makes a new one each time,
// which a long table of prices pays for on every render.
const COMMAS = new Intl.NumberFormat("en-US", { maximumFractionDigits: 0 });
export const withCommas = (n: number) => COMMAS.format(Math.trunc(n));
const signed = (n: number) => (n < 0 ? `\u2212${-n}` : String(n));
const bits = (w: number) => {
  let c = 0;
  for (let v = w >>> 0; v; v >>>= 1) c += v & 1;
  return c;
};
export const bitCount = (words: number[]) => words.reduce((a, w) => a + bits(w), 0);

export function clockText(frames: number): string {
  const secs = Math.floor(frames / 60);
  const h = Math.floor(secs / 3600);
  const m = Math.floor((secs % 3600) / 60);
  const s = secs % 60;
  return `${h}:${String(m).padStart(2, "0")}:${String(s).padStart(2, "0")}`;
}

export function saveChanges(was: SaveEdit, now: SaveEdit): SaveChange[] {
  const out: SaveChange[] = [];
  const add = (key: FieldKey, old: string, next: string) => {
    const f = FIELDS[key];
    out.push({ key, label: f.label, range: [SLOT_ON_BLOCK + PROGRESS + f.start, SLOT_ON_BLOCK + PROGRESS + f.end], old, now: next });
  };
  const dash = (t: string) => t || "—";
  const empty = (t: string) => t || "empty";
  const equipped = (e: SaveEdit) => `${e.items.filter((i) => i.equipped).length} equipped`;
  if (was.rubies !== now.rubies) add("rubies", withCommas(was.rubies), withCommas(now.rubies));
  if (was.knightName !== now.knightName) add("knightName", dash(was.knightName), dash(now.knightName));
  if (was.babyName !== now.babyName) add("babyName", dash(was.babyName), dash(now.babyName));
  if (was.thirdName !== now.thirdName) add("thirdName", empty(was.thirdName), empty(now.thirdName));
  if (was.playFrames !== now.playFrames) add("playFrames", clockText(was.playFrames), clockText(now.playFrames));
  if (was.steps !== now.steps) add("steps", withCommas(was.steps), withCommas(now.steps));
  if (was.map !== now.map) add("map", String(was.map), String(now.map));
  if (was.x !== now.x || was.h !== now.h || was.z !== now.z)
    add("position", [was.x, was.h, was.z].map(signed).join(", "), [now.x, now.h, now.z].map(signed).join(", "));
  if (was.savePoint !== now.savePoint) add("savePoint", String(was.savePoint), String(now.savePoint));
  if (was.flags.some((w, i) => w !== now.flags[i])) add("flags", `${bitCount(was.flags)} set`, `${bitCount(now.flags)} set`);
  if (was.toys.some((w, i) => w !== now.toys[i])) add("toys", `${bitCount(was.toys)} owned`, `${bitCount(now.toys)} owned`);
  if (was.items.some((it, k) => it.equipped !== now.items[k].equipped || it.id !== now.items[k].id)) add("items", equipped(was), equipped(now));
  return out;
}

export interface SaveIssue {
  key: FieldKey;
  message: string;
  blocks: boolean;
}

const whole = (v: number, lo: number, hi: number) => Number.isInteger(v) && v >= lo && v <= hi;

export function saveIssues(e: SaveEdit): SaveIssue[] {
  const out: SaveIssue[] = [];
  const issue = (key: FieldKey, message: string) => out.push({ key, message, blocks: true });
  if (!whole(e.rubies, 0, 999_999)) issue("rubies", "Rubies must be 0–999,999");
  for (const key of ["knightName", "babyName", "thirdName"] as const) {
    const t = e[key];
    if (t.length > 11) issue(key, `${FIELDS[key].label}: 11 characters max`);
    else if ([...t].some((c) => c.charCodeAt(0) < 0x20 || c.charCodeAt(0) > 0x7e)) issue(key, `${FIELDS[key].label}: ASCII only`);
  }
  if (!whole(e.steps, 0, 4_294_967_295)) issue("steps", "Steps must be a 32-bit count");
  if (!whole(e.map, 0, 523)) issue("map", "Map must be 0–523");
  if (![e.x, e.h, e.z].every((v) => whole(v, -32768, 32767))) issue("position", "Position values are s16");
  if (!whole(e.savePoint, 0, 21)) issue("savePoint", "Save point must be 0–21");
  return out;
}

export interface EditHistory {
  entries: SaveEdit[];
  index: number;
  mergeKey: string | null;
  focus: string | null;
}

export const newHistory = (stored: SaveEdit): EditHistory => ({ entries: [stored], index: 0, mergeKey: null, focus: null });
export const currentEdit = (h: EditHistory) => h.entries[h.index];
export const canUndo = (h: EditHistory) => h.index > 0;
export const canRedo = (h: EditHistory) => h.index < h.entries.length - 1;

export function historySet(h: EditHistory, key: string, partial: Partial<SaveEdit>, merge: boolean): EditHistory {
  const next = { ...currentEdit(h), ...partial };
  if (merge && h.mergeKey === key && h.index > 0 && h.index === h.entries.length - 1) {
    return { ...h, entries: [...h.entries.slice(0, h.index), next], mergeKey: key };
  }
  const entries = [...h.entries.slice(0, h.index + 1), next];
  return { ...h, entries, index: entries.length - 1, mergeKey: merge ? key : null };
}
export const noteFocus = (h: EditHistory, key: string | null): EditHistory => ({ ...h, focus: key, mergeKey: null });
export const undo = (h: EditHistory): EditHistory => ({ ...h, index: Math.max(0, h.index - 1), mergeKey: null });
export const redo = (h: EditHistory): EditHistory => ({ ...h, index: Math.min(h.entries.length - 1, h.index + 1), mergeKey: null });

const NAME_PREFIXES = ["BASLUSP00811KNIGHT", "BESLES-01793KNIGHT", "BISLPS-01531KNIGHT"];

export function saveDisplayName(fileName: string): string {
  const p = NAME_PREFIXES.find((prefix) => fileName.startsWith(prefix));
  return p ? fileName.slice(p.length - 6) : fileName;
}

/** A typed whole number: digits with an optional leading minus; commas, underscores and spaces ignored. */
export function parseWhole(text: string, lo: number, hi: number): number | null {
  const t = text.replace(/[,_\s]/g, "");
  if (!/^-?\d+$/.test(t)) return null;
  const v = Number(t);
  return v >= lo && v <= hi ? v : null;
}

/** The label of a block that holds no save of the game, by its directory state. */
export function blockLabel(state: number, name: string): string {
  if (state === 0xa0) return "Free";
  if (state >= 0xa1 && state <= 0xa3) return "Deleted";
  if (state === 0x52 || state === 0x53) return "(continued)";
  return name || "Other game";
}

export const blockInUse = (state: number) => state >= 0x51 && state <= 0x53;

/** The save dialog of an export: its title and its one file type, the format's own extension. */
export function exportDialog(format: "mcd" | "mcs"): [string, { name: string; extensions: string[] }[]] {
  return format === "mcd"
    ? ["Export memory card", [{ name: "PlayStation memory card", extensions: ["mcd"] }]]
    : ["Export save", [{ name: "Single save", extensions: ["mcs"] }]];
}

/** Slot bytes from a reply: an array of numbers or base64 text. */
export function slotBytes(value: number[] | string): Uint8Array {
  if (typeof value === "string") return Uint8Array.from(atob(value), (c) => c.charCodeAt(0));
  return Uint8Array.from(value);
}

export function firstDifference(a: Uint8Array, b: Uint8Array): number | null {
  for (let i = 0; i < Math.max(a.length, b.length); i++) if (a[i] !== b[i]) return i;
  return null;
}

export const SAVE_POINT_NAMES = [
  "Kerple", "Trisken", "Kell", "God's Tower", "Zed Harbor", "Den Heldar", "Jungo", "Zephyr", "Coastal Inn", "San Claria", "Doze",
  "Carmarthen", "Castle Ryan", "Cozy Tunnel", "Kuldo Ruins", "Nord Temple", "Isten", "Picard", "Garam", "Denvrado", "Penguii", "Holy Shrine",
];

const WIDE_SPACE = "\u3000";
const WIDE_SIGNS: Record<string, string> = { " ": WIDE_SPACE, "!": "\uff01", "&": "\uff06", ",": "\uff0c", ".": "\uff0e", "+": "\uff0b", "-": "\uff0d", "|": "\u30fb", "'": "\u2019", "?": "\uff1f" };

/** A text in the card title's full-width letters; a character it can't show ends it. */
function wide(text: string): string {
  let out = "";
  for (const c of text) {
    if (/[0-9A-Za-z]/.test(c)) out += String.fromCharCode(c.charCodeAt(0) + 0xfee0);
    else if (c in WIDE_SIGNS) out += WIDE_SIGNS[c];
    else break;
  }
  return out;
}

/** The card title the back end writes for this edit, in full-width text. */
export function previewTitle(e: SaveEdit, fileNo: number): string {
  const fit = (text: string, most: number, width: number) => wide(text).slice(0, most).padEnd(width, WIDE_SPACE);
  let t = `ＧＣ${WIDE_SPACE}${fileNo < 9 ? WIDE_SPACE : ""}${wide(String(fileNo + 1))}${WIDE_SPACE}`;
  t += fit(e.knightName, 7, 8);
  t += fit(SAVE_POINT_NAMES[e.savePoint] ?? "", 11, 12);
  const p = Math.min(e.playFrames, 215_999_940);
  const hours = Math.floor(p / 216_000);
  const minutes = Math.floor((p % 216_000) / 3_600);
  t += `${hours < 99 ? WIDE_SPACE : ""}${wide(String(hours).padStart(2, "0"))}\uff1a${wide(String(minutes).padStart(2, "0"))}`;
  return t;
}

/** A typed play time H:MM:SS (minutes and seconds 00 to 59) in frames, or null. */
export function parseClock(text: string): number | null {
  const m = /^\s*(\d+):([0-5]\d):([0-5]\d)\s*$/.exec(text);
  if (!m) return null;
  const frames = ((Number(m[1]) * 60 + Number(m[2])) * 60 + Number(m[3])) * 60;
  return frames <= 215_999_940 ? frames : null;
}

// Reference tables of the game's names the page shows.

const ITEMS: Record<number, [string, number]> = {
  1: ["Candy Bar", 0x0704],
  5: ["Peach Potion", 0x0704],
  9: ["Angel’s Tear", 0x050c],
  10: ["Sick Weed", 0x050d],
  11: ["Mind Berry", 0x050c],
  13: ["Freedom Root", 0x050c],
  19: ["Short Sword", 0x0800],
  73: ["Leather Armor", 0x1000],
  121: ["Wooden Helmet", 0x1800],
  127: ["Wood Shield", 0x2000],
  174: ["Ring of Calm", 0],
  184: ["Chester Flute", 0],
  185: ["Warp Gate Key", 0],
  198: ["Letter", 0],
  212: ["Courage", 0],
  213: ["Smile", 0],
};
export const itemName = (id: number) => ITEMS[id]?.[0] ?? `item ${id}`;
export const keyItemName = (id: number) => ITEMS[id]?.[0] ?? `key ${id}`;
export const itemClass = (id: number) => ITEMS[id]?.[1] ?? 0;
export const isEquipment = (id: number) => (itemClass(id) & 0x3800) !== 0;

export const KNOWN_MAPS: { map: number; name: string; note: string }[] = [
  { map: 39, name: "Village", note: "overworld · npc/7 town" },
  { map: 80, name: "Overworld", note: "overworld · verified warp" },
  { map: 326, name: "Home village interior", note: "interior · npc/7 area" },
  { map: 329, name: "Departure", note: "interior · npc/5 area" },
  { map: 339, name: "Interior", note: "interior · verified warp" },
];
const mapKind = (map: number) => (map >= 324 ? "interior" : "overworld");
export const mapName = (map: number) => KNOWN_MAPS.find((m) => m.map === map)?.name ?? `map ${map}`;
export const mapNote = (map: number) => KNOWN_MAPS.find((m) => m.map === map)?.note ?? mapKind(map);
/** A known map's name, else whether the map is an interior or the overworld. */
export const mapSuffix = (map: number) => KNOWN_MAPS.find((m) => m.map === map)?.name ?? mapKind(map);
/** The map's cell on the world grid: 36 across, two rows per 36 ids. */
export const gridCell = (map: number): [number, number] => [map % 36, Math.floor(map / 36) * 2 + (map & 1)];

/** The toys a game can own: every row 0 to 71 but 36, 63, 67 and 71. */
export const TOY_GAME_MASK = [0xffffffff, 0x7fffffef, 0x00000077];
export const TOY_STRIPPED = [63, 67];
export const TOY_NEVER = [36, 71];
export const ownsAllToys = (toys: number[]) => TOY_GAME_MASK.every((w, i) => (toys[i] >>> 0) === w);

export const LEVEL_ONE = [
  { who: "Knight", text: "18/5 · 5/6/7", row: "0x801B552C" },
  { who: "Baby", text: "32/10 · 15/6/5", row: "0x801B5554" },
];

export const bitSet = (words: number[], bit: number) => ((words[bit >> 5] >>> (bit & 31)) & 1) === 1;
/** The words with one bit flipped. */
export function toggleBit(words: number[], bit: number): number[] {
  const out = [...words];
  out[bit >> 5] = (out[bit >> 5] ^ (1 << (bit & 31))) >>> 0;
  return out;
}
export function setBits(words: number[]): number[] {
  const out: number[] = [];
  words.forEach((w, i) => {
    for (let b = 0; b < 32; b++) if ((w >>> b) & 1) out.push(32 * i + b);
  });
  return out;
}

/** The first six set flags, then how many more. */
export function flagSummary(flags: number[]): string {
  const set = setBits(flags);
  if (!set.length) return "none set";
  const shown = set.slice(0, 6).map(formatFlag).join(" · ");
  return set.length > 6 ? `${shown} · +${set.length - 6}` : shown;
}

export function flagBand(flag: number): string {
  if (flag >= 512) return "the base's extra flags";
  if (flag >= 240 && flag <= 255) return "engine band";
  if (flag < 64) return "scratch band";
  return "story";
}

export interface ItemRun {
  id: number;
  first: number;
  count: number;
  equipped: boolean;
}
/** Runs of consecutive slots holding the same item; a run counts as equipped when any slot is. */
export function itemRuns(items: SaveItemSlot[]): ItemRun[] {
  const runs: ItemRun[] = [];
  items.forEach((it, k) => {
    if (it.id === 0) return;
    const last = runs[runs.length - 1];
    if (last && last.id === it.id && last.first + last.count === k) {
      last.count += 1;
      last.equipped ||= it.equipped;
    } else runs.push({ id: it.id, first: k, count: 1, equipped: it.equipped });
  });
  return runs;
}
/** The items with every slot of a run equipped or not. */
export function equipRun(items: SaveItemSlot[], run: ItemRun, on: boolean): SaveItemSlot[] {
  return items.map((it, k) => (k >= run.first && k < run.first + run.count ? { ...it, equipped: on } : { ...it }));
}

/** The card-block byte ranges a write changes: whole fields, but flags and toys by word and items by slot whose bytes differ. */
export function pendingRanges(changes: SaveChange[], stored: Uint8Array, preview: Uint8Array): [number, number][] {
  const out: [number, number][] = [];
  const split = (start: number, end: number, step: number) => {
    for (let at = start; at < end; at += step) {
      const slot = at - SLOT_ON_BLOCK;
      if (stored.subarray(slot, slot + step).some((b, i) => b !== preview[slot + i])) out.push([at, at + step]);
    }
  };
  for (const c of changes) {
    if (c.key === "flags" || c.key === "toys") split(c.range[0], c.range[1], 4);
    else if (c.key === "items") split(c.range[0], c.range[1], 2);
    else out.push(c.range);
  }
  return out;
}

/** The card-block range of the focused field; map and position both mean the two together. */
export function focusRange(key: string | null): [number, number] {
  const k: FieldKey = key && key in FIELDS ? (key as FieldKey) : "position";
  const f = FIELDS[k];
  const start = k === "map" || k === "position" ? FIELDS.map.start : f.start;
  const end = k === "map" || k === "position" ? FIELDS.position.end : f.end;
  return [SLOT_ON_BLOCK + PROGRESS + start, SLOT_ON_BLOCK + PROGRESS + end];
}

/** Where the inspector's 112-byte window of the slot starts for a focused range. */
export function rawWindowStart(range: [number, number]): number {
  if (range[0] >= 0xc48 && range[1] <= 0xcb8) return 0xc48;
  const start = (range[0] & ~7) - 48;
  return Math.min(0xe90, Math.max(0xc00, start));
}

export interface RawRegion {
  label: string;
  start: number;
  end: number;
}
/** The named regions of a slot (slot offsets, end excluded). */
export const RAW_REGIONS: RawRegion[] = [
  { label: "Slot header (load preview)", start: 0x000, end: 0x02c },
  ...(Object.values(FIELDS).map((f) => ({ label: f.label, start: PROGRESS + f.start, end: PROGRESS + f.end })) as RawRegion[]),
  { label: "Objective string", start: 0x094, end: 0x0fc },
  { label: "Location name", start: 0x104, end: 0x118 },
  { label: "Key items", start: 0x124, end: 0x14c },
  { label: "Party records", start: 0x174, end: 0x1c4 },
  { label: "Baby block", start: 0x1c4, end: 0x1dc },
  { label: "Overflow stock", start: 0x1fc, end: 0x2d3 },
  { label: "Context words", start: 0x2d4, end: 0x2f4 },
  { label: "Body sum", start: 0x2f4, end: 0x2f8 },
];
/** The smallest region holding a slot offset (the first of equal size), or null. */
export function regionAt(offset: number): RawRegion | null {
  let best: RawRegion | null = null;
  for (const r of RAW_REGIONS) if (offset >= r.start && offset < r.end && (!best || r.end - r.start < best.end - best.start)) best = r;
  return best;
}

/** The line the inspector gives the focused field when it has no pending change. */
export function focusedFieldLine(key: string | null, edit: SaveEdit, changes: SaveChange[]): string | null {
  const k: FieldKey = key && key in FIELDS ? (key as FieldKey) : "position";
  const place = k === "map" || k === "position";
  if (changes.some((c) => c.key === k || (place && (c.key === "map" || c.key === "position")))) return null;
  if (place) return `Map ${edit.map} · x ${edit.x}, h ${edit.h}, z ${edit.z}`;
  const f = FIELDS[k];
  const at = `${f.label} +0x${f.start.toString(16).toUpperCase().padStart(2, "0")}`;
  if (k === "rubies") return `${at} · ${withCommas(edit.rubies)}`;
  if (k === "steps") return `${at} · ${withCommas(edit.steps)}`;
  if (k === "playFrames") return `${at} · ${edit.playFrames} frames`;
  if (k === "savePoint") return `${at} · ${edit.savePoint}`;
  return at;
}

/**
 * What "Pull from emulator" says. The button reads no card: on the desktop
 * (`desktop`) it names what it would read, or asks for the outside
 * emulator's connection first (`live`); the browser preview has no bridge.
 */
export function pullFromEmulatorNotice(desktop: boolean, live: boolean): { title: string; body: string } {
  const title = live ? "Pull from emulator" : "Emulator isn’t running";
  if (desktop) {
    return { title, body: live ? "Reading Redux’s memory card isn’t built yet." : "Connect to PCSX-Redux from the emulator chip in the title bar first." };
  }
  return { title, body: live ? "Needs the emulator bridge, which isn’t connected yet." : "Start it in Build & test first." };
}

/**
 * The block a practice save is meant for. From the view of a block without a
 * save: that block when it is free, else the card's first free block, else
 * that block. From a save: the card's first free block, else block 2.
 */
export function practiceSaveBlock(directory: readonly { block: number; state: number }[], selected: number, fromFreeBlock: boolean): number {
  const stateOf = (block: number) => directory.find((d) => d.block === block)?.state ?? 0xa0;
  const firstFree = directory
    .filter((d) => d.state === 0xa0)
    .map((d) => d.block)
    .sort((a, b) => a - b)[0];
  if (fromFreeBlock) return stateOf(selected) === 0xa0 ? selected : (firstFree ?? selected);
  return firstFree ?? 2;
}
