import { describe, expect, test } from "vitest";
import { testStoryPage } from "./storyTestPage";
import { groupPages, nodeText, pageFlagKey, pageLinks, type StoryGraph, type StoryPage } from "./storyView";

const page = (id: string, chapter: number | null, layer: number, extra: Partial<StoryPage> = {}): StoryPage =>
  testStoryPage({ id, start: { type: "talk", ladder: [] }, chapter, layer, ...extra });

const graph: StoryGraph = {
  pages: [page("6.1", null, 0), page("6.2", 2, 1), page("6.3", 1, 0), page("6.4", 2, 0), page("6.5", 2, 1, { removed: true })],
  links: [
    { from: 3, to: 1, kind: "unlocks", flag: 0x81 },
    { from: 1, to: 4, kind: "removes", flag: 0x82 },
    { from: 2, to: 1, kind: "cues", flag: 0x90 },
  ],
  unset: [],
  exits: [],
};

describe("story view", () => {
  test("pages by chapter, the unplaced last, then by layer", () => {
    expect(groupPages(graph)).toEqual([
      { chapter: 1, layers: [{ layer: 0, pages: [2] }] },
      { chapter: 2, layers: [{ layer: 0, pages: [3] }, { layer: 1, pages: [1, 4] }] },
      { chapter: null, layers: [{ layer: 0, pages: [0] }] },
    ]);
    expect(groupPages(graph, (p) => !p.removed)[1].layers[1].pages).toEqual([1]);
  });

  test("a page's links in and out", () => {
    expect(pageLinks(graph, 1)).toEqual({ into: [graph.links[0], graph.links[2]], out: [graph.links[1]] });
    expect(pageLinks(graph, 0)).toEqual({ into: [], out: [] });
  });

  test.each([
    [0x03, "0x003@npc/6"],
    [0x3f, "0x03F@npc/6"],
    [0x40, "0x040"],
    [0x1ff, "0x1FF"],
  ])("flag %i of a Doze page opens %s", (flag, key) => expect(pageFlagKey(flag, graph.pages[0])).toBe(key));

  test.each([
    [{ at: 4, t: "say", speaker: "Kid", lines: ["Hi|there", "Bye"], texts: [] }, "Kid: Hi there Bye"],
    [{ at: 8, t: "flag", flag: 0x81, set: false }, "clear 0x081"],
    [{ at: 8, t: "stage", ops: [] }, "stage"],
  ])("node %j reads %j", (node, text) => expect(nodeText(node)).toBe(text));
});
