import { describe, expect, it } from "vitest";
import { applyRecord, estimatePercent, jobError, nameNote, newJob, type JobStatus } from "./openJob";

const progress = (step: number, done: number, total: number) => ({ kind: "progress" as const, step, done, total, detail: null });

describe("estimatePercent", () => {
  it.each([
    [[false, false, false, false], null, 0],
    [[true, false, false, false], null, 5],
    [[true, false, false, false], progress(1, 50, 100), 35],
    [[true, true, false, false], null, 65],
    [[true, true, true, true], null, 100],
    // total 0 counts as 1
    [[true, false, false, false], progress(1, 0, 0), 5],
    // a progress record of a step already done adds nothing
    [[true, true, false, false], progress(1, 100, 100), 65],
    // never above 100
    [[true, true, true, false], progress(3, 500, 1), 100],
  ])("done %j with %j is %d", (done, p, want) => {
    expect(estimatePercent(done, p)).toBeCloseTo(want, 9);
  });
});

describe("applyRecord", () => {
  const start = () => newJob(1, "k", "/d/gc.cue", "Guardian's Crusade", 1000);

  it("follows a verified open to 100 and never goes back", () => {
    let job = start();
    job = applyRecord(job, { kind: "started", title: "Opening disc", steps: [] }, 1001);
    expect(job.percent).toBe(0);
    job = applyRecord(job, { kind: "stepDone", step: 0, detail: "185985 sectors" }, 1100);
    expect(job.percent).toBeCloseTo(5);
    job = applyRecord(job, progress(1, 60, 100), 1200);
    expect(job.percent).toBeCloseTo(41);
    // A late record with less progress does not move the bar back.
    job = applyRecord(job, progress(1, 10, 100), 1250);
    expect(job.percent).toBeCloseTo(41);
    expect(job.progress?.done).toBe(10);
    job = applyRecord(job, { kind: "stepDone", step: 1, detail: "CRC32 cdc72c62" }, 1300);
    expect(job.progress).toBeNull();
    expect(job.percent).toBeCloseTo(65);
    expect(job.doneAt[1]).toBe(1300);
    expect(job.details[1]).toBe("CRC32 cdc72c62");
    job = applyRecord(job, { kind: "stepDone", step: 2, detail: null }, 1400);
    expect(job.details[2]).toBe("");
    job = applyRecord(job, { kind: "stepDone", step: 3, detail: "488 files · 4 aliases" }, 1500);
    expect(job.percent).toBeCloseTo(100);
    expect(applyRecord(job, { kind: "finished" }, 1600)).toBe(job);
  });

  it("keeps a progress record of another step when a step finishes", () => {
    let job = applyRecord(start(), progress(1, 1, 2), 1);
    job = applyRecord(job, { kind: "stepDone", step: 0, detail: "x" }, 2);
    expect(job.progress?.step).toBe(1);
  });

  it("fails with the record's code and message", () => {
    const job = applyRecord(start(), { kind: "failed", code: "DISC_NOT_RAW", message: "the image is 1000 bytes" }, 5);
    expect(job.status).toBe("failed");
    expect(job.error).toEqual({ code: "DISC_NOT_RAW", message: "the image is 1000 bytes" });
  });
});

describe("jobError", () => {
  it("keeps a code and message, and makes anything else UNKNOWN with its text", () => {
    expect(jobError({ code: "IO", message: "could not read x" })).toEqual({ code: "IO", message: "could not read x" });
    expect(jobError("boom")).toEqual({ code: "UNKNOWN", message: "boom" });
    expect(jobError(new TypeError("bad"))).toEqual({ code: "UNKNOWN", message: "bad" });
    expect(jobError({ code: "IO" })).toEqual({ code: "UNKNOWN", message: '{"code":"IO"}' });
  });
});

describe("nameNote", () => {
  it.each<[JobStatus, boolean, string, string | null]>([
    // While the disc is read: what happens to the name when the read ends, and the key that opens it under a typed one.
    ["running", true, "Guardian's Crusade", "The project opens as “Guardian's Crusade” as soon as the disc is read."],
    ["running", false, "  road mod ", "Press Enter to open the project as “road mod” once the disc is read."],
    ["running", false, "   ", "Press Enter to open the project as “Untitled project” once the disc is read."],
    // Read, waiting for the user: what to press.
    ["finished", false, "road mod", "The disc is read: press Enter or Open project to make “road mod”."],
    // Read and about to be made, or gone to another page: nothing to say.
    ["finished", true, "road mod", null],
    ["failed", false, "road mod", null],
    ["cancelled", false, "road mod", null],
  ])("%s, opening when ready %s, named %j", (status, openWhenReady, name, want) => {
    expect(nameNote({ status, openWhenReady, name })).toBe(want);
  });
});
