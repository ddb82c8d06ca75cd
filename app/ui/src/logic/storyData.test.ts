import { describe, expect, test } from "vitest";
import { testStoryPage } from "./storyTestPage";
import { dataLink, nodeDataLinks } from "./storyData";
import type { FlowNode, StoryPage } from "./storyView";

const page = (): StoryPage => testStoryPage({ id: "3.2", pack: 3, slot: 2, chunk: 5 });

describe("story page links to Game Data", () => {
  test("each kind opens its tab with the record chosen and the story page to return to", () => {
    const cases: [Parameters<typeof dataLink>[0], string, string, Record<string, string>][] = [
      [{ kind: "item", value: 5 }, "item 5", "/p/data/items", { item: "5", story: "3.2" }],
      [{ kind: "item", value: 999 }, "item 999", "/p/data/items", { item: "999", story: "3.2" }],
      [{ kind: "item", value: 1000 }, "toy 0", "/p/data/toys", { toy: "0", story: "3.2" }],
      [{ kind: "item", value: 1022 }, "toy 22", "/p/data/toys", { toy: "22", story: "3.2" }],
      [{ kind: "shop", value: 4 }, "shop 4", "/p/data/shops", { shop: "4", story: "3.2" }],
      [{ kind: "battle", value: 65 }, "zone 65", "/p/data/encounters", { view: "zones", zone: "65", story: "3.2" }],
      [{ kind: "battle", value: 255 }, "zone 255", "/p/data/encounters", { view: "zones", zone: "255", story: "3.2" }],
      [{ kind: "battle", value: 256 }, "battle 0x100", "/p/data/encounters", { view: "story", battle: "256", story: "3.2" }],
      [{ kind: "battle", value: 0x105 }, "battle 0x105", "/p/data/encounters", { view: "story", battle: "261", story: "3.2" }],
    ];
    for (const [key, label, path, query] of cases) expect(dataLink(key, "3.2"), label).toEqual({ label, path, query });
  });

  test("what Game Data doesn't hold has no link", () => {
    for (const kind of ["text", "flag", "chunk", "sfx", "bgm"] as const) expect(dataLink({ kind, value: 7 }, "3.2")).toBeNull();
  });

  test("a node links to every item, shop, zone or battle it names, once each", () => {
    const cases: [FlowNode, string[]][] = [
      [{ at: 0, t: "give", item: 12 }, ["item 12"]],
      [{ at: 0, t: "give", item: 1003 }, ["toy 3"]],
      [{ at: 0, t: "chest", item: 40, flag: 0x200 }, ["item 40"]],
      [{ at: 0, t: "branch", kind: "item", value: 7, then: [{ at: 4, t: "give", item: 8 }] }, ["item 7"]],
      [{ at: 0, t: "branch", kind: "flag", value: 0x41 }, []],
      [{ at: 0, t: "shop", id: 4 }, ["shop 4"]],
      [{ at: 0, t: "battle", id: 71 }, ["zone 71"]],
      [{ at: 0, t: "battle", id: 0x101 }, ["battle 0x101"]],
      [{ at: 0, t: "warp", chunk: 9 }, []],
      [{ at: 0, t: "say", texts: [3], lines: ["Hi"] }, []],
      [{ at: 0, t: "give", item: -1 }, []],
    ];
    for (const [node, labels] of cases) expect(nodeDataLinks(node, page()).map((l) => l.label), JSON.stringify(node)).toEqual(labels);
  });
});
