import { describe, expect, test } from "vitest";
import {
  buildNoteList,
  cueFileName,
  encodeWav,
  envelopeGain,
  noteEnvelope,
  renderCue,
  sampleFileName,
  writeCueMidi,
  type CueView,
  type SlotSound,
  type TrackView,
} from "./cuePlayback";

const track = (notes: number[], extra: Partial<TrackView> = {}): TrackView => ({ label: "t", notes, exprs: [], ...extra });
const cue = (tracks: TrackView[], extra: Partial<CueView> = {}): CueView => ({
  cue: 6,
  ticks: 120,
  loop: false,
  loopTick: null,
  tracks,
  ...extra,
});

// A small reader of what writeCueMidi writes: the tracks' events with
// absolute ticks.
interface ReadEvent {
  tick: number;
  bytes: number[];
}
function readMidi(file: Uint8Array): { format: number; division: number; tracks: ReadEvent[][] } {
  const u32 = (at: number) => (file[at] << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3];
  expect(String.fromCharCode(...file.slice(0, 4))).toBe("MThd");
  const count = (file[10] << 8) | file[11];
  const tracks: ReadEvent[][] = [];
  let at = 14;
  for (let t = 0; t < count; t++) {
    expect(String.fromCharCode(...file.slice(at, at + 4))).toBe("MTrk");
    const end = at + 8 + u32(at + 4);
    let p = at + 8;
    let tick = 0;
    const events: ReadEvent[] = [];
    while (p < end) {
      let delta = 0;
      for (;;) {
        const b = file[p++];
        delta = (delta << 7) | (b & 0x7f);
        if (!(b & 0x80)) break;
      }
      tick += delta;
      const start = p;
      if (file[p] === 0xff) p += 3 + file[p + 2];
      else if ((file[p] & 0xf0) === 0xc0) p += 2;
      else p += 3;
      events.push({ tick, bytes: Array.from(file.slice(start, p)) });
    }
    tracks.push(events);
    at = end;
  }
  return { format: (file[8] << 8) | file[9], division: (file[12] << 8) | file[13], tracks };
}
const markers = (events: ReadEvent[]) =>
  events.filter((e) => e.bytes[0] === 0xff && e.bytes[1] === 0x06).map((e) => [e.tick, String.fromCharCode(...e.bytes.slice(3))]);

describe("note list", () => {
  test("sorted by start, track order kept, silent slots left out, defaults filled", () => {
    const notes = buildNoteList(
      cue([
        track([0, 10, 48, 2, 10, 20, 50, 2, 30, 40, 52, -1], { pitch: [1000, 2000, 3000], vol: [100, 200, 300, 400, 0, 0] }),
        track([0, 5, 49, 3]),
      ]),
      { pitch: Array.from({ length: 128 }, (_, n) => n * 10) },
    );
    expect(notes.map((n) => [n.start, n.slot, n.pitch, n.l, n.r, n.cut])).toEqual([
      [0, 2, 1000, 100, 200, true],
      [0, 3, 490, 12800, 12800, false],
      [10, 2, 2000, 300, 400, false],
    ]);
    expect(buildNoteList(cue([track([0, 1, 200, 0])]), { pitch: [] })[0].pitch).toBe(4096);
  });

  test("envelope of a note: level, pan, a cut note's quick release", () => {
    const [note] = buildNoteList(cue([track([0, 10, 48, 1, 10, 12, 48, 1], { vol: [0, 16384, 0, 0] })]), { pitch: [] });
    const e = noteEnvelope(note, { ms: [0, 100, 0, 300], sustainLevel: 50 });
    expect(e).toMatchObject({ level: 1, pan: 1, attack: 0.002, decay: 0.1, sustain: 0.5, release: 0.006 });
    expect(envelopeGain(e, 1, 0.001)).toBeCloseTo(0.5);
    expect(envelopeGain(e, 1, 0.9)).toBeCloseTo(0.5, 3);
    expect(envelopeGain(e, 1, 1.1)).toBeLessThan(1e-6);
    const plain = noteEnvelope({ ...note, cut: false, l: 0, r: 0 }, undefined);
    expect(plain).toMatchObject({ level: 0, pan: 0, attack: 0.002, release: 0.05 });
  });
});

describe("render to WAV", () => {
  test("a cue of 0 ticks renders 1.5 s of silence: 66150 frames, 264644 bytes", () => {
    const [l, r] = renderCue([], 0, { pitch: [], samples: [], adsr: {} }, new Map());
    expect(l.length).toBe(66150);
    const wav = encodeWav(l, r);
    expect(wav.length).toBe(264644);
    const view = new DataView(wav.buffer);
    expect(String.fromCharCode(...wav.slice(0, 4))).toBe("RIFF");
    expect([view.getUint16(22, true), view.getUint32(24, true), view.getUint32(28, true), view.getUint16(32, true)]).toEqual([
      2, 44100, 176400, 4,
    ]);
    expect(wav.slice(44).every((b) => b === 0)).toBe(true);
  });

  test("samples clamp and scale by sign, truncated toward zero", () => {
    const wav = encodeWav(Float32Array.from([2, 0.5, -0.5]), Float32Array.from([-2, -1, 0.25]));
    const view = new DataView(wav.buffer);
    const samples = Array.from({ length: 6 }, (_, i) => view.getInt16(44 + 2 * i, true));
    expect(samples).toEqual([32767, -32768, 16383, -32768, -16384, 8191]);
  });

  test("a silent slot plays nothing; a sounding one does", () => {
    const notes = buildNoteList(cue([track([0, 30, 48, 1, 0, 30, 48, 2])]), { pitch: [] });
    const tone: SlotSound = { pcm: Int16Array.from({ length: 4410 }, (_, i) => (i % 20 < 10 ? 8000 : -8000)), looped: false, loopStart: null, silent: false };
    const silent: SlotSound = { pcm: new Int16Array(4410), looped: false, loopStart: null, silent: true };
    const bank = { pitch: [], samples: [], adsr: {} };
    const [quiet] = renderCue([notes[1]], 30, bank, new Map([[2, silent]]));
    expect(quiet.every((v) => v === 0)).toBe(true);
    const [loud] = renderCue(notes, 30, bank, new Map([[1, tone], [2, silent]]));
    expect(loud.some((v) => Math.abs(v) > 0.05)).toBe(true);
  });
});

describe("MIDI export", () => {
  test("format 1 at 60 ticks, a conductor with the title and tempo", () => {
    const midi = readMidi(writeCueMidi("bgm/3", cue([track([0, 30, 48, 4])])));
    expect([midi.format, midi.division, midi.tracks.length]).toEqual([1, 60, 2]);
    const [title, tempo] = midi.tracks[0];
    expect(String.fromCharCode(...title.bytes.slice(3))).toBe("bgm/3 cue 6");
    expect(tempo.bytes).toEqual([0xff, 0x51, 3, 0x0f, 0x42, 0x40]);
    expect(midi.tracks[1].map((e) => [e.tick, e.bytes.slice(0, 3)]).slice(1)).toEqual([
      [0, [0xc0, 4]],
      [0, [0x90, 60, 99]],
      [30, [0x90, 60, 0]],
      [30, [0xff, 0x2f, 0]],
    ]);
  });

  test("loop markers", () => {
    const plain = readMidi(writeCueMidi("bgm/3", cue([], { loop: false, loopTick: 20 })));
    expect(markers(plain.tracks[0])).toEqual([]);
    const noTick = readMidi(writeCueMidi("bgm/3", cue([], { loop: true, loopTick: null })));
    expect(markers(noTick.tracks[0])).toEqual([]);
    const looped = readMidi(writeCueMidi("bgm/3", cue([], { loop: true, loopTick: 20, ticks: 120 })));
    expect(markers(looped.tracks[0])).toEqual([[20, "loopStart"], [120, "loopEnd"]]);
    const atEnd = readMidi(writeCueMidi("bgm/3", cue([], { loop: true, loopTick: 120, ticks: 120 })));
    expect(markers(atEnd.tracks[0])).toEqual([[120, "loopStart"], [120, "loopEnd"]]);
  });

  test("17 tracks reuse channel 0; empty tracks take their channel; key 127 above 115", () => {
    const tracks = Array.from({ length: 18 }, (_, k) => track(k === 1 ? [] : [0, 10, 116, 0]));
    const midi = readMidi(writeCueMidi("sys/0", cue(tracks)));
    expect(midi.tracks.length).toBe(18); // the conductor and 17 tracks with notes
    const noteOn = (t: ReadEvent[]) => t.find((e) => (e.bytes[0] & 0xf0) === 0x90)!.bytes;
    expect(noteOn(midi.tracks[1])[0]).toBe(0x90); // track 0
    expect(noteOn(midi.tracks[2])[0]).toBe(0x92); // track 2 (track 1 had no notes)
    expect(noteOn(midi.tracks[16])[0]).toBe(0x90); // track 16
    expect(noteOn(midi.tracks[1])[1]).toBe(127);
    expect(String.fromCharCode(...midi.tracks[2][0].bytes.slice(3))).toBe("02 t");
  });

  test("note offs first at equal ticks, expressions before notes, program changes only on new slots", () => {
    const t = track([0, 10, 48, 3, 10, 20, 50, 3, 20, 30, 52, 5], { exprs: [10, 200], vol: [16383, 0, 0, 8191, 1, 1] });
    const [, events] = readMidi(writeCueMidi("bgm/3", cue([t]))).tracks;
    expect(events.slice(1, -1).map((e) => [e.tick, ...e.bytes])).toEqual([
      [0, 0xc0, 3],
      [0, 0x90, 60, 127],
      [10, 0x90, 60, 0],
      [10, 0xb0, 11, 127],
      [10, 0x90, 62, 63],
      [20, 0x90, 62, 0],
      [20, 0xc0, 5],
      [20, 0x90, 64, 1],
      [30, 0x90, 64, 0],
    ]);
  });

  test("default file names", () => {
    expect(sampleFileName("bgm/47", 3)).toBe("bgm-47-slot3.wav");
    expect(cueFileName("sys/0", 12, "mid")).toBe("sys-0-cue12.mid");
  });
});

// Node's own modules, loaded when the tests run (the pages' types don't
// describe them).
const nodeModule = (name: string): Promise<any> => import(/* @vite-ignore */ name);
const { execFileSync } = await nodeModule("node:child_process");
const { existsSync, mkdtempSync, writeFileSync } = await nodeModule("node:fs");
const { tmpdir } = await nodeModule("node:os");
const { join } = await nodeModule("node:path");

describe("read back by independent tools", () => {
  const tool = (name: string): string | undefined =>
    ["/usr/bin/" + name, "/usr/local/bin/" + name].find((p) => existsSync(p));
  const midicsv = tool("midicsv");
  const ffprobe = tool("ffprobe");
  const saved = (name: string, bytes: Uint8Array): string => {
    const file = join(mkdtempSync(join(tmpdir(), "cue-")), name);
    writeFileSync(file, bytes);
    return file;
  };

  test.skipIf(!midicsv)("midicsv reads the MIDI export", () => {
    const file = saved("cue.mid", writeCueMidi("bgm/3", cue([track([0, 30, 48, 4])], { loop: true, loopTick: 20 })));
    const rows = (execFileSync(midicsv, [file], { encoding: "utf8" }) as string).split("\n").map((l) => l.trim());
    expect(rows).toContain("0, 0, Header, 1, 2, 60");
    expect(rows).toContain('1, 0, Title_t, "bgm/3 cue 6"');
    expect(rows).toContain("1, 0, Tempo, 1000000");
    expect(rows).toContain('1, 20, Marker_t, "loopStart"');
    expect(rows).toContain("2, 0, Note_on_c, 0, 60, 99");
    expect(rows).toContain("2, 30, Note_on_c, 0, 60, 0");
  });

  test.skipIf(!ffprobe)("ffprobe reads the rendered WAV", () => {
    const [l, r] = renderCue([], 0, { pitch: [], samples: [], adsr: {} }, new Map());
    const file = saved("cue.wav", encodeWav(l, r));
    const out = execFileSync(
      ffprobe,
      ["-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels,duration_ts", "-of", "default=noprint_wrappers=1", file],
      { encoding: "utf8" },
    );
    expect(out).toBe("codec_name=pcm_s16le\nsample_rate=44100\nchannels=2\nduration_ts=66150\n");
  });
});
