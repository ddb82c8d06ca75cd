import { describe, expect, it } from "vitest";
import casesText from "../../testdata/pad_buttons.json?raw";
import { applyKey, DEFAULT_KEYS, keyBits, PAD_BUTTONS } from "./padButtons";

interface ButtonCase {
  name: string;
  bit: number;
  value: number;
  key: string;
  gamepad: string;
}

describe("pad buttons", () => {
  it("match the case file the back end is tested against", () => {
    const cases = (JSON.parse(casesText) as { buttons: ButtonCase[] }).buttons;
    expect(cases.every((c) => c.value === 1 << c.bit)).toBe(true);
    expect(PAD_BUTTONS).toEqual(cases.map(({ name, value, key, gamepad }) => ({ name, value, key, gamepad })));
  });

  it.each([
    ["defaults", DEFAULT_KEYS, [["ArrowRight", true], ["KeyX", true]], 0x4020],
    ["a key released", DEFAULT_KEYS, [["ArrowRight", true], ["KeyX", true], ["ArrowRight", false]], 0x4000],
    ["an unbound key", DEFAULT_KEYS, [["Space", true]], 0],
    ["cross moved to Space", { ...DEFAULT_KEYS, cross: "Space" }, [["KeyX", true], ["Space", true]], 0x4000],
    ["two buttons on one key", { ...DEFAULT_KEYS, circle: "KeyX" }, [["KeyX", true]], 0x6000],
    ["two buttons on one key, released", { ...DEFAULT_KEYS, circle: "KeyX" }, [["KeyX", true], ["KeyX", false]], 0],
    ["bindings that leave a button out", { up: "KeyI" }, [["KeyI", true], ["ArrowDown", true]], 0x0050],
  ] as const)("%s", (_what, keys, events, word) => {
    const bits = keyBits(keys);
    expect(events.reduce((w, [code, down]) => applyKey(w, bits, code, down), 0)).toBe(word);
  });
});
