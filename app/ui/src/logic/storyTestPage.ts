// A story page for the story pages' tests: a talk page of npc/6 in Doze with
// an empty flow, changed by what a test gives.

import type { StoryPage } from "./storyView";

export const testStoryPage = (extra: Partial<StoryPage> = {}): StoryPage => ({
  id: "6.1",
  pack: 6,
  slot: 1,
  kind: "talk",
  chunk: 78,
  place: "Doze",
  speaker: null,
  line: null,
  start: { type: "talk" },
  chapter: null,
  layer: 0,
  added: false,
  removed: false,
  script: 0,
  stmts: 0,
  nodes: 0,
  stages: 0,
  branches: 0,
  flow: [],
  sets: [],
  clears: [],
  tests: [],
  ...extra,
});
