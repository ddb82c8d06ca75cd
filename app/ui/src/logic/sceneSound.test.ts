import { describe, expect, test } from "vitest";
import type { PlayCue } from "./scenePlayback";
import { checkPlan, frameAt, planLine, planSceneCues, requestText, SceneCueSchedule, type CueAction, type CuePlan, type SoundBankRef } from "./sceneSound";

// The banks as audio_banks lists them, with the game's sound slots.
const disc: SoundBankRef[] = [
  { id: "bgm/0", kind: "music", index: 0, soundSlot: 1 },
  { id: "bgm/5", kind: "music", index: 5, soundSlot: 2 },
  { id: "bgm/47", kind: "music", index: 47, soundSlot: 2 },
  { id: "bgm/57", kind: "music", index: 57, soundSlot: 1 },
  { id: "sys/0", kind: "systemSe", index: 0, soundSlot: 0 },
  { id: "sys/8", kind: "fieldSe", index: 8, soundSlot: 4 },
  { id: "npcsnd/1", kind: "npcSound", index: 1, soundSlot: 3 },
];
const sfx = (id: number, frame = 0): PlayCue => ({ frame, kind: "sfx", id });
const load = (file: number, frame = 0): PlayCue => ({ frame, kind: "bgmLoad", file });
const play = (bank: string, cue: number, slot: number): CueAction => ({ kind: "play", bank, cue, slot });
const missing = (why: string): CueAction => ({ kind: "missing", why });

describe("request number to bank and cue", () => {
  test.each<[string, PlayCue[], { areaBgm?: number | null; pack?: number; banks?: SoundBankRef[] }, CueAction[]]>([
    ["slot 0 is the system bank", [sfx(0x0005)], {}, [play("sys/0", 5, 0)]],
    ["slot 4 is the field bank", [sfx(0x040e)], {}, [play("sys/8", 14, 4)]],
    ["slot 1 is the common music bank", [sfx(0x0102)], {}, [play("bgm/0", 2, 1)]],
    ["slot 2 is the area's music", [sfx(0x0231)], { areaBgm: 5 }, [play("bgm/5", 49, 2)]],
    ["slot 2 without area music", [sfx(0x0231)], { areaBgm: null }, [missing("the area's music bank isn't known")]],
    ["slot 3 is the pack's NPC bank", [sfx(0x0301)], { pack: 16 }, [play("npcsnd/1", 1, 3)]],
    ["a pack without an NPC bank", [sfx(0x0301)], { pack: 3 }, [missing("npc/3 loads no NPC sound bank")]],
    ["an NPC bank the disc lacks", [sfx(0x0301)], { pack: 9 }, [missing("the disc has no npcsnd/0 bank that reads")]],
    ["a slot no scene bank sits in", [sfx(0x0601)], {}, [missing("no bank the scene loads sits in sound slot 6")]],
    ["request 0 resets the area's sound", [sfx(0)], {}, [{ kind: "reset" }]],
    ["cue 0 of a bank is its dummy", [sfx(0x0400)], {}, [missing("cue 0 of sys/8 is its dummy")]],
    ["a disc without the system bank", [sfx(0x0005)], { banks: [] }, [missing("the disc has no sys/0 bank that reads")]],
    [
      "a music load fills slot 2",
      [sfx(0x0201), load(47), sfx(0x0201)],
      { areaBgm: 5 },
      [play("bgm/5", 1, 2), { kind: "load", bank: "bgm/47", slots: [2] }, play("bgm/47", 1, 2)],
    ],
    [
      "the flight's bank fills both music slots",
      [load(57), sfx(0x0101), sfx(0x0202)],
      {},
      [{ kind: "load", bank: "bgm/57", slots: [1, 2] }, play("bgm/57", 1, 1), play("bgm/57", 2, 2)],
    ],
    ["music file 255 is the common bank", [load(255), sfx(0x0103)], {}, [{ kind: "load", bank: "bgm/0", slots: [1] }, play("bgm/0", 3, 1)]],
    ["a loaded bank the disc lacks", [load(12), sfx(0x0203)], {}, [{ kind: "load", bank: "bgm/12", slots: [2] }, missing("the disc has no bgm/12 bank that reads")]],
    ["an area in the flight's bank", [sfx(0x0101)], { areaBgm: 57 }, [play("bgm/57", 1, 1)]],
    ["a fade", [{ frame: 3, kind: "bgmFade", id: 0x20 }], {}, [{ kind: "fade" }]],
  ])("%s", (_, cues, o, actions) => {
    const plans = planSceneCues({ cues, areaBgm: o.areaBgm ?? null }, o.pack ?? 3, o.banks ?? disc);
    expect(plans.map((p) => p.action)).toEqual(actions);
    expect(plans.map((p) => p.cue)).toEqual(cues);
  });

  test("the request's script text has four digits", () => {
    expect([requestText(561), requestText(14), requestText(0xffff)]).toEqual(["sfx 0x0231", "sfx 0x000E", "sfx 0xFFFF"]);
  });
});

describe("a planned cue checked against its bank", () => {
  const plan: CuePlan = { cue: sfx(0x0405, 12), action: play("sys/8", 5, 4) };
  const bank = { cues: [{ cue: 5, tracks: [{ notes: [0, 4, 48, 1] }] }, { cue: 6, tracks: [{ notes: [] }] }] };
  test.each<[string, CuePlan, Parameters<typeof checkPlan>[1], CueAction]>([
    ["a cue the bank holds", plan, bank, play("sys/8", 5, 4)],
    ["a cue the bank lacks", { ...plan, action: play("sys/8", 7, 4) }, bank, missing("sys/8 has no cue 7")],
    ["a cue without notes", { ...plan, action: play("sys/8", 6, 4) }, bank, missing("cue 6 of sys/8 plays no sample")],
    ["a bank that doesn't read", plan, new Error("sys/8 has no TSQ/TVB pair where expected"), missing("sys/8 can't be read: sys/8 has no TSQ/TVB pair where expected")],
    ["a bank not read", plan, undefined, play("sys/8", 5, 4)],
    ["a load is left alone", { cue: load(3), action: { kind: "load", bank: "bgm/3", slots: [2] } }, bank, { kind: "load", bank: "bgm/3", slots: [2] }],
  ])("%s", (_, p, b, action) => expect(checkPlan(p, b).action).toEqual(action));

  test.each<[CuePlan, string]>([
    [plan, "Frame 12: sfx 0x0405 plays cue 5 of sys/8"],
    [{ cue: sfx(0x0407, 3), action: missing("sys/8 has no cue 7") }, "Frame 3: no sound for sfx 0x0407: sys/8 has no cue 7"],
    [{ cue: load(47, 8), action: { kind: "load", bank: "bgm/47", slots: [2] } }, "Frame 8: music file 47 loads (bgm/47 into sound slot 2)"],
    [{ cue: load(57, 8), action: { kind: "load", bank: "bgm/57", slots: [1, 2] } }, "Frame 8: music file 57 loads (bgm/57 into sound slot 1 and 2)"],
    [{ cue: { frame: 9, kind: "bgmFade", id: 1 }, action: { kind: "fade" } }, "Frame 9: the music fades out"],
    [{ cue: sfx(0, 9), action: { kind: "reset" } }, "Frame 9: the area's sound resets"],
  ])("line %#", (p, text) => expect(planLine(p)).toBe(text));
});

describe("cues due as the frames run", () => {
  // Cues at frames 0, 10 (two), 45 and 90 of a run shown at 30 frames a second.
  const plans: CuePlan[] = [90, 10, 0, 45, 10].map((frame, i) => ({ cue: sfx(0x0401 + i, frame), action: play("sys/8", 1 + i, 4) }));

  // Runs the schedule on a fake clock: the frame shown at each tick time, and what each tick gave.
  function run(from: number, ticks: number[]): { frame: number; due: number[] }[] {
    const schedule = new SceneCueSchedule(plans);
    const t0 = 1000;
    const out = [{ frame: from, due: schedule.start(from).map((p) => p.cue.id! - 0x0401) }];
    for (const t of ticks) {
      const frame = frameAt(from, t0, t0 + t);
      out.push({ frame, due: schedule.advance(frame).map((p) => p.cue.id! - 0x0401) });
    }
    return out.filter((s) => s.due.length > 0);
  }

  test.each<[string, number, number[], { frame: number; due: number[] }[]]>([
    [
      "every tick on time",
      0,
      Array.from({ length: 100 }, (_, i) => Math.ceil(((i + 1) * 1000) / 30)),
      [
        { frame: 0, due: [2] },
        { frame: 10, due: [1, 4] },
        { frame: 45, due: [3] },
        { frame: 90, due: [0] },
      ],
    ],
    [
      // A busy page shows frames late and skips some: each cue still comes once, on the first frame at or past it.
      "ticks late and far apart",
      0,
      [200, 900, 1700, 5000],
      [
        { frame: 0, due: [2] },
        { frame: 27, due: [1, 4] },
        { frame: 51, due: [3] },
        { frame: 150, due: [0] },
      ],
    ],
    ["a run from frame 20 passes the earlier cues over", 20, [1000, 3000], [{ frame: 50, due: [3] }, { frame: 110, due: [0] }]],
    ["a run from a cue's frame gives it at once", 45, [10], [{ frame: 45, due: [3] }]],
  ])("%s", (_, from, ticks, expected) => expect(run(from, ticks)).toEqual(expected));

  test("the frame a clock time shows", () => {
    expect([frameAt(0, 0, 0), frameAt(0, 0, 33.3), frameAt(0, 0, 33.4), frameAt(12, 500, 1500)]).toEqual([0, 0, 1, 42]);
  });
});
