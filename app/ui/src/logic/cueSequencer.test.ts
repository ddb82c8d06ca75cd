import { describe, expect, test } from "vitest";
import type { PlayNote } from "./cuePlayback";
import { CueSchedule, samplePreviewPlan, type LoopSpan, type VoiceStart } from "./cueSequencer";

const note = (start: number, end: number, slot = 1): PlayNote => ({ start, end, note: 60, slot, pitch: 4096, l: 12800, r: 12800, cut: false });
const round = (x: number) => +x.toFixed(6);
// The voices as [start tick, time, held], rounded to a microsecond.
const starts = (voices: VoiceStart[]) => voices.map((v) => [v.note.start, round(v.at), round(v.held)]);
const times = (rows: number[][]) => rows.map((r) => r.map(round));
const span = (extra: Partial<LoopSpan> = {}): LoopSpan => ({ loop: false, loopTick: null, ticks: 120, ...extra });

describe("the live schedule of a cue", () => {
  test("notes within 12 ticks of the current tick are scheduled at their time, 0.05 s after play", () => {
    const s = new CueSchedule([note(0, 30), note(11, 20), note(12, 40), note(60, 90)], span(), () => false);
    // Tick 0 falls on 10.05 s: at 10 s the current tick is -3 and notes before tick 9 go.
    expect(starts(s.start(0, 10))).toEqual(times([[0, 10.05, 0.5]]));
    // 0.1 s later the current tick is 3, the horizon 15.
    expect(starts(s.step(10.1))).toEqual(
      times([
      [11, 10.05 + 11 / 60, 9 / 60],
      [12, 10.25, 28 / 60],
      ]),
    );
    expect(s.step(10.1)).toEqual([]);
    // A note whose time has passed starts now.
    expect(starts(s.step(13))).toEqual(times([[60, 13, 0.5]]));
    expect(s.done(13)).toBe(true);
  });

  test("starting inside the cue starts the notes already sounding at once, with the rest of their length", () => {
    const s = new CueSchedule([note(0, 30), note(10, 40), note(20, 20.5), note(30, 60), note(40, 50)], span(), () => false);
    // Tick 30: the first note ends there (not sounding), the second has 10 ticks left,
    // the note at 30 is scheduled on the anchor.
    expect(starts(s.start(30, 5))).toEqual(
      times([
      [10, 5, 10 / 60],
      [30, 5.05, 0.5],
      ]),
    );
  });

  test("at the cue's end the anchor moves to the loop tick at the time the end falls on", () => {
    const notes = [note(0, 30), note(60, 90), note(100, 110)];
    let looping = true;
    const s = new CueSchedule(notes, span({ loop: true, loopTick: 60 }), () => looping);
    s.start(0, 0);
    expect(starts(s.step(1))).toEqual(times([[60, 1.05, 0.5]]));
    expect(starts(s.step(1.7))).toEqual(times([[100, 0.05 + 100 / 60, 10 / 60]]));
    // Tick 120 falls on 2.05 s; at 2.06 s the loop tick 60 lies 0.01 s back and
    // the horizon reaches tick 60.6 + 12.
    const again = s.step(2.06);
    expect(starts(again)).toEqual(times([[60, 2.06, 0.5]]));
    expect(s.tickAt(2.06)).toBeCloseTo(60.6, 6);
    expect(starts(s.step(2.6))).toEqual(times([[100, 2.05 + 40 / 60, 10 / 60]]));
    expect(s.done(4)).toBe(false);
    // With the switch turned off the cue plays out.
    looping = false;
    expect(s.step(4)).toEqual([]);
    expect(s.done(4)).toBe(true);
  });

  test.each([
    ["a cue that does not loop", span({ loop: false, loopTick: 60 }), true],
    ["a cue without a loop tick", span({ loop: true, loopTick: null }), true],
    ["a loop tick at the cue's end", span({ loop: true, loopTick: 120 }), true],
    ["the looping switch off", span({ loop: true, loopTick: 60 }), false],
  ])("%s plays once", (_, cue, looping) => {
    const s = new CueSchedule([note(60, 90)], cue, () => looping);
    s.start(0, 0);
    expect(s.step(3).length).toBe(1);
    expect(s.step(4)).toEqual([]);
    expect(s.done(4)).toBe(true);
  });

  test("a loop that holds no note does not spin", () => {
    const s = new CueSchedule([note(0, 10)], span({ loop: true, loopTick: 100 }), () => true);
    s.start(0, 0);
    for (let t = 0; t < 10; t += 0.025) s.step(t);
    expect(s.done(10)).toBe(false);
  });
});

describe("the preview of one sample", () => {
  const pcm = (seconds: number) => new Int16Array(Math.round(seconds * 22050));
  test.each([
    ["plays once at 22050 Hz", { pcm: pcm(1), looped: false, loopStart: null }, { rate: 22050, loopFrom: null, length: 1, fadeFrom: 1 }],
    ["looped without a loop start plays once", { pcm: pcm(1), looped: true, loopStart: null }, { rate: 22050, loopFrom: null, length: 1, fadeFrom: 1 }],
    ["a short looped sample loops 3 s and ramps out in the last 0.25 s", { pcm: pcm(1), looped: true, loopStart: 2205 }, { rate: 22050, loopFrom: 0.1, length: 3, fadeFrom: 2.75 }],
    ["a long looped sample plays its own length", { pcm: pcm(4), looped: true, loopStart: 0 }, { rate: 22050, loopFrom: 0, length: 4, fadeFrom: 3.75 }],
  ])("%s", (_, sound, plan) => {
    expect(samplePreviewPlan(sound)).toEqual(plan);
  });
});
