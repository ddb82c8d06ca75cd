import { describe, expect, it } from "vitest";
import { rowAfterKey, rowWindow, scrollFor } from "./virtualRows";

describe("rowWindow", () => {
  it("draws the rows in view and the overscan, spacers for the rest", () => {
    // 10 000 rows of 24 px, 480 px shown from row 1000.
    const w = rowWindow(10_000, 24, 24_000, 480, 8);
    expect(w).toEqual({ first: 992, end: 1028, before: 992 * 24, after: (10_000 - 1028) * 24 });
    expect(w.end - w.first).toBeLessThan(40);
  });
  it.each([
    { name: "top", count: 5, top: 0, view: 480, want: { first: 0, end: 5, before: 0, after: 0 } },
    { name: "empty", count: 0, top: 0, view: 480, want: { first: 0, end: 0, before: 0, after: 0 } },
    { name: "scrolled past the end", count: 10, top: 10_000, view: 48, want: { first: 1, end: 10, before: 24, after: 0 } },
    { name: "negative scroll (elastic)", count: 100, top: -50, view: 48, want: { first: 0, end: 10, before: 0, after: 90 * 24 } },
  ])("$name", ({ count, top, view, want }) => {
    expect(rowWindow(count, 24, top, view, 8)).toEqual(want);
  });
});

describe("scrollFor", () => {
  it.each([
    { index: 5, top: 0, want: 0, middle: false },
    { index: 30, top: 0, want: 31 * 24 - 240, middle: false },
    { index: 2, top: 240, want: 48, middle: false },
    { index: 100, top: 0, want: 100 * 24 + 12 - 120, middle: true },
    { index: 0, top: 500, want: 0, middle: true },
  ])("row $index from $top (middle $middle)", ({ index, top, want, middle }) => {
    expect(scrollFor(index, 24, top, 240, middle)).toBe(want);
  });
});

describe("rowAfterKey", () => {
  it.each([
    ["ArrowDown", 3, 4],
    ["ArrowDown", 9, 9],
    ["ArrowDown", -1, 0],
    ["ArrowUp", 0, 0],
    ["ArrowUp", -1, 0],
    ["PageDown", 2, 7],
    ["PageUp", 2, 0],
    ["Home", 6, 0],
    ["End", 2, 9],
    ["Enter", 2, null],
  ] as const)("%s from %i", (key, from, want) => {
    expect(rowAfterKey(key, from, 10, 5)).toBe(want);
  });
});
