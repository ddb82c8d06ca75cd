// The page's model of one memory-card save: it decodes the 768 slot bytes a
// card read returns, builds the edit a write sends, checks it, lists pending
// changes, keeps an undo history and previews the slot the back end will write.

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

/** The page's decoding of a slot: the editable fields, and some shown only. */
export interface SlotView extends SaveEdit {
  level: number;
  location: string;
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
  };
}

export function editFromView(v: SlotView): SaveEdit {
  const { level: _level, location: _location, ...fields } = v;
  return { ...fields, flags: [...v.flags], toys: [...v.toys], items: v.items.map((i) => ({ ...i })) };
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

export const withCommas = (n: number) => Math.trunc(n).toLocaleString("en-US");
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
