import { describe, expect, it } from "vitest";
import { editorLink, editorLinkBlock, fileLinks } from "./fileLinks";
import type { HeaderRead } from "./files";

const row = (id: string, kind: string, chunk: number | null = null) => ({ id, kind, chunk });

describe("fileLinks", () => {
  it("opens each editor page on the row's file", () => {
    const cases: [ReturnType<typeof row>, [string, string][]][] = [
      [row("npc/7", "npc"), [["Open in Events", "/p/events?pack=7"], ["Open in Text", "/p/text?pack=7"]]],
      [row("toy/22", "toy"), [["Open in Models", "/p/models?id=toy%2F22"], ["Open in Animations", "/p/animations?id=toy%2F22"]]],
      [row("enemy/17", "enemy"), [["Open in Game data", "/p/data/enemies?enemy=17"], ["Open in Models", "/p/models?id=enemy%2F17"]]],
      [row("knight/0", "knight"), [["Open Field Knight", "/p/models?id=sys%2F6%23knight"], ["Open in Models", "/p/models?id=knight%2F0"]]],
      [row("pb/0", "pb"), [["Open Field Baby", "/p/models?id=sys%2F6%23baby"], ["Open in Models", "/p/models?id=pb%2F0"]]],
      [row("fe/3", "fe"), [["Open in Textures", "/p/textures?id=fe%2F3"]]],
      [row("sys/2", "sys"), [["Open in Textures", "/p/textures?id=sys%2F2"]]],
      // System files the Textures page doesn't list (the executable's, the sprite sheets) get no link.
      [row("sys/0", "sys"), []],
      [row("sys/1", "sys"), []],
      [row("sys/6", "sys"), []],
      [row("bgm/3", "bgm"), [["Open in Audio", "/p/audio?tab=banks&bank=bgm%2F3"]]],
      [row("movie/8", "movie"), [["Open in Audio · Movies", "/p/audio?tab=movies&movie=8"]]],
      [row("chunk/400", "world", 400), [["Open in World editor", "/p/world/edit?chunk=400"], ["Open in World map", "/p/world?chunk=400"]]],
      [row("bf/2", "bf"), [["Open in Models", "/p/models?id=bf%2F2"]]],
      [row("ovr/2", "ovr"), []],
    ];
    for (const [r, want] of cases) expect(fileLinks(r).map((l) => [l.label, l.route]), r.id).toEqual(want);
  });

  it("tells the links that open the row's own file from those that open another", () => {
    const cases: [ReturnType<typeof row>, boolean[]][] = [
      [row("knight/0", "knight"), [false, true]],
      [row("pb/0", "pb"), [false, true]],
      [row("npc/7", "npc"), [true, true]],
      [row("movie/8", "movie"), [true]],
    ];
    for (const [r, own] of cases) expect(fileLinks(r).map((l) => l.own), r.id).toEqual(own);
  });

  it("gives the inspector's button the page its kind is edited on", () => {
    expect(editorLink(row("npc/7", "npc"))).toEqual({ label: "Open in Text", route: "/p/text?pack=7", own: true });
    expect(editorLink(row("chunk/12", "world", 12))).toEqual({ label: "Open in World", route: "/p/world/edit?chunk=12", own: true });
    expect(editorLink(row("ovr/2", "ovr"))).toBeNull();
    expect(editorLink(row("sys/2", "sys"))).toEqual({ label: "Open in Textures", route: "/p/textures?id=sys%2F2", own: true });
    expect(editorLink(row("sys/0", "sys"))).toBeNull();
  });

  // The inspector knows an empty entry and a header that doesn't read: its page couldn't show either.
  it.each<[string, { id: string; kind: string; sectors: number }, HeaderRead | null, string | null]>([
    ["an empty system file", { id: "sys/2", kind: "sys", sectors: 0 }, null, "Textures can't show sys/2: the entry has no sectors on this disc."],
    ["an empty arena", { id: "bf/0", kind: "bf", sectors: 0 }, { kind: "none" }, "Models can't show bf/0: the entry has no sectors on this disc."],
    ["a pack without its header", { id: "npc/0", kind: "npc", sectors: 4 }, { kind: "bad" }, "Text can't show npc/0: its header doesn't look like a npc file."],
    ["a Knight file without its header", { id: "knight/0", kind: "knight", sectors: 9 }, { kind: "bad" }, "Models can't show knight/0: its header doesn't look like a knight file."],
    ["a pack whose header reads", { id: "npc/7", kind: "npc", sectors: 4 }, { kind: "good", words: [] }, null],
    ["a file still being read", { id: "npc/7", kind: "npc", sectors: 4 }, null, null],
    ["a kind without a header", { id: "bf/2", kind: "bf", sectors: 12 }, { kind: "none" }, null],
    ["a kind no page edits", { id: "ovr/2", kind: "ovr", sectors: 0 }, null, null],
  ])("turns the inspector's button off for %s", (_, r, header, reason) => expect(editorLinkBlock(r, header)).toBe(reason));
});
