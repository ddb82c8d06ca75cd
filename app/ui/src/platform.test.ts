import { describe, expect, it } from "vitest";
import { modifiedClick, shortcutLabel } from "./platform";

describe("key labels for the platform", () => {
  it("writes shortcuts and modified clicks with macOS symbols there and key names elsewhere", () => {
    const cases: [boolean, string, string, string, string][] = [
      [true, "⌘Z", "⇧⌘Z", "⌥-click", "⇧-click"],
      [false, "Ctrl+Z", "Ctrl+Shift+Z", "Alt-click", "Shift-click"],
    ];
    for (const [mac, undo, redo, alt, shift] of cases) {
      expect([shortcutLabel(["mod"], "Z", mac), shortcutLabel(["shift", "mod"], "Z", mac), modifiedClick("alt", "click", mac), modifiedClick("shift", "click", mac)]).toEqual([undo, redo, alt, shift]);
    }
    expect(shortcutLabel(["alt", "mod"], "S", false)).toBe("Ctrl+Alt+S");
    expect(modifiedClick("alt", "drag", false)).toBe("Alt-drag");
  });
});
