// A story page played in the game on the Play screen: the request
// `inproc_run_page` takes for a page of the story graph, and the notice of
// its answer.

import { formatFlag } from "./flagList";
import type { StoryPage } from "./storyView";

export interface RunPageRequest {
  pack: number;
  slot: number | null;
  chunk: number;
  spot: [number, number] | null;
  fresh: boolean;
  setFlags: number[];
  clearFlags: number[];
}

export interface RunPageResult {
  started: boolean;
  how: "trigger" | "character" | "knight" | "step";
  restored: boolean;
  flags: number[];
  changed: string[];
  ms: number;
}

/** The request for a page: a step page (no slot) stands the Knight on its start's spot. */
export function pageRunRequest(page: Pick<StoryPage, "pack" | "slot" | "chunk" | "start">, fresh = false): RunPageRequest {
  const { x, z } = page.start as { x?: unknown; z?: unknown };
  const spot: [number, number] | null = page.slot === null && typeof x === "number" && typeof z === "number" ? [x, z] : null;
  return { pack: page.pack, slot: page.slot, chunk: page.chunk, spot, fresh, setFlags: [], clearFlags: [] };
}

const HOW: Record<RunPageResult["how"], string> = {
  trigger: "the Knight stepping on its spot",
  character: "its character",
  knight: "the Knight",
  step: "the Knight on its spot",
};

/** The notice after a run: how the page began, from where, and which flags it needed. */
export function runPageNotice(id: string, r: RunPageResult): { tone: "success" | "info"; title: string; body: string } {
  const parts = [`Started by ${HOW[r.how] ?? r.how}`];
  if (r.restored) parts.push("from the same moment as last time");
  if (r.flags.length > 0) parts.push(`with ${r.flags.map(formatFlag).join(", ")} set for it`);
  if (r.changed.length > 0) parts.push(`after syncing ${r.changed.join(", ")}`);
  if (!r.started) {
    return { tone: "info", title: `${id} didn't start`, body: `The game didn't begin the page (tried ${HOW[r.how] ?? r.how}). Play it again, or Play fresh to start from where the game stands.` };
  }
  return { tone: "success", title: `Playing ${id}`, body: `${parts.join(", ")}.` };
}
