import { describe, expect, it } from "vitest";
import { pageRunRequest, runPageNotice, type RunPageResult } from "./playPage";

const result = (over: Partial<RunPageResult> = {}): RunPageResult => ({ started: true, how: "character", restored: false, flags: [], changed: [], ms: 40, ...over });

describe("a story page played in the game", () => {
  it("asks for the page's pack, slot and chunk, and a step page's spot", () => {
    expect(pageRunRequest({ pack: 7, slot: 3, chunk: 78, start: { type: "talk", x: 5, z: 6 } })).toEqual({
      pack: 7, slot: 3, chunk: 78, spot: null, fresh: false, setFlags: [], clearFlags: [],
    });
    expect(pageRunRequest({ pack: 7, slot: null, chunk: 79, start: { type: "step", x: -40, z: 120 } }, true)).toMatchObject({ slot: null, spot: [-40, 120], fresh: true });
    expect(pageRunRequest({ pack: 7, slot: null, chunk: 79, start: { type: "step" } }).spot).toBeNull();
  });

  it("says how the page began", () => {
    const cases: [Partial<RunPageResult>, string, string][] = [
      [{}, "Playing npc/7#3", "Started by its character."],
      [{ how: "trigger", restored: true }, "Playing npc/7#3", "Started by the Knight stepping on its spot, from the same moment as last time."],
      [{ how: "knight", flags: [0x41, 0xbb], changed: ["npc/7"] }, "Playing npc/7#3", "Started by the Knight, with 0x041, 0x0BB set for it, after syncing npc/7."],
      [{ started: false, how: "knight" }, "npc/7#3 didn't start", "The game didn't begin the page (tried the Knight). Play it again, or Play fresh to start from where the game stands."],
    ];
    for (const [over, title, body] of cases) {
      const n = runPageNotice("npc/7#3", result(over));
      expect([n.title, n.body]).toEqual([title, body]);
      expect(n.tone).toBe(over.started === false ? "info" : "success");
    }
  });
});
