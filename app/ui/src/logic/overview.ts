import type { PlanItem } from "../ipc/buildTypes";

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
