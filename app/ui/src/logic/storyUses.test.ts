import { describe, expect, test } from "vitest";
import { testStoryPage } from "./storyTestPage";
import { findNodeAt, findStoryUses, flagUseKey, nodeUseKeys, useKeyText, type UseKey } from "./storyUses";
import type { FlowNode, StoryGraph, StoryPage } from "./storyView";

const page = (pack: number, place: string, flow: FlowNode[]): StoryPage => testStoryPage({ id: `${pack}.0`, pack, slot: 0, chunk: 1, place, flow });
const graph = (...pages: StoryPage[]): StoryGraph => ({ pages, links: [], unset: [], exits: [] });

const doze = page(3, "Doze", [
  { at: 0x10, t: "flag", flag: 1, set: true },
  {
    at: 0x14,
    t: "branch",
    kind: "flag",
    value: 129,
    then: [{ at: 0x20, t: "chest", flag: 1, item: 7 }],
    els: [{ at: 0x30, t: "say", speaker: null, lines: ["Hi"], texts: [0x120] }],
  },
  { at: 0x40, t: "give", item: 7 },
]);
const other = page(5, "Harbour", [
  { at: 0x10, t: "flag", flag: 1, set: false },
  { at: 0x18, t: "say", speaker: null, lines: ["Hi"], texts: [0x120] },
  { at: 0x1c, t: "flag", flag: 129, set: true },
  { at: 0x22, t: "stage", ops: [], sfx: [4], bgm: [9] },
]);
const g = graph(doze, other);

describe("story uses", () => {
  test.each<[string, UseKey, [number, number][]]>([
    ["a scratch flag without a place, everywhere", { kind: "flag", value: 1 }, [[0, 0x10], [0, 0x20], [1, 0x10]]],
    ["a scratch flag in one place", { kind: "flag", value: 1, scope: "Doze" }, [[0, 0x10], [0, 0x20]]],
    ["a story flag, whatever the place", { kind: "flag", value: 129, scope: "Doze" }, [[0, 0x14], [1, 0x1c]]],
    ["a chest's item, once, and a give, branch lanes first", { kind: "item", value: 7 }, [[0, 0x20], [0, 0x40]]],
    ["a line of its own pack only", { kind: "text", pack: 5, value: 0x120 }, [[1, 0x18]]],
    ["a sound of a staging run", { kind: "sfx", value: 4 }, [[1, 0x22]]],
    ["a track", { kind: "bgm", value: 9 }, [[1, 0x22]]],
    ["nothing", { kind: "battle", value: 4 }, []],
  ])("%s", (_, key, want) => expect(findStoryUses(g, key).map((u) => [u.page, u.at])).toEqual(want));

  test("the then lane comes before the else lane, after the branch", () => {
    const key: UseKey = { kind: "flag", value: 2 };
    const p = page(1, "Doze", [
      { at: 1, t: "branch", kind: "flag", value: 2, then: [{ at: 2, t: "flag", flag: 2, set: true }], els: [{ at: 3, t: "flag", flag: 2, set: false }] },
      { at: 4, t: "flag", flag: 2, set: true },
    ]);
    expect(findStoryUses(graph(p), key).map((u) => u.at)).toEqual([1, 2, 3, 4]);
  });

  test("a deep flow is walked without running out of stack", () => {
    let lane: FlowNode[] = [{ at: 0, t: "give", item: 1 }];
    for (let i = 1; i <= 20000; i++) lane = [{ at: i, t: "branch", kind: "other", value: 0, then: lane, els: [] }];
    expect(findStoryUses(graph(page(1, "Doze", lane)), { kind: "item", value: 1 })).toEqual([{ page: 0, at: 0 }]);
    expect(findNodeAt(lane, 0)?.t).toBe("give");
  });

  test("keys read as text", () => {
    expect(nodeUseKeys(doze.flow[0], doze).map(useKeyText)).toEqual(["flag:1@Doze"]);
    expect(nodeUseKeys(doze.flow[1], doze).map(useKeyText)).toEqual(["flag:129"]);
    expect(nodeUseKeys((doze.flow[1].then as FlowNode[])[0], doze).map(useKeyText)).toEqual(["item:7", "flag:1@Doze"]);
    expect(nodeUseKeys(other.flow[1], other).map(useKeyText)).toEqual(["text:5:288"]);
    expect(nodeUseKeys({ at: 0, t: "branch", kind: "item", value: 70000, then: [], els: [] }, doze)).toEqual([]);
  });

  test("the node at an offset: an instruction, not the label that shares it", () => {
    const lane: FlowNode[] = [
      { at: 8, t: "label", name: "L1" },
      { at: 8, t: "give", item: 1 },
      { at: 12, t: "branch", kind: "flag", value: 3, then: [{ at: 16, t: "end" }], els: [] },
    ];
    expect(findNodeAt(lane, 8)?.t).toBe("give");
    expect(findNodeAt(lane, 16)?.t).toBe("end");
    expect(findNodeAt(lane, 20)).toBeNull();
  });
});

describe("flag keys of the Flags page", () => {
  test.each<[number, number | null, UseKey]>([
    [1, 3, { kind: "flag", value: 1, scope: "Doze" }],
    [1, 9, { kind: "flag", value: 1, scope: "npc/9" }],
    [1, null, { kind: "flag", value: 1 }],
    [0x81, 3, { kind: "flag", value: 0x81 }],
  ])("flag %i of pack %s", (flag, pack, key) => expect(flagUseKey(g, flag, pack)).toEqual(key));
});
