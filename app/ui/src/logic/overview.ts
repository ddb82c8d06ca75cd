import type { PlanItem } from "../ipc/buildTypes";
import type { FileEntryRow } from "../ipc/types";

// The overview's staged-change groups and the disc regions of its sector map.

const NICKNAMES: Record<string, string> = {
  "npc/7": "Town dialogue",
  "toy/22": "Draken",
  "enemy/17": "Knoygn",
  "sys/2": "HUD & font",
  "sys/3": "Title screen",
  "ovr/2": "Field",
  "ovr/3": "Battle core",
  "pb/0": "Baby",
  world: "World archive",
};

export const nickname = (id: string): string | null => NICKNAMES[id] ?? null;

const GROUPS: { label: string; noun: string; test: (id: string) => boolean }[] = [
  { label: "Text & events", noun: "packs", test: (id) => id.startsWith("npc/") },
  { label: "World chunks", noun: "chunks", test: (id) => id.startsWith("chunk/") },
  { label: "Characters", noun: "files", test: (id) => ["toy/", "enemy/", "pb/", "knight/"].some((p) => id.startsWith(p)) },
  { label: "Textures", noun: "sets", test: (id) => id.startsWith("fe/") },
  { label: "Music & sound", noun: "files", test: (id) => id.startsWith("bgm/") || id.startsWith("npcsnd/") },
  { label: "Code & EXE tables", noun: "files", test: (id) => id === "exe" || id.startsWith("ovr/") },
  { label: "System files", noun: "files", test: (id) => id.startsWith("sys/") },
  { label: "Other files", noun: "files", test: () => true },
];

export interface ChangeGroup {
  label: string;
  items: PlanItem[];
  summary: string;
  status: { text: string; danger: boolean };
  /** Where a click on the group goes. */
  to: string;
}

/** The plan's items grouped as the staged-changes card shows them; empty groups left out. */
export function changeGroups(items: readonly PlanItem[]): ChangeGroup[] {
  const out: ChangeGroup[] = [];
  const buckets = GROUPS.map(() => [] as PlanItem[]);
  for (const it of items) buckets[GROUPS.findIndex((g) => g.test(it.id))].push(it);
  GROUPS.forEach((g, gi) => {
    const list = buckets[gi];
    if (list.length === 0) return;
    const name = list.length === 1 ? nickname(list[0].id) : null;
    let summary: string;
    if (name) summary = `${list[0].id} · ${name.toLowerCase()}`;
    else {
      const parts = list.slice(0, 2).map((i) => i.id);
      if (list.length > 2) parts.push(`+${list.length - 2} ${g.noun}`);
      summary = parts.join(" · ");
    }
    const blocked = list.filter((i) => i.verdict === "blocked").length;
    const relocates = list.filter((i) => i.verdict === "relocate").length;
    const status = blocked
      ? { text: `${blocked} blocked`, danger: true }
      : relocates
        ? { text: `${relocates} relocates`, danger: false }
        : { text: "in place", danger: false };
    const to = blocked ? "/p/patcher" : `/p/files?id=${encodeURIComponent(list[0].id)}`;
    out.push({ label: g.label, items: list, summary, status, to });
  });
  return out;
}

export interface Region {
  name: string;
  long: string;
  lba: number;
  end: number;
}

/** The USA disc's region folders and their first sectors. */
export const USA_REGIONS: readonly [string, string, number][] = [
  ["LT", "toys", 179],
  ["BF", "arenas", 1849],
  ["KN", "knight", 4261],
  ["PB", "baby forms", 4641],
  ["ENE", "enemies", 5650],
  ["SYS", "system", 14784],
  ["B", "overlays", 15729],
  ["FE", "field textures", 16030],
  ["BGM", "music", 16952],
  ["F", "world archive", 20010],
  ["NPC", "packs", 85511],
  ["M", "movies", 88391],
  ["M2", "attract", 164074],
];

/**
 * The disc's regions in LBA order: "Boot / ISO" from 0, each folder to the
 * next, the last to the table's end, and a postgap region past it when the
 * image is larger. Folder LBAs come from the ISO root when it lists all of them.
 */
export function discRegions(lastLba: number, imageSectors: number, rootFolders: ReadonlyMap<string, number> | null): Region[] {
  const useRoot = rootFolders !== null && USA_REGIONS.every(([n]) => rootFolders.has(n));
  const starts = USA_REGIONS.map(([name, long, lba]) => ({ name, long, lba: useRoot ? rootFolders!.get(name)! : lba }));
  const regions: Region[] = [{ name: "Boot / ISO", long: "", lba: 0, end: starts[0].lba }];
  starts.forEach((s, i) => regions.push({ ...s, end: i + 1 < starts.length ? starts[i + 1].lba : Math.max(lastLba, s.lba) }));
  if (imageSectors > lastLba) regions.push({ name: "Postgap", long: "zero sectors", lba: lastLba, end: imageSectors });
  return regions;
}

const STRETCH = new Set(["F", "M", "M2"]);

/**
 * Widths of a bar's segments: proportional to sectors after the gaps; a
 * segment under `min` units is widened to it, taking the width from the
 * stretchable segments (the world archive and the movies) in proportion.
 */
export function segmentWidths(segments: readonly { name: string; sectors: number }[], total: number, width: number, gap: number, min = 4): number[] {
  const usable = Math.max(0, width - gap * Math.max(0, segments.length - 1));
  const widths = segments.map((s) => (total > 0 ? (s.sectors / total) * usable : 0));
  let added = 0;
  segments.forEach((s, i) => {
    if (!STRETCH.has(s.name) && widths[i] < min) {
      added += min - widths[i];
      widths[i] = min;
    }
  });
  const stretch = segments.reduce((t, s, i) => (STRETCH.has(s.name) ? t + widths[i] : t), 0);
  if (stretch > 0 && added > 0) {
    segments.forEach((s, i) => {
      if (STRETCH.has(s.name)) widths[i] -= (added * widths[i]) / stretch;
    });
  }
  return widths;
}

// ---- Sector map ----

export const thousands = (v: number) => v.toLocaleString("en-US");

/** Where an item without a file-table index (the executable) is marked. */
export const EXE_MARK_LBA = 24;

export type LegendKey = "system" | "characters" | "arenas" | "textures" | "music" | "world" | "npc" | "movies" | "appended" | "edited" | "blocked";

export const LEGEND: readonly { key: LegendKey; label: string; tick?: boolean }[] = [
  { key: "system", label: "System & code" },
  { key: "characters", label: "Toys, knight, enemies" },
  { key: "arenas", label: "Arenas" },
  { key: "textures", label: "Field textures" },
  { key: "music", label: "Music" },
  { key: "world", label: "World archive" },
  { key: "npc", label: "NPC packs" },
  { key: "movies", label: "Movies" },
  { key: "appended", label: "Appended by build" },
  { key: "edited", label: "Edited", tick: true },
  { key: "blocked", label: "Blocked", tick: true },
];

const REGION_LEGEND: Record<string, LegendKey> = {
  "Boot / ISO": "system",
  SYS: "system",
  B: "system",
  LT: "characters",
  KN: "characters",
  PB: "characters",
  ENE: "characters",
  BF: "arenas",
  FE: "textures",
  BGM: "music",
  F: "world",
  NPC: "npc",
  M: "movies",
  M2: "movies",
};

/** The legend colour a region is drawn in; null for the postgap. */
export const regionLegend = (name: string): LegendKey | null => REGION_LEGEND[name] ?? null;

const REGION_TABLE: Record<string, string> = {
  LT: "toy",
  BF: "bf",
  KN: "knight",
  PB: "pb",
  ENE: "enemy",
  SYS: "sys",
  B: "ovr",
  FE: "fe",
  BGM: "bgm",
  F: "world",
  NPC: "npc",
  M: "movie",
  M2: "movie",
};

/** Where a click on a region goes: its file sub-table, or nowhere. */
export const regionLink = (name: string): string | null => (REGION_TABLE[name] ? `/p/files?table=${REGION_TABLE[name]}` : null);

export interface MapRegion extends Region {
  files: number;
  orphans: number;
}

const mb = (sectors: number) => ((sectors * 2048) / 1_000_000).toFixed(1);

export function regionTitle(r: MapRegion): string {
  const n = r.end - r.lba;
  const orphans = r.orphans > 0 ? ` + ${thousands(r.orphans)} orphans` : "";
  return `${r.name}${r.long ? ` ${r.long}` : ""} · LBA ${thousands(r.lba)}–${thousands(r.end)} · ${thousands(n)} sectors · ${mb(n)} MB · ${thousands(r.files)} files${orphans}`;
}

export const freeTitle = (free: number, capacity: number) => `Free · ${thousands(free)} sectors to ${thousands(capacity)} (74 min)`;
export const appendedTitle = (a: number, b: number) => `Appended by build · LBA ${thousands(a)}–${thousands(b)} · ${thousands(b - a)} sectors`;
export const postgapTitle = (a: number, b: number) => `Postgap · LBA ${thousands(a)}–${thousands(b)} · ${thousands(b - a)} zero sectors`;
export const orphanTitle = (lba: number, sectors: number) =>
  `Orphan · LBA ${thousands(lba)} · ${thousands(sectors)} sector${sectors > 1 ? "s" : ""} · TOY-shaped (guess)`;

export interface BarSegment {
  name: string;
  /** First sector the segment stands for. */
  lba: number;
  sectors: number;
}

export interface PlacedSegment extends BarSegment {
  x: number;
  width: number;
}

/** Segments laid side by side with `gap` units between them, widths as `segmentWidths` gives. */
export function layoutBar(segments: readonly BarSegment[], total: number, width: number, gap: number): PlacedSegment[] {
  const widths = segmentWidths(segments, total, width, gap);
  let x = 0;
  return segments.map((s, i) => {
    const placed = { ...s, x, width: Math.max(0, widths[i]) };
    x += placed.width + gap;
    return placed;
  });
}

/**
 * The x of an LBA on a laid-out bar. Segments may be widened or squeezed, so
 * the position is found inside the segment that holds the LBA; an LBA past
 * every segment sits at the bar's end.
 */
export function lbaToX(bar: readonly PlacedSegment[], lba: number): number {
  for (const s of bar) {
    if (lba < s.lba + s.sectors) {
      if (lba <= s.lba) return s.x;
      return s.x + ((lba - s.lba) / s.sectors) * s.width;
    }
  }
  const last = bar.at(-1);
  return last ? last.x + last.width : 0;
}

export interface MapTick {
  id: string;
  lba: number;
  blocked: boolean;
  title: string;
  to: string;
}

/** The item's LBA as the map marks it: the executable has no table index. */
export const markLba = (it: PlanItem) => (it.global === null ? EXE_MARK_LBA : it.lba);

/** Ticks for every included or blocked item, except relocated items that already have a new LBA (they get an arc). */
export function mapTicks(items: readonly PlanItem[]): MapTick[] {
  return items
    .filter((it) => (it.included || it.verdict === "blocked") && !(it.verdict === "relocate" && it.newLba !== null))
    .map((it) => {
      const lba = markLba(it);
      const blocked = it.verdict === "blocked";
      const name = nickname(it.id);
      return {
        id: it.id,
        lba,
        blocked,
        title: `${it.id}${name ? ` ${name}` : ""} · LBA ${thousands(lba)} · ${blocked ? "blocked" : "edited, in place"}`,
        to: it.id === "exe" ? "/p/patcher" : `/p/files?id=${encodeURIComponent(it.id)}`,
      };
    });
}

export interface RelocationArc {
  id: string;
  from: number;
  /** The item's share of the appended area, as [first, end) sectors. */
  to: [number, number];
  label: string | null;
}

/** One arc per relocated item, from its old LBA to its share of the appended area, shares taken in plan order. */
export function relocationArcs(items: readonly PlanItem[], appendStart: number): RelocationArc[] {
  let cursor = appendStart;
  return items
    .filter((it) => it.included && it.verdict === "relocate")
    .map((it, i) => {
      const to: [number, number] = [cursor, cursor + it.need];
      cursor += it.need;
      return { id: it.id, from: markLba(it), to, label: i === 0 ? `${it.id} relocates · ${thousands(it.alloc)} → ${thousands(it.need)} sectors` : null };
    });
}

/** A detail-bar label: the name, the long name on a wide segment, then its orphans or its one edited item. */
export function detailLabel(r: MapRegion, width: number, items: readonly PlanItem[]): string {
  let text = width > 100 && r.long ? `${r.name} ${r.long}` : r.name;
  if (r.orphans > 0) return `${text} · ${thousands(r.orphans)} orphans`;
  const inside = items.filter((it) => {
    const lba = markLba(it);
    return lba >= r.lba && lba < r.end;
  });
  if (inside.length === 1 && width > 200) text += ` · ${inside[0].id} edited`;
  return text;
}

// ---- Tight in retail ----

export interface TightLine {
  id: string;
  text: string;
  used: number;
  cap: number;
  unit: "sectors" | "B";
}

const OVERLAY_SLOTS = new Set([...Array.from({ length: 17 }, (_, i) => i + 5), 24]);

/**
 * Retail files that fill at least 98% of their loader cap and aren't staged:
 * NPC packs, the tightest chunk mesh, the area overlays, then the largest chunk
 * TIM section. The two byte figures are measured on the USA disc.
 */
export function tightInRetail(entries: readonly FileEntryRow[], staged: ReadonlySet<string>, usa: boolean): TightLine[] {
  const tight = (sectors: number, cap: number) => sectors * 100 >= cap * 98;
  const pick = (test: (e: FileEntryRow) => boolean, cap: number, text: string) =>
    entries
      .filter((e) => test(e) && !staged.has(e.id) && tight(e.extent.sectors, cap))
      .map((e): TightLine => ({ id: e.id, text, used: e.extent.sectors, cap, unit: "sectors" }));
  const out = pick((e) => e.kind === "npc", 98, "NPC pack loader cap");
  if (usa && !staged.has("chunk/173")) {
    out.push({ id: "chunk/173", text: `Mesh uses 0x${(173924).toString(16).toUpperCase()} of 0x${(174080).toString(16).toUpperCase()} (99.9%)`, used: 173924, cap: 174080, unit: "B" });
  }
  out.push(...pick((e) => e.kind === "ovr" && OVERLAY_SLOTS.has(e.index), 8, "Area overlay slot (inference)"));
  if (usa) out.push({ id: "chunk/* TIM", text: "Largest chunk TIM section (98.5%)", used: 66592, cap: 67584, unit: "B" });
  return out;
}

export const tightFigure = (l: TightLine) => `${thousands(l.used)} / ${thousands(l.cap)} ${l.unit}`;

/** The collapsed list's summary: the first three ids, then "+{n}" for the others. */
export function tightSummary(lines: readonly TightLine[]): string {
  const ids = lines.slice(0, 3).map((l) => l.id);
  if (lines.length > 3) ids.push(`+${lines.length - 3}`);
  return ids.join(" · ");
}
