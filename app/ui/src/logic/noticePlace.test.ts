import { describe, expect, test } from "vitest";
import { cornerBox, NARROWEST, placeNotices, placeStack, type Box } from "./noticePlace";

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

describe("notices beside a map the user works on", () => {
  const wide = { width: 1280, height: 800, top: 36, margin: 18 };
  const box = (left: number, top: number, width: number, height: number): Box => ({ left, top, width, height });
  const undo = box(1000, 48, 100, 34);
  test.each([
    ["the map away from the usual corner", [], [box(100, 100, 400, 400)], [], { corner: "bottom-right", width: 360 }],
    ["the map under the usual corner: the next corner clear of it", [], [box(426, 183, 555, 570)], [], { corner: "top-right", width: 360 }],
    ["the next corner covers a control: a corner that covers none", [], [box(426, 183, 555, 570)], [undo], { corner: "bottom-left", width: 360 }],
    // Two corners clear of the regions: the one over the control reported on is left, though the other covers a control.
    ["the control the notice reports on counts before other controls", [box(18, 700, 100, 30)], [box(18, 54, 360, 100), box(902, 682, 360, 100)], [undo], { corner: "top-right", width: 360 }],
    // The map under every corner at full width: narrower, beside it, where the room is.
    ["beside the map, narrower", [], [box(200, 40, 800, 760)], [], { corner: "bottom-right", width: 1280 - 18 - 1000 - 8 }],
  ] as [string, Box[], Box[], Box[], { corner: string; width: number }][])("%s", (_, avoid, clear, others, want) => {
    expect(placeStack({ width: 360, height: 100 }, wide, avoid, clear, others)).toEqual(want);
  });

  test("no room beside the map: the corner that covers least of it", () => {
    // 1000 px of map leaves 262 px on its right, but only 200 on its left; with 1040 px neither side is wide enough.
    const map = box(240, 40, 1040 - 18, 760);
    const placed = placeStack({ width: 360, height: 100 }, wide, [], [map]);
    expect(placed.width).toBe(360);
    expect(placed.corner).toBe(placeNotices({ width: 360, height: 100 }, wide, [map]));
    expect(1280 - 18 - (map.left + map.width) - 8).toBeLessThan(NARROWEST);
  });

  test("with no region to keep clear it places as before", () => {
    for (const avoid of [[], [at(900, 700)], [at(900, 700), at(900, 60)]]) {
      expect(placeStack(stack, frame, avoid, [])).toEqual({ corner: placeNotices(stack, frame, avoid), width: 360 });
    }
  });
});
