import { expect, test } from "vitest";
import type { BuildRecord } from "../ipc/buildTypes";
import type { DownloadEvent } from "../ipc/types";
import { CONNECTION_LOST } from "../ipc/socket";
import { buildProgressReduce, EDITOR_CLOSED_TEXT, failRun, NO_PROGRESS, overallFraction, progressHead, settleFromRecord } from "./buildProgress";

const STEPS = ["Prepare", "Copy retail image", "Write files", "Patch file table", "Update volume size", "Verify"];
const run = (events: DownloadEvent[]) => events.reduce(buildProgressReduce, NO_PROGRESS);

test("a run's steps go active, report progress and finish in order", () => {
  let p = run([{ kind: "started", title: "Build #3", steps: STEPS }]);
  expect(p.steps.map((s) => s.state)).toEqual(["active", "pending", "pending", "pending", "pending", "pending"]);
  p = run([
    { kind: "started", title: "Build #3", steps: STEPS },
    { kind: "stepDone", step: 0, detail: null },
    { kind: "progress", step: 1, done: 50, total: 100, detail: "92,500 of 185,985 sectors" },
  ]);
  expect(p.steps[0].state).toBe("done");
  expect(p.steps[1]).toMatchObject({ state: "active", fraction: 0.5, detail: "92,500 of 185,985 sectors" });
  expect(overallFraction(p)).toBeCloseTo(1.5 / 6);
  // Progress for a later step closes the ones before it even without their stepDone.
  p = buildProgressReduce(p, { kind: "progress", step: 3, done: 0, total: 0, detail: null });
  expect(p.steps.slice(0, 4).map((s) => s.state)).toEqual(["done", "done", "done", "active"]);
  expect(p.steps[3].fraction).toBeNull();
  p = buildProgressReduce(p, { kind: "finished" });
  expect(p.outcome).toEqual({ kind: "finished" });
  expect(overallFraction(p)).toBe(1);
  // Nothing after the end changes it.
  expect(buildProgressReduce(p, { kind: "failed", code: "X", message: "y" })).toBe(p);
});

test("a failed event marks the running step; the record settles a run whose channel said nothing final", () => {
  const failed = run([
    { kind: "started", title: "Build #4", steps: STEPS },
    { kind: "stepDone", step: 0, detail: "3 files" },
    { kind: "failed", code: "BUILD_CANCELLED", message: "The build was cancelled. Nothing was kept." },
  ]);
  expect(failed.steps[0]).toMatchObject({ state: "done", detail: "3 files" });
  expect(failed.steps[1].state).toBe("failed");
  expect(failed.outcome).toEqual({ kind: "failed", code: "BUILD_CANCELLED", message: "The build was cancelled. Nothing was kept." });

  const started = run([{ kind: "started", title: "Build #5", steps: STEPS }]);
  const record = { status: "failed", error: { code: "BUILD_NOTHING", message: "Nothing to build." } } as BuildRecord;
  expect(settleFromRecord(started, record).outcome).toEqual({ kind: "failed", code: "BUILD_NOTHING", message: "Nothing to build." });
  expect(settleFromRecord(NO_PROGRESS, { status: "built", error: null } as BuildRecord).outcome).toEqual({ kind: "finished" });
  expect(settleFromRecord(failed, { status: "built", error: null } as BuildRecord)).toBe(failed);
  // Events for steps the run never announced are ignored.
  expect(buildProgressReduce(started, { kind: "stepDone", step: 9, detail: null }).steps).toEqual(started.steps);
});

test("the card's head says how the run ended: a failure names its step and drops the percent", () => {
  const started: DownloadEvent = { kind: "started", title: "Building Moved", steps: STEPS };
  const fail = (code: string): DownloadEvent => ({ kind: "failed", code, message: "m" });
  const cases: [DownloadEvent[], ReturnType<typeof progressHead>][] = [
    [[started], { title: "Building Moved", figure: "0%", state: "running" }],
    [[started, { kind: "stepDone", step: 0, detail: null }], { title: "Building Moved", figure: "17%", state: "running" }],
    [[started, fail("BUILD_BPS_UNVERIFIED")], { title: "The build failed at “Prepare”", figure: null, state: "failed" }],
    [[started, { kind: "stepDone", step: 0, detail: null }, fail("BUILD_CANCELLED")], { title: "The build was cancelled", figure: null, state: "cancelled" }],
    [[fail("BUILD_NOTHING")], { title: "The build failed", figure: null, state: "failed" }],
    [[started, { kind: "finished" }], { title: "Built Moved", figure: "100%", state: "done" }],
  ];
  for (const [events, head] of cases) expect(progressHead(run(events))).toEqual(head);
});

test("a run whose call fails: a closed editor stopped it, a begun run failed on the way, else it didn't start", () => {
  const begun = run([{ kind: "started", title: "Building Moved", steps: STEPS }]);
  const lost = { code: "ERROR", message: CONNECTION_LOST };
  const refused = { code: "BUILD_NO_OUTPUT", message: "choose a disc image, a BPS patch or both" };
  for (const p of [begun, NO_PROGRESS]) {
    const closed = failRun(p, lost);
    expect(closed.startError).toBeNull();
    expect(progressHead(closed.progress)).toEqual({ title: EDITOR_CLOSED_TEXT, figure: null, state: "failed" });
  }
  const midway = failRun(begun, refused);
  expect(midway.startError).toBeNull();
  expect(progressHead(midway.progress).title).toBe("The build failed at “Prepare”");
  expect(failRun(NO_PROGRESS, refused)).toEqual({ progress: NO_PROGRESS, startError: refused });
});
