// The pages' shared save scheduler: a page hands it its commit, calls
// `schedule` after each change, and the scheduler runs the commit 2 seconds
// after the last change, at the latest 10 seconds after the first change still
// waiting; one run at a time, and a run asked for during a run follows it.

import { toCommandError } from "../ipc/errors";

export const QUIET_MS = 2000;
export const LONGEST_WAIT_MS = 10_000;

export type SaveStatus =
  | { kind: "idle" }
  | { kind: "pending" }
  | { kind: "saving" }
  | { kind: "saved"; note?: string }
  | { kind: "error"; message: string }
  | { kind: "noProject" }
  | { kind: "readOnly" };

/** The indicator's text; "noProject" also offers a way to the projects page. */
export function saveStatusLabel(status: SaveStatus): string {
  switch (status.kind) {
    case "idle":
      return "";
    case "pending":
    case "saving":
      return "Saving…";
    case "saved":
      return status.note ? `Autosaved · ${status.note}` : "Autosaved";
    case "error":
      return `Not saved · ${status.message}`;
    case "noProject":
      return "Open or create a project to save edits";
    case "readOnly":
      return "Read-only";
  }
}

/** What a commit answers: nothing, or a note shown after "Autosaved · ". */
export type Commit = () => Promise<string | void>;

export interface Clock {
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const realClock: Clock = {
  now: () => Date.now(),
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** The status a failed commit leaves: the project and read-only refusals have their own. */
export function failureStatus(error: unknown): SaveStatus {
  const e = toCommandError(error);
  if (e.code === "NO_PROJECT") return { kind: "noProject" };
  if (e.code === "RELEASE_READ_ONLY") return { kind: "readOnly" };
  return { kind: "error", message: e.message };
}

export class AutosaveScheduler {
  private statusNow: SaveStatus = { kind: "idle" };
  private readonly listeners = new Set<() => void>();
  private timer: unknown = null;
  private firstWaiting: number | null = null;
  private running: Promise<void> | null = null;
  private again = false;
  private closed = false;

  constructor(
    private commit: Commit,
    private readonly clock: Clock = realClock,
  ) {}

  /** The page's newest commit: a run always calls the one handed last. */
  setCommit(commit: Commit): void {
    this.commit = commit;
  }

  status(): SaveStatus {
    return this.statusNow;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  /** Whether a change is waiting for its run or a run is under way. */
  busy(): boolean {
    return this.timer !== null || this.running !== null || this.again;
  }

  /** A change happened: the commit runs after the quiet time, or the longest wait. */
  schedule(): void {
    if (this.closed) return;
    const now = this.clock.now();
    if (this.firstWaiting === null) this.firstWaiting = now;
    // A project or read-only refusal stays shown until a run succeeds.
    if (this.statusNow.kind !== "noProject" && this.statusNow.kind !== "readOnly") this.setStatus({ kind: "pending" });
    if (this.running) {
      this.again = true;
      return;
    }
    this.arm(now);
  }

  /** Runs a waiting commit at once; answers when every asked-for run has ended. */
  async flush(): Promise<void> {
    if (this.timer !== null) {
      this.clock.clearTimeout(this.timer);
      this.timer = null;
      this.start();
    }
    while (this.running) await this.running;
  }

  /** The page closes: a waiting run goes now; nothing is scheduled after it. */
  close(): Promise<void> {
    const done = this.flush();
    this.closed = true;
    return done;
  }

  private arm(now: number): void {
    if (this.timer !== null) this.clock.clearTimeout(this.timer);
    const waited = now - (this.firstWaiting ?? now);
    const delay = Math.max(0, Math.min(QUIET_MS, LONGEST_WAIT_MS - waited));
    this.timer = this.clock.setTimeout(() => {
      this.timer = null;
      this.start();
    }, delay);
  }

  private start(): void {
    this.firstWaiting = null;
    this.again = false;
    const keep = this.statusNow.kind === "noProject" || this.statusNow.kind === "readOnly";
    if (!keep) this.setStatus({ kind: "saving" });
    this.running = this.commit().then(
      (note) => this.finish({ kind: "saved", ...(note ? { note } : {}) }),
      (error: unknown) => this.finish(failureStatus(error)),
    );
  }

  private finish(status: SaveStatus): void {
    this.running = null;
    this.setStatus(status);
    if (this.again) {
      // A change made during the run: its run follows at once.
      this.start();
    }
  }

  private setStatus(status: SaveStatus): void {
    this.statusNow = status;
    for (const l of [...this.listeners]) l();
  }
}
