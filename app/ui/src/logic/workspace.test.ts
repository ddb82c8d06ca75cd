import { describe, expect, test } from "vitest";
import { activeEntry, escapeLeaves, historyButton, historyKey, inWorkspace, isSettingsKey, SIDE_FOOTER, SIDE_GROUPS } from "./workspace";

const key = (k: string, mods: Partial<{ altKey: boolean; ctrlKey: boolean; metaKey: boolean; shiftKey: boolean }> = {}) => ({
  key: k,
  altKey: false,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  ...mods,
});

describe("the side bar", () => {
  test("lists Overview first under Disc, and only pages that exist", () => {
    expect(SIDE_GROUPS[0]).toEqual({ label: "Disc", entries: [{ label: "Overview", to: "/p/overview" }, { label: "Files", to: "/p/files" }] });
    const labels = SIDE_GROUPS.flatMap((g) => g.entries.map((e) => e.label));
    expect(labels).toEqual(["Overview", "Files", "Build", "Patcher", "Play", "Events", "Story", "Text", "Flags", "Actors", "Scenes", "Opening flyover", "Textures & VRAM", "Models", "Animations", "Audio", "World map", "Houses", "Game data", "Save editor"]);
    expect(SIDE_FOOTER.map((e) => e.to)).toEqual(["/home", "/settings"]);
  });

  test.each([
    ["/p/overview", "/p/overview"],
    ["/p/files", "/p/files"],
    ["/p/build", "/p/build"],
    ["/p/patcher", "/p/patcher"],
    ["/p/flags", "/p/flags"],
    ["/p/story", "/p/story"],
    ["/p/events", "/p/events"],
    ["/settings", "/settings"],
    ["/p/world", "/p/world"],
    ["/p/world/edit", "/p/world"],
    ["/p/scenes", "/p/scenes"],
    ["/p/scenes/flyover", "/p/scenes/flyover"],
    ["/p/animations", "/p/animations"],
    ["/p/worlds", null],
    ["/p/filesx", null],
    ["/open", null],
  ])("marks %s as %s", (path, entry) => {
    expect(activeEntry(path)).toBe(entry);
  });

  test("frames project pages, and Settings only with a project open", () => {
    expect(inWorkspace("/p/files", false)).toBe(true);
    expect(inWorkspace("/settings", true)).toBe(true);
    expect(inWorkspace("/settings", false)).toBe(false);
    expect(inWorkspace("/home", true)).toBe(false);
    expect(inWorkspace("/welcome", true)).toBe(false);
  });
});

describe("history keys", () => {
  test.each([
    [key("ArrowLeft", { altKey: true }), false, "back"],
    [key("ArrowRight", { altKey: true }), false, "forward"],
    [key("ArrowLeft"), false, null],
    [key("ArrowLeft", { altKey: true, shiftKey: true }), false, null],
    [key("ArrowLeft", { ctrlKey: true }), false, null],
    [key("[", { metaKey: true }), true, "back"],
    [key("]", { metaKey: true }), true, "forward"],
    [key("[", { metaKey: true }), false, null],
    [key("ArrowLeft", { altKey: true }), true, null],
  ])("%o (mac %s) moves %s", (e, mac, move) => {
    expect(historyKey(e, mac)).toBe(move);
  });

  test("Ctrl+, opens Settings (⌘, on macOS)", () => {
    expect(isSettingsKey(key(",", { ctrlKey: true }), false)).toBe(true);
    expect(isSettingsKey(key(",", { metaKey: true }), true)).toBe(true);
    expect(isSettingsKey(key(",", { metaKey: true }), false)).toBe(false);
    expect(isSettingsKey(key(",", { ctrlKey: true, shiftKey: true }), false)).toBe(false);
  });

  test("the mouse's side buttons move; the others do not", () => {
    expect([0, 1, 2, 3, 4].map(historyButton)).toEqual([null, null, null, "back", "forward"]);
  });

  test("Esc leaves Settings unless a field, menu or dialog holds it", () => {
    const cases: [string, boolean, boolean, boolean][] = [
      // path, focus inside a field/menu/dialog, an earlier entry exists, Esc leaves
      ["/settings", false, true, true],
      ["/settings", false, false, true], // back falls to Projects home
      ["/settings", true, true, false],
      ["/welcome", false, true, true],
      ["/welcome", false, false, false], // the first page after start-up has nowhere to go back to
      ["/welcome", true, true, false],
      ["/p/files", false, true, false],
    ];
    for (const [path, inside, canGoBack, leaves] of cases) expect(escapeLeaves(path, inside, canGoBack), `${path} ${inside} ${canGoBack}`).toBe(leaves);
  });
});
