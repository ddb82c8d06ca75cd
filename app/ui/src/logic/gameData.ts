import type { Spread } from "./balance";
import { hex } from "./hexText";
import { deepEqual } from "./jsonEqual";

export { withCommas } from "./saveModel";

// The Game Data page's model: the tables as the data commands answer them, the
// user's drafts (field by field, of enemy profiles and table records alike),
// undo and redo, the tables with the drafts laid over them, and what a save
// sends.

export const DATA_TABS = [
  { value: "toys", label: "Quinder Toys" },
  { value: "enemies", label: "Enemies" },
  { value: "items", label: "Items" },
  { value: "shops", label: "Shops" },
  { value: "encounters", label: "Encounters" },
  { value: "growth", label: "Party growth" },
] as const;
export type DataTab = (typeof DATA_TABS)[number]["value"];

/** The tab a route names, or null when it names none (the page then goes to the enemies). */
// A record number from the route: a whole number of 0 or more, else the
// fallback (so "?toy=0" opens toy 0, and a missing or unreadable one the default).
export function routeRecord(value: string | null, fallback: number): number {
  if (value === null || value.trim() === "") return fallback;
  const n = Number(value);
  return Number.isInteger(n) && n >= 0 ? n : fallback;
}

export function tabOfPath(path: string): DataTab | null {
  const name = path.startsWith("/p/data/") ? path.slice("/p/data/".length) : "";
  return DATA_TABS.find((t) => t.value === name)?.value ?? null;
}

// ---- Replies of the data commands -------------------------------------------

export interface ItemRow {
  id: number;
  name: string;
  price: number;
  cls: number;
  stat: number;
  val: number;
  stat2: number;
  val2: number;
  elem: number;
  desc: string;
  nameRoom?: number;
  descRoom?: number;
  descShared?: number;
}
export interface ItemReply {
  items: ItemRow[];
  dropRemap: number[];
}
export interface ShopList {
  id: number;
  ptr: number;
  offset: number;
  items: number[];
  sharedWith: number[];
}
export interface ShopReply {
  file: string;
  tableOffset: number;
  poolOffset: number;
  poolSize: number;
  poolUsed: number;
  shops: ShopList[];
}
export interface TemplateFields {
  name: string;
  hp: number;
  pp: number;
  maxHp: number;
  maxPp: number;
  level: number;
  spd: number;
  atk: number;
  def: number;
  ppStat: number;
  luck: number;
  element: number;
  affinity: number;
  exp: number;
}
export interface GrowthReply {
  templates: TemplateFields[];
  expStep: number;
  expVerified: boolean;
  exp: number[];
  levelUp: { picks: number; cases: string[]; verified: boolean };
}
export interface EnemyHome {
  area: number;
  arena: number;
  module: number;
}
export interface EnemyProfile {
  id: number;
  file: number;
  species: number;
  name: string;
  proto: boolean;
  size: number;
  profOfs: number;
  dims: number[];
  level: number;
  hpBase: number;
  bonus: number[];
  ai: number;
  aff: number;
  imm: number;
  gold: number;
  exp: number;
  dropA: number;
  dropB: number;
  chanceA: number;
  chanceB: number;
  atk: (number | string)[][];
  w: number[];
  wl: number[];
  seq?: number[];
  scr?: number[];
  mask: number;
  homes?: EnemyHome[] | null;
  [more: string]: unknown;
}
export type Json = unknown;

export interface Tables {
  enemies: EnemyProfile[];
  items: ItemRow[];
  remap: number[];
  toys: { roster: Record<string, Json>[]; unlisted: Record<string, Json>[] };
  shops: ShopReply;
  encounters: Record<string, Json> & {
    species: { id: number; group: number[]; level: number }[];
    zones: Record<string, Json>[];
    story: Record<string, Json>[];
    scripted: Record<string, Json>[];
  };
  growth: GrowthReply;
}

// ---- Table edits ----------------------------------------------------------

/** One record edit as `data_set` takes it, tagged by `table`. */
export type Edit = { table: string } & Record<string, Json>;

const ITEM_FIELDS = ["name", "price", "cls", "stat", "val", "stat2", "val2", "elem", "desc"] as const;
const TOY_FIELDS = ["name", "pp", "hp", "maxHp", "category", "flags", "target", "desc"] as const;
const TEMPLATE_FIELDS = ["name", "hp", "pp", "maxHp", "maxPp", "level", "spd", "atk", "def", "ppStat", "luck", "element", "affinity", "exp"] as const;

// The fields, copied unless `copy` is false (for a record only compared, never kept).
function pick(row: Record<string, Json>, keys: readonly string[], copy = true): Record<string, Json> {
  const out: Record<string, Json> = {};
  for (const k of keys) out[k] = copy ? structuredClone(row[k]) : row[k];
  return out;
}

export function itemFields(row: ItemRow): Record<string, Json> {
  return pick(row as unknown as Record<string, Json>, ITEM_FIELDS);
}

export function templateFields(row: TemplateFields): TemplateFields {
  return pick(row as unknown as Record<string, Json>, TEMPLATE_FIELDS) as unknown as TemplateFields;
}

const keyNumber = (key: string) => Number(key.slice(key.indexOf(":") + 1));
export const keyTable = (key: string) => key.slice(0, key.indexOf(":"));

/** The draft key of an edit. */
export function keyOf(edit: Edit): string {
  switch (edit.table) {
    case "drop":
      return `drop:${edit.code}`;
    case "toy":
      return `toy:${edit.row}`;
    case "abilities":
      return `abilities:${edit.toy}`;
    case "scripted":
    case "template":
      return `${edit.table}:${edit.index}`;
    default:
      return `${edit.table}:${edit.id}`;
  }
}

/** The record a draft key names in a set of tables; null when there is no such row. */
export function recordFor(key: string, t: Tables): Edit | null {
  return recordOf(key, t, true);
}

// recordFor, its fields shared with the table when `copy` is false.
function recordOf(key: string, t: Tables, copy: boolean): Edit | null {
  const n = keyNumber(key);
  switch (keyTable(key)) {
    case "item": {
      const row = t.items.find((r) => r.id === n);
      return row ? { table: "item", id: n, fields: pick(row as unknown as Record<string, Json>, ITEM_FIELDS, copy) } : null;
    }
    case "drop":
      return n >= 0 && n < t.remap.length ? { table: "drop", code: n, item: t.remap[n] } : null;
    case "shop": {
      const shop = t.shops.shops.find((s) => s.id === n);
      return shop ? { table: "shop", id: n, items: [...shop.items] } : null;
    }
    case "toy": {
      const row = t.toys.roster.find((r) => r.row === n);
      return row ? { table: "toy", row: n, fields: pick(row, TOY_FIELDS, copy) } : null;
    }
    case "abilities": {
      const file = abilityFile(t, n);
      return file ? { table: "abilities", toy: n, fields: { phases: structuredClone(file.phases), dims: structuredClone(file.dims) } } : null;
    }
    case "species": {
      const row = t.encounters.species.find((r) => r.id === n);
      return row ? { table: "species", id: n, fields: { group: [...row.group], level: row.level } } : null;
    }
    case "zone": {
      const row = t.encounters.zones.find((r) => r.id === n);
      return row ? { table: "zone", id: n, fields: pick(row, ["pairs", "arena", "flags", "area"], copy) } : null;
    }
    case "story": {
      const row = t.encounters.story.find((r) => r.id === n);
      return row ? { table: "story", id: n, fields: pick(row, ["formation", "arena", "flags", "area"], copy) } : null;
    }
    case "behaviour": {
      const row = t.encounters.story.find((r) => r.id === n);
      return row && typeof row.behaviour === "number" ? { table: "behaviour", id: n, value: row.behaviour } : null;
    }
    case "scripted": {
      const row = t.encounters.scripted[n];
      return row ? { table: "scripted", index: n, fields: pick(row, ["map", "arena", "species", "area"], copy) } : null;
    }
    case "template": {
      const row = t.growth.templates[n];
      return row ? { table: "template", index: n, fields: templateFields(row) } : null;
    }
    default:
      return null;
  }
}

function abilityFile(t: Tables, toy: number): Record<string, Json> | null {
  for (const row of t.toys.roster) {
    if (typeof row.file === "object" && row.file !== null) {
      const file = row.file as Record<string, Json>;
      if (file.asset === `toy/${toy}`) return file;
    }
  }
  return t.toys.unlisted.find((f) => f.asset === `toy/${toy}`) ?? null;
}

/**
 * `next`, with every part of it equal to the same part of `prev` kept as
 * `prev`'s object (`prev` itself when all of it is equal): a table asked
 * again keeps what didn't change, so what shows it needn't draw again.
 */
export function sharedWith<T>(prev: T, next: T): T {
  if (prev === next) return prev;
  if (Array.isArray(prev) && Array.isArray(next)) {
    let same = prev.length === next.length;
    const out = next.map((v: unknown, i: number) => {
      const kept = i < prev.length ? sharedWith(prev[i] as unknown, v) : v;
      if (kept !== prev[i]) same = false;
      return kept;
    });
    return (same ? prev : out) as T;
  }
  const plain = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
  if (plain(prev) && plain(next)) {
    let same = Object.keys(prev).length === Object.keys(next).length;
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(next)) {
      const kept = Object.hasOwn(prev, k) ? sharedWith(prev[k], v) : v;
      if (!Object.hasOwn(prev, k) || kept !== prev[k]) same = false;
      out[k] = kept;
    }
    return (same ? prev : out) as T;
  }
  return next;
}

/** Both absent, or both present with every value equal; a shop's `split` is left out. */
export function sameRecord(a: Edit | null, b: Edit | null): boolean {
  if (a === null || b === null) return a === b;
  const { split: _sa, ...ra } = a;
  const { split: _sb, ...rb } = b;
  return deepEqual(ra, rb);
}

// ---- Enemy edits ----------------------------------------------------------

export const ENEMY_FIELDS = [
  "name", "size", "height", "depth", "width", "level", "hpBase", "spd", "atk", "def", "stat",
  "ai", "aff", "imm", "gold", "exp", "dropA", "dropB", "chanceA", "chanceB",
] as const;
export type EnemyField = (typeof ENEMY_FIELDS)[number];
export type EnemyFields = { name: string } & Record<Exclude<EnemyField, "name">, number>;
export type EnemyEdits = ReadonlyMap<number, Partial<EnemyFields>>;

/** A profile's editable fields: the sizes from `dims`, the bonuses from `bonus`, the rest by name. */
export function fieldsOf(p: EnemyProfile): EnemyFields {
  return {
    name: p.name,
    size: p.dims[0] ?? 0,
    height: p.dims[1] ?? 0,
    depth: p.dims[2] ?? 0,
    width: p.dims[3] ?? 0,
    level: p.level,
    hpBase: p.hpBase,
    spd: p.bonus[0] ?? 0,
    atk: p.bonus[1] ?? 0,
    def: p.bonus[2] ?? 0,
    stat: p.bonus[3] ?? 0,
    ai: p.ai,
    aff: p.aff,
    imm: p.imm,
    gold: p.gold,
    exp: p.exp,
    dropA: p.dropA,
    dropB: p.dropB,
    chanceA: p.chanceA,
    chanceB: p.chanceB,
  };
}

/** The profile with the given fields put in its places (the sizes in `dims`, the bonuses in `bonus`). */
export function withEnemyFields(p: EnemyProfile, fields: Partial<EnemyFields>): EnemyProfile {
  const f = { ...fieldsOf(p), ...fields };
  const { size, height, depth, width, spd, atk, def, stat, ...rest } = f;
  return { ...p, ...rest, dims: [size, height, depth, width, ...p.dims.slice(4)], bonus: [spd, atk, def, stat, ...p.bonus.slice(4)] };
}

/** An enemy's sequence offsets without the trailing zeros, at least one kept. */
export function trimmedSeq(seq: readonly number[]): number[] {
  let n = seq.length;
  while (n > 1 && seq[n - 1] === 0) n--;
  return seq.slice(0, n);
}

/** The closed "Sequences & scripts" line: "seq 0 24 96 · script 0 12 40…". */
export const seqScriptLine = (seq: readonly number[], scr: readonly number[]) => `seq ${trimmedSeq(seq).join(" ")} · script ${scr.slice(0, 3).join(" ")}…`;

/** The profile's bytes the form doesn't edit, under its identity fields. */
export function unknownBytesLine(p: EnemyProfile): string {
  const at = (k: string) => (typeof p[k] === "number" ? String(p[k]) : "?");
  return `unknown +0x16 ${at("unk16")} · +0x18 ${at("unk18")} · +0x19 ${at("unk19")} · +0x22 ${at("unk22")} · +0x24 ${at("unk24")} · edit in raw mode`;
}

// ---- Drafts, undo and redo --------------------------------------------------
//
// A draft is what the user changed and the page hasn't saved, field by field:
// for each field the value the page showed before the change (`read`, what
// the project held as far as the page knew) and the value wanted. A save
// sends both, and the editor writes only the fields whose two differ, naming
// those another hand changed meanwhile. Records are named by their draft key
// ("item:5", "shop:4", …; "enemy:17" for an enemy profile).

/** One field the user changed: the value it was changed from and the value wanted. */
export interface FieldDraft {
  read: Json;
  want: Json;
  /**
   * Taking back a saved change (an undo or a redo): where another hand changed
   * the field since, the editor leaves it as that hand saved it.
   */
  undo: boolean;
}
export type RecordDraft = Readonly<Record<string, FieldDraft>>;
export type DraftMap = ReadonlyMap<string, RecordDraft>;

/** A field's value before and after one edit. */
export interface FieldChange {
  before: Json;
  after: Json;
}
/** An undo step: the field changes of one edit of one record. */
export interface UndoStep {
  key: string;
  fields: Readonly<Record<string, FieldChange>>;
}

export interface Drafts {
  /** Waiting to be saved, in the order first stored. */
  pending: DraftMap;
  /** Being saved: shown until the editor's answer says what the project holds. */
  sending: DraftMap;
  undo: readonly UndoStep[];
  redo: readonly UndoStep[];
}

export const UNDO_LIMIT = 100;

export const emptyDrafts = (): Drafts => ({ pending: new Map(), sending: new Map(), undo: [], redo: [] });

export const enemyKey = (id: number) => `enemy:${id}`;

/** A record's fields by name, as a save names them. */
export type FieldValues = Record<string, Json>;

// The names that say which record an edit is, not what it holds.
const RECORD_KEYS = new Set(["table", "id", "row", "code", "index", "toy"]);
const isFieldsRecord = (v: Json): v is Record<string, Json> => typeof v === "object" && v !== null && !Array.isArray(v);

/** An edit's fields: the members of its `fields` record where it has one, else its values beside the key (a shop's items, a drop's item, a behaviour's value). */
export function fieldValues(e: Edit): FieldValues {
  if (isFieldsRecord(e.fields)) return { ...e.fields };
  const out: FieldValues = {};
  for (const [k, v] of Object.entries(e)) if (!RECORD_KEYS.has(k)) out[k] = v;
  return out;
}

/** The edit with the given fields set; a field set to undefined is left out. */
export function withFieldValues(e: Edit, values: FieldValues): Edit {
  const over = (into: Record<string, Json>) => {
    const out = { ...into, ...values };
    for (const [k, v] of Object.entries(values)) if (v === undefined) delete out[k];
    return out;
  };
  return isFieldsRecord(e.fields) ? { ...e, fields: over(e.fields) } : (over(e) as Edit);
}

/** The fields of the record a key names as the tables hold it; null when there is no such record. */
export function heldValues(key: string, t: Tables): FieldValues | null {
  if (keyTable(key) === "enemy") {
    const p = t.enemies.find((e) => e.id === keyNumber(key));
    return p ? fieldsOf(p) : null;
  }
  const record = recordOf(key, t, false);
  return record ? fieldValues(record) : null;
}

/** The values a record's drafts want: those being saved, with those waiting over them. */
export function wantedValues(d: Drafts, key: string): FieldValues {
  const out: FieldValues = {};
  for (const map of [d.sending, d.pending]) for (const [f, x] of Object.entries(map.get(key) ?? {})) out[f] = x.want;
  return out;
}

/** Every table record with a draft, as the page shows it: the tables' record with the drafts' values over it. */
export function wantedRecords(d: Drafts, t: Tables): Map<string, Edit> {
  const out = new Map<string, Edit>();
  for (const key of new Set([...d.sending.keys(), ...d.pending.keys()])) {
    if (keyTable(key) === "enemy") continue;
    const record = recordFor(key, t);
    if (record) out.set(key, withFieldValues(record, wantedValues(d, key)));
  }
  return out;
}

/** An enemy's fields as the page shows them: the project's, with the drafts' values over them. */
export function shownEnemy(d: Drafts, p: EnemyProfile): EnemyFields {
  return { ...fieldsOf(p), ...wantedValues(d, enemyKey(p.id)) } as EnemyFields;
}

/** For every enemy with a retail profile, the fields the page shows that differ from retail. */
export function shownEnemyEdits(d: Drafts, project: readonly EnemyProfile[], retail: readonly EnemyProfile[]): EnemyEdits {
  const out = new Map<number, Partial<EnemyFields>>();
  for (const p of project) {
    const r = retail.find((e) => e.id === p.id);
    if (!r) continue;
    const shown = shownEnemy(d, p);
    const rf = fieldsOf(r);
    const diff: Partial<EnemyFields> = {};
    for (const f of ENEMY_FIELDS) if (shown[f] !== rf[f]) (diff as Record<string, unknown>)[f] = shown[f];
    if (Object.keys(diff).length) out.set(p.id, diff);
  }
  return out;
}

const pushUndo = (undo: readonly UndoStep[], step: UndoStep) => [...undo, step].slice(-UNDO_LIMIT);

// The map with the record's draft put in place (where it was, else last), or taken out when it holds no field.
function withRecord(map: DraftMap, key: string, record: RecordDraft): Map<string, RecordDraft> {
  const next = new Map(map);
  if (Object.keys(record).length === 0) next.delete(key);
  else next.set(key, record);
  return next;
}

// A shop's split is done by its save and can't be taken back: it is no part of an undo step.
const STEPLESS_FIELDS = new Set(["split"]);

/**
 * The user changed record `key` from `before` to `after` (its values as the
 * page showed them): each changed field waits to be saved, measured from the
 * value it was read at (`held`, the record as the tables hold it, or the value
 * being saved), and the change is one undo step; null when nothing changed.
 * With `merge` (the user is still typing in the field that made the last
 * change) the change joins the newest step when that is the same record's.
 */
export function changeFields(d: Drafts, key: string, held: FieldValues | null, before: FieldValues, after: FieldValues, merge = false): Drafts | null {
  const changes: Record<string, FieldChange> = {};
  for (const f of new Set([...Object.keys(before), ...Object.keys(after)])) if (!deepEqual(before[f], after[f])) changes[f] = { before: before[f], after: after[f] };
  if (Object.keys(changes).length === 0) return null;
  const waiting = d.pending.get(key) ?? {};
  const saving = d.sending.get(key) ?? {};
  const own: Record<string, FieldDraft> = { ...waiting };
  for (const [f, c] of Object.entries(changes)) {
    const read = f in waiting ? waiting[f].read : f in saving ? saving[f].want : held ? held[f] : c.before;
    if (deepEqual(read, c.after)) delete own[f];
    else own[f] = { read, want: c.after, undo: false };
  }
  const stepped = Object.entries(changes).filter(([f]) => !STEPLESS_FIELDS.has(f));
  const top = d.undo[d.undo.length - 1];
  let undo: readonly UndoStep[] = d.undo;
  if (merge && top?.key === key) {
    const joined: Record<string, FieldChange> = { ...top.fields };
    for (const [f, c] of stepped) {
      joined[f] = { before: f in joined ? joined[f].before : c.before, after: c.after };
      if (deepEqual(joined[f].before, joined[f].after)) delete joined[f];
    }
    undo = Object.keys(joined).length ? [...d.undo.slice(0, -1), { key, fields: joined }] : d.undo.slice(0, -1);
  } else if (stepped.length) undo = pushUndo(d.undo, { key, fields: Object.fromEntries(stepped) });
  return { ...d, pending: withRecord(d.pending, key, own), undo, redo: [] };
}

// The drafts with a step's fields going back (`back`, to `before`) or again (to `after`).
// A field still waiting to be saved just takes the value; one the page saved
// (or is saving) is taken back in a save of its own, measured from the value
// the step left, so a field another hand changed since is left as it saved it.
function applyStep(d: Drafts, step: UndoStep, back: boolean): Drafts {
  const waiting = d.pending.get(step.key) ?? {};
  const own: Record<string, FieldDraft> = { ...waiting };
  for (const [f, c] of Object.entries(step.fields)) {
    const [from, to] = back ? [c.after, c.before] : [c.before, c.after];
    const mine = waiting[f];
    if (!mine) own[f] = { read: from, want: to, undo: true };
    else if (deepEqual(mine.read, to)) delete own[f];
    else own[f] = { ...mine, want: to };
  }
  return { ...d, pending: withRecord(d.pending, step.key, own) };
}

export function undo(d: Drafts): Drafts | null {
  const step = d.undo[d.undo.length - 1];
  if (!step) return null;
  return { ...applyStep(d, step, true), undo: d.undo.slice(0, -1), redo: [step, ...d.redo] };
}

export function redo(d: Drafts): Drafts | null {
  const step = d.redo[0];
  if (!step) return null;
  return { ...applyStep(d, step, false), redo: d.redo.slice(1), undo: pushUndo(d.undo, step) };
}

/** After the tables changed (a load, a save's answer): a waiting value the project now holds has nothing left to save. */
export function settleDrafts(d: Drafts, t: Tables): Drafts {
  let settled = false;
  const pending = new Map<string, RecordDraft>();
  for (const [key, record] of d.pending) {
    const held = heldValues(key, t);
    const left = Object.entries(record).filter(([f, x]) => !held || !deepEqual(held[f], x.want));
    if (left.length === Object.keys(record).length) pending.set(key, record);
    else {
      settled = true;
      if (left.length) pending.set(key, Object.fromEntries(left));
    }
  }
  return settled ? { ...d, pending } : d;
}

/** A commit takes the waiting records `take` accepts: they move to `sending`, and `batch` lists them in their order. */
export function startSending(d: Drafts, take: (key: string, record: RecordDraft) => boolean): { drafts: Drafts; batch: [string, RecordDraft][] } {
  const batch = [...d.pending].filter(([key, record]) => take(key, record));
  if (batch.length === 0) return { drafts: d, batch };
  const pending = new Map(d.pending);
  const sending = new Map(d.sending);
  for (const [key, record] of batch) {
    pending.delete(key);
    sending.set(key, { ...(sending.get(key) ?? {}), ...record });
  }
  return { drafts: { ...d, pending, sending }, batch };
}

/** A record's save was answered: the fields it sent (all of them when none are named) leave `sending`. */
export function doneSending(d: Drafts, key: string, fields?: readonly string[]): Drafts {
  const record = d.sending.get(key);
  if (!record) return d;
  const left = fields ? Object.fromEntries(Object.entries(record).filter(([f]) => !fields.includes(f))) : {};
  return { ...d, sending: withRecord(d.sending, key, left) };
}

/**
 * A record's save failed: what it still had to send waits again, with what
 * the user changed since over it, measured from the first read (none of it
 * was saved).
 */
export function sendingFailed(d: Drafts, key: string): Drafts {
  const sent = d.sending.get(key) ?? {};
  const own: Record<string, FieldDraft> = { ...sent };
  for (const [f, x] of Object.entries(d.pending.get(key) ?? {})) {
    const read = f in sent ? sent[f].read : x.read;
    if (deepEqual(read, x.want)) delete own[f];
    else own[f] = { ...x, read };
  }
  return { ...doneSending(d, key), pending: withRecord(d.pending, key, own) };
}

/** One call a save makes for one record. */
export interface SaveCall {
  command: "edits_enemy_stage" | "data_set";
  args: Record<string, Json>;
  /** The drafted fields it sends. */
  fields: string[];
  undo: boolean;
}

/**
 * The calls that save a record's drafts: one for the fields saved as the
 * user's, one for those taken back (`undo`). Each names the record as `t`
 * holds it with the values read, and with the values wanted, over it: the
 * editor writes only the fields where the two differ. None for a record the
 * tables no longer hold.
 */
export function saveCalls(key: string, record: RecordDraft, t: Tables): SaveCall[] {
  const held = heldValues(key, t);
  if (!held) return [];
  const base = keyTable(key) === "enemy" ? null : recordFor(key, t);
  const out: SaveCall[] = [];
  for (const undo of [false, true]) {
    const fields = Object.keys(record).filter((f) => record[f].undo === undo);
    if (fields.length === 0) continue;
    const read = { ...held };
    const want = { ...held };
    for (const f of fields) {
      read[f] = record[f].read;
      want[f] = record[f].want;
    }
    const flag = undo ? { undo: true } : {};
    out.push(
      base
        ? { command: "data_set", args: { edit: withFieldValues(base, want), read: withFieldValues(base, read), ...flag }, fields, undo }
        : { command: "edits_enemy_stage", args: { index: keyNumber(key), fields: want, read, ...flag }, fields, undo },
    );
  }
  return out;
}

/** The form's names of the enemy fields, as a notice names them. */
const ENEMY_FIELD_NAMES: Record<EnemyField, string> = {
  name: "name", size: "size", height: "height", depth: "depth", width: "width", level: "level", hpBase: "HP base",
  spd: "speed", atk: "attack", def: "defense", stat: "status", ai: "AI", aff: "element affinity", imm: "status immunity",
  gold: "gold", exp: "EXP", dropA: "drop A", dropB: "drop B", chanceA: "chance A", chanceB: "chance B",
};

/** A field as a notice names it: "enemy/17 HP base", "item 5 price". */
export function fieldName(key: string, field: string): string {
  if (keyTable(key) === "enemy") return `enemy/${keyNumber(key)} ${ENEMY_FIELD_NAMES[field as EnemyField] ?? field}`;
  return `${key.replace(":", " ")} ${field}`;
}

/**
 * The notice of the fields an agent changed too: a save kept the user's
 * values over them; an undo or redo (`undo`) left them as the agent saved them.
 */
export function clashNotice(names: readonly string[], undo: boolean): { title: string; body: string } {
  const named = names.slice(0, 4).join(", ") + (names.length > 4 ? ` +${names.length - 4}` : "");
  return undo
    ? { title: "An agent's edit is left in place", body: `An agent changed ${named} since your edit, so it is left as the agent saved it.` }
    : { title: "Your edit is kept over an agent's", body: `An agent changed ${named} while your edit waited to save; your value is saved over it.` };
}

/** The toast of `data_set`'s `also`: six names, then "+" and the count of the others. */
export function alsoChangedTitle(also: readonly string[]): string {
  const more = also.length > 6 ? ` +${also.length - 6}` : "";
  return `Also changed: ${also.slice(0, 6).join(", ")}${more}`;
}

// ---- The tables the views see -----------------------------------------------

/**
 * The project tables with every draft laid over them. Only what a draft
 * changes is copied (the row, and the lists and tables holding it); every
 * other row is the project's own, shared: views read the tables and never
 * change them. The page lays the drafts over again on every change, so a
 * copy of every table each time would cost more than a frame.
 */
export function withDrafts(t: Tables, drafts: ReadonlyMap<string, Edit>): Tables {
  if (drafts.size === 0) return t;
  const mine = new Set<object>();
  // `value` itself once copied by this call, else a copy put in its place.
  const own = <T extends object>(value: T, put: (copy: T) => void): T => {
    if (mine.has(value)) return value;
    const copy = (Array.isArray(value) ? [...value] : { ...value }) as T;
    mine.add(copy);
    put(copy);
    return copy;
  };
  const out = own(t, () => {});
  const rowOf = <T extends object>(list: T[], i: number): T => own(list[i], (c) => (list[i] = c));
  const items = () => own(out.items, (c) => (out.items = c));
  const roster = () => {
    const toys = own(out.toys, (c) => (out.toys = c));
    return own(toys.roster, (c) => (toys.roster = c));
  };
  const encounters = () => own(out.encounters, (c) => (out.encounters = c));
  const species = () => {
    const e = encounters();
    return own(e.species, (c) => (e.species = c));
  };
  const zones = () => {
    const e = encounters();
    return own(e.zones, (c) => (e.zones = c));
  };
  const story = () => {
    const e = encounters();
    return own(e.story, (c) => (e.story = c));
  };
  const scripted = () => {
    const e = encounters();
    return own(e.scripted, (c) => (e.scripted = c));
  };
  for (const e of drafts.values()) {
    switch (e.table) {
      case "item": {
        const i = out.items.findIndex((r) => r.id === e.id);
        if (i >= 0) Object.assign(rowOf(items(), i), e.fields);
        break;
      }
      case "drop":
        if (typeof e.code === "number" && e.code < out.remap.length) own(out.remap, (c) => (out.remap = c))[e.code] = e.item as number;
        break;
      case "shop": {
        const shop = out.shops.shops.find((s) => s.id === e.id);
        if (!shop) break;
        const shops = own(out.shops, (c) => (out.shops = c));
        const list = own(shops.shops, (c) => (shops.shops = c));
        list.forEach((s, i) => {
          if (s === shop || (e.split !== true && s.ptr === shop.ptr)) rowOf(list, i).items = [...(e.items as number[])];
        });
        break;
      }
      case "toy": {
        const i = out.toys.roster.findIndex((r) => r.row === e.row);
        if (i >= 0) Object.assign(rowOf(roster(), i), e.fields);
        break;
      }
      case "abilities": {
        out.toys.roster.forEach((r, i) => {
          const file = r.file as Record<string, Json> | null | undefined;
          if (!file || file.asset !== `toy/${e.toy}`) return;
          const row = rowOf(roster(), i);
          Object.assign(own(file, (c) => (row.file = c)), e.fields);
        });
        break;
      }
      case "species": {
        const i = out.encounters.species.findIndex((r) => r.id === e.id);
        if (i >= 0) Object.assign(rowOf(species(), i), e.fields);
        break;
      }
      case "zone": {
        const i = out.encounters.zones.findIndex((r) => r.id === e.id);
        if (i >= 0) Object.assign(rowOf(zones(), i), e.fields);
        break;
      }
      case "story": {
        const i = out.encounters.story.findIndex((r) => r.id === e.id);
        if (i >= 0) Object.assign(rowOf(story(), i), e.fields);
        break;
      }
      case "behaviour": {
        const i = out.encounters.story.findIndex((r) => r.id === e.id);
        if (i >= 0) rowOf(story(), i).behaviour = e.value;
        break;
      }
      case "scripted": {
        const i = e.index as number;
        if (out.encounters.scripted[i]) Object.assign(rowOf(scripted(), i), e.fields);
        break;
      }
      case "template": {
        const i = e.index as number;
        if (out.growth.templates[i]) {
          const growth = own(out.growth, (c) => (out.growth = c));
          own(growth.templates, (c) => (growth.templates = c))[i] = { ...growth.templates[i], ...(e.fields as TemplateFields) };
        }
        break;
      }
    }
  }
  return out;
}

/** Every key of a table whose draft, or else record, differs from retail. */
export function editedKeys(table: string, view: Tables, retail: Tables, drafts: ReadonlyMap<string, Edit>): Set<string> {
  const keys = new Set<string>();
  const add = (k: string) => keys.add(k);
  switch (table) {
    case "item":
      view.items.forEach((r) => add(`item:${r.id}`));
      break;
    case "drop":
      view.remap.forEach((_, i) => add(`drop:${i}`));
      break;
    case "shop":
      view.shops.shops.forEach((s) => add(`shop:${s.id}`));
      break;
    case "toy":
      view.toys.roster.forEach((r) => add(`toy:${r.row}`));
      break;
    case "species":
      view.encounters.species.forEach((r) => add(`species:${r.id}`));
      break;
    case "zone":
      view.encounters.zones.forEach((r) => add(`zone:${r.id}`));
      break;
    case "story":
      view.encounters.story.forEach((r) => add(`story:${r.id}`));
      break;
    case "template":
      view.growth.templates.forEach((_, i) => add(`template:${i}`));
      break;
  }
  for (const k of drafts.keys()) if (keyTable(k) === table) add(k);
  const out = new Set<string>();
  for (const k of keys) {
    // Only compared: the records share the tables' fields.
    const value = drafts.get(k) ?? recordOf(k, view, false);
    if (!sameRecord(value, recordOf(k, retail, false))) out.add(k);
  }
  return out;
}

// ---- Party growth ----------------------------------------------------------

const GROWTH_LEVELS = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 15, 20, 25, 30, 35, 40, 45, 50, 60, 70, 80, 90, 99];
const GROWTH_STAT_NAMES: Record<string, string> = { atk: "ATK", def: "DEF", spd: "SPD", pp: "PP stat" };
/** Levels worked out before the page first draws, then this many a frame. */
export const FIRST_LEVELS = 50;
export const LEVELS_PER_FRAME = 5;

/** "3 picks of rand() % 7 → ATK 2 : DEF 2 : SPD 2 : PP stat 1". */
export function ruleText(rule: GrowthReply["levelUp"]): string {
  const order: string[] = [];
  for (const c of rule.cases) if (!order.includes(c)) order.push(c);
  const counts = order.map((c) => `${GROWTH_STAT_NAMES[c] ?? c} ${rule.cases.filter((x) => x === c).length}`);
  return `${rule.picks} picks of rand() % ${rule.cases.length} → ${counts.join(" : ")}`;
}

/** The levels a template lists: those of the table from its own level on. */
export const listedLevels = (level: number) => GROWTH_LEVELS.filter((l) => l >= level);

/** "27 26–28", or the median alone when the 10 % and 90 % points agree. */
export function spreadText(s: Spread): string {
  return s.p10 === s.p90 ? String(s.median) : `${s.median} ${s.p10}–${s.p90}`;
}

// ---- Shared look-ups ----------------------------------------------------------

export function enemyById(t: Tables, id: number): EnemyProfile | undefined {
  return t.enemies.find((e) => e.id === id) ?? t.enemies[0];
}

/** Item row n, or for 500 and up the key item n − 500 + 198. */
export function itemById(t: Tables, n: number): ItemRow | undefined {
  const row = n >= 500 ? n - 500 + 198 : n;
  return t.items.find((r) => r.id === row);
}

export function dropItem(t: Tables, code: number): { id: number; name: string } | null {
  if (code === 0 || code >= t.remap.length) return null;
  const id = t.remap[code];
  return { id, name: itemById(t, id)?.name || `item ${id}` };
}

export function areaLabel(n: number): string {
  return n >= 256 ? `0x${n.toString(16).toUpperCase()}` : String(n);
}

export function arenaLabel(mask: number): string {
  const m = mask >>> 0;
  if (m === 0xffffffff) return "any";
  const bits: number[] = [];
  for (let b = 0; b < 32; b++) if ((m >>> b) & 1) bits.push(b);
  const two = (b: number) => String(b).padStart(2, "0");
  if (bits.length === 1) return `${two(bits[0])} only`;
  if (bits.length === 2) return bits.map(two).join("·");
  return `${bits.length} arenas`;
}

export function fitsModule(mask: number, module: number): boolean {
  return (((mask >>> 0) >>> module) & 1) === 1;
}

// ---- Shops ------------------------------------------------------------------

export const SHOP_MAX_ITEMS = 16;

/**
 * The pool's use after an edit of shop `id` to `items`: (length + 1) over the
 * distinct lists by `ptr`, the edited list counted at its new length, as a
 * list of its own when it is split from its sharers (the one it leaves keeps
 * its old length), else in place of its old list.
 */
export function shopPoolUse(shops: readonly ShopList[], id: number, items: readonly number[], split: boolean): number {
  const lists = new Map<number, number>();
  for (const s of shops) lists.set(s.ptr, s.items.length + 1);
  const shop = shops.find((s) => s.id === id);
  let use = [...lists.values()].reduce((a, b) => a + b, 0);
  if (!shop) return use;
  if (split && shop.sharedWith.length > 0) use += items.length + 1;
  else use += items.length + 1 - (lists.get(shop.ptr) ?? 0);
  return use;
}

/** "Shop 5 gets its own copy…" when split, else "The list is shop 2's too…". */
export function shopShareText(id: number, sharers: readonly number[], split: boolean): string {
  const many = sharers.length > 1;
  const names = sharers.join(", ");
  return split
    ? `Shop ${id} gets its own copy of the list; shop${many ? "s" : ""} ${names} keep${many ? "" : "s"} the old one.`
    : `The list is shop${many ? "s" : ""} ${names}'s too: they change with it.`;
}

// ---- Toys -------------------------------------------------------------------

export const TOY_EFFECTS: Record<number, string> = {
  1: "damage", 3: "mark or kill", 4: "heal", 6: "attack up", 7: "attack down", 8: "speed up", 9: "speed down", 10: "defense up",
  11: "defense down", 12: "inflict status", 13: "revive", 14: "HP → PP", 15: "decoy", 16: "money bonus", 18: "kill marked",
  19: "store target HP", 22: "burst", 24: "attack & defense down", 25: "mark all enemies", 26: "drain", 29: "full restore",
  30: "set battle flag", 34: "rewind battle", 35: "double EXP or rubies", 38: "steal item", 39: "shield", 40: "nothing (no code)",
  41: "cure all status", 43: "mark target", 44: "take 10% HP", 45: "mark or kill", 46: "sacrifice a toy", 47: "play-by-play",
};

/** "0x44 heal (variant)", "0x01 damage", "0x20". */
export function toyEffectLabel(e: number): string {
  const code = `0x${hex(e, 2)}`;
  const own = TOY_EFFECTS[e];
  if (own) return `${code} ${own}`;
  const base = TOY_EFFECTS[e & ~0x40];
  if (base) return `${code} ${base}${e & 0x40 ? " (variant)" : ""}`;
  return code;
}

export const TOY_CATEGORY: [number, string][] = [
  [6, "support"],
  [7, "attack all"],
  [8, "special"],
];

export interface Phase {
  name: string;
  flag: number;
  attr: number;
  resist: number;
  status: number;
  target: number;
  min: number;
  max: number;
  timing: number;
  kind: number;
  effect: number;
}
export interface ToyFile {
  asset: string;
  legacyId?: number;
  phases: Phase[];
  dims: number[];
}
export interface RosterRow {
  row: number;
  name: string;
  pp: number;
  hp: number;
  maxHp: number;
  rowByte: number;
  category: number;
  flags: number;
  target: number;
  fx: number;
  desc: string;
  nameRoom?: number;
  descRoom?: number;
  file?: ToyFile | null;
}
/** A row of the list: a roster row (0 to 71) or an unlisted toy file (72 on). */
export interface ToyLine {
  sel: number;
  row: RosterRow | null;
  file: ToyFile | null;
}

/** The list's lines: the roster rows (0 to 71), then the unlisted toy files (72 on). */
export function toyLines(roster: readonly RosterRow[], unlisted: readonly ToyFile[]): ToyLine[] {
  return [...roster.map((r) => ({ sel: r.row, row: r, file: r.file ?? null })), ...unlisted.map((f, i) => ({ sel: roster.length + i, row: null, file: f }))];
}

export const toyCategoryName = (category: number) => TOY_CATEGORY.find(([v]) => v === category)?.[1] ?? String(category);

/**
 * The sort key of a toy line by list column. Sorting orders the roster rows
 * only: an unlisted file has no key, so it stays after them in its order.
 */
export function toySortKey(line: ToyLine, column: string): string | number | null | undefined {
  const r = line.row;
  if (!r) return null;
  const first = line.file?.phases[0];
  switch (column) {
    case "row":
      return r.row;
    case "name":
      return r.name;
    case "pp":
      return r.pp;
    case "hp":
      return r.maxHp;
    case "category":
      return toyCategoryName(r.category);
    case "ability":
      return first?.name;
    case "effect":
      return first ? toyEffectLabel(first.effect) : null;
    case "desc":
      return r.desc;
    default:
      return null;
  }
}

/** A kind with its high nibble set to `high`, the low one kept. */
export const withKindHigh = (kind: number, high: number) => (high & 0xf0) | (kind & 0x0f);
/** A kind whose low nibble says whether the ability takes the attack path. */
export const withAttackPath = (kind: number, on: boolean) => (kind & 0xf0) | (on ? 1 : 0);

// ---- Encounters ---------------------------------------------------------------

export type Pair = [number, number];

/**
 * A zone's candidates after setting byte `which` (0 the enemy, 1 the partner)
 * of candidate `k`: an enemy set to 0 takes its partner with it, and the
 * candidates with an enemy move to the front in their order.
 */
export function withCandidate(pairs: readonly Pair[], k: number, which: 0 | 1, value: number): Pair[] {
  const next = pairs.map((p) => [...p] as Pair);
  next[k][which] = value;
  if (next[k][0] === 0) next[k][1] = 0;
  return [...next.filter((p) => p[0] !== 0), ...next.filter((p) => p[0] === 0)];
}

/** Enemies of a zone's candidates (each occurrence) whose arena mask lacks the zone's module. */
export function zoneMisfits(pairs: readonly Pair[], module: number, maskOf: (id: number) => number | undefined): number[] {
  const out: number[] = [];
  for (const [a, b] of pairs) {
    if (a === 0) continue;
    for (const id of b ? [a, b] : [a]) {
      const mask = maskOf(id);
      if (mask !== undefined && !fitsModule(mask, module)) out.push(id);
    }
  }
  return out;
}

/** Battles whose outcome the game scripts itself get no module check. */
export const scriptedOutcome = (id: number) => (id >= 0x11d && id <= 0x11f) || id >= 0x125;

/** A solo battle: bit 0 of its behaviour word, or without a word the ids 0x102 to 0x107. */
export function isSoloBattle(id: number, behaviour: number | null | undefined): boolean {
  return typeof behaviour === "number" ? (behaviour & 1) === 1 : id >= 0x102 && id <= 0x107;
}

/** The enemies a formation fields: the counts of the slots before the first slot without an enemy. */
export function formationCount(formation: readonly Pair[]): number {
  let n = 0;
  for (const [enemy, count] of formation) {
    if (enemy === 0) break;
    n += count;
  }
  return n;
}

// ---- Balance checks -------------------------------------------------------------

/** Boss areas: how many levels above the Knight the game sets the enemy. */
export const BOSS_LEVEL: Record<number, number> = { 183: 5, 184: 5, 185: 5, 186: 5, 264: 4, 276: 8, 285: 6, 286: 7, 287: 5 };
const BABY_ARENA = 292;

export type CheckTone = "good" | "warning" | "info";
export interface Check {
  tone: CheckTone;
  text: string;
}

/** The calculator's checks on a profile, in order: prototype, arena mask, weights, drops, level, boss areas. */
export function balanceChecks(t: Tables, enemy: EnemyProfile, form: EnemyFields): Check[] {
  const out: Check[] = [];
  if (enemy.proto) out.push({ tone: "warning", text: "Prototype file: every field after the name is shifted one byte. Read-only until “Repair”." });
  const mask = enemy.mask >>> 0;
  if (mask === 0xffffffff) out.push({ tone: "good", text: "No module-resident effects: fights in any arena (mask 0xFFFFFFFF)." });
  else
    out.push({
      tone: "warning",
      text: `Uses module-resident effects: only arenas ${arenaLabel(mask).replace(/ only$/, "")} (mask 0x${hex(mask, 8)}). Placing it elsewhere jumps into unrelated code.`,
    });
  const sw = enemy.w.reduce((s, v) => s + v, 0);
  const swl = enemy.wl.reduce((s, v) => s + v, 0);
  if (sw > 0 && swl > 0) out.push({ tone: "good", text: sw === swl ? `Weights sum to ${sw} in both tables.` : `Weights sum to ${sw} and ${swl}.` });
  else out.push({ tone: "warning", text: "A weight table sums to 0: the game's choice of attack would then divide by zero." });
  if (form.dropA === 0 && form.dropB === 0) out.push({ tone: "info", text: "No drop codes set." });
  for (const code of [form.dropA, form.dropB]) {
    if (code === 0) continue;
    const item = dropItem(t, code);
    if (!item) continue;
    if (item.id === code) {
      const range = code <= 6 ? "(identity range 0–6)" : code >= 9 && code <= 18 ? "(identity range 9–18)" : "(identity)";
      out.push({ tone: "good", text: `Drop code ${code} maps to item #${item.id} ${range}.` });
    } else out.push({ tone: "warning", text: `Drop code ${code} maps to item #${item.id} ${item.name} (remapped, not the code).` });
  }
  if (form.level > 99) out.push({ tone: "warning", text: `Level ${form.level} is above 99; derived HP is clamped to 0x7FFF.` });
  const homes = enemy.homes ?? null;
  const bosses = (homes ?? []).filter((h) => h.area in BOSS_LEVEL || h.area === BABY_ARENA);
  if (bosses.length === 0) {
    out.push({ tone: "info", text: `${homes ? "Not in a boss area" : "No boss area known"}, so level ${form.level} is used as is. Effect-specific code is not modelled.` });
  } else {
    const scaled = bosses.filter((h) => h.area !== BABY_ARENA);
    const bonus = (area: number) => (enemy.id === 44 && area >= 183 && area <= 186 ? 0 : BOSS_LEVEL[area]);
    let text = "";
    if (scaled.length) text += `Boss-scaled in ${scaled.map((h) => `${areaLabel(h.area)} (Knight + ${bonus(h.area)})`).join(", ")} when the Knight is above level ${form.level}. `;
    if (bosses.some((h) => h.area === BABY_ARENA)) text += "In 0x124 the level is Knight − 3 and the bonuses are zeroed. ";
    text += `The calculator uses level ${form.level}; effect-specific code is not modelled.`;
    out.push({ tone: "warning", text });
  }
  return out;
}
