import { describe, expect, it } from "vitest";
import { indicatorLabel, indicatorLine, indicatorTone, playRefusal } from "./emuIndicator";

describe("the emulator chip's texts", () => {
  it.each([
    [{ running: false, chunk: null, build: null }, "Emulator", "Guardian’s Crusade in Tarnwick’s own emulator, with your project’s changes. No PCSX-Redux or BIOS needed.", "idle"],
    // A stopped game keeps no chunk in the chip even if the store still holds one.
    [{ running: false, chunk: 78, build: 2 }, "Emulator", "Guardian’s Crusade in Tarnwick’s own emulator, with your project’s changes. No PCSX-Redux or BIOS needed.", "idle"],
    [{ running: true, chunk: null, build: null }, "Playing", "Playing the project. Game camera panes show it live.", "live"],
    [{ running: true, chunk: 78, build: null }, "Playing · chunk 78", "Playing the project on chunk 78. Game camera panes show it live.", "live"],
    [{ running: true, chunk: 0, build: 4 }, "Playing · chunk 0", "Playing build #4 on chunk 0. Game camera panes show it live.", "live"],
    [{ running: true, chunk: 78, build: null, faulted: true }, "Game stopped", "The game of the project stopped on a fault: Reset or Stop it on the Play page.", "stopped"],
  ])("%j", (game, label, line, tone) => {
    expect(indicatorLabel(game)).toBe(label);
    expect(indicatorLine(game)).toBe(line);
    // A game stopped on a fault wears the warning colour, not the live one.
    expect(indicatorTone(game)).toBe(tone);
  });

  it("says why the game can't start from the chip", () => {
    expect(playRefusal(false, true)).toBe("The built-in emulator runs in the desktop app only.");
    expect(playRefusal(true, false)).toBe("Open a project to play it.");
    expect(playRefusal(true, true)).toBeNull();
  });
});
