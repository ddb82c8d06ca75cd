// The Story page's reading of the story graph: pages grouped by chapter and
// layer, one page's links in and out, and the flag keys its flags open on the
// Flags page.

import { formatFlag } from "./flagList";

export type PageKind = "scene" | "talk" | "examine" | "silent" | "spot" | "step";
export type LinkKind = "unlocks" | "removes" | "changes" | "cues" | "clears";

export interface FlowNode {
  at: number;
  t: string;
  [field: string]: unknown;
}

export interface StoryPage {
  id: string;
  pack: number;
  slot: number | null;
  kind: PageKind;
  chunk: number;
  place: string;
  speaker: string | null;
  line: string | null;
  start: { type: string; [field: string]: unknown };
  chapter: number | null;
  layer: number;
  added: boolean;
  removed: boolean;
  script: number;
  stmts: number;
  nodes: number;
  stages: number;
  branches: number;
  flow: FlowNode[];
  sets: number[];
  clears: number[];
  tests: number[];
}

export interface StoryLink {
  from: number;
  to: number;
  kind: LinkKind;
  flag: number;
}

export interface StoryExit {
  pack: number;
  place: string;
  chunk: number;
  to: number;
  toPack: number | null;
  toPlace: string | null;
  flag: number;
}

export interface StoryGraph {
  pages: StoryPage[];
  links: StoryLink[];
  unset: number[];
  exits: StoryExit[];
}

export interface LayerGroup {
  layer: number;
  pages: number[];
}

export interface ChapterGroup {
  /** null: pages no shipped meaning places in a chapter. */
  chapter: number | null;
  layers: LayerGroup[];
}

/** Page indices by chapter (ascending, the unplaced last), then by layer, in page order within a layer. */
export function groupPages(graph: StoryGraph, keep: (page: StoryPage) => boolean = () => true): ChapterGroup[] {
  const chapters = new Map<number | null, Map<number, number[]>>();
  graph.pages.forEach((page, i) => {
    if (!keep(page)) return;
    const layers = chapters.get(page.chapter) ?? new Map<number, number[]>();
    chapters.set(page.chapter, layers);
    const list = layers.get(page.layer) ?? [];
    layers.set(page.layer, list);
    list.push(i);
  });
  const order = (c: number | null) => (c === null ? Number.MAX_SAFE_INTEGER : c);
  return [...chapters.entries()]
    .sort(([a], [b]) => order(a) - order(b))
    .map(([chapter, layers]) => ({
      chapter,
      layers: [...layers.entries()].sort(([a], [b]) => a - b).map(([layer, pages]) => ({ layer, pages })),
    }));
}

/** The links that end at a page and those that leave it, each in graph order. */
export function pageLinks(graph: StoryGraph, page: number): { into: StoryLink[]; out: StoryLink[] } {
  return { into: graph.links.filter((l) => l.to === page), out: graph.links.filter((l) => l.from === page) };
}

/** The Flags page's key of a flag a page touches: scratch flags (0x03F and below) carry the page's pack. */
export function pageFlagKey(flag: number, page: StoryPage): string {
  return flag <= 0x3f ? `${formatFlag(flag)}@npc/${page.pack}` : formatFlag(flag);
}

/** One line for a flow node: its kind and the fields that tell it apart. */
export function nodeText(node: FlowNode): string {
  switch (node.t) {
    case "say": {
      const lines = Array.isArray(node.lines) ? (node.lines as string[]) : [];
      const who = typeof node.speaker === "string" && node.speaker ? `${node.speaker}: ` : "";
      return `${who}${lines.join(" ").replace(/\|/g, " ")}`;
    }
    case "flag":
      return `${node.set ? "set" : "clear"} ${formatFlag(Number(node.flag))}`;
    case "branch":
      return `if ${String(node.kind)} ${String(node.value)}`;
    case "warp":
      return `warp to chunk ${String(node.chunk)}`;
    case "objective":
      return `objective: ${String(node.text)}`;
    default:
      return node.t;
  }
}
