import { describe, expect, test } from "vitest";
import { anyOverlap, labelStep, placeLabels, wrapWords } from "./mapLabels";

describe("sector map labels", () => {
  test("labels that would overlap go to the next row, and none overlaps", () => {
    const placed = placeLabels(
      [
        { x: 100, width: 60 },
        { x: 120, width: 60 },
        { x: 140, width: 60 },
        { x: 400, width: 60 },
      ],
      2,
      600,
    );
    expect(placed.map((p) => p.row)).toEqual([0, 1, null, 0]);
    expect(anyOverlap(placed)).toBe(false);
  });

  test("labels stay inside the map at both edges", () => {
    const [left, right] = placeLabels(
      [
        { x: 5, width: 80 },
        { x: 598, width: 80 },
      ],
      1,
      600,
    );
    expect(left.left).toBe(0);
    expect(right.left + right.width).toBe(600);
  });

  test("an end-anchored label ends at its x", () => {
    const [end] = placeLabels([{ x: 300, width: 50, anchor: "end" }], 1, 600);
    expect(end.left).toBe(250);
  });

  test("the overlap check sees boxes on one row only", () => {
    expect(anyOverlap([{ left: 0, width: 10, row: 0 }, { left: 5, width: 10, row: 0 }])).toBe(true);
    expect(anyOverlap([{ left: 0, width: 10, row: 0 }, { left: 5, width: 10, row: 1 }])).toBe(false);
    expect(anyOverlap([{ left: 0, width: 10, row: 0 }, { left: 5, width: 10, row: null }])).toBe(false);
  });
});

describe("wrapped words", () => {
  const width = (s: string) => s.length;
  test.each<[string, string, number, string[]]>([
    ["fits on one line", "a wing is", 20, ["a wing is"]],
    ["breaks between words", "a wing is 2 modules deep", 10, ["a wing is", "2 modules", "deep"]],
    ["a long word on its own", "a extraordinarily b", 5, ["a", "extraordinarily", "b"]],
    ["nothing", "  ", 5, []],
  ])("%s", (_, text, max, want) => expect(wrapWords(text, max, width)).toEqual(want));
});

describe("the numbers along a scale", () => {
  test.each([
    ["room for each", 24, 12, 1],
    ["just room, with the gap", 16, 12, 1],
    ["a pixel short of the gap", 15, 12, 2],
    ["two digits over narrow marks", 8, 12, 2],
    ["narrower still", 7, 12, 4],
    ["very narrow marks", 3, 12, 8],
  ])("%s", (_, spacing, widest, step) => {
    expect(labelStep(spacing, widest)).toBe(step);
  });
});
