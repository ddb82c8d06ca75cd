import { textOf, type CommandErrorShape } from "../ipc/errors";
import type { BaseInspect, DiscSummary, DownloadEvent, ProgressEvent } from "../ipc/types";

/** Weights of the four steps of a disc open in the overall percent. */
export const STEP_WEIGHTS = [0.05, 0.6, 0.2, 0.15] as const;
export const STEP_COUNT = STEP_WEIGHTS.length;

export type JobStatus = "running" | "finished" | "failed" | "cancelled";

/** The disc open the opening page follows; kept outside the page so it survives leaving it. */
export interface OpeningJob {
  id: number;
  /** The navigation that started the job. */
  key: string;
  path: string;
  name: string;
  openWhenReady: boolean;
  startedAt: number;
  doneAt: (number | null)[];
  details: (string | null)[];
  progress: ProgressEvent | null;
  percent: number;
  status: JobStatus;
  summary: DiscSummary | null;
  error: CommandErrorShape | null;
  base: BaseInspect | null;
}

export function newJob(id: number, key: string, path: string, name: string, now: number): OpeningJob {
  return {
    id,
    key,
    path,
    name,
    openWhenReady: true,
    startedAt: now,
    doneAt: Array(STEP_COUNT).fill(null),
    details: Array(STEP_COUNT).fill(null),
    progress: null,
    percent: 0,
    status: "running",
    summary: null,
    error: null,
    base: null,
  };
}

export function stepDone(job: OpeningJob, step: number): boolean {
  return job.doneAt[step] !== null && job.doneAt[step] !== undefined;
}

/**
 * 100 × (weights of the steps done + the running step's weight × done ÷ max(total, 1)),
 * at most 100.
 */
export function estimatePercent(done: readonly boolean[], progress: ProgressEvent | null): number {
  let sum = 0;
  for (let i = 0; i < STEP_COUNT; i++) if (done[i]) sum += STEP_WEIGHTS[i];
  if (progress && progress.step < STEP_COUNT && !done[progress.step]) {
    sum += (STEP_WEIGHTS[progress.step] * progress.done) / Math.max(progress.total, 1);
  }
  return Math.min(100, 100 * sum);
}

function doneFlags(job: OpeningJob): boolean[] {
  return job.doneAt.map((t) => t !== null);
}

/** Applies one progress record; the percent never goes back. */
export function applyRecord(job: OpeningJob, record: DownloadEvent, now: number): OpeningJob {
  switch (record.kind) {
    case "progress": {
      const next = { ...job, progress: record };
      return { ...next, percent: Math.max(job.percent, estimatePercent(doneFlags(next), record)) };
    }
    case "stepDone": {
      if (record.step >= STEP_COUNT) return job;
      const doneAt = job.doneAt.slice();
      const details = job.details.slice();
      doneAt[record.step] = now;
      details[record.step] = record.detail ?? "";
      const progress = job.progress && job.progress.step === record.step ? null : job.progress;
      const next = { ...job, doneAt, details, progress };
      return { ...next, percent: Math.max(job.percent, estimatePercent(doneFlags(next), progress)) };
    }
    case "failed":
      return { ...job, status: "failed", error: { code: record.code, message: record.message } };
    default:
      return job;
  }
}

/** The job's error from a failed call: a code and message as given, else "UNKNOWN" with the text. */
export function jobError(reason: unknown): CommandErrorShape {
  if (typeof reason === "object" && reason !== null) {
    const { code, message } = reason as { code?: unknown; message?: unknown };
    if (typeof code === "string" && typeof message === "string") return { code, message };
  }
  return { code: "UNKNOWN", message: textOf(reason) };
}

/** An open that finished is matched when it has no fingerprint or a known good one. */
export function isMatched(summary: DiscSummary | null): boolean {
  return !summary?.fingerprint || summary.fingerprint.matchesRedump;
}

/** The name a project is made with from what was typed: trimmed, or "Untitled project" when nothing is left. */
export const projectNameOf = (typed: string): string => typed.trim() || "Untitled project";

/**
 * The line under the name field while the project is still to be made: what
 * happens to the name once the disc is read, and what to press; null when
 * there is nothing to say (the project is about to be made).
 */
export function nameNote(job: Pick<OpeningJob, "status" | "openWhenReady" | "name">): string | null {
  const name = projectNameOf(job.name);
  if (job.status === "running") {
    return job.openWhenReady ? `The project opens as “${name}” as soon as the disc is read.` : `Press Enter to open the project as “${name}” once the disc is read.`;
  }
  if (job.status === "finished" && !job.openWhenReady) return `The disc is read: press Enter or Open project to make “${name}”.`;
  return null;
}
