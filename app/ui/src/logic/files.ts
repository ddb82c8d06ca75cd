import type { BuildBudget, BuildPlan, IsoDirEntry, ManifestRow, PlanItem } from "../ipc/buildTypes";
import type { FileEntryRow, FsTable } from "../ipc/types";
import { CHUNK_SECTORS, loadCap, SECTOR } from "./buildPlan";
import { discRegions, nickname, thousands, USA_REGIONS, type MapRegion, type Region } from "./overview";
import { hex } from "./hexText";

// The Files page's rows and what it says about each file: names, loaders, caps,
// offset headers, the disc regions, search, filters and the planned build.

export const WORLD_RAM = 0x80010000;
export const CHUNK_BYTES = CHUNK_SECTORS * SECTOR;
export const RETAIL_CHUNKS = 524;
export const OVERWORLD_CHUNKS = 324;
export const NEW_AREA_FIRST = 1328;
export const NEW_AREA_LAST = 2499;

/** Extents of the USA disc that no table row points at, as [lba, sectors]. */
export const ORPHANS: readonly (readonly [number, number])[] = [
  [698, 1],
  [722, 1],
  [774, 3],
  [1256, 2],
  [1571, 1],
  [1595, 15],
  [1694, 14],
  [1754, 1],
];
export const ORPHAN_NAME = "TOY-shaped (guess)";

export type RowType = "entry" | "chunk" | "orphan";

export interface ExternalName {
  name: string;
  /** The numbering note: "1-based", "disc order", … */
  numbering: string;
  verified: boolean;
}

export interface SecondName {
  name: string;
  label: string;
  numbering: string;
}

export interface FileRow {
  /** "g" and the global index, the chunk id, or "@" and the LBA. */
  key: string;
  id: string;
  type: RowType;
  /** The entry's kind name; "world" for chunks, "orphan" for orphans. */
  kind: string;
  entry: FileEntryRow | null;
  chunk: number | null;
  name: string | null;
  ext: ExternalName | null;
  second: SecondName | null;
  lba: number;
  sectors: number;
  cap: BuildBudget | null;
  staged: ManifestRow | null;
  /** Ids of the other rows of the same file. */
  aliases: string[];
}

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

// ---- Names ----

export const displayName = (id: string): string | null => (id === "movie/8" ? "Developer logo" : nickname(id));

const byDiscOrder = (a: FileEntryRow, b: FileEntryRow) => a.extent.lba - b.extent.lba || a.global - b.global;

/** Positions (from 1) of the non-empty entries of a kind in disc order, by global index. */
function discOrder(entries: readonly FileEntryRow[], kind: string): Map<number, number> {
  const list = entries.filter((e) => e.kind === kind && e.extent.sectors > 0).sort(byDiscOrder);
  return new Map(list.map((e, i) => [e.global, i + 1]));
}

/** The extractor's names of every entry, by global index. */
export function externalNames(entries: readonly FileEntryRow[]): Map<number, ExternalName> {
  const sys = discOrder(entries, "sys");
  const ovr = discOrder(entries, "ovr");
  const out = new Map<number, ExternalName>();
  for (const e of entries) {
    const name = externalName(e, sys, ovr);
    if (name) out.set(e.global, name);
  }
  return out;
}

function externalName(e: FileEntryRow, sys: Map<number, number>, ovr: Map<number, number>): ExternalName | null {
  const i = e.index;
  const oneBased = (name: string, verified = true): ExternalName => ({ name, numbering: "1-based", verified });
  switch (e.kind) {
    case "movie":
      return { name: e.id === "movie/5" ? "M2/ATTRACT.STR" : `VIDEOS${pad(i + 1)}.STR`, numbering: "1-based", verified: false };
    case "sys": {
      const at = sys.get(e.global);
      return at === undefined ? null : { name: `SYS${pad(at)}.BIN`, numbering: "disc order", verified: true };
    }
    case "world":
      return { name: "F.BIN", numbering: "one file", verified: true };
    case "ovr": {
      const at = ovr.get(e.global);
      return at === undefined ? null : { name: `OVLY${pad(at)}.BIN`, numbering: "disc order", verified: true };
    }
    case "npc":
      if (i === 17) return null;
      return oneBased(`NPC${pad(i <= 16 ? i + 1 : i)}.BIN`);
    case "npcSnd":
      return oneBased(`NPC${pad(50 + i)}`, false);
    case "fe":
      return oneBased(`FE${pad(i + 1)}`, false);
    case "bgm":
      return oneBased(`BGM${pad(i + 1)}`, false);
    case "bf":
      return oneBased(`BF${pad(i + 1)}`, false);
    case "toy":
      return oneBased(`TOY${pad(i + 1)}`);
    case "pb":
      return oneBased(`PB${pad(i + 1)}`, false);
    case "knight":
      return oneBased("KNIGHT01.BIN");
    case "enemy":
      return oneBased(i < 2 ? `KNIGHT${pad(i + 2)}` : `ENEMY${pad(i - 1, 3)}`);
    default:
      return null;
  }
}

/** The name of a retail world chunk inside the extractor's F.BIN. */
export const chunkExternalName = (n: number): ExternalName => ({
  name: `F.BIN +0x${hex(n * CHUNK_BYTES)}`,
  numbering: "n × 0x3E800",
  verified: true,
});

/** The extractor name's tooltip. */
export const externalTooltip = (x: ExternalName) => `Extractor · ${x.numbering}${x.verified ? "" : " · unverified"}`;

export const SECOND_LABEL = "Zero-based";
export const secondTooltip = (s: SecondName) => `${s.label} · ${s.numbering} · verified`;

/** The zero-based naming of npc, toy and ovr files. */
export function secondName(e: FileEntryRow): SecondName | null {
  const make = (name: string): SecondName => ({ name, label: SECOND_LABEL, numbering: "0-based" });
  if (e.kind === "npc") return make(`NPC${pad(e.index)}`);
  if (e.kind === "toy") return make(`TOY${pad(e.index)}`);
  if (e.kind === "ovr") return make(`OVR${pad(e.index + 1)}`);
  return null;
}

// ---- Facts per kind ----

export interface LoaderFacts {
  what: string;
  dest: string;
  loader: string;
  type: string;
}

/** "Loaded by": what the file is, where it goes, the loader and the load type. */
export function loaderFacts(kind: string, id: string, index: number): LoaderFacts | null {
  const staging = "0x80153000";
  switch (kind) {
    case "npc":
      return { what: "NPC pack", dest: "0x80111600", loader: "FUN_LoadNpcBinAndOverlay", type: `type 0x${hex(0x20000 + index, 5)}` };
    case "npcSnd":
      return { what: "NPC sound", dest: staging, loader: "staging loader", type: "type 0x20000" };
    case "fe":
      return { what: "Field textures", dest: "VRAM (512,256)", loader: "staging → VRAM", type: "type 0xA0000" };
    case "bgm":
      return id === "bgm/57"
        ? { what: "Music", dest: "0x80010000", loader: "Load_AreaBGM", type: "type 0x80000" }
        : { what: "Music", dest: staging, loader: "Load_AreaBGM", type: "type 0x80000 / 0x30000" };
    case "bf":
      return { what: "Arena", dest: staging, loader: "staging loader", type: "type 0x30000" };
    case "toy":
      return { what: "Zazizi Ruz", dest: staging, loader: "Load_LivingToyBinAndOverlay", type: "type 0x50000" };
    case "pb":
      return { what: "Baby form", dest: "0x80101800", loader: "Load_BabyForm", type: "type 0x60000" };
    case "knight":
    case "enemy":
      return { what: kind === "knight" ? "Knight" : "Enemy", dest: "battle heap", loader: "Load_EnemyBinAndOverlay", type: "type 0x40000" };
    case "world":
      return { what: "World chunk", dest: "0x80010000", loader: "Load_WorldChunk_StateMachine", type: "type 0x00000" };
    case "ovr":
      return { what: "Overlay", dest: "overlay slot", loader: "area path", type: "type 0x90000 / 0xC0000" };
    case "sys":
      return { what: "System file", dest: "various", loader: "various loaders", type: "0x10000 · 0x90000 · 0xB0000" };
    case "movie":
      return { what: "Movie (STR)", dest: "ring buffer", loader: "OVR01 Fmv_DecodeFrameTask", type: "streamed" };
    default:
      return null;
  }
}

/** The RAM address header offsets are relative to; null where the file has no fixed address. */
export function ramBase(kind: string, id: string): number | null {
  if (id === "bgm/57" || kind === "world") return WORLD_RAM;
  switch (kind) {
    case "npc":
      return 0x80111600;
    case "npcSnd":
    case "bgm":
    case "bf":
    case "toy":
      return 0x80153000;
    case "pb":
      return 0x80101800;
    default:
      return null;
  }
}

const DESCRIPTIONS: Record<string, string> = {
  movie: "Movie · STR, Form 2 sectors",
  null: "Unused table slot · 00:02:00, 0 sectors",
  sys: "System file · loaded by several loaders",
  world: "World chunk · mesh, heightmap and TIM",
  ovr: "Code overlay",
  npc: "NPC pack · actors, text and event scripts",
  npcSnd: "NPC special sound",
  fe: "Field texture set · TIM",
  bgm: "Music · sequence and sample bank",
  bf: "Arena · TIM and model",
  toy: "Zazizi Ruz · poses, abilities and model",
  pb: "Baby form",
  knight: "Battle knight",
  enemy: "Enemy · model, profile and sounds",
  spare: "New file · a base's spare entry, appended past the retail end",
};
const DESCRIPTION_OVERRIDES: Record<string, string> = {
  "npc/7": "NPC pack · home village · 102 actor slots",
  "toy/22": "Zazizi Ruz · Draken",
  "enemy/17": "Enemy · Knoygn (species 17)",
};

export const kindDescription = (kind: string, id: string): string => DESCRIPTION_OVERRIDES[id] ?? DESCRIPTIONS[kind] ?? "";

/** The editor that opens a kind's files, as the inspector names it. */
export function editorFor(kind: string): string | null {
  const map: Record<string, string> = {
    npc: "Text",
    toy: "Models",
    enemy: "Game data",
    knight: "Models",
    pb: "Models",
    fe: "Textures",
    sys: "Textures",
    bgm: "Audio",
    npcSnd: "Audio",
    world: "World",
    bf: "Models",
  };
  return map[kind] ?? null;
}

// ---- Offset headers ----

export interface HeaderWord {
  offset: number;
  label: string;
  value: number;
}

export type HeaderRead = { kind: "none" } | { kind: "bad" } | { kind: "good"; words: HeaderWord[] };

function headerLabels(kind: string, id: string, index: number): string[] | null {
  switch (kind) {
    case "toy":
      return ["Poses", "Abilities", "Sprite script", "TSQ", "Effect TMD", "TVB bank", "TIM", "Main TMD"];
    case "enemy":
      return index >= 2 ? ["Poses", "Effect model", "TSQ", "TIM", "TVB", "Main TMD", "Profile"] : ["Poses", "Model", "TIM", "Profile"];
    case "knight":
      return ["Poses", "Model", "TIM", "Profile"];
    case "pb":
      return ["Poses", "Sub-model", "TSQ", "TVB", "Model", "Profile"];
    case "bgm":
      return ["Sequence", "Sample bank"];
    case "npc":
      return [id === "npc/7" ? "P-chain · 16+10" : "P-chain", "D-block · text", "Models ×"];
    default:
      return null;
  }
}

const u32 = (b: Uint8Array, at: number) => (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)) >>> 0;

/**
 * The offset header of a file from its first bytes. Bad when a word is 0, not
 * below the file's size, or the words don't ascend; an NPC pack's (P, D, M) is
 * bad when P < 8, P ≥ D or D ≥ the size.
 */
export function readHeader(kind: string, id: string, index: number, first: Uint8Array, size: number): HeaderRead {
  const labels = headerLabels(kind, id, index);
  if (!labels) return { kind: "none" };
  if (first.length < labels.length * 4) return { kind: "bad" };
  const values = labels.map((_, i) => u32(first, i * 4));
  if (kind === "npc") {
    const [p, d] = values;
    if (p < 8 || p >= d || d >= size) return { kind: "bad" };
    const words = labels.map((label, i) => ({ offset: i * 4, label, value: values[i] }));
    words[2].label = `Models × ${Math.floor((p - 8) / 4)}`;
    return { kind: "good", words };
  }
  for (let i = 0; i < values.length; i++) {
    if (values[i] === 0 || values[i] >= size) return { kind: "bad" };
    if (i > 0 && values[i] <= values[i - 1]) return { kind: "bad" };
  }
  return { kind: "good", words: labels.map((label, i) => ({ offset: i * 4, label, value: values[i] })) };
}

/** "0x0020 → 0x80153020", or the value alone without a RAM base. */
export const headerTarget = (value: number, base: number | null) =>
  base === null ? `0x${hex(value, 4)}` : `0x${hex(value, 4)} → 0x${hex((base + value) >>> 0, 8)}`;

export function headerTrailer(kind: string, base: number | null): string {
  if (kind === "npc") return "file offset → after relocation";
  return base !== null ? "file offset → RAM" : "file offset";
}

// ---- Rows ----

export interface RowInputs {
  table: FsTable;
  staged: readonly ManifestRow[];
  /** Whether the disc is the USA release (the orphans are its own). */
  usa: boolean;
}

const chunkNumber = (id: string): number | null => {
  const m = /^chunk\/(\d+)$/.exec(id);
  return m ? Number(m[1]) : null;
};

/** The staged entry of an id: the manifest row keyed by it or listing it in its alias group. */
export function stagedFor(staged: readonly ManifestRow[], id: string): ManifestRow | null {
  return staged.find((r) => r.id === id || r.aliasGroup.includes(id)) ?? null;
}

/** Every row the page can list: each entry, each chunk slot (retail and staged new-area ones), the orphans. */
export function buildRows({ table, staged, usa }: RowInputs): FileRow[] {
  const ext = externalNames(table.entries);
  const byGlobal = new Map(table.entries.map((e) => [e.global, e]));
  const rows: FileRow[] = table.entries.map((e) => ({
    key: `g${e.global}`,
    id: e.id,
    type: "entry",
    kind: e.kind,
    entry: e,
    chunk: null,
    name: displayName(e.id),
    ext: ext.get(e.global) ?? null,
    second: secondName(e),
    lba: e.extent.lba,
    sectors: e.extent.sectors,
    cap: loadCap(e.id),
    staged: stagedFor(staged, e.id),
    aliases: e.aliases.map((g) => byGlobal.get(g)?.id ?? `#${g}`),
  }));
  const world = table.entries.find((e) => e.kind === "world");
  if (world) {
    const chunks = new Set<number>();
    for (let n = 0; n < RETAIL_CHUNKS; n++) chunks.add(n);
    for (const r of staged) {
      const n = chunkNumber(r.id);
      if (n !== null && n >= NEW_AREA_FIRST && n <= NEW_AREA_LAST) chunks.add(n);
    }
    for (const n of [...chunks].sort((a, b) => a - b)) {
      const id = `chunk/${n}`;
      rows.push({
        key: id,
        id,
        type: "chunk",
        kind: "world",
        entry: world,
        chunk: n,
        name: null,
        ext: n < RETAIL_CHUNKS ? chunkExternalName(n) : null,
        second: null,
        lba: world.extent.lba + CHUNK_SECTORS * n,
        sectors: CHUNK_SECTORS,
        cap: null,
        staged: stagedFor(staged, id),
        aliases: [],
      });
    }
  }
  if (usa) {
    for (const [lba, sectors] of ORPHANS) {
      rows.push({
        key: `@${lba}`,
        id: `@${lba}`,
        type: "orphan",
        kind: "orphan",
        entry: null,
        chunk: null,
        name: ORPHAN_NAME,
        ext: null,
        second: null,
        lba,
        sectors,
        cap: null,
        staged: null,
        aliases: [],
      });
    }
  }
  return rows;
}

// ---- Planned build ----

export interface Planned {
  lba: number;
  sectors: number;
  relocates: boolean;
  blocked: boolean;
  item: PlanItem | null;
}

/** The plan's item for a row: the one of its staged entry's key. */
export function planItemFor(plan: BuildPlan | null, row: FileRow): PlanItem | null {
  if (!plan || !row.staged) return null;
  return plan.items.find((i) => i.id === row.staged!.id) ?? null;
}

/** A row's planned extent: its staged need and planned LBA when edited (chunks keep theirs), else its own. */
export function plannedExtent(row: FileRow, plan: BuildPlan | null): Planned {
  const item = planItemFor(plan, row);
  if (!item || row.type === "chunk") {
    return { lba: row.lba, sectors: row.sectors, relocates: false, blocked: item?.verdict === "blocked", item };
  }
  const relocates = item.verdict === "relocate" && item.newLba !== null;
  return { lba: relocates ? item.newLba! : row.lba, sectors: item.need, relocates, blocked: item.verdict === "blocked", item };
}

/** Planned sectors against the cap, in whole percent; null without a cap. */
export function capPercent(row: FileRow, plan: BuildPlan | null): number | null {
  if (!row.cap) return null;
  return Math.round((plannedExtent(row, plan).sectors / row.cap.sectors) * 100);
}

// ---- Tree and lists ----

export type ListId =
  | { kind: "sub"; fileKind: string }
  | { kind: "world"; part: "overworld" | "interiors" | "new" }
  | { kind: "orphans" }
  | { kind: "search"; text: string };

export const listParam = (l: ListId): string =>
  l.kind === "sub" ? l.fileKind : l.kind === "world" ? `world:${l.part}` : l.kind === "orphans" ? "orphans" : "search";

/** The tree item a `table` query value names; anything unknown opens the npc sub-table. */
export function listFromParam(value: string | null, kinds: readonly string[]): ListId {
  if (value === "world:overworld") return { kind: "world", part: "overworld" };
  if (value === "world:interiors") return { kind: "world", part: "interiors" };
  if (value === "world:new") return { kind: "world", part: "new" };
  if (value === "orphans") return { kind: "orphans" };
  if (value && kinds.includes(value)) return { kind: "sub", fileKind: value };
  return { kind: "sub", fileKind: "npc" };
}

/** The tree item that holds an id: a chunk's world part, an orphan's list, else its kind's sub-table. */
export function listForId(id: string, rows: readonly FileRow[]): ListId | null {
  const n = chunkNumber(id);
  if (n !== null) return { kind: "world", part: n < OVERWORLD_CHUNKS ? "overworld" : n < RETAIL_CHUNKS ? "interiors" : "new" };
  const row = rows.find((r) => r.id === id);
  if (!row) return null;
  if (row.type === "orphan") return { kind: "orphans" };
  return { kind: "sub", fileKind: row.kind };
}

/** The rows a tree item lists. The knight's item also lists enemy/0 and enemy/1, which share its region. */
export function rowsOf(list: ListId, rows: readonly FileRow[]): FileRow[] {
  switch (list.kind) {
    case "sub":
      if (list.fileKind === "knight") return rows.filter((r) => r.type === "entry" && (r.kind === "knight" || (r.kind === "enemy" && r.entry!.index < 2)));
      return rows.filter((r) => r.type === "entry" && r.kind === list.fileKind);
    case "world": {
      const [lo, hi] = list.part === "overworld" ? [0, OVERWORLD_CHUNKS] : list.part === "interiors" ? [OVERWORLD_CHUNKS, RETAIL_CHUNKS] : [NEW_AREA_FIRST, NEW_AREA_LAST + 1];
      return rows.filter((r) => r.type === "chunk" && r.chunk! >= lo && r.chunk! < hi);
    }
    case "orphans":
      return rows.filter((r) => r.type === "orphan");
    case "search":
      return searchRows(rows, list.text).map((m) => m.row);
  }
}

export function listTitle(list: ListId, label: (kind: string) => string): string {
  switch (list.kind) {
    case "sub":
      return label(list.fileKind);
    case "world":
      return list.part === "overworld" ? "Overworld chunks" : list.part === "interiors" ? "Interior chunks" : "New areas";
    case "orphans":
      return "Unreferenced extents";
    case "search":
      return "Search results";
  }
}

// ---- Search ----

export type MatchedBy = "id" | "ext" | "second" | "lba";

export interface SearchMatch {
  row: FileRow;
  by: MatchedBy;
}

/** A decimal number or "0x" and hex digits, with commas, underscores and white space removed; else null. */
export function searchNumber(text: string): number | null {
  const t = text.replace(/[,_\s]/g, "");
  if (/^\d+$/.test(t)) return Number(t);
  if (/^0x[0-9a-f]+$/i.test(t)) return Number.parseInt(t.slice(2), 16);
  return null;
}

/** Rows matching the search text, in row order, each with what it matched by. */
export function searchRows(rows: readonly FileRow[], text: string): SearchMatch[] {
  const q = text.trim().toLowerCase();
  if (!q) return [];
  const n = searchNumber(q);
  const out: SearchMatch[] = [];
  for (const row of rows) {
    if (row.id.toLowerCase().includes(q) || (row.name ?? "").toLowerCase().includes(q)) out.push({ row, by: "id" });
    else if (row.ext && row.ext.name.toLowerCase().includes(q)) out.push({ row, by: "ext" });
    else if (row.second && row.second.name.toLowerCase().includes(q)) out.push({ row, by: "second" });
    else if (n !== null && row.sectors > 0 && row.lba <= n && n < row.lba + row.sectors) out.push({ row, by: "lba" });
  }
  return out;
}

// ---- Filters ----

export type FilterId = "edited" | "nearCap" | "aliased";

export const FILTERS: readonly { id: FilterId; label: string }[] = [
  { id: "edited", label: "Edited" },
  { id: "nearCap", label: "Near cap ≥ 90%" },
  { id: "aliased", label: "Aliased" },
];

export function passesFilter(row: FileRow, filter: FilterId, plan: BuildPlan | null): boolean {
  switch (filter) {
    case "edited":
      return row.staged !== null;
    case "nearCap":
      return (capPercent(row, plan) ?? 0) >= 90;
    case "aliased":
      return row.aliases.length > 0;
  }
}

/** Rows passing every active filter. */
export function applyFilters(rows: readonly FileRow[], active: ReadonlySet<FilterId>, plan: BuildPlan | null): FileRow[] {
  return rows.filter((r) => [...active].every((f) => passesFilter(r, f, plan)));
}

// ---- Sorting ----

export type ColumnId = "edited" | "id" | "name" | "lba" | "sectors" | "cap" | "alias";

/** The sort key of a row in a column. */
export function sortKey(row: FileRow, column: string, plan: BuildPlan | null): string | number | null {
  const p = plannedExtent(row, plan);
  switch (column) {
    case "edited":
      return row.staged ? (p.relocates ? 2 : 1) : 0;
    case "id":
      return row.id;
    case "name":
      return row.name ?? row.ext?.name ?? null;
    case "lba":
      return p.sectors > 0 ? p.lba : null;
    case "sectors":
      return p.sectors;
    case "cap":
      return capPercent(row, plan);
    case "alias":
      return row.aliases[0] ?? null;
    default:
      return null;
  }
}

// ---- Summary lines ----

/** Sectors of the distinct extents among the rows. */
export function distinctSectors(rows: readonly FileRow[]): number {
  const seen = new Set<string>();
  let total = 0;
  for (const r of rows) {
    if (r.sectors === 0) continue;
    const k = `${r.lba}:${r.sectors}`;
    if (seen.has(k)) continue;
    seen.add(k);
    total += r.sectors;
  }
  return total;
}

/** The list's summary line: global indexes, LBA span and sectors, joined by " · ". */
export function summaryLine(list: ListId, rows: readonly FileRow[]): string {
  if (list.kind === "search") return `“${list.text.trim()}” · ids, old file names, LBAs`;
  if (list.kind === "orphans") return "LT region · no table entry points here";
  const parts: string[] = [];
  const globals = rows.filter((r) => r.type === "entry").map((r) => r.entry!.global);
  if (globals.length) parts.push(`global #${Math.min(...globals)}–${Math.max(...globals)}`);
  const withSectors = rows.filter((r) => r.sectors > 0);
  if (withSectors.length) {
    const lo = Math.min(...withSectors.map((r) => r.lba));
    const hi = Math.max(...withSectors.map((r) => r.lba + r.sectors - 1));
    parts.push(`LBA ${thousands(lo)}–${thousands(hi)}`);
  }
  parts.push(`${thousands(distinctSectors(rows))} sectors`);
  return parts.join(" · ");
}

/** Where the list's files go: the loader note and cap, or the chunk slot. */
export function destinationLine(list: ListId, loadedTo: string | null, capSectors: number | null, matches: number): string {
  if (list.kind === "search") return `${matches} matches`;
  if (list.kind === "world") return "→ 0x80010000 · 125 sectors per chunk";
  if (list.kind === "orphans") return "";
  if (list.fileKind === "null") return "never loaded";
  return `→ ${loadedTo ?? ""}${capSectors ? ` · cap 0x${hex(capSectors * SECTOR)}` : ""}`;
}

// ---- Disc regions ----

export interface FileRegion extends MapRegion {
  /** The first file in it by LBA. */
  first: { id: string; lba: number } | null;
}

/** The region folder where files of this entry belong. */
export function regionOfEntry(e: FileEntryRow): string | null {
  switch (e.kind) {
    case "toy":
      return "LT";
    case "bf":
      return "BF";
    case "knight":
      return "KN";
    case "enemy":
      return e.index < 2 ? "KN" : "ENE";
    case "pb":
      return "PB";
    case "sys":
      return "SYS";
    case "ovr":
      return "B";
    case "fe":
      return "FE";
    case "bgm":
      return "BGM";
    case "world":
      return "F";
    case "npc":
    case "npcSnd":
      return "NPC";
    case "movie":
      return e.id === "movie/5" ? "M2" : "M";
    default:
      return null;
  }
}

/**
 * The disc's regions: "Boot / ISO", the 13 folders, and a postgap past the
 * table's end when the image is larger. The ISO root's folder LBAs are used
 * when it lists all 13 and every non-empty entry lies in its kind's region.
 */
export function fileRegions(
  table: FsTable,
  imageSectors: number,
  root: readonly IsoDirEntry[] | null,
  orphans: readonly (readonly [number, number])[],
): { regions: FileRegion[]; fromRoot: boolean } {
  const folders = new Map((root ?? []).filter((e) => e.isDir).map((e) => [e.name, e.lba]));
  let laid: Region[] | null = null;
  if (USA_REGIONS.every(([n]) => folders.has(n))) {
    const candidate = discRegions(table.lastLba, imageSectors, folders);
    const byName = new Map(candidate.map((r) => [r.name, r]));
    const fits = table.entries.every((e) => {
      if (e.extent.sectors === 0) return true;
      const name = regionOfEntry(e);
      if (!name) return true;
      const r = byName.get(name)!;
      return e.extent.lba >= r.lba && e.extent.lba < r.end;
    });
    if (fits) laid = candidate;
  }
  const fromRoot = laid !== null;
  const ordered = [...table.entries].sort(byDiscOrder);
  const regions = (laid ?? discRegions(table.lastLba, imageSectors, null)).map((r) => {
    const inside = (lba: number) => lba >= r.lba && lba < r.end;
    const extents = new Map<string, { id: string; lba: number }>();
    for (const e of ordered) {
      if (e.extent.sectors === 0 || !inside(e.extent.lba)) continue;
      const k = `${e.extent.lba}:${e.extent.sectors}`;
      if (!extents.has(k)) extents.set(k, { id: e.id, lba: e.extent.lba });
    }
    const firstFile = [...extents.values()][0] ?? null;
    return { ...r, files: extents.size, orphans: orphans.filter(([lba]) => inside(lba)).length, first: firstFile };
  });
  return { regions, fromRoot };
}

// ---- Copy texts ----

/** "In RAM" line's symbol: without "FileTable_" and any bracketed suffix. */
export const symbolShort = (symbol: string) => symbol.replace(/^FileTable_/, "").replace(/\[.*\]$/, "");

/** The toy entries just before and after an LBA. */
export function toysAround(rows: readonly FileRow[], lba: number): { before: FileRow | null; after: FileRow | null } {
  const toys = rows.filter((r) => r.type === "entry" && r.kind === "toy" && r.sectors > 0).sort((a, b) => a.lba - b.lba);
  let before: FileRow | null = null;
  let after: FileRow | null = null;
  for (const t of toys) {
    if (t.lba < lba) before = t;
    else if (t.lba > lba && !after) after = t;
  }
  return { before, after };
}
