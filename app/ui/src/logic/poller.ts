// One reading of the back end asked for now and then every `every` ms after
// each answer, for as long as a page shows what it reads.

import type { Clock } from "./autosave";

/**
 * Reads at once and then `every` ms after each answer until stopped; a
 * reading never overlaps another: asked for while one runs, it reads once
 * more when that one ends. A failed reading goes to `onFailure` (skipped when
 * there is none); an answer that arrives after `stop` is dropped.
 */
export function createPoller<T>(deps: {
  read: () => Promise<T>;
  onReport: (report: T) => void;
  onFailure?: () => void;
  clock: Clock;
  every: number;
}) {
  let timer: unknown = null;
  let live = false;
  let reading: Promise<void> | null = null;
  let again = false;

  const schedule = () => {
    if (live) timer = deps.clock.setTimeout(() => void readNow(), deps.every);
  };

  function readNow(): Promise<void> {
    if (!live) return Promise.resolve();
    if (reading) {
      again = true;
      return reading;
    }
    if (timer !== null) deps.clock.clearTimeout(timer);
    timer = null;
    reading = (async () => {
      do {
        again = false;
        try {
          const report = await deps.read();
          if (live) deps.onReport(report);
        } catch {
          if (live) deps.onFailure?.();
        }
      } while (again && live);
    })().finally(() => {
      reading = null;
      schedule();
    });
    return reading;
  }

  return {
    start() {
      if (live) return;
      live = true;
      void readNow();
    },
    stop() {
      live = false;
      if (timer !== null) deps.clock.clearTimeout(timer);
      timer = null;
    },
    /** Reads at once (after a change), keeping the rhythm. */
    readNow,
  };
}
