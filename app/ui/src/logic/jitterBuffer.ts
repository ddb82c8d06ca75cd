// The Play picture's jitter buffer: pictures arrive unevenly and are shown
// when their emulated time is due on the page's clock. `offset` maps emulated
// milliseconds onto the page's clock; it creeps towards a target delay chosen
// once a second, growing by up to 2 ms and shrinking by at most 0.5 ms per
// message. The target leaves about 1 ms of slack to the window's low slack:
// the slack that only a tenth of its messages fall below, so a regular stream
// is shown at the first refresh after each picture arrives, and a few
// stragglers a second (a busy machine) are shown late instead of delaying every
// picture. A reset or a state load (an emulated time that goes back), a message
// more than 80 ms late, or one that would wait more than 100 ms (an emulator
// catching up after it fell behind: eight queued messages can't hold that)
// starts over with about 17 ms of delay. Until the first window after a start
// has closed, that delay is kept for the most punctual message: the first
// pictures of a start often come in a burst, late, and a delay measured from
// them would hold every picture after them for seconds.

export interface Timed {
  /** Emulated seconds. */
  emu: number;
}

export interface JitterCounts {
  received: number;
  shown: number;
  skipped: number;
  late: number;
  overflow: number;
  resyncs: number;
  slackSum: number;
  slackCount: number;
}

export const JITTER_QUEUE = 8;
const RESYNC_LAG_MS = 80;
const RESYNC_EARLY_MS = 100;
const RESYNC_DELAY_MS = 17;
const WINDOW_MS = 1000;
/** The slack the target leaves to the window's low slack. */
const AIM_MS = 1;
const GROW_MS = 2;
const SHRINK_MS = 0.5;

/** The window's low slack: the one that only a tenth of its messages fall below. */
export function lowSlack(slacks: readonly number[]): number {
  const sorted = [...slacks].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 10)];
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

const noCounts = (): JitterCounts => ({ received: 0, shown: 0, skipped: 0, late: 0, overflow: 0, resyncs: 0, slackSum: 0, slackCount: 0 });

export class JitterBuffer<M extends Timed> {
  queue: M[] = [];
  offset: number | null = null;
  target = 0;
  lastEmu: number | null = null;
  private windowStart = 0;
  private resyncAt = 0;
  private windowSlacks: number[] = [];
  private counts = noCounts();

  push(m: M, now: number): void {
    const c = this.counts;
    c.received += 1;
    const at = m.emu * 1000;
    let offset = this.offset;
    const lag = offset === null ? 0 : now - (at + offset);
    if (offset === null || (this.lastEmu !== null && m.emu < this.lastEmu) || lag > RESYNC_LAG_MS || -lag > RESYNC_EARLY_MS) {
      offset = now + RESYNC_DELAY_MS - at;
      this.target = offset;
      this.queue = [];
      this.windowStart = now;
      this.resyncAt = now;
      this.windowSlacks = [];
      c.resyncs += 1;
    } else if (now - this.resyncAt < WINDOW_MS && at + offset - now > RESYNC_DELAY_MS) {
      // Earlier than the one the delay was measured from: measure it from this one.
      offset = now + RESYNC_DELAY_MS - at;
      this.target = offset;
    }
    this.lastEmu = m.emu;
    const slack = at + offset - now;
    c.slackSum += slack;
    c.slackCount += 1;
    if (slack < 0) c.late += 1;
    this.windowSlacks.push(slack);
    if (now - this.windowStart >= WINDOW_MS) {
      this.target = offset + clamp(AIM_MS - lowSlack(this.windowSlacks), -20, 20);
      this.windowStart = now;
      this.windowSlacks = [];
    }
    this.offset = offset + clamp(this.target - offset, -SHRINK_MS, GROW_MS);
    this.queue.push(m);
    if (this.queue.length > JITTER_QUEUE) {
      this.queue.shift();
      c.overflow += 1;
    }
  }

  /** The message to draw at refresh time `now`, if one is due. */
  pick(now: number): M | null {
    if (this.offset === null) return null;
    let due = 0;
    while (due < this.queue.length && this.queue[due].emu * 1000 + this.offset <= now) due += 1;
    while (due > 2) {
      this.queue.shift();
      due -= 1;
      this.counts.skipped += 1;
    }
    if (due === 0) return null;
    this.counts.shown += 1;
    return this.queue.shift() ?? null;
  }

  /** The counters since the last read; starts new ones. */
  read(): JitterCounts {
    const out = this.counts;
    this.counts = noCounts();
    return out;
  }
}

/** Display refreshes: an estimate of the interval, and the refreshes missed. */
export class RefreshTracker {
  estimate = 1000 / 60;
  missed = 0;
  private last: number | null = null;

  tick(now: number): void {
    if (this.last !== null) {
      const interval = now - this.last;
      if (interval < 1.5 * this.estimate) this.estimate += 0.05 * (interval - this.estimate);
      else this.missed += Math.round(interval / this.estimate) - 1;
    }
    this.last = now;
  }
}
