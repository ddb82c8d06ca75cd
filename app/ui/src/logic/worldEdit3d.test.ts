import { describe, expect, it } from "vitest";
import type { WalkPath } from "./walkWords";
import { actorModels3d, boxLines, crowdRings3d, doorEnd3d, ghostLines3d, groundAt, groundUnderRay, neighbourRing, triggerBoxes3d, triggerLabel3d, walkLines3d, withAlpha } from "./worldEdit3d";
import { TRIGGER_COLOURS, type TriggerItem } from "./worldEdit";

/** Heights of a chunk all at `h`, with cell (c, r) = `at` set to `v`. */
function heightsOf(h: number, at?: [number, number, number]): Int16Array {
  const a = new Int16Array(16384).fill(h);
  if (at) a[at[1] * 128 + at[0]] = at[2];
  return a;
}

function item(over: Partial<TriggerItem> & { kind: TriggerItem["kind"] }, record: Partial<TriggerItem["record"]> = {}): TriggerItem {
  const pos = over.pos ?? { x: 0, z: 0 };
  return {
    at: 0x100,
    pos,
    retail: pos,
    active: true,
    flag: 0,
    pass: 0,
    group: 0,
    rung: 0,
    ...over,
    record: { kind: over.kind, at: over.at ?? 0x100, x: pos.x, z: pos.z, retail: null, added: null, ...record },
  };
}

describe("the ground under the 3D marks", () => {
  it.each([
    ["a floor cell", heightsOf(-100), 0, 0, -100],
    ["a blocked cell gives none", heightsOf(-1), 0, 0, null],
    ["outside the chunk", heightsOf(-100), 2048, 0, null],
    ["the cell (0, 0) at the corner", heightsOf(-100, [0, 0, -300]), -2048, -2048, -300],
  ])("%s", (_, heights, x, z, want) => expect(groundAt(heights, x, z)).toBe(want));

  it("a box has its two rings and four posts, standing up from the ground (negative is up)", () => {
    const lines = boxLines(0, 0, -100, 16, 32, "#fff");
    expect(lines).toHaveLength(6);
    expect(lines[0].points.every((p) => p[1] === -100)).toBe(true);
    expect(lines[1].points.every((p) => p[1] === -132)).toBe(true);
    expect(Math.max(...lines[0].points.map((p) => p[0]))).toBe(16);
  });

  it("a door end is a 32-unit box on its cell and a 6-unit box at its landing point; the hovered one at 60%", () => {
    // Cell (0, 0), facing 4 (south): the end (−2032, −2032), its landing point 96 units south.
    const lines = doorEnd3d(heightsOf(-50), { x: -2032, z: -2032, facing: 4 }, false);
    const xs = lines[0].points.map((p) => p[0]);
    expect([Math.min(...xs), Math.max(...xs)]).toEqual([-2048, -2016]);
    const landing = lines[6].points.map((p) => p[2]);
    expect(Math.min(...landing)).toBe(-2128 - 3);
    expect(Math.max(...landing)).toBe(-2128 + 3);
    // The landing point lies off the chunk: it stands at the end's height.
    expect(lines[6].points[0][1]).toBe(-50);
    expect(lines[0].colour).toBe(withAlpha("#38bdf8", 1));
    expect(doorEnd3d(heightsOf(-50), { x: 0, z: 0, facing: 0 }, true)[0].colour).toBe("rgba(56,189,248,0.6)");
  });

  it("the pointer's ray meets the walk ground, or nothing off the chunk", () => {
    const down = { from: [100, -1000, 200] as [number, number, number], dir: [0, 1, 0] as [number, number, number] };
    expect(groundUnderRay(heightsOf(-100), down)).toEqual([100, -100, 200]);
    expect(groundUnderRay(heightsOf(-100), { from: [5000, -1000, 0], dir: [0, 1, 0] })).toBeNull();
    // Up, away from the ground.
    expect(groundUnderRay(heightsOf(-100), { from: [0, -1000, 0], dir: [0, -1, 0] })).toBeNull();
  });
});

describe("trigger boxes in 3D", () => {
  const names = (slot: number) => (slot === 5 ? "Ferro" : null);
  it.each([
    ["talk with a name", item({ kind: "talk" }, { actor: 5 }), "talk · Ferro"],
    ["talk without one", item({ kind: "talk" }, { actor: 7 }), "talk · actor 7"],
    ["door", item({ kind: "door" }, { to: 40 }), "→ chunk 40"],
    ["set", item({ kind: "set" }, { flag: 0x20 }), "set 0x020"],
    ["clear", item({ kind: "clear" }, { flag: 0xf5 }), "clear 0x0F5"],
    ["other", item({ kind: "other" }, { typ: 3 } as never), "type 3"],
  ])("%s", (_, it, want) => expect(triggerLabel3d(it, names)).toBe(want));

  it("stand on their cell, leave out taken-out records and drop a repeated label within 96 units", () => {
    const a = item({ kind: "door", at: 1, pos: { x: 0, z: 0 } }, { to: 40 });
    const b = item({ kind: "door", at: 2, pos: { x: 90, z: 0 } }, { to: 40 });
    const c = item({ kind: "door", at: 3, pos: { x: 200, z: 0 } }, { to: 40 });
    const gone = item({ kind: "talk", at: 4 }, { actor: 5 });
    const out = triggerBoxes3d(
      heightsOf(-1, [64, 64, -80]),
      [
        { item: a, at: a.pos, selected: false },
        { item: b, at: b.pos, selected: false },
        { item: c, at: c.pos, selected: false },
        { item: gone, at: { x: 28672, z: 28672 }, selected: false },
      ],
      names,
      TRIGGER_COLOURS,
    );
    expect(out.picks.map((p) => p.key)).toEqual([1, 2, 3]);
    expect(out.labels.map((l) => l.at[0])).toEqual([0, 200]);
    // Cell (64, 64) is at −80; the blocked cells around stand boxes at 0.
    expect(out.lines[0].points[0][1]).toBe(-80);
    expect(out.lines[12].points[0][1]).toBe(0);
  });

  it("keep a selected record's label, and dim a record of an inactive rung", () => {
    const a = item({ kind: "set", at: 1, active: false }, { flag: 1 });
    const hidden = triggerBoxes3d(heightsOf(-100), [{ item: a, at: a.pos, selected: false }], names, TRIGGER_COLOURS);
    expect(hidden.labels).toHaveLength(0);
    expect(hidden.lines[0].colour).toBe("rgba(167,139,250,0.45)");
    const shown = triggerBoxes3d(heightsOf(-100), [{ item: a, at: a.pos, selected: true }], names, TRIGGER_COLOURS);
    expect(shown.labels.map((l) => l.text)).toEqual(["set 0x001"]);
  });
});

describe("walk paths in 3D", () => {
  const path = (over: Partial<WalkPath>): WalkPath => ({ points: [], waypoints: [], loops: false, frames: 0, reach: 0, ...over });

  it("legs are cut into pieces of at most 16 units following the ground 3 units up", () => {
    const lines = walkLines3d(heightsOf(-100), path({ points: [[0, -100, 0], [0, -100, 40]] }), true);
    // 40 units: 3 pieces, 4 points.
    expect(lines[0].points).toHaveLength(4);
    expect(lines[0].points.every((p) => p[1] === -103)).toBe(true);
    expect(lines[0].colour).toBe("rgba(232,162,74,1)");
    // An arrow on the leg: two lines from its tip.
    expect(lines).toHaveLength(3);
    expect(lines[1].points[0]).toEqual([0, -103, 25]);
    expect(lines[1].points[1]).toEqual([7, -103, 14]);
  });

  it("others' paths at 55%; the path's own height where the ground gives none", () => {
    const lines = walkLines3d(heightsOf(-1), path({ points: [[0, -60, 0], [10, -60, 0]] }), false);
    expect(lines[0].colour).toBe("rgba(232,162,74,0.55)");
    expect(lines[0].points[0][1]).toBe(-63);
    // A leg under 24 units carries no arrow.
    expect(lines).toHaveLength(1);
  });

  it.each([
    ["turn", 1, [-103, -113]],
    ["wait", 2, [-103, -111]],
    ["loop", 2, [-103, -111]],
    ["walk", 0, []],
  ] as const)("a %s waypoint adds %i lines", (kind, count, post) => {
    const lines = walkLines3d(heightsOf(-100), path({ waypoints: [{ x: 0, h: -100, z: 0, frame: 0, kind }] }), true);
    expect(lines).toHaveLength(count);
    if (count) expect(lines[0].points.map((p) => p[1])).toEqual(post);
  });
});

describe("the crowd square in 3D", () => {
  it("two rings 24 units apart in pieces of at most 32 units, 8 above the ground, and a post at each corner", () => {
    const corners: [number, number][] = [
      [0, 0],
      [64, 0],
      [64, 64],
      [0, 64],
    ];
    const lines = crowdRings3d(heightsOf(-100), corners, -50);
    expect(lines).toHaveLength(6);
    // Each edge of 64 units in two pieces: 8 points and the first again.
    expect(lines[0].points).toHaveLength(9);
    expect(lines[0].points[0][1]).toBe(-108);
    expect(lines[1].points[0][1]).toBe(-132);
    // Off the chunk the members' mean height stands in.
    expect(crowdRings3d(heightsOf(-100), corners.map(([x, z]) => [x + 3000, z] as [number, number]), -50)[0].points[0][1]).toBe(-58);
  });
});

describe("the neighbours in 3D", () => {
  it.each([
    // Chunk 39: column 3, row 3, origin (6144, −12288); rows alternate by half a chunk, so six chunks touch it.
    [39, [
      [38, -2048, 4096],
      [40, 2048, 4096],
      [37, -4096, 0],
      [41, 4096, 0],
      [74, -2048, -4096],
      [76, 2048, -4096],
    ]],
    // The north-west corner: no wrap to the far side.
    [0, [[2, 4096, 0], [1, 2048, -4096]]],
  ])("around chunk %i", (chunk, want) => {
    expect(neighbourRing(chunk as number).map((n) => [n.id, n.dx, n.dz])).toEqual(want);
  });
  it("an interior has none", () => expect(neighbourRing(326)).toEqual([]));
});

describe("the kit's placement ghost in 3D", () => {
  const segments = new Float32Array([-2048, -40, -2048, -2016, -40, -2048, -2016, -40, -2048, -2016, -72, -2016, 5]);
  it.each([
    [true, "#4ade80"],
    [null, "#4ade80"],
    [false, "#f43f5e"],
  ])("fits %s draws in %s", (fits, colour) => {
    const lines = ghostLines3d(segments, fits as boolean | null);
    expect(lines.map((l) => l.colour)).toEqual([colour, colour]);
  });
  it("keeps each segment's two ends in order and leaves out a short tail", () => {
    expect(ghostLines3d(segments, true).map((l) => l.points)).toEqual([
      [
        [-2048, -40, -2048],
        [-2016, -40, -2048],
      ],
      [
        [-2016, -40, -2048],
        [-2016, -72, -2016],
      ],
    ]);
    expect(ghostLines3d(new Float32Array(5), true)).toEqual([]);
  });
});

describe("actor models in 3D", () => {
  const at = { x: 10, h: -20, z: 30, dir: 1024 };
  const actor = (slot: number, look: { model: number | null; poses: number | null; kind: number }, party = false) => ({
    actor: { slot, speaker: null, party, object: false, look: { ...look, shadow: 0 }, branches: [] },
    at,
  });
  it.each([
    ["a party member without a look of its own", actor(0, { model: null, poses: null, kind: 0 }, true), "party 0"],
    ["a party member with a model", actor(1, { model: 7, poses: 2, kind: 0 }, true), "7|2|false"],
    ["a character of type 0", actor(3, { model: 7, poses: 2, kind: 0 }), "7|2|false"],
    ["a character of type 3", actor(4, { model: 7, poses: 2, kind: 3 }), "7|2|true"],
    ["type 1", actor(5, { model: 7, poses: 2, kind: 1 }), null],
    ["type 4", actor(6, { model: 7, poses: 2, kind: 4 }), null],
    ["type 5", actor(7, { model: 7, poses: 2, kind: 5 }), null],
    ["no model", actor(8, { model: null, poses: null, kind: 0 }), null],
  ])("%s", (_, a, share) => {
    expect(actorModels3d([a])).toEqual(share === null ? [] : [{ slot: a.actor.slot, share, at }]);
  });
  it("actors of one model, pose set and type-3 flag share it", () => {
    const got = actorModels3d([actor(3, { model: 7, poses: 2, kind: 0 }), actor(4, { model: 7, poses: 2, kind: 2 }), actor(5, { model: 7, poses: 3, kind: 0 })]);
    expect(got.map((m) => m.share)).toEqual(["7|2|false", "7|2|false", "7|3|false"]);
  });
});
