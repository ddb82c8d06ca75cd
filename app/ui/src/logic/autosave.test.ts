import { describe, expect, it } from "vitest";
import { CommandError } from "../ipc/errors";
import { AutosaveScheduler, saveStatusLabel, type SaveStatus } from "./autosave";
import { manualClock, settle } from "./manualClock";


function recorder(clockNow: () => number) {
  const runs: number[] = [];
  let fail: unknown = null;
  let gate: Promise<void> | null = null;
  const commit = async () => {
    runs.push(clockNow());
    if (gate) await gate;
    if (fail) throw fail;
  };
  return {
    runs,
    commit,
    failWith: (e: unknown) => (fail = e),
    hold: () => {
      let open!: () => void;
      gate = new Promise((r) => (open = r));
      return () => {
        gate = null;
        open();
      };
    },
  };
}

describe("autosave timing", () => {
  it("runs once 2 seconds after the last of quick changes", async () => {
    const c = manualClock();
    const r = recorder(c.now);
    const s = new AutosaveScheduler(r.commit, c.clock);
    s.schedule();
    await c.advance(1000);
    s.schedule();
    await c.advance(1000);
    s.schedule();
    expect(s.status().kind).toBe("pending");
    await c.advance(1999);
    expect(r.runs).toEqual([]);
    await c.advance(1);
    expect(r.runs).toEqual([4000]);
    expect(s.status()).toEqual({ kind: "saved" });
  });

  it("runs at the latest 10 seconds after the first waiting change, then after the last", async () => {
    const c = manualClock();
    const r = recorder(c.now);
    const s = new AutosaveScheduler(r.commit, c.clock);
    for (let t = 0; t < 15; t++) {
      s.schedule();
      await c.advance(1000);
    }
    await c.advance(5000);
    expect(r.runs).toEqual([10_000, 16_000]);
  });

  it("a change during a run makes one more run right after it", async () => {
    const c = manualClock();
    const r = recorder(c.now);
    const s = new AutosaveScheduler(r.commit, c.clock);
    const open = r.hold();
    s.schedule();
    await c.advance(2000);
    expect(r.runs).toEqual([2000]);
    s.schedule();
    s.schedule();
    await c.advance(5000);
    expect(r.runs).toEqual([2000]);
    open();
    await settle();
    expect(r.runs).toEqual([2000, 7000]);
  });

  it("close runs a waiting change at once and schedules nothing after", async () => {
    const c = manualClock();
    const r = recorder(c.now);
    const s = new AutosaveScheduler(r.commit, c.clock);
    s.schedule();
    await c.advance(500);
    await s.close();
    expect(r.runs).toEqual([500]);
    s.schedule();
    await c.advance(20_000);
    expect(r.runs).toEqual([500]);
  });
});

describe("autosave status", () => {
  const cases: { error: unknown; status: SaveStatus; label: string }[] = [
    { error: new CommandError("NO_PROJECT", "Open or create a project to save edits."), status: { kind: "noProject" }, label: "Open or create a project to save edits" },
    { error: new CommandError("RELEASE_READ_ONLY", "read-only"), status: { kind: "readOnly" }, label: "Read-only" },
    { error: new CommandError("TEXT_LONG", "The name is too long."), status: { kind: "error", message: "The name is too long." }, label: "Not saved · The name is too long." },
  ];
  it.each(cases)("a failure $error.code shows “$label”", async ({ error, status, label }) => {
    const c = manualClock();
    const r = recorder(c.now);
    r.failWith(error);
    const s = new AutosaveScheduler(r.commit, c.clock);
    s.schedule();
    await c.advance(2000);
    expect(s.status()).toEqual(status);
    expect(saveStatusLabel(s.status())).toBe(label);
  });

  it("a project refusal stays through new changes until a run succeeds", async () => {
    const c = manualClock();
    const r = recorder(c.now);
    r.failWith(new CommandError("NO_PROJECT", "no project"));
    const s = new AutosaveScheduler(r.commit, c.clock);
    s.schedule();
    await c.advance(2000);
    s.schedule();
    expect(s.status().kind).toBe("noProject");
    r.failWith(null);
    await c.advance(2000);
    expect(saveStatusLabel(s.status())).toBe("Autosaved");
  });

  it("labels waiting, saving and a note", () => {
    expect(saveStatusLabel({ kind: "pending" })).toBe("Saving…");
    expect(saveStatusLabel({ kind: "saving" })).toBe("Saving…");
    expect(saveStatusLabel({ kind: "saved", note: "1 edit stays in this session" })).toBe("Autosaved · 1 edit stays in this session");
  });
});
