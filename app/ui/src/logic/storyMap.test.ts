import { describe, expect, test } from "vitest";
import { graphPlace, graphPlaces, mapAddress, mapQuery, placeLinks, stateRoles } from "./storyMap";
import { testStoryPage } from "./storyTestPage";
import type { StoryGraph } from "./storyView";

const graph: StoryGraph = {
  pages: [
    testStoryPage({ id: "6.1", place: "Doze", sets: [0xba] }),
    testStoryPage({ id: "6.2", place: "Doze", tests: [0xba], clears: [0xba] }),
    testStoryPage({ id: "9.1", place: "Cape Town", tests: [0x81] }),
    testStoryPage({ id: "9.2", place: "Cape Town" }),
  ],
  links: [
    { from: 0, to: 1, kind: "unlocks", flag: 0xba },
    { from: 2, to: 3, kind: "cues", flag: 0x81 },
    { from: 3, to: 0, kind: "removes", flag: 0x90 },
  ],
  unset: [],
  exits: [],
};

describe("the story map's address", () => {
  test.each([
    ["view=map&place=Doze&state=186", { place: "Doze", state: 186 }],
    ["view=map&place=Cape%20Town", { place: "Cape Town", state: null }],
    ["view=map&place=%20Doze%20&state=x1", { place: "Doze", state: null }],
    ["view=map&place=Doze&state=65536", { place: "Doze", state: null }],
    ["view=map&place=%20%20", null],
    ["view=map", null],
    ["place=Doze&state=186", null],
    ["page=6.11&at=6930", null],
  ])("%s", (query, want) => {
    expect(mapAddress(new URLSearchParams(query))).toEqual(want);
  });

  test("the query of a map keeps its state and adds a page", () => {
    expect(mapQuery({ place: "Cape Town", state: 186 }, "9.1")).toEqual({ view: "map", place: "Cape Town", state: "186", page: "9.1" });
    expect(mapQuery({ place: "Doze", state: null })).toEqual({ view: "map", place: "Doze" });
  });
});

describe("a place's story map", () => {
  test("the place as the graph names it, whatever the case and blanks", () => {
    expect(graphPlace(graph, " cape town ")).toBe("Cape Town");
    expect(graphPlace(graph, "Nowhere")).toBeNull();
    expect(graphPlaces(graph)).toEqual(["Doze", "Cape Town"]);
  });

  test("the links with an end in the place", () => {
    expect(placeLinks(graph, "Doze")).toEqual([graph.links[0], graph.links[2]]);
    expect(placeLinks(graph, "Cape Town")).toEqual([graph.links[1], graph.links[2]]);
  });

  test("what each page does with the picked flag", () => {
    expect(graph.pages.map((p) => stateRoles(p, 0xba))).toEqual([["sets"], ["clears", "tests"], [], []]);
    expect(stateRoles(graph.pages[0], null)).toEqual([]);
  });
});
