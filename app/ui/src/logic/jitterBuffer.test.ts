import { describe, expect, it } from "vitest";
import { JitterBuffer, RefreshTracker } from "./jitterBuffer";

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
    c.push(msg(1.1), 1100 + before); // a window of over a second: target = offset + min(20, (4 + 50) / 2)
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

  it("shrinks the delay by at most 0.15 ms a message", () => {
    const b = new JitterBuffer<{ emu: number; seq: number }>();
    b.push(msg(0), 0);
    const o = b.offset!;
    b.push(msg(1.2), 1200 + o - 60); // a whole window whose smallest slack was the first message's 17 ms
    expect(b.target).toBeCloseTo(o + (4 - 17) * 0.5, 6);
    expect(b.offset).toBeCloseTo(o - 0.15, 6);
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
