import { describe, expect, test } from "vitest";
import type { Frame, FrameCamera } from "./scenePlayback";
import {
  boxPlace,
  cameraWedge,
  clampToView,
  facingStep,
  fadeVeil,
  frameGround,
  groundBox,
  groundGrid,
  groundHeight,
  labelY,
  menuPlace,
  MIN_SPAN,
  pillarColumn,
  placeOnView,
  plateShift,
  projectPoint,
  textGlyphs,
  typedGlyphs,
  VIEW_HEIGHT,
  VIEW_MARGIN,
  VIEW_WIDTH,
  walkHeights,
  windowPicturePlace,
} from "./sceneView";

const actor = (x: number, z: number, visible = true) => ({ x, y: 0, z, facing: 0, pose: 0, targetPose: 0, blend: 0, visible });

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

// A camera 2400 units behind the origin along -z, looking along +z, level: x right, y down.
const level: FrameCamera = { rotation: [1, 0, 0, 0, 1, 0, 0, 0, 1], translation: [0, 0, 2400], eye: [0, 0, -2400], projection: 320 };
// The same camera turned a quarter to look along +x (yaw 1024): +x is depth, -z is screen right.
const turned: FrameCamera = { rotation: [0, 0, -1, 0, 1, 0, 1, 0, 0], translation: [0, 0, 2400], eye: [-2400, 0, 0], projection: 320 };

describe("the camera's view", () => {
  test.each<[string, FrameCamera, [number, number, number], { x: number; y: number } | null]>([
    ["the origin at the screen's centre", level, [0, 0, 0], { x: 160, y: 112 }],
    ["+x to the right, at a quarter of its depth", level, [600, 0, 0], { x: 240, y: 112 }],
    ["a height above the ground (negative y) higher up", level, [0, -300, 0], { x: 160, y: 72 }],
    ["farther points nearer the centre", level, [600, 0, 2400], { x: 200, y: 112 }],
    ["behind the camera: not seen", level, [0, 0, -2500], null],
    ["nearer than half the projection distance: not seen", level, [0, 0, -2300], null],
    ["turned: -z to the right", turned, [0, 0, -600], { x: 240, y: 112 }],
  ])("%s", (_, cam, [x, y, z], want) => {
    const got = projectPoint(cam, x, y, z);
    if (want === null) expect(got).toBeNull();
    else expect({ x: got!.x, y: got!.y }).toEqual(want);
  });

  test("the field of view's edges are the directions that reach the screen's sides", () => {
    const w = cameraWedge(level)!;
    expect([w.x, w.z]).toEqual([0, -2400]);
    // At the projection distance 320 the half-width 160 is half the depth: atan(1/2) each side of +z.
    expect(w.left.x).toBeCloseTo(-1 / Math.sqrt(5));
    expect(w.left.z).toBeCloseTo(2 / Math.sqrt(5));
    expect(w.right.x).toBeCloseTo(1 / Math.sqrt(5));
    expect(w.ahead).toEqual({ x: 0, z: 1 });
    const t = cameraWedge(turned)!;
    expect(t.right.x).toBeCloseTo(2 / Math.sqrt(5));
    expect(t.right.z).toBeCloseTo(-1 / Math.sqrt(5));
  });

  test("the light pillar stands from its lower end up, as wide as its radius at its depth", () => {
    const col = pillarColumn(level, { x: 0, z: 0, ground: 0, bottom: -300, radius: 75, spin: 0, dim: 256 })!;
    expect(col.bottom).toBeCloseTo(72);
    expect(col.top).toBeLessThan(col.bottom);
    expect(col.half).toBeCloseTo(10);
    expect(col.x).toBeCloseTo(160);
    expect(pillarColumn(level, { x: 0, z: -2500, ground: 0, bottom: 0, radius: 32, spin: 0, dim: 0 })).toBeNull();
    // Pitched 60° down: 4096 above the ground is behind the camera, and the column still stands.
    const [sin, cos] = [Math.sin(Math.PI / 3), Math.cos(Math.PI / 3)];
    const down: FrameCamera = { rotation: [1, 0, 0, 0, cos, -sin, 0, sin, cos], translation: [0, 0, 2400], eye: [0, 0, 0], projection: 320 };
    expect(projectPoint(down, 100, -4096, 0)).toBeNull();
    const top = pillarColumn(down, { x: 100, z: 0, ground: 0, bottom: 0, radius: 32, spin: 0, dim: 0 })!;
    expect(top).not.toBeNull();
    expect(top.bottom - top.top).toBeGreaterThan(0);
  });
});

const frame = (over: Partial<Frame>): Frame => ({
  camera: level,
  shakeX: 0,
  shakeY: 0,
  fade: 0,
  window: false,
  windowRect: { x: 0, y: 0, w: 0, h: 0 },
  style: 1,
  bubble: false,
  bubbleAt: { x: 0, y: 0 },
  cursor: false,
  cursorAt: { x: 0, y: 0 },
  menu: -1,
  menuCursor: 0,
  page: -1,
  glyphs: 0,
  speaker: -1,
  pillar: false,
  pillarAt: { x: 0, z: 0, ground: 0, bottom: 0, radius: 0, spin: 0, dim: 0 },
  actors: [],
  ...over,
});

describe("the screen's layers", () => {
  test.each<[string, Partial<Frame>, ReturnType<typeof windowPicturePlace>]>([
    ["a closed window", { windowRect: { x: 44, y: 164, w: 232, h: 52 } }, null],
    ["the open box at the bottom", { window: true, windowRect: { x: 44, y: 164, w: 232, h: 52 } }, { x: 44, y: 164, w: 232, h: 56 }],
    ["the open box in the middle", { window: true, style: 5, windowRect: { x: 44, y: 90, w: 232, h: 52 } }, { x: 44, y: 90, w: 232, h: 56 }],
    ["half open, about the same middle", { window: true, windowRect: { x: 103, y: 178, w: 114, h: 24 } }, { x: 103, y: 179, w: 114, h: 26 }],
    ["a window of no size", { window: true, windowRect: { x: 160, y: 190, w: 0, h: 0 } }, null],
  ])("the box picture for %s", (_, over, want) => expect(windowPicturePlace(frame(over))).toEqual(want));

  test("the name plate slides in from below right to rest at (51, 155)", () => {
    expect(plateShift(frame({ bubble: true, bubbleAt: { x: 71, y: 175 } }))).toEqual({ dx: 20, dy: 20 });
    expect(plateShift(frame({ bubble: true, bubbleAt: { x: 51, y: 155 } }))).toEqual({ dx: 0, dy: 0 });
    expect(plateShift(frame({ bubbleAt: { x: 51, y: 155 } }))).toBeNull();
  });

  test("typed text: only the glyphs shown so far, each at its own place, letters the sheet lacks left out", () => {
    const page: [number, number, number][] = [
      [72, 172, 72], // H
      [80, 172, 105], // i
      [88, 172, 0x8140], // a two-byte character
      [96, 172, 39], // '
    ];
    expect(typedGlyphs(page, 2)).toEqual([
      { sx: ((72 - 33) % 24) * 8, sy: 12, w: 8, x: 72, y: 172 },
      { sx: ((105 - 33) % 24) * 8, sy: 36, w: 8, x: 80, y: 172 },
    ]);
    expect(typedGlyphs(page, 9).map((g) => [g.x, g.w])).toEqual([[72, 8], [80, 8], [96, 3]]);
    expect(typedGlyphs(undefined, 3)).toEqual([]);
    expect(textGlyphs("a b", 10, 20).map((g) => g.x)).toEqual([10, 26]);
  });

  test.each([
    [1, ["Yes", "No"], { x: 224, y: 122, w: 52, h: 36 }],
    [5, ["Yes", "No", "Maybe later"], { x: 160, y: 36, w: 116, h: 48 }],
    [3, ["Yes", "No"], { x: 224, y: 78, w: 52, h: 36 }],
  ])("a menu with box style %i sits clear of the box", (style, entries, want) => {
    const m = menuPlace(entries, style);
    expect({ x: m.x, y: m.y, w: m.w, h: m.h }).toEqual(want);
    expect(m.rows).toEqual(entries.map((_, i) => ({ x: want.x + 20, y: want.y + 6 + 12 * i })));
    const box = boxPlace(style);
    expect(m.y + m.h <= box.y || m.y >= box.y + 56).toBe(true);
  });

  test.each([
    [0, null],
    [16, { colour: "#000000", alpha: 16 / 31 }],
    [31, { colour: "#000000", alpha: 1 }],
    [32, null],
    [63, { colour: "#ffffff", alpha: 1 }],
  ])("fade %i", (fade, want) => expect(fadeVeil(fade)).toEqual(want));
});

describe("marks and labels", () => {
  test.each([
    [[100, 50], { px: 100, py: 50, inside: true }],
    [[-500, 50], { px: 8, py: 50, inside: false }],
    [[400, 900], { px: 312, py: 232, inside: false }],
  ])("a point %j held inside the view", ([x, y], want) => expect(clampToView(x, y, 8)).toEqual(want));

  test("a label that would cover another moves down until it is clear; one beside it stays", () => {
    const placed = [
      { x: 10, y: 20, w: 40 },
      { x: 10, y: 30, w: 40 },
    ];
    expect(labelY(placed, 30, 22, 20)).toBe(42);
    expect(labelY(placed, 60, 22, 20)).toBe(22);
    expect(labelY([], 0, 5, 10)).toBe(5);
  });
});

describe("the ground under the camera view's grid", () => {
  // Cell (row, col) holds row * 10 + col, cell (4, 2) has no ground.
  const heights = (() => {
    const h = new Int16Array(16384).map((_, i) => Math.floor(i / 128) * 10 + (i % 128));
    h[4 * 128 + 2] = -1;
    return h;
  })();

  test.each<[string, number, number, number | null]>([
    ["the chunk's first cell", -2048, -2048, 0],
    ["a cell is 32 units: row by z, column by x", -2048 + 32 * 3 + 31, -2048 + 32 * 2, 23],
    ["a cell without ground", -2048 + 64, -2048 + 128, null],
    ["the last cell", 2047, 2047, 127 * 10 + 127],
    ["past the chunk's edge", 2048, 0, null],
    ["before it", 0, -2049, null],
  ])("%s", (_, x, z, want) => expect(groundHeight(heights, x, z)).toBe(want));

  test("the layers reply's heights are read little-endian, and a short reply has none", () => {
    const bytes = new Uint8Array(49152);
    bytes.set([0x34, 0x12, 0xff, 0xff], 2 * 100);
    const read = walkHeights(bytes.buffer);
    expect([read?.[100], read?.[101]]).toEqual([0x1234, -1]);
    expect(walkHeights(new ArrayBuffer(32766))).toBeNull();
  });

  test("grid pieces are one cell long, end on the ground, and leave out places without ground", () => {
    const pieces = groundGrid(heights, -1900, -1900, 999);
    for (const [x0, y0, z0, x1, y1, z1] of pieces) {
      expect(Math.abs(x1 - x0) + Math.abs(z1 - z0)).toBe(32);
      expect([y0, y1]).toEqual([groundHeight(heights, x0, z0), groundHeight(heights, x1, z1)]);
      // Every line runs along a multiple of 128.
      expect(Math.abs(x0 === x1 ? x0 : z0) % 128).toBe(0);
    }
    // The grid is centred on the nearest 128 to (−1900, −1900) and reaches
    // 1024 units each way, but the chunk ends at −2048.
    expect(Math.min(...pieces.map((p) => p[0]))).toBe(-2048);
    const ends = (p: readonly number[]) => [`${p[0]},${p[2]}`, `${p[3]},${p[5]}`];
    expect(pieces.some((p) => ends(p).includes("-1984,-1920"))).toBe(false);
    expect(pieces.some((p) => ends(p).join(" ") === "-1952,-1920 -1920,-1920")).toBe(true);
  });

  test("without heights the grid lies flat at the height it is given", () => {
    const pieces = groundGrid(null, 0, 0, -77);
    expect(pieces).toHaveLength(2 * 17 * 64);
    expect(new Set(pieces.flatMap((p) => [p[1], p[4]]))).toEqual(new Set([-77]));
  });
});
