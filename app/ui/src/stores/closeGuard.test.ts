import { describe, expect, it } from "vitest";
import { closeWhenSaved, readyToClose, setCloseGuard, type CloseGuard } from "./closeGuard";

const never = () => new Promise<void>(() => {});
const now = async () => undefined;

describe("close guard", () => {
  it.each<[string, CloseGuard[], boolean]>([
    ["no page asks", [], true],
    ["everything saved", [async () => true], true],
    ["a save failed", [async () => false], false],
    ["the save threw", [async () => Promise.reject(new Error("gone"))], false],
    ["two pages saved", [async () => true, async () => true], true],
    ["one of two pages failed", [async () => true, async () => false], false],
    ["the save never ends: the wait gives up", [() => new Promise<boolean>(() => {})], false],
  ])("%s", async (name, list, want) => {
    const offs = list.map(setCloseGuard);
    try {
      // The wait ends at once only for the save that never does.
      expect(await readyToClose(name.startsWith("the save never") ? now : never)).toBe(want);
    } finally {
      offs.forEach((off) => off());
    }
  });
  it("a page's guard goes with it", async () => {
    const off = setCloseGuard(async () => false);
    off();
    expect(await readyToClose(now)).toBe(true);
  });
});

describe("closing the window", () => {
  type Step = "close" | "keepOpen" | "ask";
  const closer = (steps: Step[], canAsk: boolean) => ({
    close: async () => steps.push("close"),
    keepOpen: async () => steps.push("keepOpen"),
    askUser: canAsk ? () => void steps.push("ask") : null,
    wait: never,
  });
  it.each<[string, boolean, boolean, Step[]]>([
    ["saved: it closes", true, true, ["close"]],
    ["not saved: it stays open and asks", false, true, ["keepOpen", "ask"]],
    ["not saved, nobody to ask: it closes", false, false, ["close"]],
  ])("%s", async (_, saved, canAsk, want) => {
    const off = setCloseGuard(async () => saved);
    const steps: Step[] = [];
    try {
      await closeWhenSaved(closer(steps, canAsk));
    } finally {
      off();
    }
    expect(steps).toEqual(want);
  });
  it("the user is asked even when the shell never answers the keep-open", async () => {
    const off = setCloseGuard(async () => false);
    const steps: Step[] = [];
    try {
      await closeWhenSaved({ ...closer(steps, true), keepOpen: () => new Promise(() => {}) });
    } finally {
      off();
    }
    expect(steps).toEqual(["ask"]);
  });
  it("a second close while the saves run joins the first, and runs the saves once", async () => {
    let release: (ok: boolean) => void = () => {};
    let runs = 0;
    const off = setCloseGuard(() => {
      runs++;
      return new Promise<boolean>((r) => (release = r));
    });
    const steps: Step[] = [];
    try {
      const first = closeWhenSaved(closer(steps, true));
      const second = closeWhenSaved(closer(steps, true));
      expect(second).toBe(first);
      release(true);
      await first;
      expect(runs).toBe(1);
      expect(steps).toEqual(["close"]);
      // Once ended, the next close is a new one.
      const third = closeWhenSaved(closer(steps, true));
      release(true);
      await third;
      expect(runs).toBe(2);
    } finally {
      off();
    }
  });
});
