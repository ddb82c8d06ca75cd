import { describe, expect, it } from "vitest";
import type { Channel } from "../ipc/channel";
import { CommandError } from "../ipc/errors";
import type { UpdateEvent, UpdateInfo, UpdateStatus } from "../ipc/updatesTypes";
import { noticeActions, type Notice } from "./notices";
import { UpdateFlow, type UpdateEnv } from "./updates";

const STATUS: UpdateStatus = { version: "0.1.27", autoCheck: true, canInstall: true };
const INFO: UpdateInfo = { version: "0.2.0", current: "0.1.27", notes: "- Faster", date: null };

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function setup(over: Partial<UpdateEnv> = {}) {
  const log: string[] = [];
  const notices: Omit<Notice, "id">[] = [];
  const delays: number[] = [];
  let checks = 0;
  let channel: Channel<UpdateEvent> | null = null;
  let savingPolls = 0;
  const env: UpdateEnv = {
    status: async () => STATUS,
    setAutoCheck: async (on) => ({ ...STATUS, autoCheck: on }),
    check: async () => {
      checks += 1;
      return INFO;
    },
    install: (c) => {
      channel = c;
      return new Promise(() => {});
    },
    insideShell: async () => true,
    autosave: { saveAll: () => log.push("save all"), saving: () => ++savingPolls <= 3 },
    notify: (n) => notices.push(n),
    log: (label) => log.push(label),
    now: () => 1_000,
    delay: async (ms) => {
      delays.push(ms);
    },
    ...over,
  };
  const flow = new UpdateFlow(env);
  return {
    flow,
    log,
    notices,
    delays,
    checks: () => checks,
    channel: () => channel,
    state: () => flow.store.get(),
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("update flow at start", () => {
  it("checks quietly 4000 ms after start and shows what it found", async () => {
    const t = setup();
    await t.flow.start();
    expect(t.delays).toEqual([4000]);
    expect(t.state().status).toEqual(STATUS);
    expect(t.state().phase).toEqual({ kind: "available" });
    expect(t.state().update).toEqual(INFO);
    expect(t.state().dialogOpen).toBe(true);
    expect(t.notices).toHaveLength(1);
    const n = t.notices[0];
    expect([n.title, n.detail, noticeActions(n).map((a) => a.label), n.duration]).toEqual(["Tarnwick 0.2.0 is out", "You have 0.1.27.", ["See what’s new"], 0]);

    t.flow.closeDialog();
    noticeActions(n)[0].run();
    expect(t.state().dialogOpen).toBe(true);
    await t.flow.start();
    expect(t.checks()).toBe(1);
  });

  it("makes no check when automatic checks are off, installing is not offered, or outside the shell", async () => {
    for (const over of [
      { status: async () => ({ ...STATUS, autoCheck: false }) },
      { status: async () => ({ ...STATUS, canInstall: false }) },
      { insideShell: async () => false },
    ]) {
      const t = setup(over);
      await t.flow.start();
      expect(t.checks()).toBe(0);
      expect(t.delays).toEqual([]);
      expect(t.state().status).not.toBeNull();
    }
  });

  it("only logs a failed status", async () => {
    const t = setup({ status: async () => Promise.reject(new CommandError("ERROR", "Command update_status not found")) });
    await t.flow.start();
    expect(t.log).toEqual(["Update status failed:"]);
    expect(t.state().status).toBeNull();
    expect(t.checks()).toBe(0);
  });

  it("returns to idle after a failed quiet check, without a notice", async () => {
    const t = setup({ check: async () => Promise.reject(new CommandError("UPDATE_OFFLINE", "offline")) });
    await t.flow.start();
    expect(t.log).toEqual(["Update check failed:"]);
    expect(t.state().phase).toEqual({ kind: "idle" });
    expect(t.notices).toEqual([]);
  });
});

describe("manual checks", () => {
  it("run one at a time and end up to date, available or in error", async () => {
    const answer = deferred<UpdateInfo | null>();
    let calls = 0;
    const t = setup({
      check: () => {
        calls += 1;
        return answer.promise;
      },
    });
    const first = t.flow.check();
    expect(t.state().phase).toEqual({ kind: "checking" });
    await t.flow.check();
    expect(calls).toBe(1);
    answer.resolve(null);
    await first;
    expect(t.state().phase).toEqual({ kind: "upToDate", checkedAt: 1_000 });

    const failing = setup({ check: async () => Promise.reject(new CommandError("UPDATE_NOT_FOUND", "The update server has no release listed.")) });
    await failing.flow.check();
    expect(failing.state().phase).toEqual({ kind: "error", message: "The update server has no release listed." });

    const found = setup();
    await found.flow.check();
    expect(found.state().phase).toEqual({ kind: "available" });
    expect(found.state().dialogOpen).toBe(false);
    expect(found.notices).toEqual([]);
  });
});

describe("installing", () => {
  it("waits for the autosaves, follows the progress and keeps the update after a failure", async () => {
    const result = deferred<unknown>();
    let installs = 0;
    const t = setup({
      install: (c) => {
        installs += 1;
        t2.channel = c;
        return result.promise;
      },
    });
    const t2: { channel: Channel<UpdateEvent> | null } = { channel: null };
    await t.flow.check();
    t.flow.openDialog();

    const running = t.flow.install();
    expect(t.state().phase).toEqual({ kind: "downloading", downloaded: 0, total: null });
    await settle();
    expect(t.log).toEqual(["save all"]);
    expect(t.delays).toEqual([50, 50, 50]);
    expect(installs).toBe(1);

    t2.channel!.deliver({ kind: "progress", downloaded: 1024, total: 4096 });
    expect(t.state().phase).toEqual({ kind: "downloading", downloaded: 1024, total: 4096 });
    t.flow.closeDialog();
    expect(t.state().dialogOpen).toBe(true);
    await t.flow.install();
    await t.flow.check();
    expect(installs).toBe(1);

    t2.channel!.deliver({ kind: "installing" });
    expect(t.state().phase).toEqual({ kind: "installing" });
    t.flow.closeDialog();
    expect(t.state().dialogOpen).toBe(true);

    result.reject({ code: "UPDATE_SIGNATURE", message: "The download didn’t match Tarnwick’s signature, so nothing was installed." });
    await running;
    expect(t.state().phase).toEqual({
      kind: "error",
      message: "The download didn’t match Tarnwick’s signature, so nothing was installed.",
    });
    expect(t.state().update).toEqual(INFO);

    // Try again.
    void t.flow.install();
    await settle();
    expect(installs).toBe(2);
  });

  it("starts nothing without a known update", async () => {
    const t = setup();
    await t.flow.install();
    expect(t.state().phase).toEqual({ kind: "idle" });
    expect(t.channel()).toBeNull();
    t.flow.openDialog();
    expect(t.state().dialogOpen).toBe(false);
  });
});

describe("automatic checks switch", () => {
  it("shows the new value at once and puts it back when the save fails", async () => {
    const saved = deferred<UpdateStatus>();
    const t = setup({ setAutoCheck: () => saved.promise, insideShell: async () => false });
    await t.flow.start();
    const turning = t.flow.setAutoCheck(false);
    expect(t.state().status?.autoCheck).toBe(false);
    saved.reject(new CommandError("IO", "Permission denied (os error 13)"));
    await turning;
    expect(t.state().status?.autoCheck).toBe(true);
    expect(t.notices).toEqual([{ tone: "danger", title: "Couldn’t save the setting", detail: "Permission denied (os error 13)." }]);

    const ok = setup({ insideShell: async () => false });
    await ok.flow.start();
    await ok.flow.setAutoCheck(false);
    expect(ok.state().status).toEqual({ ...STATUS, autoCheck: false });
  });
});
