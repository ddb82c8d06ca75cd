import { describe, expect, test } from "vitest";
import {
  addEntry,
  blendAt,
  canRemove,
  classifyModel,
  everyPose,
  fieldSetLabel,
  fieldTimeline,
  keptPosesText,
  keyFrames,
  missingPoseText,
  nextFrame,
  playableModels,
  poseCoverText,
  poseExportText,
  poseImportRows,
  poseImportWarning,
  removeEntry,
  saveText,
  sequenceSummary,
  sequenceTimeline,
  SequenceDrafts,
  setEntry,
  type Pair,
  type PoseImportAnswer,
} from "./anim";
import type { NpcModelEntry, NpcPack } from "./models";

describe("model classes", () => {
  test.each([
    ["toy/3", { kind: "toy", index: 3 }],
    ["enemy/12", { kind: "battle" }],
    ["knight/0", { kind: "battle" }],
    ["pb/17", { kind: "battle" }],
    ["sys/6#knight", { kind: "party" }],
    ["sys/6#baby", { kind: "party" }],
    ["sys/6#other", { kind: "scenery" }],
    ["npc/7#2", { kind: "npc", pack: 7, model: 2 }],
    ["npc/7", { kind: "scenery" }],
    ["bf/4", { kind: "scenery" }],
    ["toy/x", { kind: "scenery" }],
  ])("%s", (id, want) => expect(classifyModel(id)).toEqual(want));
});

describe("the models a disc can play", () => {
  const model = (index: number, actors: number[], chunk: number | null): NpcModelEntry => ({ index, offset: 0, bytes: 0, actors, set: null, pose: null, lid: false, chunk, speaker: null });
  const packs: NpcPack[] = [
    // Model 0 is used in chunk 3, model 1 by no actor, model 2 in no chunk.
    { pack: 4, aliasOf: null, models: [model(0, [1], 3), model(1, [], 3), model(2, [0], null)] },
    // A pack that doesn't read plays nothing.
    { pack: 5, aliasOf: null, models: [model(0, [1], 3)], error: "npc/5 was not found on the disc" },
  ];
  const files = new Set(["toy/22", "enemy/3", "sys/6", "bf/0", "npc/4", "npc/5"]);

  test("model files the disc holds, and NPC models an actor uses in a chunk, the first ahead, in the tree's order", () => {
    const playable = playableModels(files, packs, "toy/3");
    expect(playable).toEqual(["sys/6#knight", "sys/6#baby", "toy/22", "enemy/3", "npc/4#0"]);
    expect(playableModels(files, packs, "enemy/3")[0]).toBe("enemy/3");
  });

  test("a disc with none of them plays nothing", () => {
    expect(playableModels(new Set(["bf/0", "ovr/2"]), [], "toy/3")).toEqual([]);
  });
});

describe("the timeline of a sequence", () => {
  test.each([
    [0, 0],
    [3, 86],
    [64, 4],
    [128, 2],
    [129, 1],
    [200, 1],
    [255, 1],
  ])("speed %i lasts %i frames", (speed, frames) => expect(keyFrames(speed)).toBe(frames));

  test.each<[string, Pair[], { starts: number[]; total: number; loop: number | null }]>([
    ["a loop back to the start", [[1, 64], [2, 64], [255, 0]], { starts: [0, 4], total: 8, loop: 0 }],
    ["a loop into the middle", [[1, 64], [2, 32], [3, 128], [255, 1]], { starts: [0, 4, 12], total: 14, loop: 1 }],
    ["a standing end", [[7, 8], [2, 0]], { starts: [0, 32], total: 32, loop: null }],
    ["entries past the standing key", [[1, 0], [2, 64]], { starts: [0], total: 0, loop: null }],
    ["a loop to the marker itself", [[1, 64], [255, 1]], { starts: [0], total: 4, loop: null }],
    ["nothing", [], { starts: [], total: 0, loop: null }],
  ])("%s", (_, pairs, want) => {
    const line = sequenceTimeline(pairs);
    expect({ starts: line.keys.map((k) => k.start), total: line.total, loop: line.loop }).toEqual(want);
  });

  test("[[1, 64], [2, 64], [255, 0]] blends 1 → 2 for 4 frames, 2 → 1 for 4, and loops to frame 0", () => {
    const line = sequenceTimeline([[1, 64], [2, 64], [255, 0]]);
    const shown = Array.from({ length: 9 }, (_, t) => {
      const b = blendAt(line, t);
      return [b.current, b.target, b.weight];
    });
    expect(shown).toEqual([
      [1, 2, 0],
      [1, 2, 64],
      [1, 2, 128],
      [1, 2, 192],
      [2, 1, 0],
      [2, 1, 64],
      [2, 1, 128],
      [2, 1, 192],
      [2, 1, 256],
    ]);
    expect(nextFrame(line, 7, true)).toEqual({ frame: 0, stopped: false });
    expect(nextFrame(line, 7, false)).toEqual({ frame: 8, stopped: true });
    expect(nextFrame(line, 3, false)).toEqual({ frame: 4, stopped: false });
  });

  test.each<[string, Pair[], number, [number | null, number | null, number]]>([
    ["a standing end holds its own pose", [[7, 8], [2, 0]], 40, [2, 2, 0]],
    ["the last key blends toward itself without a loop", [[7, 8], [2, 0]], 31, [7, 2, 248]],
    ["a speed of 3 caps the weight", [[1, 3], [2, 0]], 85, [1, 2, 255]],
    ["no keys, no pose", [], 0, [null, null, 0]],
    ["a loop into the middle goes back to its key's pose", [[1, 64], [2, 32], [3, 128], [255, 1]], 13, [3, 2, 128]],
  ])("%s", (_, pairs, t, want) => {
    const b = blendAt(sequenceTimeline(pairs), t);
    expect([b.current, b.target, b.weight]).toEqual(want);
  });

  test("a loop into the middle jumps back to its key's start", () => {
    const line = sequenceTimeline([[1, 64], [2, 32], [3, 128], [255, 1]]);
    expect(nextFrame(line, 13, true)).toEqual({ frame: 4, stopped: false });
  });
});

describe("the timeline of a field animation", () => {
  test("each step blends toward the next at the next one's speed, the last back to the first", () => {
    const line = fieldTimeline([[1, 16], [2, 64], [2, 32], [3, 0], [4, 128]]);
    expect(line.keys.map((k) => [k.pose, k.speed, k.frames])).toEqual([
      [1, 64, 4],
      [2, 0, 1], // the next step stands on the same pose
      [2, 0, 1], // the next step's speed is 0
      [3, 128, 2],
      [4, 16, 16], // the last step blends back to the first
    ]);
    expect(line.total).toBe(24);
    expect(line.loop).toBe(0);
    const end = blendAt(line, 23);
    expect([end.current, end.target, end.weight]).toEqual([4, 1, 240]);
  });
});

describe("every pose", () => {
  test.each<[number, Pair[]]>([
    [0, []],
    [1, [[1, 32], [255, 0]]],
    [3, [[1, 32], [2, 32], [3, 32], [255, 0]]],
  ])("%i poses", (n, want) => expect(everyPose(n)).toEqual(want));
});

describe("sequence summaries", () => {
  test.each<[Pair[], boolean, string]>([
    [[], false, "empty"],
    [[], true, "empty"],
    [[[0, 0]], false, "1 key · base"],
    [[[3, 0]], false, "1 key · ends"],
    [[[7, 8], [2, 0]], false, "2 keys · ends"],
    [[[1, 64], [2, 64], [255, 0]], false, "2 keys · loops"],
    [[[1, 64], [2, 64], [3, 64]], true, "3 steps · loops"],
    [[[1, 64]], true, "1 step · loops"],
  ])("%j (field %s) reads %s", (pairs, field, want) => expect(sequenceSummary(pairs, field)).toBe(want));
});

describe("sequence edits", () => {
  test.each<[string, Pair[], number | null, Pair[], number]>([
    ["an empty sequence becomes one standing rest pose", [], null, [[0, 0]], 0],
    ["after the last entry of a sequence without a loop", [[1, 16], [2, 0]], 1, [[1, 16], [2, 64], [2, 0]], 2],
    ["after the last entry when nothing is selected", [[1, 16], [2, 0]], null, [[1, 16], [2, 64], [2, 0]], 2],
    ["in the middle", [[1, 16], [2, 0]], 0, [[1, 16], [1, 64], [2, 0]], 1],
    ["a loop target behind the insertion moves up", [[1, 64], [2, 64], [3, 64], [255, 2]], 0, [[1, 64], [1, 64], [2, 64], [3, 64], [255, 3]], 1],
    ["a loop target before the insertion stays", [[1, 64], [2, 64], [255, 0]], 1, [[1, 64], [2, 64], [2, 64], [255, 0]], 2],
    ["the last entry of a looping sequence keeps its speed", [[1, 32], [2, 16], [255, 0]], 1, [[1, 32], [2, 16], [2, 64], [255, 0]], 2],
    ["the marker selected adds after the last pose entry", [[1, 32], [255, 0]], 1, [[1, 32], [1, 64], [255, 0]], 1],
    ["a lone loop marker gets a rest pose", [[255, 0]], null, [[0, 0], [255, 0]], 0],
  ])("add: %s", (_, pairs, selected, want, wantSelected) => {
    expect(addEntry(pairs, selected)).toEqual({ pairs: want, selected: wantSelected });
  });

  test.each<[string, Pair[], number, Pair[], number]>([
    ["the last entry of [[1, 16], [2, 0]] leaves [[1, 0]]", [[1, 16], [2, 0]], 1, [[1, 0]], 0],
    ["the first entry", [[1, 16], [2, 0]], 0, [[2, 0]], 0],
    ["a loop target behind it moves down", [[1, 64], [2, 64], [3, 64], [255, 2]], 0, [[2, 64], [3, 64], [255, 1]], 0],
    ["a loop target never passes the last entry", [[1, 64], [2, 64], [3, 64], [255, 2]], 2, [[1, 64], [2, 64], [255, 1]], 1],
    ["a loop target before it stays", [[1, 64], [2, 64], [3, 64], [255, 0]], 1, [[1, 64], [3, 64], [255, 0]], 1],
    ["the last entry of a looping sequence keeps the new last speed", [[1, 32], [2, 16], [255, 0]], 1, [[1, 32], [255, 0]], 0],
    ["a single entry stays", [[1, 0]], 0, [[1, 0]], 0],
  ])("remove: %s", (_, pairs, selected, want, wantSelected) => {
    expect(removeEntry(pairs, selected)).toEqual({ pairs: want, selected: wantSelected });
  });

  test.each<[Pair[], boolean]>([
    [[], false],
    [[[1, 0]], false],
    [[[1, 64], [255, 0]], false],
    [[[1, 64], [2, 0]], true],
  ])("remove allowed on %j: %s", (pairs, want) => expect(canRemove(pairs)).toBe(want));

  test.each<[number, number, Pair]>([
    [4, 300, [4, 255]],
    [12, 64, [10, 64]],
    [-1, -5, [0, 0]],
    [Number.NaN, 16.6, [0, 17]],
  ])("pose %s and speed %s are kept in range as %j", (pose, speed, want) => {
    expect(setEntry([[1, 1], [2, 0]], 0, pose, speed, 10)).toEqual([want, [2, 0]]);
  });

  test("drafts are kept per id and slot and dropped when they match the saved sequence", () => {
    const drafts = new SequenceDrafts();
    drafts.set("toy/3", 1, [[9, 0]], [[7, 8], [2, 0]]);
    expect(drafts.get("toy/3", 1)).toEqual([[9, 0]]);
    expect(drafts.get("toy/3", 2)).toBeUndefined();
    expect(drafts.get("toy/4", 1)).toBeUndefined();
    drafts.set("toy/3", 1, [[7, 8], [2, 0]], [[7, 8], [2, 0]]);
    expect(drafts.get("toy/3", 1)).toBeUndefined();
    expect(drafts.empty).toBe(true);
  });

  test("drafts stay with their project and go when another is opened", () => {
    const drafts = new SequenceDrafts();
    drafts.scope("a");
    drafts.set("toy/3", 1, [[9, 0]], [[7, 8], [2, 0]]);
    drafts.scope("a");
    drafts.scope(null);
    expect(drafts.get("toy/3", 1)).toEqual([[9, 0]]);
    expect(drafts.empty).toBe(false);
    drafts.scope("b");
    expect(drafts.get("toy/3", 1)).toBeUndefined();
    expect(drafts.empty).toBe(true);
  });
});

describe("texts", () => {
  test.each<[string[], number, string]>([
    [["/o/toy_3.obj", "/o/toy_3.mtl", "/o/toy_3.png", "/o/toy_3_pose01.obj", "/o/toy_3_pose02.obj", "/o/toy_3_pose03.obj"], 3, "toy_3.obj · toy_3_pose01.obj … toy_3_pose03.obj"],
    [["/o/a.obj", "/o/a.mtl", "/o/a_pose01.obj"], 1, "a.obj · a_pose01.obj"],
    [["/o/a.obj", "/o/a.mtl"], 0, "a.obj"],
  ])("a pose export of %j names the rest file and the pose files", (files, poses, names) => {
    expect(poseExportText(files, poses)).toEqual({ title: `Exported ${poses} poses`, detail: `${names}. Edit them with the vertex order kept and import them back.` });
  });

  test.each([
    [{ slot: 1, inPlace: true, offset: 0x40, used: 200, cap: 920, fileBytes: 1 }, "Written in place · 200 of 920 B used."],
    [{ slot: 1, inPlace: false, offset: 0x1ab, used: 210, cap: 920, fileBytes: 1 }, "Moved to offset 0x1AB · 210 of 920 B used."],
  ])("a save answer", (written, detail) => {
    expect(saveText(written, "enemy/4")).toEqual({ title: "Saved sequence 1 of enemy/4", detail });
  });

  test.each([
    [[{ first: 0, count: 8, maxDelta: 1 }], 8, "all 8 vertices"],
    [[{ first: 0, count: 8, maxDelta: 1 }, { first: 2, count: 6, maxDelta: 1 }], 8, "sparse ranges"],
    [[{ first: 0, count: 7, maxDelta: 1 }], 8, "sparse ranges"],
  ])("pose cover %#", (poses, vertices, want) => expect(poseCoverText(poses, vertices)).toBe(want));

  test.each<[Pair[][], number, string | null]>([
    [[[[1, 64], [12, 0]]], 10, "These animations name pose 12, but the pose block has 10: those steps show the base mesh."],
    [[[[1, 64], [255, 0]]], 1, null],
    [[], 0, null],
  ])("missing poses %#", (lists, poses, want) => expect(missingPoseText(lists, poses)).toBe(want));

  test.each([
    [{ label: "Merchant", set: 3, actors: [4] }, true, "Merchant · set 3"],
    [{ label: "Merchant", set: 3, actors: [4, 9] }, true, "Merchant · set 3 · 2 actors"],
    [{ label: "Set 1", set: null, actors: [0] }, false, "Set 1"],
  ])("field set label %#", (set, npc, want) => expect(fieldSetLabel(set, npc)).toBe(want));
});

describe("the pose import report", () => {
  const answer = (over: Partial<PoseImportAnswer> = {}): PoseImportAnswer => ({
    project: null,
    frames: { poses: 3, maxDelta: 40, clamped: 0, still: 0 },
    replaced: { poses: 10, posesBefore: 10, highestUsed: 7, blockBytes: 512, fileBytes: 9000, budgets: [] },
    order: ["/m/f1.obj", "/m/f2.obj", "/m/f10.obj"],
    unmatched: 0,
    saved: false,
    ...over,
  });

  test("OBJ frames name their poses in order, kept poses and the sequences' reach", () => {
    expect(poseImportRows(answer())).toEqual([
      ["f1.obj", "P1"],
      ["f2.obj", "P2"],
      ["f10.obj", "P3"],
      ["Poses", "10 → 10"],
      ["Largest move", "40 units"],
      ["Pose block", "512 B"],
      ["Sequences stand on", "P1–P7"],
    ]);
    expect(keptPosesText(answer())).toBe("Poses 4–10 stay as they are.");
  });

  test("one glTF reads as shape keys; no sequence row when none stands on a pose", () => {
    const a = answer({ order: ["/m/keys.GLB"], replaced: { poses: 8, posesBefore: 0, highestUsed: 0, blockBytes: 96, fileBytes: 100, budgets: [] } });
    expect(poseImportRows(a)).toEqual([
      ["keys.GLB", "3 shape keys → P1–P3"],
      ["Poses", "0 → 8"],
      ["Largest move", "40 units"],
      ["Pose block", "96 B"],
    ]);
    expect(keptPosesText(a)).toBeNull();
  });

  test.each<[Partial<PoseImportAnswer["frames"]>, number, string | null]>([
    [{}, 0, null],
    [{ still: 1 }, 0, "1 frame match the rest pose and move nothing."],
    [{ still: 2, clamped: 1 }, 0, "2 frames match the rest pose and move nothing. 1 moves passed ±32,767 and were cut short."],
    [{}, 5, "5 model vertices found no glTF vertex at their rest position and stay still."],
  ])("warning %#", (frames, unmatched, want) => {
    expect(poseImportWarning(answer({ frames: { poses: 3, maxDelta: 1, clamped: 0, still: 0, ...frames }, unmatched }))).toBe(want);
  });
});

