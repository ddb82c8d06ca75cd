import { Channel } from "../ipc/channel";
import { discClose, discOpen } from "../ipc/commands";
import type { DiscSummary, DownloadEvent } from "../ipc/types";
import { applyRecord, jobError, newJob, type OpeningJob } from "../logic/openJob";
import { nextProjectName } from "../logic/projectName";
import { forgetMountedBaseReservations } from "./engine";
import { setOpening } from "./projects";
import { createStore } from "./store";

export interface OpenDeps {
  discOpen(path: string, onEvent: Channel<DownloadEvent>): Promise<DiscSummary>;
  discClose(): Promise<unknown>;
  now(): number;
}

const defaultDeps: OpenDeps = { discOpen, discClose, now: () => Date.now() };

/** The one opening job; it outlives the opening page. */
export const openingJobStore = createStore<OpeningJob | null>(null);

let nextJobId = 1;
// Back-end work of earlier jobs (their open and the close of a cancelled one).
// A new open waits for it, so a cancelled open that answers late can never
// close the disc a newer open installed.
let earlierWork: Promise<unknown> = Promise.resolve();

openingJobStore.subscribe(() => {
  const job = openingJobStore.get();
  setOpening(
    job && (job.status === "running" || job.status === "finished") ? { name: job.name, percent: job.percent } : null,
  );
});

function live(id: number): OpeningJob | null {
  const job = openingJobStore.get();
  return job && job.id === id && job.status !== "cancelled" ? job : null;
}

/**
 * Starts opening a disc: a running job is cancelled, the new job is named after
 * the first free project name, and `disc_open` streams its records into it.
 */
export function startOpeningJob(
  key: string,
  path: string,
  existingNames: readonly string[],
  deps: OpenDeps = defaultDeps,
): OpeningJob {
  const previous = openingJobStore.get();
  if (previous && previous.status === "running") openingJobStore.set({ ...previous, status: "cancelled" });

  const job = newJob(nextJobId++, key, path, nextProjectName(existingNames), deps.now());
  openingJobStore.set(job);

  const channel = new Channel<DownloadEvent>((record) => {
    const current = live(job.id);
    if (current && current.status === "running") openingJobStore.set(applyRecord(current, record, deps.now()));
  });

  const run = async () => {
    if (!live(job.id)) return;
    try {
      const summary = await deps.discOpen(path, channel);
      const current = live(job.id);
      if (!current) {
        await deps.discClose().catch(() => {});
        return;
      }
      forgetMountedBaseReservations();
      openingJobStore.set({ ...current, status: "finished", summary, percent: 100 });
    } catch (error) {
      const current = live(job.id);
      if (current) openingJobStore.set({ ...current, status: "failed", error: jobError(error) });
    }
  };
  earlierWork = earlierWork.then(run, run);
  return job;
}

/** Cancels the job: a finished one closes its disc at once, a running one when its answer comes. */
export function cancelOpeningJob(deps: OpenDeps = defaultDeps): void {
  const job = openingJobStore.get();
  if (!job) return;
  if (job.status === "finished") {
    const close = () => deps.discClose().catch(() => {});
    earlierWork = earlierWork.then(close, close);
  }
  if (job.status === "running" || job.status === "finished") openingJobStore.set({ ...job, status: "cancelled" });
}

export function clearOpeningJob(): void {
  openingJobStore.set(null);
}

/** Changes the fields the user edits (name, open-when-ready switch, base) of the given job. */
export function updateOpeningJob(id: number, patch: Partial<Pick<OpeningJob, "name" | "openWhenReady" | "base">>): void {
  const job = openingJobStore.get();
  if (job && job.id === id) openingJobStore.set({ ...job, ...patch });
}

/** Resolves once every back-end call of earlier jobs has settled (for tests). */
export function openingWorkSettled(): Promise<void> {
  return earlierWork.then(
    () => {},
    () => {},
  );
}
