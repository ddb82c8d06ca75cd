import { describe, expect, it } from "vitest";
import { filterOptions, numberText, optionLabel, plainAscii, putBackText, rangeText, readNumberText, steppedNumber, textProblem } from "./fieldText";

describe("readNumberText", () => {
  it.each([
    ["12", 0, 255, 12],
    ["+5", -128, 127, 5],
    ["-128", -128, 127, -128],
    [" 7 ", 0, 9, 7],
    ["-0", 0, 9, 0],
  ] as const)("takes %j in %i..%i", (text, min, max, want) => {
    expect(readNumberText(text, min, max)).toEqual({ kind: "value", value: want });
  });
  it.each([["256", 0, 255], ["-129", -128, 127], ["", 0, 9], ["-", 0, 9], ["1.5", 0, 9], ["0x10", 0, 99], ["1e3", 0, 9999]] as const)(
    "refuses %j in %i..%i",
    (text, min, max) => {
      expect(readNumberText(text, min, max)).toEqual({ kind: "invalid" });
    },
  );
  it("typing 1, 12, 120 passes through values that are each taken", () => {
    expect(["1", "12", "120"].map((t) => readNumberText(t, 0, 255))).toEqual([
      { kind: "value", value: 1 },
      { kind: "value", value: 12 },
      { kind: "value", value: 120 },
    ]);
  });
});

describe("number display and stepping", () => {
  it("signs values of 0 and up only in signed fields", () => {
    expect([numberText(0, true), numberText(3, true), numberText(-3, true), numberText(3)]).toEqual(["+0", "+3", "-3", "3"]);
  });
  it.each([
    ["ArrowUp", false, 5, 6],
    ["ArrowUp", true, 5, 15],
    ["ArrowDown", true, 5, null],
    ["ArrowDown", false, 0, null],
    ["ArrowUp", false, 255, null],
    ["Enter", false, 5, null],
  ] as const)("%s shift %s from %i", (key, shift, from, want) => {
    expect(steppedNumber(key, shift, from, 0, 255)).toBe(want);
  });
});

describe("text with room", () => {
  it("refuses a text over its room and characters outside plain ASCII", () => {
    expect(textProblem("Herb", 15)).toBeNull();
    expect(textProblem("A".repeat(16), 15)).toBe("At most 15 characters fit here.");
    expect(textProblem("Café", 15)).toMatch(/^“é” can't be stored/);
    expect(textProblem("a\tb", 15)).not.toBeNull();
    expect(textProblem("~ and space", 15)).toBeNull();
  });
  it("drops what the game can't show as the user types", () => {
    expect(plainAscii("Ré\u00a0d~")).toBe("Rd~");
  });
});

describe("searchable select", () => {
  const options = [
    { value: 0, label: "—" },
    { value: 17, label: "Pumpkin Head", hint: "lv 3 · 17" },
    { value: 42, label: "Ghost", hint: "lv 9 · 42", warn: true },
  ];
  it("matches label, value and hint ignoring case", () => {
    expect(filterOptions(options, "pump").map((o) => o.value)).toEqual([17]);
    expect(filterOptions(options, "42").map((o) => o.value)).toEqual([42]);
    expect(filterOptions(options, "LV 3").map((o) => o.value)).toEqual([17]);
    expect(filterOptions(options, "zzz")).toEqual([]);
    expect(filterOptions(options, "  ")).toHaveLength(3);
  });
  it("names a value no option has by its number", () => {
    expect(optionLabel(options, 42)).toBe("Ghost");
    expect(optionLabel(options, 99)).toBe("#99");
  });
});

describe("a number put back", () => {
  it("says the range and the value it keeps; a taken text says nothing", () => {
    expect(rangeText(0, 65535)).toBe("A whole number from 0 to 65,535.");
    expect(rangeText(-128, 127)).toBe("A whole number from −128 to 127.");
    const cases: [string, string | null][] = [
      ["99999999", "99999999 isn't taken: a whole number from 0 to 65,535. It stays 120."],
      ["abc", "abc isn't taken: a whole number from 0 to 65,535. It stays 120."],
      ["", "An empty field isn't taken: a whole number from 0 to 65,535. It stays 120."],
      ["500", null],
    ];
    for (const [text, want] of cases) expect(putBackText(text, 120, 0, 65535)).toBe(want);
  });
});
