import { describe, expect, it } from "vitest";
import { JitterBuffer, lowSlack, RefreshTracker } from "./jitterBuffer";

const msg = (emu: number, seq = 0) => ({ emu, seq });

describe("JitterBuffer", () => {
  it("resynchronises on the first message with 17 ms of delay and shows it once due", () => {
    const b = new JitterBuffer<{ emu: number; seq: number }>();
    expect(b.pick(0)).toBeNull();
    b.push(msg(1, 1), 1000);
    expect(b.offset).toBeCloseTo(17, 9);
    expect(b.pick(1016)).toBeNull();
    expect(b.pick(1017)?.seq).toBe(1);
    const c = b.read();
    expect(c).toMatchObject({ received: 1, shown: 1, resyncs: 1, late: 0 });
    expect(b.read().received).toBe(0);
  });

  it("starts over when the emulated time goes back (a reset or a state load), dropping the queue", () => {
    const b = new JitterBuffer<{ emu: number; seq: number }>();
    b.push(msg(10, 1), 0);
    b.push(msg(10.016, 2), 16);
    expect(b.queue).toHaveLength(2);
    b.push(msg(0.5, 3), 32);
    expect(b.queue.map((m) => m.seq)).toEqual([3]);
    expect(b.offset).toBeCloseTo(32 + 17 - 500, 9);
    expect(b.read().resyncs).toBe(2);
  });

  it("resynchronises a message over 80 ms late; one 50 ms late counts late and raises the target at the next window", () => {
    const b = new JitterBuffer<{ emu: number; seq: number }>();
    b.push(msg(0), 0);
    const offset = b.offset!;
    // 100 ms late: the emulated time is 0.1 s, the clock says 217 ms.
    b.push(msg(0.1), 100 + offset + 100);
    expect(b.read().resyncs).toBe(2);

    const c = new JitterBuffer<{ emu: number; seq: number }>();
    c.push(msg(0), 0); // offset 17, window from 0
    c.push(msg(0.1), 117 + 50); // 50 ms late
    const counts = c.read();
    expect(counts.late).toBe(1);
    expect(counts.resyncs).toBe(1);
    const before = c.offset!;
    c.push(msg(1.1), 1100 + before); // a window of over a second: target = offset + min(20, 1 + 50)
    expect(c.target).toBeCloseTo(before + 20, 6);
    expect(c.offset).toBeCloseTo(before + 2, 6); // grows at most 2 ms a message
  });

  it("starts over when a message would wait more than 100 ms (an emulator catching up)", () => {
    const b = new JitterBuffer<{ emu: number; seq: number }>();
    b.push(msg(0, 1), 0); // offset 17
    b.push(msg(0.09, 2), 6); // due at 107: waits 101 ms
    expect(b.queue.map((m) => m.seq)).toEqual([2]);
    expect(b.offset).toBeCloseTo(6 + 17 - 90, 9);
    b.push(msg(0.18, 3), 6 + 80); // due at 113: waits 27 ms, kept
    expect(b.read().resyncs).toBe(2);
  });

  it("shrinks the delay by at most 0.5 ms a message", () => {
    const b = new JitterBuffer<{ emu: number; seq: number }>();
    b.push(msg(0), 0);
    const o = b.offset!;
    b.push(msg(1.2), 1200 + o - 60); // a whole window whose low slack was the first message's 17 ms
    expect(b.target).toBeCloseTo(o + 1 - 17, 6);
    expect(b.offset).toBeCloseTo(o - 0.5, 6);
  });

  it("takes as the window's low slack the one only a tenth of its messages fall below", () => {
    expect(lowSlack([5])).toBe(5);
    expect(lowSlack([9, -50, 3, 4, 5, 6, 7, 8, 2])).toBe(-50); // nine: the smallest
    expect(lowSlack([9, -50, 3, 4, 5, 6, 7, 8, 2, 10])).toBe(2); // ten: one straggler left out
    expect(lowSlack(Array.from({ length: 60 }, (_, i) => (i < 6 ? -30 : 10 + i)))).toBe(16);
  });

  it("of three due messages skips one and shows the older of the other two", () => {
    const b = new JitterBuffer<{ emu: number; seq: number }>();
    b.push(msg(0, 1), 0);
    b.push(msg(0.001, 2), 1);
    b.push(msg(0.002, 3), 2);
    expect(b.pick(1000)?.seq).toBe(2);
    expect(b.pick(1000)?.seq).toBe(3);
    expect(b.read()).toMatchObject({ skipped: 1, shown: 2 });
  });

  it("keeps at most eight messages, counting the overflow", () => {
    const b = new JitterBuffer<{ emu: number; seq: number }>();
    for (let i = 0; i < 10; i++) b.push(msg(i / 1000, i), i);
    expect(b.queue.map((m) => m.seq)).toEqual([2, 3, 4, 5, 6, 7, 8, 9]);
    expect(b.read().overflow).toBe(2);
  });
});

/** The console's field: a picture every 16.87 ms of emulated time. */
const FIELD_MS = 16.866;
const REFRESH_MS = 1000 / 60;

/**
 * A stream of pictures on a fake clock: picture i is built at i fields and
 * arrives `transit(i)` ms later, or with the picture before it when that one
 * arrives later still (one channel keeps the order); the display refreshes
 * at 60 Hz. Answers, per second of the run, the mean time from a picture's
 * arrival to its draw and the buffer's mean slack (how long before being due
 * the pictures arrived: the delay it adds), how many were shown, and the
 * counters of the whole run.
 */
function play(seconds: number, transit: (i: number) => number) {
  const b = new JitterBuffer<{ emu: number; seq: number }>();
  const count = Math.floor((seconds * 1000) / FIELD_MS);
  const arrivals: number[] = [];
  for (let i = 0; i < count; i++) arrivals.push(Math.max(arrivals.at(-1) ?? 0, i * FIELD_MS + transit(i)));
  const waits: number[][] = Array.from({ length: seconds }, () => []);
  const slack: number[] = [];
  const total = { skipped: 0, overflow: 0, resyncs: 0 };
  const take = () => {
    const c = b.read();
    slack.push(c.slackSum / Math.max(c.slackCount, 1));
    total.skipped += c.skipped;
    total.overflow += c.overflow;
    total.resyncs += c.resyncs;
  };
  let next = 0;
  let shown = 0;
  for (let t = 5; t < seconds * 1000 + 200; t += REFRESH_MS) {
    while (next < count && arrivals[next] <= t) {
      b.push(msg((next * FIELD_MS) / 1000, next), arrivals[next]);
      next += 1;
    }
    if (Math.floor(t / 1000) > slack.length) take();
    const m = b.pick(t);
    if (!m) continue;
    shown += 1;
    waits[Math.min(seconds - 1, Math.floor((m.seq * FIELD_MS) / 1000))].push(t - arrivals[m.seq]);
  }
  const mean = (v: number[]) => v.reduce((a, x) => a + x, 0) / Math.max(v.length, 1);
  return { meanWait: waits.map(mean), slack, shown, count, counts: total };
}

describe("JitterBuffer on a fake clock", () => {
  // Without delay of its own a picture waits for the next refresh only: half
  // a refresh on average.
  it("adds no delay to pictures that arrive regularly, once the first seconds are past", () => {
    const run = play(8, () => 3);
    expect(run.shown).toBe(run.count);
    expect(run.counts).toEqual({ skipped: 0, overflow: 0, resyncs: 1 });
    expect(run.slack[0]).toBeGreaterThan(10);
    expect(run.meanWait[0]).toBeGreaterThan(REFRESH_MS);
    for (const s of run.slack.slice(3)) expect(s).toBeLessThan(1.5);
    for (const wait of run.meanWait.slice(3)) expect(wait).toBeLessThan(REFRESH_MS / 2 + 3);
  });

  // A straggler is shown late, and so are the pictures it holds back; the
  // pictures on time are not delayed for them.
  it.each([
    ["one picture a second 30 ms late", (i: number) => (i % 59 === 30 ? 33 : 3)],
    ["five pictures a second 12 ms late", (i: number) => (i % 12 === 7 ? 15 : 3)],
  ])("adds no delay for %s", (_name, transit) => {
    const run = play(8, transit);
    expect(run.counts).toMatchObject({ overflow: 0, resyncs: 1 });
    // At most one picture a second skipped, where a straggler arrived with two behind it.
    expect(run.counts.skipped).toBeLessThanOrEqual(8);
    expect(run.shown).toBe(run.count - run.counts.skipped);
    for (const s of run.slack.slice(3)) expect(s).toBeLessThan(1.5);
  });

  // A start: the host had four pictures waiting, and they come in a burst,
  // the first 40 ms after it was built; then every picture on time.
  it("measures the start's delay from its most punctual picture, not from a late first one", () => {
    const burst = (i: number) => (i < 4 ? 40 - 12 * i : 3);
    const run = play(4, burst);
    expect(run.shown).toBe(run.count - run.counts.skipped);
    expect(run.counts).toMatchObject({ overflow: 0, resyncs: 1 });
    expect(run.counts.skipped).toBeLessThanOrEqual(2);
    // 17 ms of delay in the first second and the wait for the refresh, not the burst's 37 ms more.
    expect(run.slack[0]).toBeLessThan(18);
    expect(run.meanWait[0]).toBeLessThan(17 + REFRESH_MS + 2);
    for (const s of run.slack.slice(2)) expect(s).toBeLessThan(1.5);
  });

  it("delays every picture when many arrive late, so that they are shown evenly", () => {
    // Every third picture 12 ms late: the delay covers them.
    const run = play(8, (i) => (i % 3 === 0 ? 15 : 3));
    expect(run.shown).toBe(run.count);
    expect(run.counts).toEqual({ skipped: 0, overflow: 0, resyncs: 1 });
    for (const s of run.slack.slice(3)) expect(s).toBeGreaterThan(4);
  });
});

describe("RefreshTracker", () => {
  it("follows short intervals by 5 % and counts the refreshes a long one missed", () => {
    const t = new RefreshTracker();
    t.tick(0);
    t.tick(20);
    expect(t.estimate).toBeCloseTo(1000 / 60 + 0.05 * (20 - 1000 / 60), 9);
    const e = t.estimate;
    t.tick(20 + 4 * e);
    expect(t.missed).toBe(3);
    expect(t.estimate).toBe(e);
  });
});
