// Links from a story page to the Game Data inspector of what its flow names:
// an item (a toy when its number is 1000 or more), a shop, an encounter zone
// (battle numbers below 256) or a story battle. Each link carries the story
// page it leaves from, so the Game Data page can lead back to it.

import type { UseKey } from "./storyUses";
import { nodeUseKeys } from "./storyUses";
import type { FlowNode, StoryPage } from "./storyView";

/** Items numbered from here on are toys, row = number − 1000. */
export const FIRST_TOY_ITEM = 1000;
/** Battle numbers from here on are story battles; below, encounter zones. */
export const FIRST_STORY_BATTLE = 256;

export interface DataLink {
  /** What is named, as the link reads: "item 5", "toy 3", "shop 4", "zone 65", "battle 0x105". */
  label: string;
  path: string;
  query: Record<string, string>;
}

/** The Game Data route of one thing a story page names, with the page to return to; null for what Game Data doesn't hold. */
export function dataLink(key: UseKey, storyPage: string): DataLink | null {
  const v = key.value;
  switch (key.kind) {
    case "item":
      return v >= FIRST_TOY_ITEM
        ? { label: `toy ${v - FIRST_TOY_ITEM}`, path: "/p/data/toys", query: { toy: String(v - FIRST_TOY_ITEM), story: storyPage } }
        : { label: `item ${v}`, path: "/p/data/items", query: { item: String(v), story: storyPage } };
    case "shop":
      return { label: `shop ${v}`, path: "/p/data/shops", query: { shop: String(v), story: storyPage } };
    case "battle":
      return v >= FIRST_STORY_BATTLE
        ? { label: `battle 0x${v.toString(16).toUpperCase()}`, path: "/p/data/encounters", query: { view: "story", battle: String(v), story: storyPage } }
        : { label: `zone ${v}`, path: "/p/data/encounters", query: { view: "zones", zone: String(v), story: storyPage } };
    default:
      return null;
  }
}

/** The Game Data links of one flow node, in the node's own order, each thing once. */
export function nodeDataLinks(node: FlowNode, page: StoryPage): DataLink[] {
  const out: DataLink[] = [];
  for (const key of nodeUseKeys(node, page)) {
    const link = dataLink(key, page.id);
    if (link && !out.some((l) => l.label === link.label)) out.push(link);
  }
  return out;
}
