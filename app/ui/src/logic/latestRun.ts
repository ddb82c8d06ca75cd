// A call made a moment after the last change of what it depends on, where
// only the answer to the newest change counts (the Audio page's dry runs).

export class LatestRun<T> {
  private asked = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;

  /**
   * Forgets every earlier call and, unless `run` is null, calls it `delay` ms
   * from now; `onAnswer` gets its result or failure only while it is the
   * newest.
   */
  schedule(delay: number, run: (() => Promise<T>) | null, onAnswer: (answer: { value: T } | { failure: unknown }) => void): void {
    const ask = ++this.asked;
    this.cancelTimer();
    if (run === null) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      run().then(
        (value) => ask === this.asked && onAnswer({ value }),
        (failure) => ask === this.asked && onAnswer({ failure: failure ?? new Error("failed") }),
      );
    }, delay);
  }

  /** Drops the pending call and any answer still on its way. */
  cancel(): void {
    this.asked++;
    this.cancelTimer();
  }

  private cancelTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
