import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { LatestRun } from "./latestRun";

// A call whose answer the test gives when it likes.
function pending() {
  let answer!: (v: string) => void;
  let refuse!: (e: unknown) => void;
  const promise = new Promise<string>((a, r) => {
    answer = a;
    refuse = r;
  });
  return { promise, answer, refuse };
}

describe("a dry run after the last change", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  test("runs once, the delay after the last of several changes", async () => {
    const q = new LatestRun<string>();
    const calls: string[] = [];
    const answers: unknown[] = [];
    for (const key of ["a", "ab", "abc"]) {
      q.schedule(200, () => (calls.push(key), Promise.resolve(key)), (a) => answers.push(a));
      await vi.advanceTimersByTimeAsync(150);
    }
    expect(calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(50);
    expect(calls).toEqual(["abc"]);
    expect(answers).toEqual([{ value: "abc" }]);
  });

  test("an older answer that arrives after a newer change is dropped; the newest wins", async () => {
    const q = new LatestRun<string>();
    const first = pending();
    const second = pending();
    const answers: unknown[] = [];
    q.schedule(250, () => first.promise, (a) => answers.push(a));
    await vi.advanceTimersByTimeAsync(250);
    q.schedule(250, () => second.promise, (a) => answers.push(a));
    await vi.advanceTimersByTimeAsync(250);
    second.refuse("no");
    first.answer("old");
    await vi.runAllTimersAsync();
    expect(answers).toEqual([{ failure: "no" }]);
  });

  test("a change that can't run yet, or a cancel, drops the pending call", async () => {
    const q = new LatestRun<string>();
    const run = vi.fn(() => Promise.resolve("x"));
    const answers: unknown[] = [];
    q.schedule(200, run, (a) => answers.push(a));
    q.schedule(200, null, (a) => answers.push(a));
    await vi.advanceTimersByTimeAsync(1000);
    q.schedule(200, run, (a) => answers.push(a));
    q.cancel();
    await vi.advanceTimersByTimeAsync(1000);
    expect(run).not.toHaveBeenCalled();
    expect(answers).toEqual([]);
  });
});
