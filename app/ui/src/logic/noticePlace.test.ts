import { describe, expect, test } from "vitest";
import { cornerBox, placeNotices, type Box } from "./noticePlace";

const frame = { width: 1024, height: 768, top: 36, margin: 18 };
const stack = { width: 360, height: 120 };
const at = (left: number, top: number, width = 80, height = 30): Box => ({ left, top, width, height });

describe("where notices go", () => {
  test("a corner's box sits inside the window, under the title bar at the top", () => {
    expect(cornerBox("bottom-right", stack, frame)).toEqual({ left: 646, top: 630, width: 360, height: 120 });
    expect(cornerBox("top-left", stack, frame)).toEqual({ left: 18, top: 54, width: 360, height: 120 });
  });

  test.each([
    ["nothing to avoid", [], "bottom-right"],
    ["a control far from the corner", [at(100, 100)], "bottom-right"],
    ["the Build button under the usual corner", [at(900, 700)], "top-right"],
    ["controls in both right corners", [at(900, 700), at(900, 60)], "bottom-left"],
    ["controls in three corners", [at(900, 700), at(900, 60), at(40, 700)], "top-left"],
    // Every corner covers something: the one that covers least.
    ["controls everywhere", [at(646, 630, 360, 120), at(646, 54, 360, 120), at(18, 630, 360, 120), at(18, 54, 20, 20)], "top-left"],
  ] as [string, Box[], string][])("%s", (_, avoid, corner) => {
    expect(placeNotices(stack, frame, avoid)).toBe(corner);
  });

  test("a box touching the stack's edge isn't covered", () => {
    expect(placeNotices(stack, frame, [at(566, 630, 80, 30)])).toBe("bottom-right");
    expect(placeNotices(stack, frame, [at(567, 630, 80, 30)])).toBe("top-right");
  });
});
