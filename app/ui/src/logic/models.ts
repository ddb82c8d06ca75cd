// The Model page's rules as plain functions: its tree of six categories, the
// disc file behind an id, which ids the 3D reader and the import take, the
// camera that frames a mesh, the texts of the toolbar, the inspect card, the
// status line and the side panel, and what the import's dry run and the OBJ
// export report.

import type { ProjectSummary } from "../ipc/types";

export type CategoryKey = "knight" | "baby" | "toys" | "enemies" | "npc" | "arenas";

export interface ModelItem {
  id: string;
  lane: number;
  name: string;
  category: CategoryKey;
  /** "unused": no actor record draws this NPC model. */
  tag?: "unused";
  /** The NPC pack's model entry, when the back end listed it. */
  entry?: NpcModelEntry;
}

export interface ModelSubgroup {
  key: string;
  label: string;
  detail: string;
  items: ModelItem[];
}

export interface ModelCategory {
  key: CategoryKey;
  label: string;
  items: ModelItem[];
  /** Items folded behind a "{n} more" row until revealed (the toys). */
  folded: ModelItem[];
  /** NPC packs, each its own group. */
  groups: ModelSubgroup[];
  open: boolean;
}

export interface NpcModelEntry {
  index: number;
  offset: number;
  bytes: number;
  actors: number[];
  set: number | null;
  pose: number | null;
  lid: boolean;
  chunk: number | null;
  speaker: string | null;
}

export interface NpcPack {
  pack: number;
  aliasOf: string | null;
  models: NpcModelEntry[];
  error?: string | null;
}

export const DEFAULT_MODEL = "toy/22";

export const TOY_NAMES = [
  "Gabriel", "Angel", "Cupid", "Sermone", "Phoenix", "Kimoni", "Clericy", "Tarantula", "Sumode", "Championo",
  "Holy Cross", "Dark Cross", "Sacribat", "Dark Postle", "Da Bomb", "Jupiter", "Dr. Gas", "Freakz", "Classique", "Confuso",
  "Frostall", "Vegas", "Draken", "Pyro", "Mermaid", "Avalanche", "Windmeister", "Voodoodoll", "Douwner", "Hornet",
  "Freud", "Terroroid", "Viper", "Pippanic", "Minicar", "Samurai", "Legend", "Assassin", "Ninja", "D'Artagnan",
  "Heal Bat", "Hobo Joe", "Mi Armour", "Ditchmobile", "Cheergirl", "Baron", "Generosity", "Resetter", "Whyme", "Ringsider",
  "Timeout", "Psychodoc", "Stare", "Miner", "Foreman", "Walkbomb", "Mapster", "Contributor", "Mr. O'Neal", "Insectorfly",
  "Mudsy", "Mossman", "Verseus", "E", "Vampire", "Toughwall", "Frooze", "R", "Dr. Snooze", "Nurse",
  "Marilyn", "Peacemaker",
] as const;

/** The toys shown before the "{n} more" row. */
export const PINNED_TOYS = [0, 1, 4, 22, 39, 59];

const CATEGORY_LABELS: Record<CategoryKey, string> = {
  knight: "Knight",
  baby: "Baby & forms",
  toys: "Toys",
  enemies: "Enemies",
  npc: "NPC models",
  arenas: "Battle arenas",
};

export const categoryLabel = (key: CategoryKey): string => CATEGORY_LABELS[key];

/** NPC models per pack 0–49, and the models no actor draws, until the back end lists the packs. */
const NPC_COUNTS = [
  4, 13, 19, 21, 8, 13, 12, 16, 1, 18, 19, 15, 17, 15, 12, 9, 3, 4, 6, 8, 4, 16, 20, 26, 10, 16, 15, 18, 16, 9, 12, 7, 4, 3, 13, 15,
  4, 7, 1, 17, 8, 4, 14, 2, 11, 6, 3, 2, 10, 4,
];
const NPC_UNUSED: Record<number, number[]> = {
  3: [12, 20],
  6: [7],
  7: [12],
  8: [0],
  12: [0, 1, 5, 8, 9, 10, 12, 14, 16],
  13: [4],
  15: [0],
  21: [6, 9],
  22: [5, 8],
  25: [6, 9],
  27: [7],
  28: [4],
  31: [5],
  34: [6],
  49: [2],
};
const ALIAS_PACK = 17;

/** The built-in stand-in for the NPC model list: counts only, unused models without actors. */
export function builtinNpcPacks(): NpcPack[] {
  return NPC_COUNTS.map((count, pack) => {
    const unused = NPC_UNUSED[pack === ALIAS_PACK ? 0 : pack] ?? [];
    return {
      pack,
      aliasOf: pack === ALIAS_PACK ? "npc/0" : null,
      models: Array.from({ length: count }, (_, index) => ({
        index,
        offset: 0,
        bytes: 0,
        actors: unused.includes(index) ? [] : [0],
        set: null,
        pose: null,
        lid: false,
        chunk: null,
        speaker: null,
      })),
    };
  });
}

const named = (id: string, lane: number, name: string, category: CategoryKey): ModelItem => ({ id, lane, name, category });
const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, k) => from + k);

/** The six categories with every item; NPC models from `packs`. */
export function modelTree(packs: readonly NpcPack[]): ModelCategory[] {
  const toys = TOY_NAMES.map((name, n) => named(`toy/${n}`, n, name, "toys"));
  const category = (key: CategoryKey, items: ModelItem[], extra: Partial<ModelCategory> = {}): ModelCategory => ({
    key,
    label: CATEGORY_LABELS[key],
    items,
    folded: [],
    groups: [],
    open: false,
    ...extra,
  });
  return [
    category("knight", [
      named("sys/6#knight", 13, "Field Knight · SYS13", "knight"),
      named("knight/0", 0, "Battle Knight", "knight"),
      named("knight/1", 1, "Knight · KNIGHT02 view", "knight"),
      named("knight/2", 2, "Knight · KNIGHT03 view", "knight"),
    ]),
    category("baby", [
      named("sys/6#baby", 13, "Field Baby · SYS13", "baby"),
      ...range(0, 17).map((n) => named(`pb/${n}`, n, n === 0 ? "Baby" : `pb/${n}`, "baby")),
    ]),
    category("toys", toys.filter((_, n) => PINNED_TOYS.includes(n)), { folded: toys.filter((_, n) => !PINNED_TOYS.includes(n)), open: true }),
    category("enemies", range(2, 111).map((n) => named(`enemy/${n}`, n, `enemy/${n}`, "enemies"))),
    category("npc", [], { groups: packs.map(npcGroup) }),
    category("arenas", range(0, 47).map((n) => named(`bf/${n}`, n, `bf/${n}`, "arenas"))),
  ];
}

function npcGroup(p: NpcPack): ModelSubgroup {
  return {
    key: `npc/${p.pack}`,
    label: `npc/${p.pack}`,
    detail: p.aliasOf ? `Alias of ${p.aliasOf}` : packPlace(p.pack),
    items: p.models.map((m) => ({
      id: `npc/${p.pack}#${m.index}`,
      lane: m.index,
      name: m.speaker ?? `model ${m.index}`,
      category: "npc" as const,
      tag: m.actors.length === 0 ? ("unused" as const) : undefined,
      entry: m,
    })),
  };
}

/** The place an NPC pack serves, as far as the page knows it. */
export function packPlace(pack: number): string {
  return `NPC pack ${pack}`;
}

/** Every item of the tree, folded ones included. */
export function allItems(tree: readonly ModelCategory[]): ModelItem[] {
  return tree.flatMap((c) => [...c.items, ...c.folded, ...c.groups.flatMap((g) => g.items)]);
}

/** The tree keeping items whose id, name or lane hold `filter` (case ignored); a filter reveals folded items. */
export function filterModelTree(tree: readonly ModelCategory[], filter: string): ModelCategory[] {
  const f = filter.trim().toLowerCase();
  if (!f) return [...tree];
  const keep = (i: ModelItem) => i.id.toLowerCase().includes(f) || i.name.toLowerCase().includes(f) || String(i.lane) === f;
  return tree
    .map((c) => ({
      ...c,
      items: [...c.items, ...c.folded].filter(keep),
      folded: [],
      groups: c.groups.map((g) => ({ ...g, items: g.items.filter(keep) })).filter((g) => g.items.length > 0),
      open: true,
    }))
    .filter((c) => c.items.length > 0 || c.groups.length > 0);
}

/** The route's id: an item it names exactly or by the part before "#", else the first item under it and "#", else toy/22. */
export function selectModel(items: readonly ModelItem[], id: string | null): ModelItem {
  const fallback = items.find((i) => i.id === DEFAULT_MODEL)!;
  if (!id) return fallback;
  return items.find((i) => i.id === id) ?? items.find((i) => i.id.startsWith(`${id}#`)) ?? items.find((i) => i.id.split("#")[0] === id) ?? fallback;
}

const two = (n: number) => String(n).padStart(2, "0");

/** The disc file an id's model lives in, or null when there is none. */
export function discFileName(id: string): string | null {
  const m = /^([a-z]+)\/(\d+)/.exec(id.split("#")[0]);
  if (!m) return null;
  const n = Number(m[2]);
  switch (m[1]) {
    case "toy":
      return `TOY${two(n + 1)}.BIN`;
    case "pb":
      return `PB${two(n + 1)}.BIN`;
    case "bf":
      return `BF${two(n + 1)}.BIN`;
    case "fe":
      return `FE${two(n + 1)}.BIN`;
    case "enemy":
      return n === 0 ? "KNIGHT02.BIN" : n === 1 ? "KNIGHT03.BIN" : `ENEMY${String(n - 1).padStart(3, "0")}.BIN`;
    case "knight":
      return `KNIGHT${two(n + 1)}.BIN`;
    case "npc":
      return n <= 16 ? `NPC${two(n + 1)}.BIN` : n === 17 ? null : `NPC${two(n)}.BIN`;
    default:
      return null;
  }
}

/** Whether the back end's 3D reader draws the id. */
export function hasReader(id: string): boolean {
  return /^(toy|enemy|pb|bf)\/\d+$/.test(id) || /^knight\/[012]$/.test(id) || id === "sys/6#knight" || id === "sys/6#baby" || /^npc\/\d+#\d+$/.test(id);
}

/** Whether "Import model…" takes the id: drawn, and neither an arena nor an NPC model. */
export function importable(id: string): boolean {
  return hasReader(id) && !id.startsWith("bf/") && !id.startsWith("npc/");
}

/** Whether the page asks for the effect mesh: for a toy when its facts count effect polygons, for enemies and forms always. */
export function asksEffect(id: string, toyEffectPolygons: number | null): boolean {
  if (id.startsWith("toy/")) return (toyEffectPolygons ?? 0) > 0;
  return id.startsWith("enemy/") || id.startsWith("pb/");
}

/** The video memory the back end draws the id against. */
export const vramOf = (id: string): "Field" | "Battle" => (id.startsWith("sys/6#") || id.startsWith("npc/") ? "Field" : "Battle");

export const focalOf = (id: string): number => (id.startsWith("bf/") ? 256 : 512);

export interface Fit {
  target: [number, number, number];
  nearest: number;
  farthest: number;
  distance: number;
}

/** The camera that frames a bounding box (min x, y, z, max x, y, z) at a focal length. */
export function fitCamera(bbox: readonly number[], focal: number): Fit {
  const [x0, y0, z0, x1, y1, z1] = bbox;
  const r = Math.max(32, Math.max(x1 - x0, y1 - y0, z1 - z0) / 2);
  return {
    target: [(x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2],
    nearest: Math.min(0.6 * r, 400),
    farthest: Math.min(Math.max(40 * r, 2000), 11000),
    distance: Math.min(Math.max((r * focal) / 80, r + 0.75 * focal), 6000),
  };
}

export type PresetName = "Battle cam" | "Front" | "Side" | "Top" | "Orbit";
/** Yaw and pitch in degrees; a positive pitch looks down on the model. */
export const PRESETS: ReadonlyArray<{ name: PresetName; yaw: number; pitch: number }> = [
  { name: "Battle cam", yaw: 0, pitch: 22.5 },
  { name: "Front", yaw: 0, pitch: 0 },
  { name: "Side", yaw: 90, pitch: 0 },
  { name: "Top", yaw: 0, pitch: 89.5 },
  { name: "Orbit", yaw: 35, pitch: 15 },
];
/** Radians of yaw per millisecond while "Orbit" turns. */
export const ORBIT_SPEED = 0.0004;
export const PRESET_MS = 280;

/** The status chip of the render mode. */
export function modeChip(mode: "psx" | "clean", dither: boolean, fromBackEnd: boolean): string {
  const base = mode === "clean" ? "Clean · perspective-correct UVs · z-buffer · no dither" : `Affine UVs · vertex snap · OT sort · ${dither ? "dither" : "no dither"}`;
  return fromBackEnd ? `${base} · placeholder light` : base;
}

const CLASS_LABELS: Record<string, string> = {
  "2400": "FT3 lit, textured",
  "2C00": "FT4 lit, textured",
  "3400": "GT3 lit, textured",
  "3C00": "GT4 lit, textured",
  "2501": "FT3 prelit, textured",
  "2D01": "FT4 prelit, textured",
  "3501": "GT3 prelit, textured",
  "3D01": "GT4 prelit, textured",
  "2000": "F3 lit",
  "2800": "F4 lit",
  "3000": "G3 lit",
  "3800": "G4 lit",
  "2004": "F3 lit, gouraud",
  "2804": "F4 lit, gouraud",
  "3004": "G3 lit, gouraud",
  "3804": "G4 lit, gouraud",
  "2101": "F3 prelit",
  "2901": "F4 prelit",
  "3101": "G3 prelit",
  "3901": "G4 prelit",
};

export const classKey = (cls: number): string => cls.toString(16).toUpperCase().padStart(4, "0");

/** A polygon class's label; a class known only with bit 9 cleared is textured-less and semi-transparent. */
export function classLabel(cls: number): string {
  const own = CLASS_LABELS[classKey(cls)];
  if (own) return own;
  const cleared = CLASS_LABELS[classKey(cls & ~0x200)];
  if (cleared) return `${cleared.replace(", textured", "")}, semi`;
  return `class ${classKey(cls)}`;
}

export interface PolygonFacts {
  cls: number;
  prim: number;
  group: number;
  tpage: number;
  clut: number;
  textured: boolean;
  semi: boolean;
  gouraud: boolean;
  unowned: boolean;
  /** The first corner's colour. */
  colour: [number, number, number];
}

const hex = (n: number, digits: number) => n.toString(16).toUpperCase().padStart(digits, "0");
const DEPTHS = ["4bpp", "8bpp", "15bpp", "15bpp"];
const SEMI_MODES = ["B/2+F/2", "B+F", "B−F", "B+F/4"];

/** The inspect card of a polygon: its title and lines. */
export function inspectCard(p: PolygonFacts): { title: string; lines: string[] } {
  const abr = (p.tpage >> 5) & 3;
  const lines = [`class ${classKey(p.cls)} · prim ${p.prim} · obj ${p.group}`];
  if (p.textured) {
    const page = `tpage 0x${hex(p.tpage & 511, 3)} (${(p.tpage & 15) * 64},${((p.tpage >> 4) & 1) * 256}) ${DEPTHS[(p.tpage >> 7) & 3]}`;
    const clut = `CLUT 0x${hex(p.clut, 4)} (${(p.clut & 63) * 16},${(p.clut >> 6) & 511})`;
    lines.push(`${page} · ${clut} · ABR ${p.semi ? abr : "–"}`);
  } else {
    lines.push(`untextured · colour ${p.colour[0]}, ${p.colour[1]}, ${p.colour[2]}${p.gouraud ? " (per vertex)" : ""}`);
  }
  if (p.semi) lines.push(`semi ABR${abr} (${SEMI_MODES[abr]})`);
  if (p.unowned) lines.push("samples unowned VRAM");
  return { title: `${classLabel(p.cls & ~0x200)}${p.semi ? ", semi" : ""}`, lines };
}

/** The line under the view: counts, the render's size and the pose shown. */
export function statusLine(o: {
  polygons: number;
  vertices: number;
  skipped: number;
  mode: "psx" | "clean";
  size: [number, number] | null;
  npc: { set: number | null; pose: number | null } | null;
}): string {
  const counts = `${o.polygons} polys · ${o.vertices} verts${o.skipped ? ` · ${o.skipped} skipped` : ""}`;
  const size = o.mode === "clean" ? "full res" : o.size ? `${o.size[0]}×${o.size[1]}` : "…×224";
  const pose = o.npc && o.npc.set !== null ? `set ${o.npc.set} · ${o.npc.pose !== null ? `pose ${o.npc.pose}` : "base pose"}` : "base pose";
  return `${counts} · ${size} · ${pose}`;
}

/** Polygons per class key, most first (ties by key). */
export function classCounts(classes: Iterable<number>): Array<[string, number]> {
  const counts = new Map<string, number>();
  for (const c of classes) counts.set(classKey(c), (counts.get(classKey(c)) ?? 0) + 1);
  return [...counts].sort((a, b) => b[1] - a[1] || a[0].localeCompare(b[0]));
}

/** "t" and the three hex digits of each distinct page, then the tile count in CLUTs; "untextured" without tiles. */
export function texturePages(tiles: ReadonlyArray<{ tpage: number }>): string {
  if (tiles.length === 0) return "untextured";
  const pages = [...new Set(tiles.map((t) => t.tpage & 511))].map((p) => `t${hex(p, 3).toLowerCase()}`);
  return `${pages.join(" ")} · ${tiles.length} CLUT${tiles.length > 1 ? "s" : ""}`;
}

/** A toy's own TIM: its size and depth, with its CLUT rows. */
export function ownTim(t: { width: number; height: number; bpp: number; clut: { h: number } | null } | null): string {
  if (!t) return "No own TIM — samples shared pages.";
  const rows = t.clut?.h ?? 0;
  return `${t.width}×${t.height} · ${t.bpp}bpp${rows > 0 ? ` · ${rows} CLUT${rows > 1 ? "s" : ""}` : ""}`;
}

/** The NPC model's field video memory. */
export const fieldVram = (chunk: number | null): string => (chunk === null ? "SYS14 + SYS08 only" : `chunk/${chunk} + SYS14`);

/** The effect model's warnings from its textured polygons' pages and CLUTs, and the unowned rectangles. */
export function effectWarnings(polys: ReadonlyArray<{ tpage: number; clut: number; textured: boolean }>, unowned: readonly string[]): string[] {
  const out: string[] = [];
  const textured = polys.filter((p) => p.textured);
  const borrows = textured.some((p) => (p.tpage & 15) * 64 >= 320 && ((p.tpage >> 4) & 1) * 256 >= 256);
  if (borrows) out.push("Effect model borrows the SYS06 battle page.");
  const animated = textured.some((p) => (p.clut & 63) * 16 === 144 && ((p.clut >> 6) & 511) >= 480 && ((p.clut >> 6) & 511) <= 488);
  if (animated) out.push(`${borrows ? "Its" : "Effect model"} palette at VRAM 144,480 is animated in battle; shown with SYS06 row 304,496.`);
  if (unowned.length > 0) out.push(`No file paints VRAM ${unowned.join(", ")}; those texels are hatched.`);
  return out;
}

/** The default file name of an OBJ export. */
export const exportFileName = (id: string): string => `${id.replace(/[/#]/g, "_")}.obj`;

/** The closing line of an export's notice; `chunk` is undefined when the page has no listing of the model's
 *  pack entry, so it can't tell which video memory the pages came from. */
export function exportClosing(o: { npc: boolean; textured: boolean; pages: number; chunk: number | null | undefined }): string {
  if (!o.npc) return "Keep the vertex count to keep the poses; Y is up.";
  if (!o.textured) return "No texture: the colours are vertex colours; Y is up.";
  const lead = o.pages > 1 ? "The PNGs are whole texture pages" : "The PNG is a whole texture page";
  const from = o.chunk === undefined ? "the field VRAM" : o.chunk === null ? "SYS14 + SYS08" : `chunk/${o.chunk} + SYS14`;
  return `${lead} from ${from}; Y is up.`;
}

export interface ImportAnswer {
  project: ProjectSummary | null;
  saved: boolean;
  field: boolean;
  textureAvailable: boolean;
  texture: unknown;
  replaced: {
    report: {
      sizes: { vertices: number; normals: number; primitives: number; file: number; built: number };
      classes: Record<string, number>;
      triangles: number;
      quads: number;
      dropped: number;
      clampedUvs: number;
      large: boolean;
      verticesBefore: number;
    };
    fileBytes: number;
    retailBytes: number;
    posesKept: boolean;
    poses: number;
    morphs: { poses: number; maxDelta: number; clamped: number; still: number } | null;
    budgets: Array<{ what: string; used: number; cap: number }>;
  };
}

/** Whether the import sets every pose back to the rest shape (the vertex count changed and no shape keys came). */
export const resetsPoses = (a: ImportAnswer): boolean => !a.replaced.posesKept && a.replaced.morphs === null && a.replaced.poses > 0;

/** What happens to the poses, in a line. */
export function posesLine(a: ImportAnswer): string {
  const r = a.replaced;
  if (r.morphs) return `${r.morphs.poses} shape keys become poses (${r.poses} in the block)${r.morphs.clamped ? ` · ${r.morphs.clamped} clamped` : ""}`;
  if (r.posesKept) return `${r.poses} poses kept: the vertex count is unchanged`;
  if (r.poses > 0) return `All ${r.poses} poses reset to the rest shape: the vertex count changed`;
  return "No poses";
}

/** The warning of a mesh whose coordinates, once scaled, reach past ±4096. */
export const LARGE_WARNING = "After scaling, some corners lie past ±4096 units, farther out than any of the game's own models reach, so in the game this model looks far bigger than the others. A smaller Scale brings it in.";

/**
 * A budget's meter line. A budget is named by what fails when it is over
 * ("Staging buffer (file size over)"); within it the meter names only what is
 * measured against what ("Staging buffer (file size)").
 */
export function budgetLine(b: { what: string; used: number; cap: number }): string {
  const what = b.used > b.cap ? b.what : b.what.replace(/ over\)$/, ")");
  return `${what} · ${b.used.toLocaleString("en-US")} / ${b.cap.toLocaleString("en-US")} B${b.used > b.cap ? ` · ${(b.used - b.cap).toLocaleString("en-US")} B too many` : ""}`;
}

/** The dry run's report as lines: vertices, polygons, bytes, classes, then its warnings. */
export function importLines(a: ImportAnswer): { lines: string[]; warnings: string[] } {
  const r = a.replaced;
  const rep = r.report;
  const classes = Object.entries(rep.classes)
    .sort((x, y) => y[1] - x[1] || x[0].localeCompare(y[0]))
    .map(([k, n]) => `${k} × ${n}`)
    .join(" · ");
  const lines = [
    `Vertices ${rep.verticesBefore} → ${rep.sizes.vertices}`,
    `Polygons ${rep.sizes.primitives} (${rep.triangles} triangles, ${rep.quads} quads)`,
    `File ${r.fileBytes} B of ${r.retailBytes} B retail`,
    `Classes ${classes || "none"}`,
    `Poses: ${posesLine(a)}`,
  ];
  const warnings: string[] = [];
  if (rep.clampedUvs) warnings.push(`${rep.clampedUvs} UV corners clamped to the texture page`);
  if (rep.large) warnings.push(LARGE_WARNING);
  if (rep.dropped) warnings.push(`${rep.dropped} faces dropped (two corners on one vertex)`);
  return { lines, warnings };
}

/** The parsed "Scale" input, or null unless it is a number above 0. */
export function parseScale(text: string): number | null {
  const t = text.trim();
  if (!/^[+]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(t)) return null;
  const n = Number(t);
  return Number.isFinite(n) && n > 0 ? n : null;
}

/** The file's stem: its name without folder and extension. */
export function fileStem(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

/** The file's name without its folder. */
export const baseName = (path: string): string => path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);

/** Whether a path names a mesh the import reads. */
export const isMeshPath = (path: string): boolean => /\.(obj|gltf|glb)$/i.test(path.trim());

/**
 * Answers of the back end held per key, each key ending in "@" and the
 * project revision: asking for a key of a new revision lets go of every
 * other revision's answers; at most `size` answers are held, the oldest
 * let go first; a failed answer is not held, so the next ask tries again.
 */
export class AnswerCache {
  private held = new Map<string, Promise<unknown>>();
  constructor(private readonly size = 24) {}

  ask<T>(key: string, run: () => Promise<T>): Promise<T> {
    const had = this.held.get(key);
    if (had) return had as Promise<T>;
    const rev = key.slice(key.lastIndexOf("@"));
    for (const k of [...this.held.keys()]) if (!k.endsWith(rev)) this.held.delete(k);
    while (this.held.size >= this.size) this.held.delete(this.held.keys().next().value!);
    const p = run();
    this.held.set(key, p);
    p.catch(() => {
      if (this.held.get(key) === p) this.held.delete(key);
    });
    return p;
  }

  get keys(): string[] {
    return [...this.held.keys()];
  }
}
