import type { BuildRecord } from "../ipc/buildTypes";
import { CONNECTION_LOST } from "../ipc/socket";
import type { DownloadEvent } from "../ipc/types";

// A build's progress as the page follows it: the steps the run announced, each
// step's state and detail, the running step's fraction, and how it ended.

export type StepState = "pending" | "active" | "done" | "failed";

export interface BuildStep {
  title: string;
  state: StepState;
  detail: string | null;
  /** 0..1 while the step reports progress. */
  fraction: number | null;
}

export interface BuildProgress {
  title: string;
  steps: BuildStep[];
  outcome: null | { kind: "finished" } | { kind: "failed"; code: string; message: string };
}

export const NO_PROGRESS: BuildProgress = { title: "", steps: [], outcome: null };

const setStep = (steps: BuildStep[], at: number, change: Partial<BuildStep>): BuildStep[] =>
  at >= 0 && at < steps.length ? steps.map((s, i) => (i === at ? { ...s, ...change } : s)) : steps;

/** The next step after the last finished one becomes the running one. */
function activateNext(steps: BuildStep[]): BuildStep[] {
  const next = steps.findIndex((s) => s.state === "pending" || s.state === "active");
  return next >= 0 && steps[next].state === "pending" ? setStep(steps, next, { state: "active" }) : steps;
}

/** Folds one event of the build's channel into the progress. */
export function buildProgressReduce(p: BuildProgress, e: DownloadEvent): BuildProgress {
  if (p.outcome) return p;
  switch (e.kind) {
    case "started":
      return {
        title: e.title,
        steps: activateNext(e.steps.map((title) => ({ title, state: "pending" as const, detail: null, fraction: null }))),
        outcome: null,
      };
    case "progress": {
      let steps = p.steps.map((s, i) => (i < e.step && s.state !== "done" ? { ...s, state: "done" as const, fraction: null } : s));
      const fraction = e.total > 0 ? Math.min(1, e.done / e.total) : null;
      steps = setStep(steps, e.step, { state: "active", fraction, ...(e.detail !== null ? { detail: e.detail } : {}) });
      return { ...p, steps };
    }
    case "stepDone": {
      const steps = setStep(p.steps, e.step, { state: "done", detail: e.detail ?? p.steps[e.step]?.detail ?? null, fraction: null });
      return { ...p, steps: activateNext(steps) };
    }
    case "finished":
      return { ...p, steps: p.steps.map((s) => (s.state === "active" ? { ...s, state: "done", fraction: null } : s)), outcome: { kind: "finished" } };
    case "failed":
      return {
        ...p,
        steps: p.steps.map((s) => (s.state === "active" ? { ...s, state: "failed", fraction: null } : s)),
        outcome: { kind: "failed", code: e.code, message: e.message },
      };
    default:
      return p;
  }
}

/** The whole run's fraction: finished steps plus the running step's share. */
export function overallFraction(p: BuildProgress): number {
  if (p.outcome?.kind === "finished") return 1;
  if (p.steps.length === 0) return 0;
  let done = 0;
  for (const s of p.steps) {
    if (s.state === "done") done += 1;
    else if (s.state === "active" && s.fraction !== null) done += s.fraction;
  }
  return done / p.steps.length;
}

/**
 * The end of a run from its answer, when the channel said nothing final (the
 * answer is the authority: a record is "built", "failed" or "cancelled").
 */
export function settleFromRecord(p: BuildProgress, record: BuildRecord): BuildProgress {
  if (p.outcome) return p;
  if (record.error) return buildProgressReduce(p, { kind: "failed", code: record.error.code, message: record.error.message });
  return buildProgressReduce(p, { kind: "finished" });
}

/** What the progress card's head says: the run and its percent while it runs, how it ended after. */
export interface ProgressHead {
  title: string;
  /** The percent while running or done; none once it failed. */
  figure: string | null;
  state: "running" | "done" | "failed" | "cancelled";
}

export function progressHead(p: BuildProgress): ProgressHead {
  const percent = `${Math.round(overallFraction(p) * 100)}%`;
  if (!p.outcome) return { title: p.title, figure: percent, state: "running" };
  if (p.outcome.kind === "finished") return { title: p.title.replace(/^Building /, "Built "), figure: percent, state: "done" };
  if (p.outcome.code === "BUILD_CANCELLED") return { title: "The build was cancelled", figure: null, state: "cancelled" };
  if (p.outcome.code === EDITOR_CLOSED) return { title: EDITOR_CLOSED_TEXT, figure: null, state: "failed" };
  const at = p.steps.find((s) => s.state === "failed");
  return { title: at ? `The build failed at “${at.title}”` : "The build failed", figure: null, state: "failed" };
}

/** The outcome code of a run whose editor went away before it answered. */
export const EDITOR_CLOSED = "EDITOR_CLOSED";
export const EDITOR_CLOSED_TEXT = "The build stopped: the editor closed.";

/**
 * The end of a run whose call failed. A lost editor stopped it, whether or not
 * it had begun; a run that announced its steps failed on the way; anything
 * else never started (`startError`).
 */
export function failRun(p: BuildProgress, error: { code: string; message: string }): { progress: BuildProgress; startError: { code: string; message: string } | null } {
  if (error.message === CONNECTION_LOST) return { progress: buildProgressReduce(p, { kind: "failed", code: EDITOR_CLOSED, message: "Start Tarnwick again, then build once more." }), startError: null };
  if (p.steps.length > 0) return { progress: buildProgressReduce(p, { kind: "failed", code: error.code, message: error.message }), startError: null };
  return { progress: p, startError: error };
}
