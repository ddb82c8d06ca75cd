import { describe, expect, it } from "vitest";
import { editorLink, fileLinks } from "./fileLinks";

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

  it("gives the inspector's button the page its kind is edited on", () => {
    expect(editorLink(row("npc/7", "npc"))).toEqual({ label: "Open in Text", route: "/p/text?pack=7" });
    expect(editorLink(row("chunk/12", "world", 12))).toEqual({ label: "Open in World", route: "/p/world/edit?chunk=12" });
    expect(editorLink(row("ovr/2", "ovr"))).toBeNull();
    expect(editorLink(row("sys/2", "sys"))).toEqual({ label: "Open in Textures", route: "/p/textures?id=sys%2F2" });
    expect(editorLink(row("sys/0", "sys"))).toBeNull();
  });
});
