// A place's story map on the Story page (/p/story?view=map&place=Doze&state=186):
// the place's pages by chapter and layer, the links that touch them, and a
// story state (one flag) picked out: the pages that set, clear or test it and
// the links that go through it.

import type { StoryGraph, StoryLink, StoryPage } from "./storyView";

export interface MapAddress {
  place: string;
  /** The flag whose state is picked out; null when the address names none. */
  state: number | null;
}

/** The map an address asks for: `view=map` with a place that isn't blank; `state` a decimal flag number. */
export function mapAddress(query: URLSearchParams): MapAddress | null {
  if (query.get("view") !== "map") return null;
  const place = (query.get("place") ?? "").trim();
  if (!place) return null;
  const text = (query.get("state") ?? "").trim();
  const state = /^\d{1,5}$/.test(text) && Number(text) <= 0xffff ? Number(text) : null;
  return { place, state };
}

/** The query of a map address, with a page opened beside it when given. */
export function mapQuery(map: MapAddress, page?: string): Record<string, string> {
  const q: Record<string, string> = { view: "map", place: map.place };
  if (map.state !== null) q.state = String(map.state);
  if (page) q.page = page;
  return q;
}

const samePlace = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

/** The place as the graph names it, matched without regard to case or blanks; null when no page is there. */
export function graphPlace(graph: StoryGraph, place: string): string | null {
  return graph.pages.find((p) => samePlace(p.place, place))?.place ?? null;
}

/** Every place of the graph, in the order its first page comes. */
export function graphPlaces(graph: StoryGraph): string[] {
  return [...new Set(graph.pages.map((p) => p.place))];
}

/** The links with an end among the place's pages, in graph order. */
export function placeLinks(graph: StoryGraph, place: string): StoryLink[] {
  const at = (i: number) => samePlace(graph.pages[i].place, place);
  return graph.links.filter((l) => at(l.from) || at(l.to));
}

export type StateRole = "sets" | "clears" | "tests";

/** What a page does with the picked flag: sets, clears, tests it, in that order. */
export function stateRoles(page: Pick<StoryPage, StateRole>, flag: number | null): StateRole[] {
  if (flag === null) return [];
  return (["sets", "clears", "tests"] as const).filter((r) => page[r].includes(flag));
}
