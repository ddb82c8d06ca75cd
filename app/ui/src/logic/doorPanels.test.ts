import { describe, expect, it } from "vitest";
import { checkRetarget, chunkLabel, facingName, formOf, packDoors, packItLoads, packToLoad, retargetNotice, retargetStatus, type RetargetContext } from "./doorPanels";

const flat = (h: number) => new Int16Array(16384).fill(h);

describe("a door's new destination", () => {
  const now = { to: 5, tx: 100, tz: -200, facing: 4 };
  const ctx: RetargetContext = { now, disc: null, newAreas: [1328], heights: flat(-100) };
  it.each([
    ["unchanged", { to: "5", tx: "100", tz: "-200", facing: 4 }, ctx, { kind: "unchanged" }],
    ["a chunk past the disc the project lacks", { to: "1400", tx: "0", tz: "0", facing: 0 }, ctx, { kind: "refused", text: "Destination: 0–523 or one of the project's new areas." }],
    ["one of the project's new areas", { to: "1328", tx: "0", tz: "0", facing: 0 }, ctx, { kind: "ready", dest: { to: 1328, tx: 0, tz: 0, facing: 0 } }],
    ["not a number", { to: "x", tx: "0", tz: "0", facing: 0 }, ctx, { kind: "refused", text: "Destination: 0–523 or one of the project's new areas." }],
    ["outside the chunk", { to: "5", tx: "2048", tz: "0", facing: 0 }, ctx, { kind: "refused", text: "The arrival must be inside the chunk (−2048…2047)." }],
    ["on a wall", { to: "6", tx: "0", tz: "0", facing: 0 }, { ...ctx, heights: flat(0) }, { kind: "refused", text: "The arrival isn't walkable ground (height 0). Pick another spot." }],
    ["on floor", { to: "6", tx: "−16", tz: "16", facing: 2 }, ctx, { kind: "ready", dest: { to: 6, tx: -16, tz: 16, facing: 2 } }],
    ["while the ground loads", { to: "6", tx: "0", tz: "0", facing: 0 }, { ...ctx, heights: null }, { kind: "loading" }],
    // Only the facing changed: the arrival is the saved one, so its ground isn't asked about.
    ["the saved arrival on a wall", { to: "5", tx: "100", tz: "-200", facing: 1 }, { ...ctx, heights: flat(0) }, { kind: "ready", dest: { to: 5, tx: 100, tz: -200, facing: 1 } }],
    ["the disc's arrival on a wall", { to: "7", tx: "1", tz: "2", facing: 0 }, { ...ctx, disc: { to: 7, tx: 1, tz: 2, facing: 0 }, heights: flat(0) }, { kind: "ready", dest: { to: 7, tx: 1, tz: 2, facing: 0 } }],
  ] as const)("%s", (_, form, c, want) => {
    expect(checkRetarget(form, c)).toEqual(want);
  });

  it("status lines and notices", () => {
    expect(retargetStatus({ kind: "unchanged" }, false)).toBe("As saved");
    expect(retargetStatus({ kind: "ready", dest: now }, false)).toBe("Ready to save");
    expect(retargetStatus({ kind: "ready", dest: now }, true)).toBe("Saving to the project…");
    expect(retargetNotice({ to: 9, tx: -5, tz: 6, facing: 0 }, 12, "chunk 9", 2)).toEqual({ title: "Door retargeted", body: "It now sends the Knight to chunk 9 (−5, 6), loading npc/12." });
    expect(retargetNotice({ to: 2, tx: 5, tz: 6, facing: 0 }, 12, "chunk 2", 2).body).toBe("It now sends the Knight to chunk 2 (5, 6).");
    expect(formOf({ to: 3, tx: -1, tz: 2, facing: 12 })).toEqual({ to: "3", tx: "-1", tz: "2", facing: 4 });
  });
});

describe("door texts", () => {
  it("facings, packs and chunks", () => {
    expect([0, 3, 12, -1].map(facingName)).toEqual(["North", "South-east", "South", "North-west"]);
    expect(packToLoad({ to: 2, pack: 4 }, 2)).toBe("same chunk");
    expect(packToLoad({ to: 3, pack: 4 }, 2)).toBe("npc/4");
    expect(packItLoads(2, { to: 3, pack: 4 }, 2)).toBe("same chunk · none");
    expect(packItLoads(2, { to: 3, pack: 4 }, 3)).toBe("npc/4");
    expect(packItLoads(2, { to: 3, pack: 4 }, 8)).toBe("the pack serving the new chunk (set on save)");
    expect(chunkLabel(1330, "Town")).toBe("chunk 1330 · new area");
    expect(chunkLabel(4, "Town")).toBe("chunk 4 · Town");
    expect(chunkLabel(4, null)).toBe("chunk 4");
  });
});

describe("a pack's doors", () => {
  const door = (at: number, to: number) => ({ kind: "door" as const, at, x: 0, z: 0, facing: 4, to, tx: 1, tz: 2, flags: 0, pack: 9, music: 0 });
  const triggers = [{ pass: 1, at: 0, chunk: 2, rungs: [{ at: 4, flag: 0, records: [door(10, 3), { kind: "talk" as const, at: 26, x: 0, z: 0, actor: 2 }, door(34, 5)] }] }];
  it("numbers them, finds their retail place and what the project changed or added", () => {
    const edited = { lines: [], relocated: 0, actors: [], moved: [], triggers: [], scripts: [], doors: 1, scenes: [], retailActors: 3, retailSize: 100, other: false, compared: true };
    const doors = packDoors({ triggers, doors: [{ at: 8, now: 10, retail: { to: 7, tx: 0, tz: 0, facing: 0, pack: 1 } }], edited });
    expect(doors.map((d) => [d.number, d.at, d.retailAt, d.chunk, d.disc?.to ?? null])).toEqual([
      [1, 10, 8, 2, 7],
      [2, 34, null, 2, null],
    ]);
    // An unchanged pack: every door is the disc's own.
    expect(packDoors({ triggers, doors: [{ at: 10, now: 10, retail: null }, { at: 34, now: 34, retail: null }], edited: null }).map((d) => d.retailAt)).toEqual([10, 34]);
  });
});
