import { describe, expect, test } from "vitest";
import { manualClock, settle } from "./manualClock";
import {
  NO_ANSWER,
  NO_GAME,
  createScriptPoller,
  flagInWords,
  flagSwitchReason,
  pageGameFlags,
  parseFlagText,
  runningPageIndex,
  scriptLines,
  setFlagCount,
  type ScriptReport,
} from "./storyLive";
import { testStoryPage } from "./storyTestPage";

// Flag 0x086 is bit 6 of word 4; flag 0x000 bit 0 of word 0; flag 0x1FF bit 31 of word 15.
const words = (set: number[]) => {
  const w = new Array<number>(16).fill(0);
  for (const f of set) w[f >> 5] = (w[f >> 5] | (1 << (f & 31))) >>> 0;
  return w;
};

const report = (extra: Partial<ScriptReport> = {}): ScriptReport => ({
  running: false,
  pack: 7,
  entry: null,
  at: null,
  chunk: 78,
  flags: words([0, 0x86, 0x1ff]),
  ...extra,
});

const pages = [testStoryPage({ id: "7.1", pack: 7, slot: 1, script: 0x10 }), testStoryPage({ id: "7.2", pack: 7, slot: 2, script: 0x20 }), testStoryPage({ id: "8.2", pack: 8, slot: 2, script: 0x20 })];

describe("the running game's flag words", () => {
  test.each([
    [0, true],
    [0x86, true],
    [0x87, false],
    [0x1ff, true],
    [0x1fe, false],
    [0x200, null],
    [-1, null],
  ])("flag %i reads %s", (flag, want) => {
    expect(flagInWords(report().flags, flag)).toBe(want);
  });

  test("counts every set bit, the top bit of a word too", () => {
    expect(setFlagCount(words([0, 0x86, 0x1ff]))).toBe(3);
    expect(setFlagCount([0xffffffff, 0])).toBe(32);
    expect(setFlagCount([])).toBe(0);
  });
});

describe("the script the game runs", () => {
  test.each([
    ["idle", report(), -1],
    ["a page's program of its pack", report({ running: true, entry: 0x20, at: 0x24 }), 1],
    ["the same entry in another pack", report({ running: true, pack: 8, entry: 0x20 }), 2],
    ["an entry no page starts at", report({ running: true, entry: 0x30 }), -1],
    ["a running script whose entry is below its base", report({ running: true, entry: null }), -1],
  ])("%s", (_name, r, want) => {
    expect(runningPageIndex(r, pages)).toBe(want);
  });

  test("what the live card says", () => {
    expect(scriptLines(report(), pages)).toEqual({ headline: "No script runs: the game is idle.", details: "chunk 78 · npc/7 loaded · 3 flags set of 512" });
    expect(scriptLines(report({ running: true, entry: 0x20, at: 0x1b4 }), pages)).toEqual({
      headline: "Running story page 7.2 (npc/7).",
      details: "entry D+0x0020 · at D+0x01B4 · chunk 78 · npc/7 loaded · 3 flags set of 512",
    });
    expect(scriptLines(report({ running: true, entry: 0x30, at: null, chunk: 0xffff, flags: words([0]).concat([0, 0]) }), pages)).toEqual({
      headline: "Running a script of npc/7 that no story page starts.",
      details: "entry D+0x0030 · no chunk loaded · npc/7 loaded · 1 flag set of 576",
    });
    expect(scriptLines(report({ chunk: 1328 }), pages).details).toMatch(/^chunk 1328 /);
  });
});

describe("a flag switched in the game", () => {
  test.each([
    [" 0x086 ", 0x86],
    ["86", 0x86],
    ["1FF", 0x1ff],
    ["0X2a0", 0x2a0],
    ["", null],
    ["0x", null],
    ["flag", null],
    ["12345", null],
  ])("%j reads as %s", (text, want) => {
    expect(parseFlagText(text)).toBe(want);
  });

  const game = { running: true, report: report(), busy: false };
  test.each([
    ["no game", { ...game, running: false, report: null }, 0x87, true, NO_GAME],
    ["no answer yet", { ...game, report: null }, 0x87, true, NO_ANSWER],
    ["a change under way", { ...game, busy: true }, 0x87, true, "Changing the flag in the game…"],
    ["nothing typed", game, null, true, "Type a flag number in hexadecimal, such as 0x086."],
    ["past the words read", game, 0x200, true, "The game's flags read here end at 0x1FF."],
    ["set already", game, 0x86, true, "0x086 is already set in the game."],
    ["clear already", game, 0x87, false, "0x087 is already clear in the game."],
    ["a clear flag to set", game, 0x87, true, null],
    ["a set flag to clear", game, 0x86, false, null],
  ])("%s", (_name, g, flag, on, want) => {
    expect(flagSwitchReason(g, flag, on)).toBe(want);
  });

  test("a page's flags: tests, then sets and clears, each once", () => {
    expect(pageGameFlags({ tests: [0x90, 0x81], sets: [0x81, 0x95], clears: [0x90, 0x41] })).toEqual([0x90, 0x81, 0x95, 0x41]);
  });
});

describe("the script poller", () => {
  function harness() {
    const c = manualClock();
    const answers: Array<(r: ScriptReport | null) => void> = [];
    const failures: Array<(e: unknown) => void> = [];
    const seen: Array<ScriptReport | null> = [];
    let reads = 0;
    const poller = createScriptPoller({
      read: () => {
        reads++;
        return new Promise((resolve, reject) => {
          answers.push(resolve);
          failures.push(reject);
        });
      },
      onReport: (r) => seen.push(r),
      clock: c.clock,
    });
    return { c, poller, answers, failures, seen, reads: () => reads };
  }

  test("reads at once, then a second after each answer, never two at a time", async () => {
    const h = harness();
    h.poller.start();
    h.poller.start();
    expect(h.reads()).toBe(1);
    await h.c.advance(5000);
    expect(h.reads()).toBe(1);
    h.answers[0](report());
    await settle();
    expect(h.seen).toEqual([report()]);
    await h.c.advance(999);
    expect(h.reads()).toBe(1);
    await h.c.advance(1);
    expect(h.reads()).toBe(2);
    h.failures[1](new Error("gone"));
    await settle();
    expect(h.seen).toEqual([report(), null]);
  });

  test("a reading asked for while one runs comes right after it; stopped, nothing more is told", async () => {
    const h = harness();
    h.poller.start();
    void h.poller.readNow();
    void h.poller.readNow();
    h.answers[0](report());
    await settle();
    expect(h.reads()).toBe(2);
    h.poller.stop();
    h.answers[1](report({ running: true }));
    await settle();
    await h.c.advance(10000);
    expect(h.seen).toEqual([report()]);
    expect(h.reads()).toBe(2);
  });
});
