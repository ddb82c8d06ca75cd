import { describe, expect, test } from "vitest";
import { boxPlace, facingStep, frameGround, groundBox, MIN_SPAN, placeOnView, VIEW_HEIGHT, VIEW_MARGIN, VIEW_WIDTH } from "./sceneView";

const actor = (x: number, z: number, visible = true) => ({ x, y: 0, z, facing: 0, visible });

describe("scene view placement", () => {
  test("the ground box spans every seen actor of every frame and skips hidden ones", () => {
    const frames = [{ actors: [actor(10, 20), actor(-500, 900, false)] }, { actors: [actor(-30, 5), actor(400, -60)] }];
    expect(groundBox(frames)).toEqual({ minX: -30, maxX: 400, minZ: -60, maxZ: 20 });
    expect(groundBox([{ actors: [actor(1, 1, false)] }])).toBeNull();
  });

  test("the framing fits the wider axis into the margins and keeps the box's corners inside", () => {
    const box = { minX: -1000, maxX: 1000, minZ: 0, maxZ: 300 };
    const f = frameGround(box);
    expect(f.scale).toBeCloseTo((VIEW_WIDTH - 2 * VIEW_MARGIN) / 2000);
    const corners = [placeOnView(f, box.minX, box.minZ), placeOnView(f, box.maxX, box.maxZ)];
    expect(corners[0]).toEqual({ px: VIEW_MARGIN, py: 142 });
    expect(corners[1]).toEqual({ px: VIEW_WIDTH - VIEW_MARGIN, py: 98 });
  });

  test.each([
    ["the centre", 50, 50, 160, 120],
    ["+x goes right", 50 + MIN_SPAN / 2, 50, 160 + (VIEW_HEIGHT - 2 * VIEW_MARGIN) / 2, 120],
    ["+z goes up", 50, 50 + MIN_SPAN / 2, 160, 120 - (VIEW_HEIGHT - 2 * VIEW_MARGIN) / 2],
  ])("a lone actor is framed at the smallest span: %s", (_, x, z, px, py) => {
    const f = frameGround({ minX: 50, maxX: 50, minZ: 50, maxZ: 50 });
    expect(placeOnView(f, x, z)).toEqual({ px, py });
  });

  test.each([
    [0, 0, -1],
    [1024, 1, 0],
    [2048, 0, 1],
    [3072, -1, 0],
    [4096 + 1024, 1, 0],
  ])("facing %i steps (%i, %i) on the view", (facing, dx, dy) => {
    const s = facingStep(facing);
    expect(s.dx).toBeCloseTo(dx);
    expect(s.dy).toBeCloseTo(dy);
  });

  test.each([
    [3, 16],
    [5, 90],
    [0, 164],
    [1, 164],
  ])("box style %i has its frame top at %i, centred", (style, y) => {
    expect(boxPlace(style)).toEqual({ x: 44, y });
  });
});
