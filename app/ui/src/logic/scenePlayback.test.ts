import { describe, expect, test } from "vitest";
import { cueText, endingText, flagChanges, parseAnswerList, parseFlagList, poseText, readPlayback, sceneTitle, type PackScene, type PlayReport } from "./scenePlayback";

const report = (over: Partial<PlayReport> = {}): PlayReport => ({
  frames: 2,
  chunk: 5,
  slot: 2,
  script: 64,
  actors: [],
  pages: [],
  speakers: [],
  menus: [],
  events: [],
  cues: [],
  presses: [],
  choices: [],
  ending: { kind: "end" },
  endingFrame: 1,
  objective: null,
  flagsBefore: [],
  flagsAfter: [],
  inferred: [],
  attr: 0,
  areaBgm: null,
  notes: [],
  removed: false,
  ...over,
});

// A document as the editor writes it: the report, padding, the counts and the frames.
function document(r: PlayReport, actors: number, frames: (header: DataView, actor: (i: number) => DataView, frame: number) => void): ArrayBuffer {
  const json = new TextEncoder().encode(JSON.stringify(r));
  const counts = 12 + json.length + ((4 - (json.length % 4)) % 4);
  const size = 114 + 12 * actors;
  const buf = new ArrayBuffer(counts + 16 + r.frames * size);
  const v = new DataView(buf);
  new Uint8Array(buf).set(new TextEncoder().encode("TWSC"), 0);
  v.setUint32(4, 1, true);
  v.setUint32(8, json.length, true);
  new Uint8Array(buf).set(json, 12);
  v.setUint32(counts, r.frames, true);
  v.setUint32(counts + 4, actors, true);
  v.setUint32(counts + 8, 114, true);
  v.setUint32(counts + 12, 12, true);
  for (let f = 0; f < r.frames; f++) {
    const at = counts + 16 + f * size;
    frames(new DataView(buf, at, 114), (i) => new DataView(buf, at + 114 + 12 * i, 12), f);
  }
  return buf;
}

describe("the playback document", () => {
  test("frames and actors read back", () => {
    const buf = document(report({ actors: [{ slot: 0, record: 0, party: true, name: "Knight", model: true }] }), 1, (h, actor, f) => {
      h.setUint8(68, 31 * f);
      h.setUint8(69, f === 1 ? 0x01 | 0x08 : 0);
      h.setInt16(80, f === 1 ? 0 : -1, true);
      h.setUint8(78, 5);
      h.setUint16(82, 7, true);
      h.setInt16(92, -1, true);
      h.setInt16(94, f === 1 ? 2 : -1, true);
      const a = actor(0);
      a.setInt16(0, -300 + f, true);
      a.setInt16(4, 72, true);
      a.setUint16(6, 1024, true);
      a.setUint8(8, 3);
      a.setUint8(9, 3 + f);
      a.setUint8(10, 64 * f);
      a.setUint8(11, 0x03);
    });
    const p = readPlayback(buf);
    expect([p.frameCount, p.actorCount, p.report.slot]).toEqual([2, 1, 2]);
    expect(p.frame(0)).toMatchObject({ fade: 0, window: false, style: 5, menu: -1, page: -1 });
    expect(p.frame(1)).toMatchObject({ fade: 31, window: true, style: 5, bubble: false, menu: 2, page: 0, glyphs: 7, speaker: -1 });
    expect(p.frame(1).actors).toEqual([{ x: -299, y: 0, z: 72, facing: 1024, pose: 3, targetPose: 4, blend: 64, visible: true }]);
    expect([poseText(p.frame(0).actors[0]), poseText(p.frame(1).actors[0])]).toEqual(["3", "3 → 4 (25%)"]);
    // Past the ends: the nearest frame.
    expect(p.frame(9).actors[0].x).toBe(-299);
  });

  test("the camera, text window, bubble, cursor, menu cursor and light pillar read from their header places", () => {
    const buf = document(report({ frames: 1 }), 0, (h) => {
      [1, 0, 0, 0, 0.5, -0.5, 0, 0.5, 0.5].forEach((v, k) => h.setFloat32(4 * k, v, true));
      [10, -20, 2400].forEach((v, k) => h.setFloat32(36 + 4 * k, v, true));
      [-10, 1200, -1200].forEach((v, k) => h.setFloat32(48 + 4 * k, v, true));
      h.setFloat32(60, 320, true);
      h.setInt16(64, -3, true);
      h.setInt16(66, 4, true);
      h.setUint8(69, 0x01 | 0x02 | 0x04 | 0x08 | 0x10);
      [44, 164, 232, 52].forEach((v, k) => h.setInt16(70 + 2 * k, v, true));
      h.setInt16(84, 55, true);
      h.setInt16(86, 159, true);
      h.setInt16(88, 256, true);
      h.setInt16(90, 200, true);
      h.setUint8(96, 1);
      [300, -400, -16, -768, 32, 44].forEach((v, k) => h.setInt16(98 + 2 * k, v, true));
      h.setUint16(110, 256, true);
    });
    const f = readPlayback(buf).frame(0);
    expect(f.camera).toEqual({ rotation: [1, 0, 0, 0, 0.5, -0.5, 0, 0.5, 0.5], translation: [10, -20, 2400], eye: [-10, 1200, -1200], projection: 320 });
    expect([f.shakeX, f.shakeY]).toEqual([-3, 4]);
    expect(f).toMatchObject({ window: true, windowRect: { x: 44, y: 164, w: 232, h: 52 }, bubble: true, bubbleAt: { x: 55, y: 159 }, cursor: true, cursorAt: { x: 256, y: 200 }, menuCursor: 1, pillar: true });
    expect(f.pillarAt).toEqual({ x: 300, z: -400, ground: -16, bottom: -768, radius: 32, spin: 44, dim: 256 });
  });

  test("damaged documents are refused in a sentence", () => {
    const good = document(report(), 2, () => {});
    for (const cut of [new ArrayBuffer(10), good.slice(0, good.byteLength - 1), (() => {
      const b = good.slice(0);
      new DataView(b).setUint8(0, 0x58);
      return b;
    })()]) {
      expect(() => readPlayback(cut)).toThrow("The scene's playback document is damaged.");
    }
  });
});

describe("what the page says", () => {
  test.each<[Partial<PlayReport>, string]>([
    [{}, "The scene reached its end on frame 1; the player takes over."],
    [{ ending: { kind: "warp", chunk: 78, x: 10, z: -20, facing: 2 }, endingFrame: 40 }, "The scene warps to chunk 78 at (10, -20) on frame 40."],
    [{ ending: { kind: "timeout" }, frames: 9000 }, "The scene was still running after 9000 frames."],
    [{ ending: { kind: "hang", at: 0 }, frames: 0 }, "The scene can't run."],
    [{ ending: { kind: "loop", at: 0x7c }, endingFrame: 3 }, "The scene loops back to D+0x007C without anything changing on frame 3."],
  ])("ending %j", (over, text) => expect(endingText(report(over))).toBe(text));

  test.each<[Parameters<typeof cueText>[0], string]>([
    [{ frame: 3, kind: "sfx", id: 8 }, "Frame 3: sound effect 0x008"],
    [{ frame: 9, kind: "bgmLoad", file: 12 }, "Frame 9: music file 12 loads"],
    [{ frame: 40, kind: "bgmFade", id: 0x1f }, "Frame 40: the music fades (0x01F)"],
  ])("cue %j", (c, text) => expect(cueText(c)).toBe(text));

  test("flags set and cleared", () => expect(flagChanges(report({ flagsBefore: [64, 65], flagsAfter: [65, 129] }))).toEqual({ set: [129], cleared: [64] }));

  test.each<[string, number[] | null]>([
    ["", []],
    ["0x41, 81  #65", [0x41, 0x81, 65]],
    ["0x10000", null],
    ["zz", null],
  ])("flags typed %j", (text, flags) => expect(parseFlagList(text)).toEqual(flags));

  const scene: PackScene = { kind: "talk", slot: 4, chunk: 5, x: 0, z: 0, flag: 0, script: 64, speaker: null, line: null, lines: 0, tags: [], added: false, removed: false };
  test.each<[Partial<PackScene>, string]>([
    [{}, "Conversation of actor 4"],
    [{ kind: "trigger" }, "Scene of actor 4"],
    [{ speaker: "Bob", line: "Hi" }, "Bob: Hi"],
    [{ line: "Hi" }, "Hi"],
  ])("title %j", (over, title) => expect(sceneTitle({ ...scene, ...over })).toBe(title));
});

test.each([
  ["", []],
  ["1", [1]],
  ["2, 1  3", [2, 1, 3]],
  ["255", [255]],
  ["0", null],
  ["256", null],
  ["1.5", null],
  ["-1", null],
  ["yes", null],
  ["0x2", null],
])("answers typed %j", (text, answers) => expect(parseAnswerList(text)).toEqual(answers));
