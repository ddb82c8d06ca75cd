import { describe, expect, it } from "vitest";
import { readyToClose, setCloseGuard } from "./closeGuard";

describe("close guard", () => {
  it.each<[string, (() => Promise<boolean>) | null, boolean]>([
    ["no page asks", null, true],
    ["everything saved", async () => true, true],
    ["a save failed", async () => false, false],
    ["the save threw", async () => Promise.reject(new Error("gone")), false],
    ["the save never ends: the wait gives up", () => new Promise<boolean>(() => {}), false],
  ])("%s", async (_, guard, want) => {
    const off = guard ? setCloseGuard(guard) : () => {};
    try {
      // The wait ends at once only for the save that never does.
      const wait = _.startsWith("the save never") ? async () => undefined : () => new Promise<void>(() => {});
      expect(await readyToClose(wait)).toBe(want);
    } finally {
      off();
    }
  });
  it("a page's guard goes with it", async () => {
    const off = setCloseGuard(async () => false);
    off();
    expect(await readyToClose(async () => undefined)).toBe(true);
  });
});
