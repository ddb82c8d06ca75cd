import { describe, expect, it } from "vitest";
import { editorLink, editorLinkBlock, fileLinks, linkOff, noEditorReason } from "./fileLinks";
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
      // The system files that aren't pictures open on the page of what they hold; the rest get no link.
      [row("sys/0", "sys"), [["Open in Audio", "/p/audio?tab=banks&bank=sys%2F0"]]],
      [row("sys/1", "sys"), [["Open in Audio", "/p/audio?tab=banks&bank=sys%2F0"]]],
      [row("sys/8", "sys"), [["Open in Audio", "/p/audio?tab=banks&bank=sys%2F8"]]],
      [row("sys/6", "sys"), [["Open Field Knight", "/p/models?id=sys%2F6%23knight"], ["Open Field Baby", "/p/models?id=sys%2F6%23baby"]]],
      [row("sys/14", "sys"), []],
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
    expect(editorLink(row("sys/0", "sys"))).toEqual({ label: "Open in Audio", route: "/p/audio?tab=banks&bank=sys%2F0", own: true });
    expect(editorLink(row("sys/6", "sys"))).toEqual({ label: "Open in Models", route: "/p/models?id=sys%2F6%23knight", own: true });
    expect(editorLink(row("movie/3", "movie"))).toEqual({ label: "Open in Audio · Movies", route: "/p/audio?tab=movies&movie=3", own: true });
    expect(editorLink(row("sys/14", "sys"))).toBeNull();
    expect(noEditorReason(row("sys/14", "sys"))).toBe("No editor for this format yet");
    expect(noEditorReason(row("#0", "null"))).toBe("Unused entry");
  });

  it.each<[string, { id: string; kind: string; sectors: number }, string, string | null]>([
    ["a texture at a known place", { id: "sys/2", kind: "sys", sectors: 40 }, "Open in Textures", null],
    ["a field set, whose place isn't known", { id: "fe/3", kind: "fe", sectors: 8 }, "Open in Textures", "place unknown"],
    ["an empty bank", { id: "bgm/0", kind: "bgm", sectors: 0 }, "Open in Audio", "no sectors"],
    ["a bank", { id: "bgm/3", kind: "bgm", sectors: 9 }, "Open in Audio", null],
  ])("the menu's link for %s", (_, r, label, note) => {
    const link = fileLinks({ ...r, chunk: null }).find((l) => l.label === label)!;
    expect(linkOff(link, r)).toBe(note);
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
    ["a field set", { id: "fe/3", kind: "fe", sectors: 8 }, { kind: "none" }, "Textures can't show fe/3: its place in its file isn't known, so its pixels can't be shown there."],
    ["a system page without a known place", { id: "sys/4", kind: "sys", sectors: 8 }, { kind: "none" }, "Textures can't show sys/4: its place in its file isn't known, so its pixels can't be shown there."],
    ["a system page at a known place", { id: "sys/2", kind: "sys", sectors: 8 }, { kind: "none" }, null],
  ])("turns the inspector's button off for %s", (_, r, header, reason) => expect(editorLinkBlock(r, header)).toBe(reason));
});
