import { describe, expect, it } from "vitest";
import { DEFAULT_KEYS } from "./padButtons";
import { AudioBatch, AUDIO_BATCH_MS, agoText, CONNECTION_STOPPED, controlsHint, frameHeader, gameFault, keyLabel, NO_VIEW_STATS, offlineStatus, programText, remasterTip, stateText, statusSections, volumeIcon, type PlayStatus } from "./play";

const status = (over: Partial<PlayStatus> = {}): PlayStatus => ({
  running: true,
  paused: false,
  booting: false,
  error: null,
  stopped: null,
  views: 1,
  chunk: null,
  knight: null,
  field: null,
  gamepads: [],
  cardFile: "/p/emu/card1.mcd",
  cardSaved: null,
  cardError: null,
  sectors: 1234,
  patched: 1,
  reads: 56789,
  patchedReads: 3,
  build: null,
  stateSaved: false,
  remastered: false,
  remasterBlocked: null,
  volume: 0.8,
  muted: false,
  stats: {
    frames: 123456,
    fps: 59.94,
    emuMs: 1.234,
    emuMsMax: 4.56,
    copyMs: 0.1,
    sendMs: 0.25,
    width: 320,
    height: 240,
    sent: 100,
    dropped: 2,
    host: "tw-emu-host 0.2.1",
    hostPid: 4242,
    pipeMs: 0.5,
    audio: null,
    audioError: null,
  },
  ...over,
});

const value = (s: ReturnType<typeof statusSections>, title: string, label: string) =>
  s.find((x) => x.title === title)?.rows.find((r) => r.label === label)?.value;

describe("a lost connection", () => {
  it("shows the last game read as stopped, for that reason, with none of its live figures", () => {
    const s = offlineStatus(status({ paused: true, chunk: 78, knight: [1, 2, 3], field: "mode 1", error: "unimplemented SPECIAL funct 0x01 at pc=0x801c0100 (instr=0x00000001)" }))!;
    expect([s.running, s.paused, s.chunk, s.knight, s.error, s.stopped]).toEqual([false, false, null, null, null, CONNECTION_STOPPED]);
    const sections = statusSections(s, NO_VIEW_STATS, new Date());
    expect(["State", "Speed", "Frame", "Program"].map((l) => value(sections, "Emulator", l))).toEqual(["stopped", "–", "–", "–"]);
    expect(gameFault(s)).toBeNull();
    expect(s.volume).toBe(0.8);
    expect(offlineStatus(null)).toBeNull();
  });
});

describe("Play status words", () => {
  it("names the state, booting before paused, stopped when not running", () => {
    const cases: [Partial<PlayStatus>, string][] = [
      [{}, "running"],
      [{ paused: true }, "paused"],
      [{ booting: true, paused: true }, "booting to village"],
      [{ running: false, paused: true }, "stopped"],
      [{ error: "unimplemented SPECIAL funct 0x01 at pc=0x801c0100 (instr=0x00000001)" }, "stopped on a fault"],
      [{ error: "The emulator program stopped answering." }, "running"],
    ];
    for (const [over, want] of cases) expect(stateText(status(over))).toBe(want);
  });

  it("tells a game stopped on a fault in one sentence, the emulator's text kept for the details", () => {
    const cases: [string | null, string | null][] = [
      ["unimplemented SPECIAL funct 0x01 at pc=0x801c0100 (instr=0x00000001)", "The game stopped: its code hit an instruction the console doesn't have."],
      ["unimplemented primary opcode 0x3b at pc=0x80010000 (instr=0xec000000)", "The game stopped: its code hit an instruction the console doesn't have."],
      ["unimplemented HLE BIOS call A(9Fh) name (ra=0x80001234)", "The game stopped: its code called a console system routine the emulator doesn't have."],
      ["The emulator program stopped answering.", null],
      [null, null],
    ];
    for (const [error, sentence] of cases) {
      const fault = gameFault(status({ error }));
      expect(fault?.sentence ?? null).toBe(sentence);
      if (fault) expect(fault.details).toBe(error);
    }
    expect(gameFault(status({ running: false, error: cases[0][0] }))).toBeNull();
    const s = statusSections(status({ error: cases[0][0], stats: { ...status().stats!, frames: 0, fps: 0 } }), NO_VIEW_STATS, new Date());
    expect(value(s, "Emulator", "Frame")).toBe("–");
    expect(value(s, "Emulator", "Speed")).toBe("–");
  });

  it("puts the version mark after the program's name and the pid after it", () => {
    expect(programText("tw-emu-host 0.2.1", 7)).toBe("tw-emu-host v0.2.1 · pid 7");
    expect(programText("tw-remaster 1.0", null)).toBe("tw-remaster v1.0");
    expect(programText(null, 7)).toBe("–");
  });

  it("fills the side column's rows from the status and the picture's rates", () => {
    const now = new Date("2026-01-01T12:00:00Z");
    const s = statusSections(status({ cardSaved: "2026-01-01T11:59:30Z", chunk: 12, knight: [1, -2, 3] }), { ...NO_VIEW_STATS, received: 59.96, bytes: 18_432_000 }, now);
    expect(value(s, "Emulator", "Frame")).toBe((123456).toLocaleString());
    expect(value(s, "Emulator", "Speed")).toBe("59.9 fps");
    expect(value(s, "Emulator", "Core / frame")).toBe("1.23 ms · max 4.6");
    expect(value(s, "Emulator", "Display")).toBe("320×240");
    expect(value(s, "Emulator", "Sent / dropped")).toBe("100 / 2");
    expect(value(s, "Emulator", "Pipe")).toBe("0.50 ms");
    expect(value(s, "Webview", "Received")).toBe("60.0 /s");
    expect(value(s, "Webview", "Bandwidth")).toBe("18.4 MB/s");
    expect(value(s, "Game", "Chunk")).toBe("12");
    expect(value(s, "Game", "Knight")).toBe("1, -2, 3");
    expect(value(s, "Audio", "Output")).toBe("opening…");
    expect(value(s, "Memory card", "File")).toBe("card1.mcd");
    expect(value(s, "Memory card", "Saved")).toBe("30 s ago");
    expect(value(s, "Disc", "From the project")).toBe("1 sector");
    expect(value(s, "Disc", "Reads")).toBe(`${(56789).toLocaleString()} · 3 edited`);

    const stopped = statusSections(status({ running: false, chunk: null, cardError: "disk full", patched: 2 }), NO_VIEW_STATS, now);
    expect(value(stopped, "Emulator", "Speed")).toBe("–");
    expect(value(stopped, "Emulator", "Program")).toBe("–");
    expect(value(stopped, "Emulator", "Pipe")).toBeUndefined();
    expect(value(stopped, "Game", "Chunk")).toBe("not on a field map");
    expect(value(stopped, "Audio", "Output")).toBe("–");
    expect(value(stopped, "Memory card", "Saved")).toBe("failed");
    expect(value(stopped, "Disc", "From the project")).toBe("2 sectors");

    const audio = status();
    audio.stats!.audio = { device: "Speakers", rate: 44100, channels: 2, queuedMs: 41.6, underruns: 0, adjustPpm: 12.4 };
    const a = statusSections(audio, NO_VIEW_STATS, now);
    expect(value(a, "Audio", "Format")).toBe("44.1 kHz · 2 ch");
    expect(value(a, "Audio", "Queued")).toBe("42 ms");
    expect(value(a, "Audio", "Drift fix")).toBe("+12 ppm");
  });

  it("tells a card save's age", () => {
    const now = new Date("2026-01-01T12:00:00Z");
    const cases: [string | null, string][] = [
      [null, "never"],
      ["2026-01-01T11:59:55Z", "just now"],
      ["2026-01-01T11:59:15Z", "45 s ago"],
      ["2026-01-01T11:55:00Z", "5 min ago"],
      ["2026-01-01T09:00:00Z", "3 h ago"],
    ];
    for (const [t, want] of cases) expect(agoText(t, now)).toBe(want);
  });

  it("labels keys and writes the controls hint", () => {
    const cases: [string | undefined, string][] = [
      [undefined, "—"],
      ["ArrowLeft", "←"],
      ["KeyX", "X"],
      ["Digit1", "1"],
      ["Numpad4", "Num 4"],
      ["ShiftLeft", "Left Shift"],
      ["Slash", "/"],
      ["F13", "F13"],
    ];
    for (const [code, want] of cases) expect(keyLabel(code)).toBe(want);
    expect(controlsHint(DEFAULT_KEYS)).toBe(
      "Click the picture, then: arrows d-pad · X ✕ · C ○ · Z □ · S △ · Enter START · Backspace SELECT · Q/W L1/R1 · 1/2 L2/R2.",
    );
    expect(controlsHint({ ...DEFAULT_KEYS, up: "KeyI", left: "KeyJ", down: "KeyK", right: "KeyL" })).toMatch(/^Click the picture, then: I J K L d-pad · /);
  });

  it("reads a frame message's header and picks the volume icon", () => {
    const buf = new ArrayBuffer(32);
    const v = new DataView(buf);
    v.setUint16(0, 320, true);
    v.setUint16(2, 240, true);
    v.setUint32(12, 9, true);
    v.setFloat64(16, 1234.5, true);
    v.setFloat64(24, 2.25, true);
    expect(frameHeader(buf)).toEqual({ width: 320, height: 240, seq: 9, builtMs: 1234.5, emu: 2.25 });
    expect([volumeIcon(0.8, true), volumeIcon(0, false), volumeIcon(0.3, false), volumeIcon(0.5, false)]).toEqual(["muted", "muted", "low", "full"]);
  });

  it("sends the volume range's changes within 120 ms as one call", async () => {
    const sent: unknown[] = [];
    const timers: { run: () => void; ms: number }[] = [];
    const batch = new AudioBatch((c) => sent.push(c), (run, ms) => timers.push({ run, ms }));
    batch.change({ volume: 0.5 });
    batch.change({ volume: 0.65 });
    batch.change({ volume: 0.8 });
    expect(timers.map((t) => t.ms)).toEqual([AUDIO_BATCH_MS]);
    timers[0].run();
    expect(sent).toEqual([{ volume: 0.8 }]);
    await Promise.resolve();
    batch.change({ muted: true });
    batch.change({ volume: 0.3 });
    timers[1].run();
    expect(sent[1]).toEqual({ muted: true, volume: 0.3 });
    expect(timers).toHaveLength(2);
  });

  it("sends a batch only once the one before it is answered, and keeps unanswered changes", async () => {
    const sent: unknown[] = [];
    const answers: (() => void)[] = [];
    const calls: Promise<void>[] = [];
    const timers: (() => void)[] = [];
    const batch = new AudioBatch(
      (c) => {
        sent.push(c);
        const call = new Promise<void>((resolve) => answers.push(resolve));
        calls.push(call);
        return call;
      },
      (run) => timers.push(run),
    );
    batch.change({ muted: true });
    timers[0]();
    expect(sent).toEqual([{ muted: true }]);
    // Unmute while Mute is still on its way: it waits for Mute's answer.
    batch.change({ muted: false });
    timers[1]();
    expect(sent).toHaveLength(1);
    expect(batch.unconfirmed()).toEqual({ muted: false });
    answers[0]();
    await calls[0]; // the batch's own handler of this answer runs first
    expect(sent).toEqual([{ muted: true }, { muted: false }]);
    // A change while Unmute is on its way waits for its own 120 ms and that answer.
    batch.change({ volume: 0.4 });
    expect(timers).toHaveLength(3);
    expect(batch.unconfirmed()).toEqual({ muted: false, volume: 0.4 });
    answers[1]();
    await calls[1]; // the batch's own handler of this answer runs first
    expect(sent).toHaveLength(2);
    timers[2]();
    expect(sent[2]).toEqual({ volume: 0.4 });
    answers[2]();
    await calls[2]; // the batch's own handler of this answer runs first
    expect(batch.unconfirmed()).toEqual({});
  });

  it("goes on after a batch whose call threw or was refused", async () => {
    const sent: unknown[] = [];
    const timers: (() => void)[] = [];
    let mode: "throw" | "reject" | "ok" = "throw";
    const refusals: Promise<never>[] = [];
    const batch = new AudioBatch(
      (c) => {
        sent.push(c);
        if (mode === "throw") throw new Error("gone");
        if (mode === "reject") {
          const refused = Promise.reject(new Error("refused"));
          refusals.push(refused);
          return refused;
        }
        return undefined;
      },
      (run) => timers.push(run),
    );
    batch.change({ volume: 0.1 });
    timers[0]();
    mode = "reject";
    batch.change({ volume: 0.2 });
    timers[1]();
    await refusals[0].catch(() => {}); // the batch's own handler of the refusal runs first
    mode = "ok";
    batch.change({ volume: 0.3 });
    timers[2]();
    expect(sent).toEqual([{ volume: 0.1 }, { volume: 0.2 }, { volume: 0.3 }]);
  });
});

describe("the Remastered switch's hover text", () => {
  it.each([
    [{ remastered: false, remasterBlocked: null }, null, "Play in Tarnwick Remaster's own window: drawn natively, lit, widescreen"],
    [{ remastered: false, remasterBlocked: "The remaster player isn't installed." }, null, "The remaster player isn't installed."],
    [{ remastered: true, remasterBlocked: null }, null, "Back to the built-in emulator"],
    [{ remastered: false, remasterBlocked: null }, "Waiting for Sync project to finish.", "Waiting for Sync project to finish."],
  ] as const)("%j while %s", (s, busy, tip) => {
    expect(remasterTip(s, busy)).toBe(tip);
  });
});
