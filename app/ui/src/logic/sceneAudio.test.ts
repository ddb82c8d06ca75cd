import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { BankView } from "../ipc/audio";
import { readSceneSounds, SceneSoundPlayer, type SceneSounds } from "./sceneAudio";
import { planLine } from "./sceneSound";

// The audio commands as the disc under test answers them.
const ipc = vi.hoisted(() => ({ banks: null as unknown, views: new Map<string, unknown>(), samples: [] as string[] }));
vi.mock("../ipc/audio", () => ({
  audioBanks: async () => {
    if (ipc.banks instanceof Error) throw { code: "NO_DISC", message: "No disc is open." };
    return ipc.banks;
  },
  audioBank: async (id: string) => {
    const v = ipc.views.get(id);
    if (!v) throw { code: "AUDIO_BAD_BANK", message: `${id} has no TSQ/TVB pair where expected` };
    return v;
  },
  readSlotSounds: async (view: { id: string }, slots: Iterable<number>) => {
    const out = new Map();
    for (const s of slots) {
      ipc.samples.push(`${view.id}#${s}`);
      out.set(s, { pcm: new Int16Array(4), looped: false, loopStart: null, silent: false });
    }
    return out;
  },
}));
import type { CuePlan } from "./sceneSound";

// A stand-in audio context that keeps every voice it makes, with the times each was stopped at.
function fakeContext() {
  const voices: { bank: unknown; stops: number[] }[] = [];
  const masterTargets: number[] = [];
  const param = (record?: number[]) => ({
    value: 1,
    setValueAtTime: () => undefined,
    linearRampToValueAtTime: () => undefined,
    setTargetAtTime: (v: number) => record?.push(v),
    cancelAndHoldAtTime: () => undefined,
    cancelScheduledValues: () => undefined,
  });
  const node = <T extends object>(extra: T) => ({ connect: (n: unknown) => n, disconnect: () => undefined, ...extra });
  let gains = 0;
  const ctx = {
    currentTime: 10,
    destination: {},
    createGain: () => node({ gain: param(gains++ === 0 ? masterTargets : undefined) }),
    createStereoPanner: () => node({ pan: param() }),
    createBuffer: (_c: number, n: number) => ({ duration: n / 44100, copyToChannel: () => undefined }),
    createBufferSource: () => {
      const voice = { bank: null as unknown, stops: [] as number[] };
      voices.push(voice);
      return node({
        set buffer(b: unknown) {
          voice.bank = b;
        },
        loop: false,
        playbackRate: param(),
        addEventListener: () => undefined,
        start: () => undefined,
        stop: (t: number) => voice.stops.push(t),
      });
    },
  } as unknown as AudioContext;
  return { ctx, voices, masterTargets };
}

// Two banks of one effect cue each, playing slot 1 for half a second.
const bank = (id: string): BankView =>
  ({
    id,
    samples: [null, { bytes: 16, looped: false, silent: false, adsr: null }],
    adsr: {},
    pitch: [],
    cues: [{ cue: 1, kind: "sfx", ticks: 30, loop: false, loopTick: null, tracks: [{ label: "", notes: [0, 30, 48, 1], exprs: [] }] }],
  }) as unknown as BankView;
const sound = { pcm: new Int16Array(64), looped: false, loopStart: null, silent: false };
const sounds: SceneSounds = {
  plans: [],
  banks: new Map([
    ["sys/8", bank("sys/8")],
    ["bgm/5", bank("bgm/5")],
  ]),
  sounds: new Map([
    ["sys/8", new Map([[1, sound]])],
    ["bgm/5", new Map([[1, sound]])],
  ]),
};
const cue = { frame: 0, kind: "sfx" as const, id: 0 };
const plan = (action: CuePlan["action"]): CuePlan => ({ cue, action });
const field = plan({ kind: "play", bank: "sys/8", cue: 1, slot: 4 });
const music = plan({ kind: "play", bank: "bgm/5", cue: 1, slot: 2 });

describe("the scene's player", () => {
  beforeEach(() => vi.stubGlobal("window", { setInterval: () => 1, clearInterval: () => undefined }));
  afterEach(() => vi.unstubAllGlobals());
  const never = () => false;

  test("fades, resets and loads stop only the music slots' cues; a pause stops every cue", () => {
    const g = fakeContext();
    const player = new SceneSoundPlayer(g.ctx, sounds, false);
    expect([player.run(field, never), player.run(music, never)]).toEqual(["started", "started"]);
    expect(g.voices).toHaveLength(2);
    // Each voice schedules its own end when it starts; a stop adds one more.
    expect(g.voices.map((v) => v.stops.length)).toEqual([1, 1]);
    expect(player.run(plan({ kind: "fade" }), never)).toBe("stopped");
    expect(g.voices.map((v) => v.stops.length)).toEqual([1, 2]);
    expect(player.run(plan({ kind: "fade" }), never)).toBe("nothing");
    expect(player.run(plan({ kind: "reset" }), never)).toBe("nothing");
    expect(player.run(plan({ kind: "load", bank: "bgm/47", slots: [2] }), never)).toBe("nothing");
    expect(player.run(music, never)).toBe("started");
    expect(player.run(plan({ kind: "load", bank: "bgm/57", slots: [1, 2] }), never)).toBe("stopped");
    expect(g.voices.map((v) => v.stops.length)).toEqual([1, 2, 2]);
    expect(player.run(plan({ kind: "missing", why: "sys/8 has no cue 7" }), never)).toBe("nothing");
    expect(player.run(plan({ kind: "play", bank: "npcsnd/1", cue: 1, slot: 3 }), never)).toBe("nothing");
    player.stopAll();
    expect(g.voices.map((v) => v.stops.length)).toEqual([2, 2, 2]);
  });

  test("muting glides the player's own gain to silence and back", () => {
    const g = fakeContext();
    const player = new SceneSoundPlayer(g.ctx, sounds, true);
    player.setMuted(false);
    player.setMuted(true);
    expect(g.masterTargets).toEqual([1, 0]);
  });
});

describe("reading the banks a playback's cues play", () => {
  const report = {
    areaBgm: 5,
    cues: [
      { frame: 2, kind: "sfx" as const, id: 0x0401 },
      { frame: 3, kind: "sfx" as const, id: 0x0401 },
      { frame: 4, kind: "sfx" as const, id: 0x0407 },
      { frame: 5, kind: "sfx" as const, id: 0x0201 },
      { frame: 6, kind: "bgmLoad" as const, file: 47 },
    ],
  };
  beforeEach(() => {
    ipc.banks = [
      { id: "sys/8", kind: "fieldSe", index: 8, soundSlot: 4 },
      { id: "bgm/5", kind: "music", index: 5, soundSlot: 2 },
    ];
    ipc.views = new Map([["sys/8", bank("sys/8")]]);
    ipc.samples = [];
  });

  test("each cue's line, with each slot's samples read once", async () => {
    const got = await readSceneSounds(report, 3);
    expect(got.plans.map(planLine)).toEqual([
      "Frame 2: sfx 0x0401 plays cue 1 of sys/8",
      "Frame 3: sfx 0x0401 plays cue 1 of sys/8",
      "Frame 4: no sound for sfx 0x0407: sys/8 has no cue 7",
      "Frame 5: no sound for sfx 0x0201: bgm/5 can't be read: bgm/5 has no TSQ/TVB pair where expected",
      "Frame 6: music file 47 loads (bgm/47 into sound slot 2)",
    ]);
    expect(ipc.samples).toEqual(["sys/8#1"]);
    expect([...got.banks.keys()]).toEqual(["sys/8"]);
  });

  test("without the bank list every sound says why; the loads stay", async () => {
    ipc.banks = new Error();
    const got = await readSceneSounds(report, 3);
    const why = "the sound banks can't be read: No disc is open";
    expect(got.plans.map((p) => p.action)).toEqual([...Array(4).fill({ kind: "missing", why }), { kind: "load", bank: "bgm/47", slots: [2] }]);
    expect(planLine(got.plans[0])).toBe(`Frame 2: no sound for sfx 0x0401: ${why}`);
  });
});
