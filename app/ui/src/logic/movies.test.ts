import { describe, expect, test } from "vitest";
import { readMovieSound } from "../ipc/audio";
import { movieRows, playerLine, replaceReportLines, soundLengthWarning, strPathReason } from "./movies";

describe("the Movies view", () => {
  test("one row per group of movies over the same sectors, the lowest id standing for it", () => {
    const list = [
      { id: 0, aliases: [] },
      { id: 2, aliases: [5] },
      { id: 3, aliases: [] },
      { id: 5, aliases: [2] },
      { id: 7, aliases: [8, 9] },
      { id: 8, aliases: [7, 9] },
      { id: 9, aliases: [7, 8] },
    ];
    expect(movieRows(list).map((m) => m.id)).toEqual([0, 2, 3, 7]);
  });

  test("a movie's sound reply: rate, channels, frames, then interleaved samples", () => {
    const body = new ArrayBuffer(16 + 2 * 6);
    const d = new DataView(body);
    d.setUint32(0, 37800, true);
    d.setUint32(4, 2, true);
    d.setUint32(8, 3, true);
    [1, -1, 2, -2, 3, -32768].forEach((v, i) => d.setInt16(16 + 2 * i, v, true));
    const sound = readMovieSound(body);
    expect(sound).toEqual({ rate: 37800, channels: 2, frames: 3, samples: Int16Array.from([1, -1, 2, -2, 3, -32768]) });
  });

  test("the replace dialog's report: figures, the stop frame for every id sharing the movie, the move and the sound", () => {
    const report = {
      frames: 301,
      seconds: 301 / 15,
      audioSeconds: null,
      sectors: 3010,
      sectorsBefore: 300,
      qscaleMin: 2,
      qscaleMax: 5,
      frameBytes: 4210,
      psnr: 31.26,
      entries: [2, 5],
      lastFrameBefore: 29,
      moves: true,
    };
    expect(replaceReportLines(report, 2)).toEqual([
      "301 frames, 20.1 s at 15 fps · no sound",
      "Sectors 300 → 3010",
      "Quantiser scale 2–5 · 31.3 dB PSNR · 4210 B a frame",
      "The game stops at frame 29 → 301 (also for movie/5)",
      "It's longer than the old movie's 300 sectors: the build moves it to the end of the disc and points the file table there.",
    ]);
    const str = replaceReportLines({ ...report, psnr: null, qscaleMax: 2, entries: [2], moves: false, audioSeconds: 20 }, 2);
    expect(str[2]).toBe("Quantiser scale 2 · 4210 B a frame");
    expect(str[3]).toBe("The game stops at frame 29 → 301");
    expect(str).toHaveLength(4);
  });

  test.each([
    [20, 20.6, "The sound is 0.6 s longer than the picture: its end is cut."],
    [20, 19.4, "The sound is 0.6 s shorter than the picture: the rest is silence."],
    [20, 20.5, null],
    [20, 19.5, null],
    [20, null, null],
  ])("a picture of %s s with %s s of sound warns %s", (seconds, audioSeconds, want) => {
    expect(soundLengthWarning({ seconds, audioSeconds })).toBe(want);
  });

  test.each([
    ["/m/intro.str", null],
    ["/m/INTRO.STR", null],
    ["/m/a.bin", null],
    ["/m/a.mov", null],
    ["/m/a.xa", null],
    ["/m/a.mp4", "Pick a movie file ending in .str, .bin, .mov or .xa."],
    ["/m/str", "Pick a movie file ending in .str, .bin, .mov or .xa."],
    ["/m.str/a", "Pick a movie file ending in .str, .bin, .mov or .xa."],
  ])("the STR path %s", (path, want) => {
    expect(strPathReason(path)).toBe(want);
  });
});

describe("the player line", () => {
  const player = (over: Partial<{ rgb24: boolean; lastFrame: number; width: number; height: number }>) => ({ rgb24: false, lastFrame: 300, width: 320, height: 240, ...over });
  test.each([
    ["a sized record", { lastFrame: 300, player: player({}) }, "The game stops it at the last frame; 15-bit output, 320 × 240."],
    ["a record that gives no size", { lastFrame: 300, player: player({ width: 0, height: 0 }) }, "The game stops it at the last frame; 15-bit output."],
    ["an early stop in 24 bits", { lastFrame: 300, player: player({ lastFrame: 120, rgb24: true }) }, "The game stops it at frame 120; 24-bit output, 320 × 240."],
    ["no record", { lastFrame: 300, player: null }, null],
  ])("%s", (_, m, line) => {
    expect(playerLine(m)).toBe(line);
  });
});
