// The Text page's own rules: a line's markup read into pages and lines, its
// width and size checks in words, where the preview draws each glyph, the
// pack's lines and their sites from the event pack reply, and the budget
// panel's figures.

import type { ActorRow, PackText } from "./eventPacks";
import { formatFlag } from "./flagList";
import type { ProjectSummary } from "../ipc/types";

export type Tone = "success" | "warning" | "danger";

export interface LineChange {
  off: number;
  at: number;
  markup: string;
  len: number;
  relocated: boolean;
}

export interface PlacedLine {
  off: number;
  at: number;
  len: number;
  sites: number[];
}

export interface TextReport {
  fileBytes: number;
  retailBytes: number;
  usedBytes: number;
  retailUsedBytes: number;
  sectors: number;
  capSectors: number;
  dSpan: number;
  retailDSpan: number;
  appended: number;
  inPlace: PlacedLine[];
  relocated: PlacedLine[];
}

export interface TextState {
  lines: LineChange[];
  report: TextReport;
  staged: boolean;
  project: ProjectSummary | null;
}

/** A save's answer: the state after it, and the lines it changed that another hand had changed since the base was read (ascending). */
export interface TextSaved extends TextState {
  clashes: number[];
}

export interface Operand {
  kind: string;
  value: number;
}
export interface Instr {
  at: number;
  op: number;
  operands: Operand[];
}
export interface ProgramRow {
  entry: number;
  instrs: Instr[];
  error: string | null;
}

// ---- The page model of a line ----

export interface LineModel {
  box: number | null;
  pages: string[][];
}

const LEADING_BOX = /^\{box:\+?(\d+)\}/;

/** A leading box code taken off, pages split at {wait}, lines at {nl}. */
export function splitMarkup(markup: string): LineModel {
  const m = LEADING_BOX.exec(markup);
  const box = m && Number(m[1]) <= 255 ? Number(m[1]) : null;
  const rest = box === null ? markup : markup.slice(m![0].length);
  return { box, pages: rest.split("{wait}").map((p) => p.split("{nl}")) };
}

export function joinMarkup(model: LineModel): string {
  return (model.box === null ? "" : `{box:${model.box}}`) + model.pages.map((p) => p.join("{nl}")).join("{wait}");
}

const NAME_WIDTH: Record<string, number> = { A: 8, B: 8, C: 6, D: 8, E: 8, F: 3, G: 2, H: 15 };
const NAME_TEXT: Record<string, string> = { A: "Knight", B: "Baby", C: "Nehani", D: "K-Knight", E: "Bonik", F: "Yes", G: "No", H: "Save game data?" };
const LONG_NAMES = new Set(["A", "B", "D", "E"]);

/** Characters of a line with each name insert counted at its width (11 for the long names at the maximum). */
export function lineWidth(line: string, atMaximum = false): number {
  let w = 0;
  const chars = [...line];
  for (let i = 0; i < chars.length; i++) {
    if (chars[i] === "$" && i + 1 < chars.length && chars[i + 1] in NAME_WIDTH) {
      const letter = chars[i + 1];
      w += atMaximum && LONG_NAMES.has(letter) ? 11 : NAME_WIDTH[letter];
      i++;
    } else {
      w += 1;
    }
  }
  return w;
}

export function hasLongName(line: string): boolean {
  return /\$[ABDE]/.test(line);
}

export interface Fit {
  width: number;
  lines: number;
  tone: Tone;
}

export function fitOf(markup: string): Fit {
  const { pages } = splitMarkup(markup);
  const width = Math.max(0, ...pages.flat().map((l) => lineWidth(l)));
  const lines = Math.max(0, ...pages.map((p) => p.length));
  const tone: Tone = width >= 26 || lines > 3 ? "danger" : width === 25 ? "warning" : "success";
  return { width, lines, tone };
}

/** Bytes the markup takes with its end byte, estimated from its characters. */
export function byteEstimate(markup: string): number {
  const m = LEADING_BOX.exec(markup);
  let rest = markup;
  let n = 1;
  if (m) {
    n += 3;
    rest = markup.slice(m[0].length);
  }
  const codes = rest.match(/\{(nl|wait|brk)\}/g) ?? [];
  const without = rest.replace(/\{(nl|wait|brk)\}/g, "");
  return n + codes.length + [...without].length;
}

export const slotOf = (retailLen: number) => Math.ceil(retailLen / 4) * 4;

export interface Check {
  tone: Tone;
  text: string;
}

const ordinal = (n: number) => `${n}${n % 10 === 1 && n % 100 !== 11 ? "st" : n % 10 === 2 && n % 100 !== 12 ? "nd" : n % 10 === 3 && n % 100 !== 13 ? "rd" : "th"}`;

/**
 * The checks of a line, in order: pages of more than 3 lines, each line's
 * width, then its slot. With the dry run's report the slot check says what
 * the rebuild did with the line; before it, what the estimate expects.
 */
export function lineChecks(markup: string, retailLen: number, sites: number, report: TextReport | null, off: number | null): Check[] {
  const out: Check[] = [];
  const { pages } = splitMarkup(markup);
  pages.forEach((page, pi) => {
    if (page.length > 3) out.push({ tone: "danger", text: `p${pi + 1} has ${page.length} lines; the ${ordinal(4)} crosses the box border.` });
  });
  pages.forEach((page, pi) =>
    page.forEach((line, li) => {
      const w = lineWidth(line);
      const m = lineWidth(line, true);
      const where = `p${pi + 1} line ${li + 1}`;
      if (w > 25) out.push({ tone: "danger", text: `${where} overflows the box: ${w}/24 (25 is the retail maximum).` });
      else if (w === 25) out.push({ tone: "warning", text: `${where} reaches the retail maximum (${w}/24).` });
      else if (hasLongName(line) && m > 24) out.push({ tone: "warning", text: `${where} fits with an 8-letter name (${w}/24) but reaches ${m} at the 11-letter maximum.` });
    }),
  );
  const r = byteEstimate(markup);
  const s = slotOf(retailLen);
  const placed = report && off !== null ? placement(report, off) : null;
  if (placed?.kind === "moved") {
    out.push({ tone: "warning", text: `Grows past its slot (${placed.line.len} of ${s} B): appended at the D-span end and ${countSites(placed.line.sites.length)} repointed.` });
  } else if (placed?.kind === "inPlace") {
    out.push({ tone: "success", text: `Fits its slot: ${placed.line.len} of ${s} B, written in place. No operand moves.` });
  } else {
    if (r <= s) out.push({ tone: "success", text: `Fits its slot: ${r} of ${s} B, written in place. No operand moves.` });
    else out.push({ tone: "warning", text: `Grows past its slot (${r} of ${s} B): appended at the D-span end and ${countSites(sites)} repointed.` });
  }
  return out;
}

const countSites = (n: number) => `${n} operand${n > 1 ? "s" : ""}`;

function placement(report: TextReport, off: number): { kind: "moved" | "inPlace"; line: PlacedLine } | { kind: "retail" } {
  const moved = report.relocated.find((l) => l.off === off);
  if (moved) return { kind: "moved", line: moved };
  const kept = report.inPlace.find((l) => l.off === off);
  if (kept) return { kind: "inPlace", line: kept };
  return { kind: "retail" };
}

/** "Saved at D+0x…" for a line the report moved; null otherwise. */
export function relocatedText(report: TextReport | null, off: number): string | null {
  const moved = report?.relocated.find((l) => l.off === off);
  if (!moved) return null;
  return `Saved at D+0x${moved.at.toString(16).toUpperCase().padStart(4, "0")} (end of the D-span); its operands point there`;
}

// ---- Preview ----

export const boxY = (style: number) => (style === 3 ? 16 : style === 5 ? 90 : 164);

export interface GlyphDraw {
  /** Source cell in the glyph sheet. */
  sx: number;
  sy: number;
  w: number;
  /** Place on the 320 x 240 screen. */
  x: number;
  y: number;
}

/** A character's cell in the system font's glyph sheet (24 cells of 8 × 12 a row from "!"); null for one it has no cell for. */
export function glyphCell(c: number): { sx: number; sy: number; w: number } | null {
  if (c < 33 || c > 126) return null;
  const sx = ((c - 33) % 24) * 8;
  const sy = Math.floor((c - 33) / 24) * 12;
  return c === 39 ? { sx: sx + 1, sy, w: 3 } : { sx, sy, w: 8 };
}

/** Where each glyph of a page's lines goes, names written out. */
export function pageGlyphs(page: string[], style: number): GlyphDraw[] {
  const out: GlyphDraw[] = [];
  const top = boxY(style);
  page.forEach((raw, i) => {
    const line = raw.replace(/\$([A-H])/g, (_, l: string) => NAME_TEXT[l]);
    let x = 72;
    const y = top + 8 + 12 * i;
    for (const ch of line) {
      const cell = glyphCell(ch.codePointAt(0)!);
      if (cell) out.push({ ...cell, x, y });
      x += cell?.w ?? 8;
    }
  });
  return out;
}

export const previewCaption = (style: number) => `SYS14 8×12 · box y ${boxY(style)} · text (72, ${boxY(style) + 8})`;

// ---- The pack's lines ----

export interface ListedLine {
  /** The line's retail offset: its identity. */
  off: number;
  speaker: string | null;
  kind: PackText["kind"];
  /** The line's text as the pack's pool had it when read (retail for lines the project didn't change in place). */
  retail: string;
  retailLen: number;
  sites: number[];
  /** Each site's flag gates, outermost first (empty when the statement always runs). */
  gates: string[][];
}

const SAY_OPS = new Set([0x01, 0x02, 0x03, 0x44, 0x3a]);
const TEXT_KINDS = new Set(["text", "name", "objective", "choice"]);

export const NO_SITE = "No script operand points at this string. It sits in the text pool between used lines (cut content or a leftover).";

const stripBox = (markup: string) => markup.replace(LEADING_BOX, "");

/** The two sides of an if-card's gate: what holds in its block, and in its else block. */
function gateOf(ins: Instr): [string, string] | null {
  const value = ins.operands[0]?.value ?? 0;
  switch (ins.op) {
    case 0x0a:
      return ["answer yes", "answer no"];
    case 0x0b:
    case 0x2d:
      return [`flag ${formatFlag(value)} set`, `flag ${formatFlag(value)} clear`];
    case 0x0c:
      return [`${value} rubies held`, `${value} rubies not held`];
    case 0x1d:
    case 0x1e:
      return [`item ${value} held`, `item ${value} not held`];
    default:
      return null;
  }
}

/** The site's gates as one phrase, or null when it always runs. */
export const gatePhrase = (gates: string[]) => (gates.length === 0 ? null : gates.join(", "));

/**
 * The pack's lines from its actors' programs: speakers in effect, sites of
 * say, objective and choice statements; pool lines no statement shows come
 * last, without sites. `moved` maps a line's current offset back to its
 * retail one.
 */
export function listLines(actors: ActorRow[], programs: ProgramRow[], pool: PackText[], changes: LineChange[]): ListedLine[] {
  const byOffset = new Map(pool.map((t) => [t.offset, t]));
  const back = new Map(changes.filter((c) => c.relocated).map((c) => [c.at, c.off]));
  const retailOf = (at: number) => back.get(at) ?? at;
  const lines = new Map<number, ListedLine>();
  for (const actor of actors) {
    const program = programs.find((p) => p.entry === actor.script);
    if (!program) continue;
    let speaker: string | null = null;
    // Open blocks: each begin takes the if-card before it; else turns it to its other side.
    const open: { card: [string, string]; other: boolean }[] = [];
    let card: [string, string] | null = null;
    for (const ins of program.instrs) {
      const gate = gateOf(ins);
      if (gate) {
        card = gate;
        continue;
      }
      if (ins.op === 0x0d) {
        open.push({ card: card ?? ["one branch", "the other branch"], other: false });
        card = null;
        continue;
      }
      if (ins.op === 0x0e) {
        const top = open[open.length - 1];
        if (top) top.other = true;
        continue;
      }
      if (ins.op === 0x0f) {
        open.pop();
        continue;
      }
      const text = ins.operands.find((o) => TEXT_KINDS.has(o.kind));
      if (ins.op === 0x1f && text) speaker = stripBox(byOffset.get(text.value)?.markup ?? "") || null;
      else if (ins.op === 0x20) speaker = null;
      if (!SAY_OPS.has(ins.op) || !text) continue;
      const off = retailOf(text.value);
      let line = lines.get(off);
      if (!line) {
        const t = byOffset.get(off) ?? byOffset.get(text.value);
        // A statement shows it, so it is in use: the pool's "orphan" for an edited line's retail place (nothing points
        // there any more) takes the kind of the text the statement points at now.
        const now = byOffset.get(text.value);
        const kind = t?.kind === "orphan" ? (now && now.kind !== "orphan" ? now.kind : "say") : (t?.kind ?? "say");
        line = { off, speaker: ins.op === 0x44 ? null : speaker, kind, retail: t?.markup ?? "", retailLen: t?.len ?? 1, sites: [], gates: [] };
        lines.set(off, line);
      }
      if (!line.sites.includes(ins.at)) {
        line.sites.push(ins.at);
        line.gates.push(open.map((b) => b.card[b.other ? 1 : 0]));
      }
    }
  }
  const listed = [...lines.values()];
  const moved = new Set(changes.filter((c) => c.relocated).map((c) => c.at));
  for (const t of pool) {
    if (lines.has(t.offset) || moved.has(t.offset) || t.kind === "name") continue;
    if (t.kind !== "orphan") continue;
    listed.push({ off: t.offset, speaker: null, kind: t.kind, retail: t.markup, retailLen: t.len, sites: [], gates: [] });
  }
  return listed;
}

/** The box style a line is previewed in: its own, else the nearest earlier listed line's, else 0. */
export function previewStyle(markup: string, listed: ListedLine[], off: number): number {
  const own = splitMarkup(markup).box;
  if (own !== null) return own;
  const at = listed.findIndex((l) => l.off === off);
  for (let i = at - 1; i >= 0; i--) {
    const b = splitMarkup(listed[i].retail).box;
    if (b !== null) return b;
  }
  return 0;
}

// ---- Sending ----

/**
 * The whole text layer to send: the project's changed lines as the page read
 * them, with the page's own edits over them.
 */
export function layerToSend(fresh: LineChange[], own: Record<number, string>): Record<string, string> {
  const out: Record<string, string> = {};
  for (const c of fresh) out[String(c.off)] = c.markup;
  for (const [off, markup] of Object.entries(own)) out[off] = markup;
  return out;
}

/**
 * The layer the user's edits were made from, as a save names it: the layer
 * the page read, with each typed line as it was when the user typed over it
 * (`typedOver`: its markup in the layer then, or null when it had its retail
 * text). A line typed since a restart has no such record and is measured
 * from the layer as read.
 */
export function baseLayer(read: LineChange[], typedOver: Record<number, string | null>): Record<string, string> {
  const out = layerToSend(read, {});
  for (const [off, markup] of Object.entries(typedOver)) {
    if (markup === null) delete out[off];
    else out[off] = markup;
  }
  return out;
}

/** The lines a layer changes against its base: set to another text, added, or left out. */
export function changedLines(layer: Record<string, string>, base: Record<string, string>): number[] {
  const offs = new Set([...Object.keys(layer), ...Object.keys(base)]);
  return [...offs].filter((off) => layer[off] !== base[off]).map(Number).sort((a, b) => a - b);
}

/** Lines of the reply whose text differs from what was sent for them. */
export function lostLines(sent: Record<string, string>, reply: LineChange[], retail: Map<number, string>): number[] {
  const got = new Map(reply.map((c) => [String(c.off), c.markup]));
  const lost: number[] = [];
  for (const [off, markup] of Object.entries(sent)) {
    const now = got.get(off) ?? retail.get(Number(off));
    if (now !== undefined && now !== markup && normalise(now) !== normalise(markup)) lost.push(Number(off));
  }
  return lost;
}

const normalise = (m: string) => m.replace(/\{box:\+?0*(\d+)\}/g, "{box:$1}").replace(/\{brk:\+?0*(\d+)\}/g, "{brk:$1}").replace(/\{([0-9a-f]{2})\}/gi, (_, h: string) => `{${h.toUpperCase()}}`);

// ---- Budget ----

export const CAP_BYTES = 0x31000;
export const CAP_SECTORS = 98;
export const REACH = 0xffff;

export interface Budget {
  capLine: string;
  capTone: Tone;
  capFill: number;
  reachLine: string;
  reachTone: Tone;
  reachFill: number;
}

/** The pack's trailing zeros the rebuild keeps after the used bytes, at most. */
const KEPT_PADDING = 64;

/**
 * The bytes and sectors the rebuilt pack takes, by the rebuild's own rule:
 * the used bytes (retail's plus the bytes appended), then as much of retail's
 * trailing zero padding as it keeps (64 B at most), in whole sectors and never
 * fewer than retail's.
 */
export function packNeed(report: TextReport): { bytes: number; sectors: number } {
  const padding = Math.max(0, report.retailBytes - report.retailUsedBytes);
  const bytes = Math.max(report.usedBytes, report.retailUsedBytes) + Math.min(padding, KEPT_PADDING);
  return { bytes, sectors: Math.max(Math.ceil(bytes / 2048), Math.ceil(report.retailBytes / 2048)) };
}

export function budgetOf(report: TextReport, edits: number): Budget {
  const t = report.retailBytes;
  const a = Math.max(0, report.usedBytes - report.retailUsedBytes);
  const { bytes: c, sectors } = packNeed(report);
  const capTone: Tone = c > CAP_BYTES ? "danger" : sectors >= CAP_SECTORS ? "warning" : "success";
  const rest = c > CAP_BYTES ? `${c - CAP_BYTES} B over the cap` : `${sectors * 2048 - c} B spare in the last sector`;
  const reach = report.retailDSpan + a;
  return {
    capLine: `Loader cap 0x${CAP_BYTES.toString(16).toUpperCase()} · ${sectors} of ${CAP_SECTORS} sectors (${c} B) · ${rest} · retail ${t} B`,
    capTone,
    capFill: Math.min(1, c / CAP_BYTES),
    reachLine: `D-span reach (u16) · 0x${reach.toString(16).toUpperCase()} of 0x${REACH.toString(16).toUpperCase()} · retail D span ${report.retailDSpan} B + ${a} B appended by ${edits} edit${edits === 1 ? "" : "s"}`,
    reachTone: reach > REACH ? "danger" : "success",
    reachFill: Math.min(1, reach / REACH),
  };
}

// ---- Drafts ----

type Store = Pick<Storage, "getItem" | "setItem" | "removeItem">;

export const textDraftKey = (project: string, pack: number) => `tarnwick.text-draft:${project}:npc/${pack}`;

/**
 * Typed lines not yet saved, by retail offset, with what each line was in the
 * layer when the user typed over it (`over`: its markup then, or null when it
 * had its retail text): the base its save names, kept with it so that a save
 * after a reload is measured from what the user saw, not from a read that may
 * already hold another hand's text. A line with no entry in `over` was kept
 * before the page stored bases: what it was typed over isn't known.
 */
export interface TextDrafts {
  lines: Record<number, string>;
  over: Record<number, string | null>;
}

const offsetKey = (k: string) => /^\d+$/.test(k);

export function readTextDrafts(store: Store, key: string): TextDrafts {
  const none: TextDrafts = { lines: {}, over: {} };
  try {
    const raw = store.getItem(key);
    if (raw === null) return none;
    const d = JSON.parse(raw) as unknown;
    if (!d || typeof d !== "object" || Array.isArray(d)) return none;
    // The first form kept the lines alone, as the object itself.
    const kept = d as Record<string, unknown>;
    const stored = kept.lines && typeof kept.lines === "object" ? { lines: kept.lines as Record<string, unknown>, over: (kept.over && typeof kept.over === "object" ? kept.over : {}) as Record<string, unknown> } : { lines: kept, over: {} };
    const out: TextDrafts = { lines: {}, over: {} };
    for (const [k, v] of Object.entries(stored.lines)) if (offsetKey(k) && typeof v === "string") out.lines[Number(k)] = v;
    for (const [k, v] of Object.entries(stored.over)) if (offsetKey(k) && out.lines[Number(k)] !== undefined && (typeof v === "string" || v === null)) out.over[Number(k)] = v;
    return out;
  } catch {
    return none;
  }
}

export function writeTextDrafts(store: Store, key: string, drafts: TextDrafts): void {
  try {
    const offs = Object.keys(drafts.lines);
    if (offs.length === 0) store.removeItem(key);
    else store.setItem(key, JSON.stringify({ lines: drafts.lines, over: Object.fromEntries(offs.filter((off) => Number(off) in drafts.over).map((off) => [off, drafts.over[Number(off)]])) }));
  } catch {
    // Full or refused storage: the text stays in the editor.
  }
}

/** The kept lines whose base isn't known: they wait for the user to choose before any save sends them. */
export function unsureLines(drafts: TextDrafts): number[] {
  return Object.keys(drafts.lines)
    .map(Number)
    .filter((off) => !(off in drafts.over))
    .sort((a, b) => a - b);
}
