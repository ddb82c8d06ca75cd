import { describe, expect, it } from "vitest";
import { askAgain } from "./askAgain";

describe("a read asked again", () => {
  const reader = (fails: number) => {
    let asked = 0;
    return {
      read: async () => {
        asked++;
        if (asked <= fails) throw new Error(`failure ${asked}`);
        return ["rock"];
      },
      asked: () => asked,
    };
  };
  it.each([
    [0, 1, ["rock"], []],
    [1, 2, ["rock"], [1]],
    [2, 3, ["rock"], [1, 2]],
  ])("%i failures: asked %i times", async (fails, asked, answer, pauses) => {
    const r = reader(fails);
    const paused: number[] = [];
    expect(await askAgain(r.read, 3, async (n) => void paused.push(n))).toEqual(answer);
    expect(r.asked()).toBe(asked);
    expect(paused).toEqual(pauses);
  });
  it("gives up after the last try with its failure", async () => {
    const r = reader(5);
    await expect(askAgain(r.read, 3, async () => undefined)).rejects.toThrow("failure 3");
    expect(r.asked()).toBe(3);
  });
  it("stops at a failure its pause refuses to wait for", async () => {
    const r = reader(5);
    await expect(askAgain(r.read, 3, (_n, e) => Promise.reject(e))).rejects.toThrow("failure 1");
    expect(r.asked()).toBe(1);
  });
});
