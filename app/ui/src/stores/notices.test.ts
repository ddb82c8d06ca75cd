import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_MS, dismiss, FAILURE_MS, noticeActions, noticesStore, notify, succeeded } from "./notices";

const titles = () => noticesStore.get().map((n) => n.title);

describe("notices", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    for (const n of noticesStore.get()) dismiss(n.id);
    vi.useRealTimers();
  });

  it("go on their own: a failure after twenty seconds, others after six, none when told to stay", () => {
    notify({ tone: "danger", title: "Couldn’t save" });
    notify({ tone: "success", title: "Saved" });
    notify({ tone: "info", title: "Update", duration: 0 });
    vi.advanceTimersByTime(DEFAULT_MS);
    expect(titles()).toEqual(["Couldn’t save", "Update"]);
    vi.advanceTimersByTime(FAILURE_MS - DEFAULT_MS);
    expect(titles()).toEqual(["Update"]);
    vi.advanceTimersByTime(10 * FAILURE_MS);
    expect(titles()).toEqual(["Update"]);
  });

  it("drop a failure once the same action succeeds, and only that action's", () => {
    notify({ tone: "danger", title: "Reset", about: "Reset" });
    notify({ tone: "danger", title: "Stop", about: "Stop" });
    notify({ tone: "danger", title: "Couldn’t copy" });
    succeeded("Reset");
    expect(titles()).toEqual(["Stop", "Couldn’t copy"]);
    notify({ tone: "success", title: "Stopped", about: "Stop" });
    expect(titles()).toEqual(["Couldn’t copy", "Stopped"]);
    // A second failure of the same action stays beside the first until it works.
    notify({ tone: "danger", title: "Sync", about: "Sync" });
    notify({ tone: "danger", title: "Sync", about: "Sync" });
    expect(titles().filter((t) => t === "Sync")).toHaveLength(2);
    notify({ tone: "info", title: "Nothing changed", about: "Sync" });
    expect(titles()).not.toContain("Sync");
  });
});

describe("noticeActions", () => {
  it("lists one action, several, or none", () => {
    const recover = { label: "Recover project", run: () => {} };
    const revert = { label: "Revert sys/3", run: () => {} };
    expect(noticeActions({ action: recover })).toEqual([recover]);
    expect(noticeActions({ action: [recover, revert] })).toEqual([recover, revert]);
    expect(noticeActions({})).toEqual([]);
  });
});
