// The Texture page's model: the texture tree, the system textures' known
// places in video memory, CLUT rows, the inspector's texts, the import
// report's sentence and the queue of palette picks.

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface SystemTexture {
  id: string;
  file: string;
  title: string;
  offset: number | null;
  bpp: 4 | 8 | 16;
  image: Rect;
  clut: Rect;
}

const r = (x: number, y: number, w: number, h: number): Rect => ({ x, y, w, h });

export const SYSTEM_TEXTURES: readonly SystemTexture[] = [
  { id: "sys/16", file: "SYS03.BIN", title: "World map", offset: 0, bpp: 4, image: r(960, 0, 64, 256), clut: r(16, 508, 16, 1) },
  { id: "sys/17", file: "SYS04.BIN", title: "World map · pins A", offset: 0, bpp: 4, image: r(960, 0, 64, 256), clut: r(16, 508, 16, 3) },
  { id: "sys/18", file: "SYS05.BIN", title: "World map · pins B", offset: 0, bpp: 4, image: r(960, 0, 64, 256), clut: r(16, 508, 16, 3) },
  { id: "sys/4", file: "SYS06.BIN", title: "Battle page", offset: null, bpp: 4, image: r(320, 256, 512, 256), clut: r(256, 480, 160, 32) },
  { id: "sys/21", file: "SYS07.BIN", title: "Credits font", offset: 0, bpp: 4, image: r(960, 0, 64, 240), clut: r(960, 240, 16, 7) },
  { id: "sys/7", file: "SYS08.BIN", title: "Field atlas", offset: 0, bpp: 4, image: r(512, 0, 128, 256), clut: r(0, 480, 32, 16) },
  { id: "sys/2", file: "SYS14.BIN", title: "HUD & font", offset: 0, bpp: 4, image: r(896, 0, 128, 512), clut: r(0, 496, 160, 16) },
  { id: "sys/3", file: "SYS16.BIN", title: "Title · 8bpp", offset: 0, bpp: 8, image: r(640, 0, 256, 480), clut: r(640, 496, 256, 3) },
  { id: "sys/19", file: "SYS17.BIN", title: "Toy portraits", offset: 0, bpp: 4, image: r(320, 0, 112, 128), clut: r(144, 480, 16, 1) },
  { id: "sys/20", file: "SYS21.BIN", title: "Sprite sheet", offset: 0, bpp: 4, image: r(512, 0, 128, 256), clut: r(576, 0, 16, 8) },
];

const PINNED = ["sys/16", "sys/4", "sys/7", "sys/2", "sys/3", "sys/19"];

export const VRAM_OWNERS: ReadonlyArray<{ label: string; rect: Rect }> = [
  { label: "Framebuffers", rect: r(0, 0, 320, 480) },
  { label: "CLUT rows", rect: r(0, 480, 320, 32) },
  { label: "SYS08 field atlas", rect: r(512, 0, 128, 256) },
  { label: "Chunk pages", rect: r(640, 0, 256, 256) },
  { label: "FE set", rect: r(512, 256, 64, 256) },
  { label: "SYS14 · sys/2", rect: r(896, 0, 128, 512) },
];

export const DEFAULT_TEXTURE = "sys/2";

export interface TreeItem {
  id: string;
  label: string;
}

export interface TreeGroup {
  key: string;
  label: string;
  items: TreeItem[];
  open: boolean;
}

const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

/** The tree of textures: the system group opens expanded, its pinned textures first. */
export function textureTree(toyNames: readonly string[] = []): TreeGroup[] {
  const sys = [...SYSTEM_TEXTURES].sort((a, b) => {
    const pa = PINNED.indexOf(a.id), pb = PINNED.indexOf(b.id);
    return (pa < 0 ? 99 : pa) - (pb < 0 ? 99 : pb);
  });
  return [
    {
      key: "knight",
      label: "Knight",
      open: false,
      items: [
        { id: "knight/0#tim", label: "Battle Knight" },
        { id: "enemy/0#tim", label: "Knight · KNIGHT02" },
        { id: "enemy/1#tim", label: "Knight · KNIGHT03" },
      ],
    },
    { key: "toys", label: "Toys", open: false, items: range(0, 71).map((n) => ({ id: `toy/${n}#tim`, label: toyNames[n] ?? `Toy ${n}` })) },
    { key: "sys", label: "System pages", open: true, items: sys.map((t) => ({ id: t.id, label: t.title })) },
    { key: "enemies", label: "Enemies", open: false, items: range(2, 111).map((n) => ({ id: `enemy/${n}#tim`, label: `enemy/${n}` })) },
    { key: "chunks", label: "World chunks", open: false, items: range(0, 523).map((n) => ({ id: `chunk/${n}#tim`, label: `chunk/${n}` })) },
    { key: "fe", label: "Field sets", open: false, items: range(0, 56).map((n) => ({ id: `fe/${n}`, label: `fe/${n}` })) },
  ];
}

/** The groups with only the items whose label or id holds the filter (ASCII case ignored); groups left empty go. */
export function filterTree(groups: TreeGroup[], filter: string): TreeGroup[] {
  const f = filter.trim().toLowerCase();
  if (!f) return groups;
  return groups
    .map((g) => ({ ...g, open: true, items: g.items.filter((i) => i.label.toLowerCase().includes(f) || i.id.toLowerCase().includes(f)) }))
    .filter((g) => g.items.length > 0);
}

export function systemTexture(id: string): SystemTexture | undefined {
  return SYSTEM_TEXTURES.find((t) => t.id === id);
}

/** The game file of a tree id: the part before "#". */
export function fileOf(id: string): string {
  const at = id.indexOf("#");
  return at < 0 ? id : id.slice(0, at);
}

const hex4 = (w: number) => `0x${w.toString(16).toUpperCase().padStart(4, "0")}`;
const widen = (c: number) => (c << 3) | (c >> 2);

/** "#RRGGBB" of a colour word, null for 0. */
export function wordColour(word: number): string | null {
  if (word === 0) return null;
  const h = (c: number) => widen(c).toString(16).toUpperCase().padStart(2, "0");
  return `#${h(word & 31)}${h((word >> 5) & 31)}${h((word >> 10) & 31)}`;
}

export interface ClutRow {
  /** Row within the CLUT, from 0. */
  row: number;
  /** Its line in video memory. */
  line: number;
  colours: Array<string | null>;
  words: number[] | null;
}

export interface TimInfo {
  info: { flags: number; bpp: number; image: Rect; clut: Rect | null; width: number; height: number; len: number };
  palettesPerRow: number;
  palettes: Array<Array<Array<string | null>>>;
  words: number[][];
}

/** One row per CLUT row that has colours: palette 0's colours, else its words' colours. */
export function clutRows(info: TimInfo): ClutRow[] {
  const y = info.info.clut?.y ?? 0;
  const out: ClutRow[] = [];
  info.palettes.forEach((row, n) => {
    const first = row[0] ?? [];
    const words = info.words[n] ?? [];
    const colours = first.some((c) => c !== null) ? first.map((c) => (c === null ? null : c.toUpperCase())) : words.map(wordColour);
    if (colours.length === 0) return;
    out.push({ row: n, line: y + n, colours, words: words.length ? words : null });
  });
  return out;
}

/** "{} more rows · {} palettes per row" while four are shown, else "Show 4 rows". */
export function rowsToggle(total: number, showingAll: boolean, palettesPerRow: number): string | null {
  if (total <= 4) return null;
  return showingAll ? "Show 4 rows" : `${total - 4} more rows · ${palettesPerRow} palettes per row`;
}

/** "idx 3 · #FF0000 · 0x001F · STP" for the picked entry. */
export function entryStrip(index: number, colour: string | null, word: number | null): string {
  let s = `idx ${index} · ${colour ?? "transparent"}`;
  if (word !== null) s += ` · ${hex4(word)}${word & 0x8000 ? " · STP" : ""}`;
  return s;
}

/** The texel's line: "u 4 v 2 · hw (897,2) · index 1", then its word or colour. */
export function hoverText(u: number, v: number, bpp: number, image: Rect, index: number | null, colour: string | null, word: number | null): string {
  const per = bpp === 4 ? 4 : bpp === 8 ? 2 : 1;
  const parts = [`u ${u} v ${v}`, `hw (${image.x + Math.floor(u / per)},${image.y + v})`, `index ${index ?? "?"}`];
  if (word !== null) parts.push(`${hex4(word)}${word & 0x8000 ? " STP" : ""}`);
  else parts.push(colour ?? "transparent");
  return parts.join(" · ");
}

/** The index a texel shows: a transparent one is 0; else the first entry of its colour. */
export function texelIndex(rgba: [number, number, number, number], colours: ReadonlyArray<string | null>): number | null {
  if (rgba[3] === 0) return 0;
  const hex = `#${rgba
    .slice(0, 3)
    .map((c) => c.toString(16).toUpperCase().padStart(2, "0"))
    .join("")}`;
  const at = colours.indexOf(hex);
  return at < 0 ? null : at;
}

export function footerText(width: number, height: number, bpp: number, image: Rect): string {
  return `${width}×${height} px · ${bpp}bpp · VRAM ${image.x},${image.y}`;
}

/** The file name the export proposes: the id's "/" and "#" as "-", then the row's line. */
export function exportName(id: string, line: number): string {
  return `${id.replace(/[/#]/g, "-")}-row${line}.png`;
}

export interface ImportReport {
  width: number;
  height: number;
  bpp: number;
  lossless: boolean;
  coloursUsed: number;
  paletteChanged: number;
  meanError: number;
  transparentPixels: number;
  pixelsChanged: number;
  otherPalettes: number;
}

/** The import notice's sentence. */
export function importDetail(r: ImportReport): string {
  let s = `${r.pixelsChanged} pixels changed · `;
  s += r.lossless ? "indices kept exactly" : `${r.coloursUsed} colours, mean error ${r.meanError.toFixed(1)}`;
  if (r.paletteChanged !== 0) s += ` · ${r.paletteChanged} palette entries replaced`;
  s += ".";
  if (r.otherPalettes > 0) {
    s += ` ${r.otherPalettes} other palette${r.otherPalettes === 1 ? "" : "s"} now show the new pixels in their own colours.`;
  }
  return s;
}

/** The picker's colour as the command takes it: "#" and six lower-case digits. */
export function pickColour(value: string | null): string | null {
  return value === null ? null : `#${value.replace(/^#+/, "").toLowerCase()}`;
}

export interface Pick {
  row: number;
  entry: number;
  color: string | null;
}

/**
 * Palette picks waiting to be saved: a later pick of the same entry replaces
 * the queued one. Saved 2 s after the last pick and at most 10 s after the
 * first unsaved one, and at once when the page goes.
 */
export class PickQueue {
  private picks: Pick[] = [];
  private firstAt: number | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly save: (picks: Pick[]) => Promise<void>,
    private readonly now: () => number = Date.now,
    private readonly quiet = 2000,
    private readonly longest = 10000,
  ) {}

  get pending(): readonly Pick[] {
    return this.picks;
  }

  add(pick: Pick): void {
    const at = this.picks.findIndex((p) => p.row === pick.row && p.entry === pick.entry);
    if (at >= 0) this.picks.splice(at, 1);
    this.picks.push(pick);
    const t = this.now();
    if (this.firstAt === null) this.firstAt = t;
    const wait = Math.max(0, Math.min(this.quiet, this.firstAt + this.longest - t));
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => void this.flush(), wait);
  }

  /** Saves what is queued now (nothing when the queue is empty). */
  async flush(): Promise<void> {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    this.firstAt = null;
    const picks = this.picks;
    this.picks = [];
    if (picks.length) await this.save(picks);
  }
}

/** The glyph grid of sys/2: 24 columns by 9 rows of 8 × 12 cells from (0, 84). */
export const GLYPHS = { columns: 24, rows: 9, cellW: 8, cellH: 12, u: 0, v: 84 };

export function glyphLabel(column: number, row: number): string {
  const code = 33 + 24 * row + column;
  const hex = `0x${code.toString(16).toUpperCase().padStart(2, "0")}`;
  return code < 127 ? `Glyph “${String.fromCharCode(code)}” · ${hex}` : `Cell ${hex}`;
}
