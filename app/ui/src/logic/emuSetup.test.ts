import { describe, expect, test } from "vitest";
import { chooseDialog, itemFails, unusableTitle, launchedLine, reduxCommandPort, setupCardTitle, setupItemMark, statusLine } from "./emuSetup";

describe("emulator set-up rows", () => {
  test("only a chosen path that fails is shown as failing", () => {
    expect(itemFails({ path: null, ok: false, detail: "Not chosen" })).toBe(false);
    expect(itemFails({ path: "/a", ok: false, detail: "a · not found" })).toBe(true);
    expect(itemFails({ path: "/a", ok: true, detail: "/a" })).toBe(false);
  });
  test("each file has its own dialog and refusal", () => {
    expect(chooseDialog("redux").title).toBe("Choose PCSX-Redux");
    expect(chooseDialog("bios").filters).toEqual([{ name: "BIOS image", extensions: ["bin", "rom", "BIN", "ROM"] }]);
    expect(unusableTitle("redux")).toBe("That isn’t a program Tarnwick can run");
    expect(unusableTitle("bios")).toBe("That isn’t a BIOS Tarnwick can use");
  });
});

describe("the set-up card and the attach panel", () => {
  const item = (path: string | null, ok: boolean) => ({ path, ok, detail: "" });
  test("marks each item", () => {
    expect([item("/a", true), item("/a", false), item(null, false)].map(setupItemMark)).toEqual(["done", "failed", "pending"]);
  });
  test("titles and the launched line", () => {
    expect(setupCardTitle({ ready: true })).toBe("PCSX-Redux");
    expect(setupCardTitle({ ready: false })).toBe("Set up the emulator");
    const launched = { pid: 9, port: 40123, image: "/p/builds/4/game.cue", headless: false };
    expect(launchedLine({ launched, exited: null })).toBe("game.cue · 127.0.0.1:40123");
    expect(launchedLine({ launched: null, exited: "PCSX-Redux exited (exit code: 3):\nline 7\nline 8" })).toBe("PCSX-Redux exited (exit code: 3):");
    expect(launchedLine({ launched: null, exited: null })).toBeNull();
  });
  test("the Redux command's port", () => {
    const cases: [number | null, string, number | null, number][] = [
      [9000, "7000", 6000, 9000],
      [null, " 7000 ", 6000, 7000],
      [null, "70000", 6000, 6000],
      [null, "0", null, 8080],
      [null, "12a", null, 8080],
    ];
    for (const [attached, typed, last, want] of cases) expect(reduxCommandPort(attached, typed, last)).toBe(want);
  });
  test("the status line", () => {
    expect(statusLine({ port: 8080, running: true, lua: true, chunk: 39, launched: true })).toBe(
      "Attached to 127.0.0.1:8080 · running · the Tarnwick script answers · in chunk 39 · launched by Tarnwick",
    );
    expect(statusLine({ port: 8080, running: false, lua: false, chunk: null, launched: false })).toBe(
      "Attached to 127.0.0.1:8080 · paused · without the Tarnwick script",
    );
  });
});
