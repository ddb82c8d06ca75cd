// The Flags page's list: the shipped meanings merged with the project's
// catalogue, the flag bands, the flag index's sites read for one flag, and the
// three clipboard forms (JSON, CSV, Markdown).

export interface Meaning {
  name: string;
  summary: string;
  detail?: string;
  area?: string;
  chapter?: number | null;
  confidence?: string;
  engine?: string;
}

export interface MeaningsDocument {
  updated: string;
  flags: Record<string, Meaning>;
}

/** The shipped meanings document, the one the editor builds in; loaded apart from the page bundle. */
export const loadMeanings = async () => (await import("../../../tw-core/flags/data/builtin_meanings.json")).default as unknown as MeaningsDocument;

export interface CatalogueEntry {
  name: string;
  summary: string;
  detail?: string;
}

export interface Catalogue {
  base: "retail" | "empty";
  flags: Record<string, CatalogueEntry>;
}

export interface FlagRow {
  key: string;
  flag: number;
  pack: number | null;
  name: string;
  summary: string;
  detail: string;
  area: string;
  chapter: number | null;
  confidence: string;
  /** Named in the project's catalogue (its name wins over a shipped one). */
  project: boolean;
}

/** A flag key's number and pack ("0x081", "0x001@npc/7"); null when it is not a key. */
export function parseFlagKey(key: string): { flag: number; pack: number | null } | null {
  const m = /^0x([0-9A-Fa-f]{1,4})(?:@npc\/(\d{1,5}))?$/.exec(key);
  if (!m) return null;
  const pack = m[2] === undefined ? null : Number(m[2]);
  if (pack !== null && pack > 65535) return null;
  return { flag: parseInt(m[1], 16), pack };
}

export const formatFlag = (flag: number) => `0x${flag.toString(16).toUpperCase().padStart(3, "0")}`;

export interface Band {
  id: string;
  label: string;
  from: number;
  to: number;
}

export const BANDS: readonly Band[] = [
  { id: "scratch", label: "Scratch", from: 0x000, to: 0x03f },
  { id: "story", label: "Story", from: 0x040, to: 0x0ef },
  { id: "engine", label: "Engine", from: 0x0f0, to: 0x0ff },
  { id: "story-high", label: "Story high", from: 0x100, to: 0x1ff },
  { id: "extra", label: "Base extra", from: 0x200, to: 0x29f },
];

export function bandOf(flag: number): Band | null {
  return BANDS.find((b) => flag >= b.from && flag <= b.to) ?? null;
}

/**
 * The list the page shows: every shipped meaning (base "retail") or only those
 * the engine itself reacts to (base "empty"), with the project's names over
 * them; keys past the flag count are left out. Ordered by flag, then pack.
 */
export function flagRows(meanings: MeaningsDocument, catalogue: Catalogue, flagCount: number): FlagRow[] {
  const rows = new Map<string, FlagRow>();
  for (const [key, m] of Object.entries(meanings.flags)) {
    if (catalogue.base === "empty" && !m.engine) continue;
    const parsed = parseFlagKey(key);
    if (!parsed || parsed.flag >= flagCount) continue;
    rows.set(key, {
      key,
      ...parsed,
      name: m.name,
      summary: m.summary,
      detail: m.detail ?? "",
      area: m.area ?? "",
      chapter: m.chapter ?? null,
      confidence: m.confidence ?? "",
      project: false,
    });
  }
  for (const [key, e] of Object.entries(catalogue.flags)) {
    const parsed = parseFlagKey(key);
    if (!parsed || parsed.flag >= flagCount) continue;
    const shipped = rows.get(key);
    rows.set(key, {
      key,
      ...parsed,
      name: e.name,
      summary: e.summary,
      detail: e.detail ?? "",
      area: shipped?.area ?? "",
      chapter: shipped?.chapter ?? null,
      confidence: "",
      project: true,
    });
  }
  return [...rows.values()].sort((a, b) => a.flag - b.flag || (a.pack ?? -1) - (b.pack ?? -1));
}

export function copyJson(rows: readonly FlagRow[]): string {
  const out: Record<string, object> = {};
  for (const r of rows) {
    out[r.key] = { name: r.name, summary: r.summary, detail: r.detail, area: r.area, chapter: r.chapter, confidence: r.confidence };
  }
  return JSON.stringify(out, null, 1);
}

/**
 * One CSV field. A field a spreadsheet would read as a formula ("=", "+", "-"
 * or "@" first) gets an apostrophe in front; a field holding a comma, a
 * double quote, a line feed or a carriage return is quoted, inner quotes doubled.
 */
export function csvField(text: string): string {
  const safe = /^[=+\-@]/.test(text) ? `'${text}` : text;
  return /[",\n\r]/.test(safe) ? `"${safe.replace(/"/g, '""')}"` : safe;
}

export function copyCsv(rows: readonly FlagRow[]): string {
  const lines = ["flag,pack,name,summary,area,chapter,confidence,detail"];
  for (const r of rows) {
    const fields = [formatFlag(r.flag), r.pack === null ? "" : `npc/${r.pack}`, r.name, r.summary, r.area, r.chapter === null ? "" : String(r.chapter), r.confidence, r.detail];
    lines.push(fields.map(csvField).join(","));
  }
  return `${lines.join("\n")}\n`;
}

/** A Markdown table cell: "|" escaped, line breaks as spaces so the row stays one line. */
const cell = (text: string) => text.replace(/\|/g, "\\|").replace(/\r\n|\r|\n/g, " ");

export function copyMarkdown(rows: readonly FlagRow[], updated: string): string {
  const lines = [
    "# Guardian's Crusade event flags",
    "",
    `Curated in Tarnwick, updated ${updated}. Scratch flags (0x000–0x03F) mean something different in each pack.`,
    "",
    "| Flag | Pack | Name | Meaning | Area | Ch. | Confidence |",
    "|---|---|---|---|---|---|---|",
  ];
  for (const r of rows) {
    const pack = r.pack === null ? "" : `npc/${r.pack}`;
    lines.push(`| ${formatFlag(r.flag)} | ${pack} | \`${cell(r.name)}\` | ${cell(r.summary)} | ${cell(r.area)} | ${r.chapter ?? ""} | ${cell(r.confidence)} |`);
  }
  return `${lines.join("\n")}\n`;
}

/** The flag index's answer as the page reads it. */
export interface FlagIndex {
  packs: number[];
  cats: string;
  sites: Record<string, [string, number, number, number, number, number, number][]>;
  says: string[];
  speakers: Record<string, string>;
  wipes: Record<string, [number, number]>;
  hints: Record<string, string>;
  known: Record<string, string>;
  objectives: { text: string; places: [number, number, number][] }[];
}

const SITE_LABELS: Record<string, string> = { S: "SET", s: "SET", C: "CLEAR", c: "CLEAR", T: "IF", H: "CHEST", R: "RUNG", P: "PLACE", W: "WAIT", w: "HIDE" };

export interface SiteLine {
  label: string;
  pack: number;
  /** The actor's first speaker line, or "actor N"; null for trigger records. */
  actor: string | null;
  /** The dialogue line the site sits by (set, clear and test sites). */
  context: string | null;
}

/** The sites of one flag, labelled, with their actors and dialogue context; a scratch key's only in its own pack. */
export function flagSites(index: FlagIndex, flag: number, onlyPack: number | null = null): SiteLine[] {
  const sites = (index.sites[String(flag)] ?? []).filter(([, pack]) => onlyPack === null || pack === onlyPack);
  return sites.map(([kind, pack, slot, , , d]) => ({
    label: SITE_LABELS[kind] ?? kind,
    pack,
    actor: slot < 0 ? null : (index.speakers[`${pack}:${slot}`] ?? `actor ${slot}`),
    context: "SCT".includes(kind) && d >= 0 && d < index.says.length ? index.says[d] : null,
  }));
}

export type FlagCategory = "scratch" | "story" | "engine" | "uncatalogued";

export function flagCategory(index: FlagIndex, flag: number): { category: FlagCategory; referenced: boolean } {
  const c = index.cats[flag] ?? "U";
  const category = c === "S" ? "scratch" : c === "T" ? "story" : c === "R" ? "engine" : "uncatalogued";
  return { category, referenced: c === "r" || (index.sites[String(flag)]?.length ?? 0) > 0 };
}

/** The wipe totals over every pack: [script sites, trigger records]. */
export function wipeTotals(index: FlagIndex): [number, number] {
  let script = 0;
  let trigger = 0;
  for (const [a, b] of Object.values(index.wipes)) {
    script += a;
    trigger += b;
  }
  return [script, trigger];
}
