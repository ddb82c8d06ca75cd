// Where the story touches one thing: the flow nodes of the story graph that
// say a line, set or test a flag, give an item, warp to a chunk, start a
// battle or a shop, or play a sound or a track. Keys match as the back end's
// story queries match them: a scratch flag (0x03F and below) is scoped by the
// place name of the page it is used on.

import type { FlowNode, StoryGraph, StoryPage } from "./storyView";

export type UseKind = "text" | "flag" | "item" | "chunk" | "battle" | "shop" | "sfx" | "bgm";

export interface UseKey {
  kind: UseKind;
  /** A text's offset, else the number. */
  value: number;
  /** The pack of a text. */
  pack?: number;
  /** The place of a scratch flag; none matches the flag in every place. */
  scope?: string;
}

export interface StoryUse {
  /** Index into the graph's pages. */
  page: number;
  at: number;
}

const LAST_SCRATCH = 0x3f;

const u16 = (v: unknown): number | null => (typeof v === "number" && Number.isInteger(v) && v >= 0 && v <= 0xffff ? v : null);
const numbers = (v: unknown): number[] => (Array.isArray(v) ? v.filter((n): n is number => typeof n === "number") : []);

/** "text:7:120", "flag:1@Doze", "flag:129", "item:5", … */
export function useKeyText(key: UseKey): string {
  if (key.kind === "text") return `text:${key.pack ?? 0}:${key.value}`;
  if (key.kind === "flag" && key.scope !== undefined) return `flag:${key.value}@${key.scope}`;
  return `${key.kind}:${key.value}`;
}

const flagKey = (flag: number, page: StoryPage): UseKey => (flag <= LAST_SCRATCH ? { kind: "flag", value: flag, scope: page.place } : { kind: "flag", value: flag });

/** What one flow node touches, in the node's own order. */
export function nodeUseKeys(node: FlowNode, page: StoryPage): UseKey[] {
  const one = (kind: UseKind, v: unknown): UseKey[] => {
    const value = u16(v);
    return value === null ? [] : [{ kind, value }];
  };
  switch (node.t) {
    case "say":
      return numbers(node.texts).map((value) => ({ kind: "text", pack: page.pack, value }));
    case "objective":
      return u16(node.offset) === null ? [] : [{ kind: "text", pack: page.pack, value: node.offset as number }];
    case "flag":
      return u16(node.flag) === null ? [] : [flagKey(node.flag as number, page)];
    case "branch": {
      const value = u16(node.value);
      if (value === null) return [];
      if (node.kind === "flag") return [flagKey(value, page)];
      if (node.kind === "item") return [{ kind: "item", value }];
      return [];
    }
    case "give":
      return one("item", node.item);
    case "chest":
      return [...one("item", node.item), ...(u16(node.flag) === null ? [] : [flagKey(node.flag as number, page)])];
    case "warp":
    case "inn":
      return one("chunk", node.chunk);
    case "battle":
      return one("battle", node.id);
    case "shop":
      return one("shop", node.id);
    case "stage":
      return [...numbers(node.sfx).map((value): UseKey => ({ kind: "sfx", value })), ...numbers(node.bgm).map((value): UseKey => ({ kind: "bgm", value }))];
    default:
      return [];
  }
}

/** Whether a node's key is the sought one; a sought flag without a scope matches it in every place. */
export function useKeyMatches(nodeKey: UseKey, sought: UseKey): boolean {
  if (nodeKey.kind !== sought.kind || nodeKey.value !== sought.value) return false;
  if (sought.kind === "text") return nodeKey.pack === sought.pack;
  if (sought.kind === "flag") return sought.scope === undefined || sought.value > LAST_SCRATCH || (nodeKey.scope !== undefined && nodeKey.scope === sought.scope);
  return true;
}

const lanesOf = (node: FlowNode): FlowNode[][] => (node.t === "branch" ? [node.then, node.els].filter((l): l is FlowNode[] => Array.isArray(l)) : []);

/**
 * Every node touching the key: pages in order, within a page a branch before
 * its then lane and the then lane before the else lane, each node once. The
 * walk keeps its own stack, so a deep flow can't exhaust the call stack.
 */
export function findStoryUses(graph: StoryGraph, key: UseKey): StoryUse[] {
  const uses: StoryUse[] = [];
  graph.pages.forEach((page, index) => {
    const stack: FlowNode[][] = [page.flow];
    const cursor: number[] = [0];
    while (stack.length > 0) {
      const lane = stack[stack.length - 1];
      const i = cursor[cursor.length - 1];
      if (i >= lane.length) {
        stack.pop();
        cursor.pop();
        continue;
      }
      cursor[cursor.length - 1] = i + 1;
      const node = lane[i];
      if (nodeUseKeys(node, page).some((k) => useKeyMatches(k, key))) uses.push({ page: index, at: node.at });
      const lanes = lanesOf(node);
      for (let l = lanes.length - 1; l >= 0; l--) {
        stack.push(lanes[l]);
        cursor.push(0);
      }
    }
  });
  return uses;
}

/** The first node (depth first) at a D offset that is no label; a label at it is passed over whole. */
export function findNodeAt(lane: FlowNode[], at: number): FlowNode | null {
  const stack: FlowNode[][] = [lane];
  const cursor: number[] = [0];
  while (stack.length > 0) {
    const nodes = stack[stack.length - 1];
    const i = cursor[cursor.length - 1];
    if (i >= nodes.length) {
      stack.pop();
      cursor.pop();
      continue;
    }
    cursor[cursor.length - 1] = i + 1;
    const node = nodes[i];
    if (node.at === at) {
      if (node.t !== "label") return node;
      continue;
    }
    const lanes = lanesOf(node);
    for (let l = lanes.length - 1; l >= 0; l--) {
      stack.push(lanes[l]);
      cursor.push(0);
    }
  }
  return null;
}

/** The key of a flag as the Flags page names it: a scratch flag of one pack is scoped by that pack's place on the story. */
export function flagUseKey(graph: StoryGraph, flag: number, pack: number | null): UseKey {
  if (flag > LAST_SCRATCH || pack === null) return { kind: "flag", value: flag };
  return { kind: "flag", value: flag, scope: graph.pages.find((p) => p.pack === pack)?.place ?? `npc/${pack}` };
}
