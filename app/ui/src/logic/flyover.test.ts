import { describe, expect, it } from "vitest";
import type { Flyover, FlyoverRoom, Waypoint } from "../ipc/packsTypes";
import {
  addAfter,
  addAtPoint,
  checkFlyover,
  circlingWaypoints,
  deleteAt,
  degreesToUnits,
  flyoverWarnings,
  dragWaypoint,
  frameFlight,
  fromCamera,
  legLabel,
  legStarts,
  lineWidth,
  lookThrough,
  moveBy,
  pagesShown,
  placeAtWorld,
  predictFlight,
  textBytes,
  unitsToDegrees,
  waypointDirection,
  waypointPosition,
} from "./flyover";
import { axes, eye, toView } from "../render3d/camera";
import { flightDuration } from "./packs";

const wp = (more: Partial<Waypoint> = {}): Waypoint => ({ mode: 0, page: 0, chunk: 40, x: 0, h: -600, z: 0, pitch: 0, yaw: 0, roll: 0, ...more });
const room: FlyoverRoom = { waypoints: 4, textBytes: 20, lines: 2 };
const fly = (waypoints: Waypoint[], pages: string[][] = [["abc"]]): Flyover => ({ waypoints, pages });

describe("flyover units and words", () => {
  it("shows and reads angles", () => {
    const cases: [number, boolean, number][] = [
      [0, false, 0],
      [1024, false, 90],
      [4095, false, 360],
      [3072, true, -90],
      [2048, true, 180],
    ];
    for (const [units, signed, deg] of cases) expect(unitsToDegrees(units, signed)).toBe(deg);
    expect([degreesToUnits(90), degreesToUnits(-90), degreesToUnits(360)]).toEqual([1024, 3072, 0]);
  });

  it("labels legs", () => {
    expect([legLabel(0, 3), legLabel(1, 0), legLabel(2, 3), legLabel(1, 7)]).toEqual(["Start", "Fly", "Fly, sharp turns", "Mode 7"]);
  });

  it("counts text bytes and line widths", () => {
    expect(textBytes([["ABC", "DEFGH"]])).toBe(12);
    expect(lineWidth("a".repeat(41))).toBe(492);
    expect(lineWidth("I. A")).toBe(7 + 6 + 8 + 17);
  });

  it("turns world points into places and back", () => {
    const w = wp({ chunk: 37, x: 100, z: -200 });
    const [x, , z] = waypointPosition(w);
    expect(placeAtWorld(x, z)).toEqual({ chunk: 37, x: 100, z: -200 });
    expect(placeAtWorld(-10000, 0)?.chunk).not.toBeUndefined();
  });
});

describe("pages on screen", () => {
  it("walks the pages along the waypoints; the last one's page only counts when none showed", () => {
    const cases: [number[], number[]][] = [
      [[1, 2, 0], [0, 2, 2]],
      [[0, 1, 0, 2], [0, 1, 1, 1]],
      [[0, 0, 2], [0, 0, 2]],
      [[3, 0], [0, 0]],
    ];
    for (const [pages, shown] of cases) expect(pagesShown(pages.map((page) => wp({ page })))).toEqual(shown);
  });

  it("warns about unshown pages and the last waypoint's page", () => {
    const f = fly([wp(), wp({ page: 1 }), wp({ page: 2 })], [["one"], ["two"]]);
    expect(flyoverWarnings(f)).toEqual([
      "Page 2 isn't shown: no waypoint before the last fades it in.",
      "The last waypoint's page doesn't show: pages change up to the one before it.",
    ]);
    expect(flyoverWarnings(fly([wp(), wp({ page: 1 })]))).toEqual([]);
  });
});

describe("the check", () => {
  it("gives the first failure", () => {
    const two = [wp(), wp({ x: 500 })];
    const cases: [Flyover, string | null][] = [
      [fly(two), null],
      [fly([wp()]), "A flyover needs 2 to 4 waypoints."],
      [fly([...two, ...two, wp()]), "A flyover needs 2 to 4 waypoints."],
      [fly(two, [[]]), "Page 1 needs 1 to 2 lines."],
      [fly(two, [["a"], ["a", "b", "c"]]), "Page 2 needs 1 to 2 lines."],
      [fly(two, [["a", ""]]), "Page 1, line 2 is empty; an empty line ends the page."],
      [fly(two, [["a~"]]), 'Page 1, line 1: the caption font has no "~".'],
      [fly(two, [["a".repeat(42)]]), "Page 1, line 1 is wider than the screen."],
      [fly(two, [["ABC", "DEFGHIJK"], ["LMNO"]]), "The pages take 21 bytes; the flyover has room for 20."],
      [fly([wp(), wp({ mode: 4 })]), "Waypoint 1: no leg mode 4."],
      [fly([wp({ page: 2 }), wp()]), "Waypoint 0 shows page 2; there are 1 pages."],
      [fly([wp(), wp({ chunk: 324 })]), "Waypoint 1: chunk 324 isn't part of the overworld."],
    ];
    for (const [f, message] of cases) expect(checkFlyover(f, room)).toBe(message);
    expect(checkFlyover(fly(two, [["a".repeat(41)]]), { ...room, textBytes: 64 })).toBeNull();
  });
});

describe("the predicted flight", () => {
  it("arrives in 0 frames within 33 units on every axis", () => {
    const flight = predictFlight([wp(), wp({ x: 32, h: -600 + 32, z: -32 })]);
    expect(flight.frames).toBe(0);
    expect(circlingWaypoints(flight)).toEqual([]);
  });

  it("flies a straight leg at 10 units a frame", () => {
    const flight = predictFlight([wp({ x: -1000 }), wp({ x: 1000 })]);
    expect(flight.frames).toBeGreaterThanOrEqual(197);
    expect(flight.frames).toBeLessThanOrEqual(200);
    expect(flight.legs[0].path.length).toBe(Math.floor(flight.frames / 4));
  });

  it("marks a leg inside the turning circle as circling, and sharp turns reach it", () => {
    // Fly east, then a waypoint just beside the line: too close to turn onto at 16 units a frame.
    const start = wp({ x: -1500 }), ahead = wp({ x: 0 });
    const beside = (mode: number) => wp({ x: 200, z: 400, mode });
    const slow = predictFlight([start, ahead, beside(0)]);
    const sharp = predictFlight([start, ahead, beside(3)]);
    expect(circlingWaypoints(slow)).toEqual([2]);
    expect(circlingWaypoints(sharp)).toEqual([]);
  });

  it("looks around before a mode 5 leg", () => {
    const plain = predictFlight([wp(), wp({ x: 30 })]);
    const look = predictFlight([wp(), wp({ x: 30, mode: 5 })]);
    expect(plain.frames).toBe(0);
    expect(look.frames).toBeGreaterThan(129);
  });

  it("says a flight's length", () => {
    expect([flightDuration(0), flightDuration(1290), flightDuration(1950)]).toEqual(["0 s", "43 s", "1 min 5 s"]);
  });
});

describe("path edits", () => {
  const ws = [wp({ x: 0 }), wp({ x: 1000, mode: 3, page: 1 }), wp({ x: 1600 })];

  it("adds halfway, half a leg on, or 800 east, as a plain copy", () => {
    const x = (list: Waypoint[], k: number) => waypointPosition(list[k])[0] - waypointPosition(ws[0])[0];
    expect(x(addAfter(ws, 0), 1)).toBe(500);
    expect(x(addAfter(ws, 2), 3)).toBe(1900);
    expect(x(addAfter([ws[0]], 0), 1)).toBe(800);
    const added = addAfter(ws, 1)[2];
    expect([added.mode, added.page]).toEqual([0, 0]);
  });

  it("keeps two waypoints and moves within the list", () => {
    expect(deleteAt(ws.slice(0, 2), 1).waypoints.length).toBe(2);
    expect(deleteAt(ws, 1)).toEqual({ waypoints: [ws[0], ws[2]], selected: 0 });
    expect(moveBy(ws, 0, -1)).toEqual(ws);
    expect(moveBy(ws, 0, 1)).toEqual([ws[1], ws[0], ws[2]]);
  });

  it("adds at a clicked point 600 above the ground", () => {
    const [gx, , gz] = waypointPosition(wp({ chunk: 41, x: 10, z: 20 }));
    const list = addAtPoint(ws, 0, [gx, -100, gz]);
    expect(list?.[1]).toMatchObject({ chunk: 41, x: 10, z: 20, h: -700, mode: 0, page: 0 });
  });

  it("frames the flight", () => {
    const f = frameFlight([wp({ x: 0 }), wp({ x: 2000, h: -1000 })]);
    const [x0, , z0] = waypointPosition(wp());
    expect(f).toEqual({ target: [x0 + 1000, -800, z0], yaw: 0, pitch: (50 * Math.PI) / 180, distance: 2500 });
    // At least 2000 across.
    expect(frameFlight([wp(), wp({ x: 10 })]).distance).toBe(2500);
  });
});

describe("the flight in the 3D view", () => {
  const close = (a: readonly number[], b: readonly number[], digits = 6) => a.forEach((v, i) => expect(v).toBeCloseTo(b[i], digits));

  it("looks through a waypoint from its place along its view, and takes the camera back", () => {
    for (const w of [wp({ yaw: 1024, pitch: 0 }), wp({ chunk: 41, x: -300, z: 700, h: -1200, yaw: 300, pitch: 3800 }), wp({ yaw: 4000, pitch: 200 })]) {
      const camera = lookThrough(w, 150);
      close(eye(camera), waypointPosition(w), 6);
      close(axes(camera).forward, waypointDirection(w), 9);
      expect(camera.distance).toBe(150);
      expect(fromCamera(wp({ roll: 7, mode: 3, page: 1 }), camera)).toEqual({ ...w, roll: 7, mode: 3, page: 1 });
    }
  });

  it("sees the ground below the horizon through a waypoint above it, and frames the flight from above", () => {
    // 600 up, looking level east, then 20° down north: the ground 1000 ahead (31° down) lies below the middle of the view.
    for (const w of [wp({ h: -600, yaw: 1024, pitch: 0 }), wp({ h: -600, yaw: 0, pitch: degreesToUnits(20) })]) {
      const camera = lookThrough(w, 150);
      const [px, , pz] = waypointPosition(w);
      const d = waypointDirection(w);
      const ahead = Math.hypot(d[0], d[2]);
      const [, down, depth] = toView(camera, [px + (d[0] / ahead) * 1000, 0, pz + (d[2] / ahead) * 1000]);
      expect(depth).toBeGreaterThan(0);
      expect(down).toBeGreaterThan(0);
    }
    const f = frameFlight([wp({ x: 0, h: -600 }), wp({ x: 2000, h: -1000 })]);
    expect(eye(f)[1]).toBeLessThan(-1000);
  });

  it("drags across the level plane at the waypoint's height, or up and down with Shift", () => {
    const w = wp({ chunk: 40, x: 0, z: 0, h: -600 });
    const [px, , pz] = waypointPosition(w);
    const down = (x: number, z: number) => ({ from: [x, -5600, z] as [number, number, number], dir: [0, 1, 0] as [number, number, number] });
    const cases: { name: string; drag: Parameters<typeof dragWaypoint>[1]; want: Partial<Waypoint> | null }[] = [
      { name: "straight down onto a point 300 east", drag: { ray: down(px + 300, pz - 40), dy: 0, shift: false, distance: 2000 }, want: { chunk: 40, x: 300, z: -40, h: -600 } },
      { name: "into the next chunk's square", drag: { ray: down(px + 4096, pz), dy: 0, shift: false, distance: 2000 }, want: { chunk: 42, x: 0, z: 0 } },
      { name: "a level ray misses the plane", drag: { ray: { from: [px, -5600, pz], dir: [1, 0, 0] }, dy: 0, shift: false, distance: 2000 }, want: null },
      { name: "a plane behind the ray", drag: { ray: { from: [px, -5600, pz], dir: [0, -1, 0] }, dy: 0, shift: false, distance: 2000 }, want: null },
      { name: "Shift, near: a unit a pixel", drag: { ray: down(0, 0), dy: -50, shift: true, distance: 200 }, want: { x: 0, h: -650 } },
      { name: "Shift, far: scaled by distance / 400", drag: { ray: down(0, 0), dy: 10, shift: true, distance: 4000 }, want: { h: -500 } },
      { name: "Shift keeps the height in range", drag: { ray: down(0, 0), dy: -1000, shift: true, distance: 40000 }, want: { h: -8000 } },
    ];
    for (const c of cases) {
      const got = dragWaypoint(w, c.drag);
      if (c.want === null) expect(got, c.name).toBeNull();
      else expect(got, c.name).toMatchObject(c.want);
    }
  });

  it("starts each leg where the one before ended", () => {
    const ws = [wp({ x: -1500 }), wp({ x: 0 }), wp({ x: 200, z: 400 })];
    const flight = predictFlight(ws);
    const starts = legStarts(ws, flight);
    expect(starts).toHaveLength(2);
    expect(starts[0]).toEqual(waypointPosition(ws[0]));
    expect(starts[1]).toEqual(flight.legs[0].end.pos);
  });
});
