import { describe, expect, it } from "vitest";
import { askAgain } from "./askAgain";

// Asking again up to the tries is tested with the Library's lists (logic/kitPanel.test.ts).
describe("a read asked again", () => {
  it("stops at a failure its pause refuses to wait for, and hands the pause each failure", async () => {
    let asked = 0;
    const seen: unknown[] = [];
    const read = async () => {
      asked++;
      throw new Error(`failure ${asked}`);
    };
    await expect(askAgain(read, 3, async (_n, e) => void seen.push((e as Error).message))).rejects.toThrow("failure 3");
    expect(seen).toEqual(["failure 1", "failure 2"]);
    asked = 0;
    await expect(askAgain(read, 3, (_n, e) => Promise.reject(e))).rejects.toThrow("failure 1");
    expect(asked).toBe(1);
  });
});
