import { describe, expect, it } from "vitest";
import { functionKeySlot, slotLine, slotRefusal, syncToast, type StateSlot, type SyncResult } from "./playStates";

const sync = (r: Partial<SyncResult>): SyncResult => ({ changed: [], sectors: 0, reloaded: null, needsReset: [], ms: 3, ...r });
const slot = (s: Partial<StateSlot>): StateSlot => ({ slot: 1, savedAt: null, frame: 0, chunk: null, tag: "", compatible: false, thumb: null, ...s });

describe("sync toast", () => {
  it.each([
    [sync({}), "success", "Nothing changed", "0 sectors in 3 ms"],
    [sync({ changed: ["chunk/78"], sectors: 1, reloaded: 78 }), "success", "Synced chunk/78", "1 sector, chunk 78 re-entered in 3 ms"],
    [
      sync({ changed: ["exe", "sys/3"], sectors: 40, needsReset: ["the image grew to 900 sectors (the running disc has 800)", "exe: the game reads the EXE once at boot"] }),
      "info",
      "Synced exe, sys/3",
      "40 sectors in 3 ms. Needs a reset: the image grew to 900 sectors (the running disc has 800); exe: the game reads the EXE once at boot",
    ],
  ])("%#", (r, tone, title, body) => {
    expect(syncToast(r)).toEqual({ tone, title, body });
  });
});

describe("slots", () => {
  const now = new Date("2026-01-01T12:00:00Z");
  it("says when and where a slot was saved", () => {
    expect(slotLine(slot({}), now)).toBe("Empty");
    expect(slotLine(slot({ savedAt: "2026-01-01T11:59:55Z", chunk: 78 }), now)).toBe("just now · chunk 78");
    expect(slotLine(slot({ savedAt: "2026-01-01T11:58:00Z" }), now)).toBe("2 min ago");
  });
  it("refuses to load empty and foreign slots", () => {
    expect(slotRefusal(slot({}))).toBe("This slot is empty.");
    expect(slotRefusal(slot({ savedAt: "2026-01-01T11:59:55Z" }))).toBe("Made by another build: can't load");
    expect(slotRefusal(slot({ savedAt: "2026-01-01T11:59:55Z", compatible: true }))).toBeNull();
  });
  it.each([
    ["F1", 1],
    ["F8", 8],
    ["F9", null],
    ["F10", null],
    ["f3", null],
    ["3", null],
  ])("%s", (key, n) => {
    expect(functionKeySlot(key)).toBe(n);
  });
});
