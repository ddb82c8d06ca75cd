import { describe, expect, test } from "vitest";
import { chooseDialog, itemFails, unusableTitle } from "./emuSetup";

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
