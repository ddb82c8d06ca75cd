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
    // A second failure of the same action stays until it works (taking the first one's place when it says the same).
    notify({ tone: "danger", title: "Sync", about: "Sync" });
    notify({ tone: "danger", title: "Sync", about: "Sync", body: "The game isn't running." });
    expect(titles().filter((t) => t === "Sync")).toHaveLength(2);
    notify({ tone: "info", title: "Nothing changed", about: "Sync" });
    expect(titles()).not.toContain("Sync");
  });

  it("repeated, take the place of the one showing, with its time afresh; a notice that says otherwise stacks", () => {
    const painted = { tone: "info", title: "No land painted", body: "Chunk 323: This chunk has no sea to paint land on." } as const;
    notify({ tone: "success", title: "Saved" });
    const first = notify(painted);
    notify({ tone: "info", title: "Later" });
    vi.advanceTimersByTime(DEFAULT_MS - 1000);
    const again = notify(painted);
    notify(painted);
    // One of it, where the first stood.
    expect(titles()).toEqual(["Saved", "No land painted", "Later"]);
    expect(noticesStore.get().some((n) => n.id === first)).toBe(false);
    // The first one's time running out doesn't take the repeat away; the repeat's own does.
    vi.advanceTimersByTime(1000);
    expect(titles()).toEqual(["No land painted"]);
    vi.advanceTimersByTime(DEFAULT_MS);
    expect(titles()).toEqual([]);
    expect(again).toBeGreaterThan(first);
    // Another chunk's refusal, or another tone, is another notice.
    notify(painted);
    notify({ ...painted, body: "Chunk 322: This chunk has no sea to paint land on." });
    notify({ ...painted, tone: "danger" });
    expect(titles()).toHaveLength(3);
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
