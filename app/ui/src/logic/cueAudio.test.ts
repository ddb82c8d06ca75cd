import { describe, expect, test } from "vitest";
import { aliasText, silentSlotsText, startVoice, tracksText, type SlotBuffer } from "./cueAudio";
import type { PlayNote } from "./cuePlayback";

// A stand-in audio graph that records what the voice schedules.
function fakeGraph() {
  const calls: unknown[][] = [];
  const param = (name: string) => ({
    value: 0,
    setValueAtTime: (v: number, t: number) => calls.push([name, "set", v, t]),
    linearRampToValueAtTime: (v: number, t: number) => calls.push([name, "ramp", v, t]),
    setTargetAtTime: (v: number, t: number, c: number) => calls.push([name, "target", v, t, c]),
    cancelAndHoldAtTime: (t: number) => calls.push([name, "hold", t]),
    cancelScheduledValues: (t: number) => calls.push([name, "cancel", t]),
  });
  const node = <T extends object>(extra: T) => ({ connect: (n: unknown) => n, disconnect: () => undefined, ...extra });
  const source = node({
    buffer: null as unknown,
    loop: false,
    loopStart: 0,
    loopEnd: 0,
    playbackRate: param("rate"),
    onended: null as unknown,
    start: (t: number) => calls.push(["source", "start", t]),
    stop: (t: number) => calls.push(["source", "stop", t]),
  });
  const gain = node({ gain: param("gain") });
  const pan = node({ pan: param("pan") });
  const ctx = {
    createBufferSource: () => source,
    createGain: () => gain,
    createStereoPanner: () => pan,
  } as unknown as BaseAudioContext;
  return { ctx, calls, source, pan };
}

const note = (extra: Partial<PlayNote> = {}): PlayNote => ({ start: 0, end: 60, note: 60, slot: 1, pitch: 8192, l: 16384, r: 0, cut: false, ...extra });
const slot = (loopStart: number | null): SlotBuffer => ({ buffer: { duration: 2 } as AudioBuffer, loopStart });
const round = (calls: unknown[][]) => calls.map((c) => c.map((v) => (typeof v === "number" ? +v.toFixed(6) : v)));

describe("one voice on the audio graph", () => {
  test("attack, decay toward the sustain level, fade, then the release at the held time", () => {
    const g = fakeGraph();
    const adsr = { ms: [10, 300, 0, 200], sustainLevel: 50, sustainFadeMs: 800 };
    startVoice(g.ctx, {} as AudioNode, slot(441), note(), adsr, 5, 1);
    expect(g.source.playbackRate.value).toBe(2); // pitch 8192 plays at twice 44.1 kHz
    expect(g.source.loop).toBe(true);
    expect(g.source.loopStart).toBeCloseTo(0.01, 9);
    expect(g.source.loopEnd).toBe(2);
    expect(g.pan.pan.value).toBe(-1); // all left
    expect(round(g.calls)).toEqual([
      ["gain", "set", 0, 5],
      ["gain", "ramp", 1, 5.01],
      ["gain", "target", 0.5, 5.01, 0.1],
      ["gain", "target", 0, 5.31, 0.2],
      ["gain", "hold", 6],
      ["gain", "target", 0, 6, 0.05],
      ["source", "start", 5],
      ["source", "stop", 6.22],
    ]);
  });

  test("a cut note releases in 6 ms; without an envelope the defaults hold; a short note still attacks", () => {
    const g = fakeGraph();
    startVoice(g.ctx, {} as AudioNode, slot(null), note({ cut: true, l: 8192, r: 8192 }), undefined, 0, 0.001);
    expect(g.source.loop).toBe(false);
    expect(g.pan.pan.value).toBe(0);
    expect(round(g.calls)).toEqual([
      ["gain", "set", 0, 0],
      ["gain", "ramp", 0.5, 0.002],
      ["gain", "hold", 0.002],
      ["gain", "target", 0, 0.002, 0.0015],
      ["source", "start", 0],
      ["source", "stop", 0.028],
    ]);
  });
});

test("a song import that plays empty sample slots warns before the import, in one sentence", () => {
  expect(silentSlotsText([], [1, 2])).toBeNull();
  // An empty slot can't take a replaced sample: the warning points at the slots that have one.
  expect(silentSlotsText([0], [1, 2, 3, 4])).toBe("Slot 0 holds no sample: the notes on it play silence. This bank's samples are in slots 1–4: let the song's program play one of them instead.");
  expect(silentSlotsText([2, 9], [1, 3, 4, 7])).toBe("Slots 2, 9 hold no sample: the notes on them play silence. This bank's samples are in slots 1, 3, 4, 7: let the song's program play one of them instead.");
  expect(silentSlotsText([0], [5])).toBe("Slot 0 holds no sample: the notes on it play silence. This bank's samples are in slot 5: let the song's program play one of them instead.");
  expect(silentSlotsText([0], [])).toBe("Slot 0 holds no sample: the notes on it play silence. This bank has no sample at all, so the song plays nothing.");
  expect(aliasText([])).toBe("");
  expect(aliasText([3])).toBe(" Slot 3 plays the same sound and changes too.");
  expect(aliasText([3, 5])).toBe(" Slots 3, 5 play the same sound and change too.");
  // A converted song keeps 24 tracks and deals its notes over as many as it needs.
  const track = (notes: number) => ({ notes: new Array(notes * 4).fill(0) });
  expect(tracksText([track(4), ...Array.from({ length: 23 }, () => track(0))])).toBe("24 (1 with notes)");
  expect(tracksText([track(1), track(2)])).toBe("2");
});
