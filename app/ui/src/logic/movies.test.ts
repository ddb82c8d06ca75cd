import { describe, expect, test } from "vitest";
import { readMovieSound } from "../ipc/audio";
import { movieRows } from "./movies";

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
});
