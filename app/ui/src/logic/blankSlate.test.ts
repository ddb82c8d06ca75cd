import { describe, expect, it } from "vitest";
import { appliedText, type BlankReport, canTakeOut, isStarterScope, newGameCard, reportCounts, restoredText, startOptions } from "./blankSlate";

const report = (over: Partial<BlankReport> = {}): BlankReport => ({ actors: 0, objects: 0, scenes: 0, flags: 0, doors: 0, actorsLeft: 0, triggersLeft: 0, ...over });

describe("blank slate texts", () => {
  it.each<[Partial<BlankReport>, string]>([
    [{ actors: 3, doors: 1 }, "3 actors · 1 door"],
    [{}, "nothing"],
    [{ actors: 1, objects: 2, scenes: 1200, flags: 1 }, "1 actor · 2 examine spots · 1,200 scene triggers · 1 flag trigger"],
  ])("%j reads %s", (r, want) => expect(reportCounts(report(r))).toBe(want));

  it("the button wants a story option, or the starter scene on a starter scope", () => {
    const none = { ...startOptions(), actors: false, objects: false, scenes: false, flags: false };
    expect(canTakeOut({ kind: "chunk", chunk: 12 }, none, true)).toBe(false);
    expect(canTakeOut({ kind: "game" }, none, true)).toBe(true);
    expect(canTakeOut({ kind: "game" }, none, false)).toBe(false);
    expect(canTakeOut({ kind: "chunk", chunk: 12 }, startOptions(), false)).toBe(true);
    expect([isStarterScope({ kind: "chunk", chunk: 12 }), isStarterScope({ kind: "chunk", chunk: 326 }), isStarterScope({ kind: "pack", pack: 7 })]).toEqual([false, true, true]);
  });

  it("notices and the card", () => {
    expect(appliedText({ kind: "game" }, { report: report({ actors: 3, doors: 1 }), packs: [1, 2], starter: 9 })).toBe("Out now: 3 actors · 1 door. 2 packs saved; the starter scene shows the Knight on chunk 326.");
    expect(appliedText({ kind: "chunk", chunk: 12 }, { report: report({ objects: 1 }), packs: [4], starter: 9 })).toBe("Out now: 1 examine spot. 1 pack saved.");
    expect([restoredText(0), restoredText(2)]).toEqual(["Nothing was taken out.", "2 packs saved. Your own additions stay."]);
    expect(newGameCard(null, null)).toMatchObject({ status: "Retail story", title: "Build your own story on the engine" });
    expect(newGameCard({ report: report({ actors: 3 }), packs: [7], starter: null }, null)).toEqual({
      status: "Blank slate · 1 pack",
      title: "Retail story taken out",
      text: "3 actors · no starter scene: a new game keeps the Knight hidden",
      inForce: true,
    });
    expect(newGameCard({ report: report(), packs: [], starter: null }, { id: "b", name: "Brimvale 1.2" }).title).toBe("Built on Brimvale 1.2");
  });
});
