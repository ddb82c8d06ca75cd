import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Channel } from "../ipc/channel";
import type { DiscSummary, DownloadEvent } from "../ipc/types";
import { mountedBaseReservations } from "./engine";
import {
  cancelOpeningJob,
  clearOpeningJob,
  openingJobStore,
  openingWorkSettled,
  startOpeningJob,
  type OpenDeps,
} from "./openingJob";
import { projectsStore } from "./projects";

interface Call {
  path: string;
  channel: Channel<DownloadEvent>;
  resolve(summary: DiscSummary): void;
  reject(error: unknown): void;
}

function fakeDeps() {
  const calls: Call[] = [];
  const log: string[] = [];
  const deps: OpenDeps = {
    discOpen(path, channel) {
      log.push(`open ${path}`);
      return new Promise((resolve, reject) => calls.push({ path, channel, resolve, reject }));
    },
    discClose: vi.fn(async () => {
      log.push("close");
      return null;
    }),
    now: () => 5000,
  };
  return { deps, calls, log };
}

const summary = (uniqueFiles = 488) => ({ uniqueFiles, fingerprint: null }) as unknown as DiscSummary;
const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(async () => {
  await openingWorkSettled();
  clearOpeningJob();
});

describe("opening job", () => {
  it("names the job after the first free project name", async () => {
    const { deps, calls } = fakeDeps();
    const job = startOpeningJob("k1", "/d/a.cue", ["guardian's crusade", "Guardian's Crusade 2"], deps);
    expect(job.name).toBe("Guardian's Crusade 3");
    expect(job.status).toBe("running");
    expect(job.openWhenReady).toBe(true);
    await flush();
    calls[0].resolve(summary());
  });

  it("finishes with the summary, forgets the base reservations and publishes its progress", async () => {
    const { deps, calls } = fakeDeps();
    mountedBaseReservations.set({ flags: [1] });
    startOpeningJob("k1", "/d/a.cue", [], deps);
    await flush();
    calls[0].channel.deliver({ kind: "stepDone", step: 0, detail: "10 sectors" });
    expect(projectsStore.get().opening).toEqual({ name: "Guardian's Crusade", percent: 5 });
    calls[0].resolve(summary());
    await openingWorkSettled();
    const job = openingJobStore.get()!;
    expect(job.status).toBe("finished");
    expect(job.percent).toBe(100);
    expect(job.summary?.uniqueFiles).toBe(488);
    expect(mountedBaseReservations.get()).toBeNull();
    clearOpeningJob();
    expect(projectsStore.get().opening).toBeNull();
  });

  it("turns a rejection into the job's error", async () => {
    const { deps, calls } = fakeDeps();
    startOpeningJob("k1", "/d/a.iso", [], deps);
    await flush();
    calls[0].reject({ code: "DISC_NOT_RAW", message: "the image is 1000 bytes, which is not a whole number of 2352-byte sectors" });
    await openingWorkSettled();
    expect(openingJobStore.get()?.status).toBe("failed");
    expect(openingJobStore.get()?.error?.code).toBe("DISC_NOT_RAW");
  });

  it("cancels a running job for a new one and closes the old disc before the new open starts", async () => {
    const { deps, calls, log } = fakeDeps();
    const first = startOpeningJob("k1", "/d/a.cue", [], deps);
    await flush();
    const second = startOpeningJob("k2", "/d/b.cue", [], deps);
    await flush();
    // The new open waits for the old one's answer.
    expect(calls).toHaveLength(1);
    // Records of the cancelled job are ignored.
    calls[0].channel.deliver({ kind: "stepDone", step: 0, detail: "x" });
    expect(openingJobStore.get()?.id).toBe(second.id);
    expect(openingJobStore.get()?.doneAt[0]).toBeNull();

    calls[0].resolve(summary());
    await flush();
    await flush();
    expect(log).toEqual(["open /d/a.cue", "close", "open /d/b.cue"]);
    calls[1].resolve(summary(490));
    await openingWorkSettled();
    const job = openingJobStore.get()!;
    expect(job.id).toBe(second.id);
    expect(job.id).not.toBe(first.id);
    expect(job.status).toBe("finished");
    expect(job.summary?.uniqueFiles).toBe(490);
  });

  it("closes the disc of a cancelled open when its answer arrives, and of a finished one at once", async () => {
    const { deps, calls } = fakeDeps();
    startOpeningJob("k1", "/d/a.cue", [], deps);
    await flush();
    cancelOpeningJob(deps);
    expect(openingJobStore.get()?.status).toBe("cancelled");
    expect(deps.discClose).not.toHaveBeenCalled();
    calls[0].resolve(summary());
    await openingWorkSettled();
    expect(deps.discClose).toHaveBeenCalledTimes(1);
    expect(openingJobStore.get()?.status).toBe("cancelled");

    startOpeningJob("k2", "/d/b.cue", [], deps);
    await flush();
    calls[1].resolve(summary());
    await openingWorkSettled();
    cancelOpeningJob(deps);
    await openingWorkSettled();
    expect(deps.discClose).toHaveBeenCalledTimes(2);
  });

  it("does not close anything when a cancelled open fails", async () => {
    const { deps, calls } = fakeDeps();
    startOpeningJob("k1", "/d/a.cue", [], deps);
    await flush();
    cancelOpeningJob(deps);
    calls[0].reject({ code: "IO", message: "gone" });
    await openingWorkSettled();
    expect(deps.discClose).not.toHaveBeenCalled();
    expect(openingJobStore.get()?.status).toBe("cancelled");
    expect(openingJobStore.get()?.error).toBeNull();
  });
});
