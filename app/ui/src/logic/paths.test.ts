import { describe, expect, it, test } from "vitest";
import { checkPaths, extensionOf, isAbsolutePath, lastComponent, pathsFromUriList, shortenHome } from "./paths";

describe("checkPaths", () => {
  it.each([
    [[], "Nothing to open"],
    [["a.cue", "a.bin", "b.bin"], "Drop one disc image (a .cue and its .bin at most)"],
    [["/d/game.chd"], "CHD isn't supported yet — convert it with chdman extractcd to BIN/CUE"],
    [["/d/game.ECM"], "Unpack the .ecm with unecm first"],
    [["/d/game.pbp"], "PBP (PSP eboot) images aren't supported — use the original BIN/CUE"],
    [["/d/game.zip"], "Unzip the archive first"],
    [["/d/game.7z"], "Extract the archive first"],
    [["/d/game.rar"], "Extract the archive first"],
    [["/home/u/Guardian"], "Guardian is a folder — drop the .cue or .bin inside it"],
    [["C:\\dumps\\Guardian\\"], "Guardian is a folder — drop the .cue or .bin inside it"],
    [["/d/.hidden"], ".hidden is a folder — drop the .cue or .bin inside it"],
    [["/d/readme.txt"], ".txt isn't a disc image"],
    [["/d/x.tar.gz"], ".gz isn't a disc image"],
  ])("refuses %j", (paths, reason) => {
    expect(checkPaths(paths)).toEqual({ ok: false, reason });
  });

  it("stops at the first refused path", () => {
    expect(checkPaths(["a.zip", "b.chd"])).toEqual({ ok: false, reason: "Unzip the archive first" });
    expect(checkPaths(["a.bin", "b.txt"])).toEqual({ ok: false, reason: ".txt isn't a disc image" });
  });

  it("opens the cue of a pair, else the first path", () => {
    expect(checkPaths(["/d/GC.bin", "/d/GC.CUE"])).toEqual({ ok: true, path: "/d/GC.CUE" });
    expect(checkPaths(["/d/a.img", "/d/b.bin"])).toEqual({ ok: true, path: "/d/a.img" });
    expect(checkPaths(["/d/a.iso"])).toEqual({ ok: true, path: "/d/a.iso" });
  });
});

describe("path parts", () => {
  it("takes the extension after the last dot of the last component", () => {
    expect(extensionOf("/a.b/c")).toBeNull();
    expect(extensionOf("C:\\x.y\\Disc.Bin")).toBe("bin");
    expect(extensionOf("name.")).toBe("");
    expect(lastComponent("C:\\games\\gc.cue")).toBe("gc.cue");
  });

  it("shortens a leading home folder to ~", () => {
    expect(shortenHome("/home/ana/discs/gc.cue")).toBe("~/discs/gc.cue");
    expect(shortenHome("/Users/bo/gc.bin")).toBe("~/gc.bin");
    expect(shortenHome("C:\\Users\\cy\\Desktop\\gc.cue")).toBe("~\\Desktop\\gc.cue");
    expect(shortenHome("/homework/gc.cue")).toBe("/homework/gc.cue");
    expect(shortenHome("/mnt/home/ana/gc.cue")).toBe("/mnt/home/ana/gc.cue");
  });

  it("reads dropped file URIs", () => {
    expect(pathsFromUriList("# comment\r\nfile:///home/a/Guardian%27s%20Crusade.cue\r\nhttp://x/y\r\nfile:///C:/d/g.bin\n")).toEqual([
      "/home/a/Guardian's Crusade.cue",
      "C:/d/g.bin",
    ]);
  });
});

describe("typed paths", () => {
  test.each([
    ["/home/me/out.bin", true],
    ["C:\\Users\\me\\out.bin", true],
    ["c:/out.bin", true],
    ["\\\\server\\share\\x", true],
    ["out.bin", false],
    ["./out.bin", false],
    ["~/out.bin", false],
    ["", false],
  ])("%s is full: %s", (path, full) => {
    expect(isAbsolutePath(path)).toBe(full);
  });
});
