import { describe, expect, it } from "vitest";
import { crowd, crowdChipTip } from "./actorPanels";
import type { XZ } from "./editLog";
import { backMoves, bringHere, followMoves, talkLine, talkTriggers, talkWarning } from "./worldEditTalk";
import { gateText } from "./worldEditTriggers";
import type { TriggerItem } from "./worldEdit";

function talk(at: number, actor: number, retail: XZ, active = true, flag = 0): TriggerItem {
  return { at, kind: "talk", pos: retail, retail, active, flag, pass: 0, group: 0, rung: 0, record: { kind: "talk", at, x: retail.x, z: retail.z, retail: null, added: null, actor } };
}

const items = [talk(1, 5, { x: 100, z: 100 }), talk(2, 5, { x: 220, z: 0 }), talk(3, 5, { x: 1000, z: 1000 }, false, 0x40), talk(4, 6, { x: 100, z: 100 })];
const spot = { x: 100, z: 100 };

describe("an actor's talk triggers", () => {
  it("are its talk records, split by their retail place within 128 units of its spot", () => {
    const t = talkTriggers(items, 5, spot, spot, (r) => r.pos);
    expect(t.near.map((r) => r.at)).toEqual([1, 2]);
    expect(t.far.map((r) => r.at)).toEqual([3]);
    expect(t.waiting.map((r) => r.at)).toEqual([1, 2]);
    expect(talkTriggers(items, 1, spot, spot, (r) => r.pos).near).toEqual([]);
  });

  const moved = { x: 300, z: 100 };
  it.each([
    ["at its spot, following", spot, true, "2 talk triggers · move with Ferro · 1 scene trigger elsewhere on the chunk"],
    ["at its spot, staying", spot, false, "2 talk triggers · stay put when you move Ferro · 1 scene trigger elsewhere on the chunk"],
    ["moved away from them", moved, true, "2 talk triggers near Ferro's retail spot · 1 scene trigger elsewhere on the chunk"],
  ])("read %s", (_, now, follow, want) => expect(talkLine(talkTriggers(items, 5, spot, now, (r) => r.pos), "Ferro", follow)).toBe(want));

  it("with none near, say so", () => {
    expect(talkLine(talkTriggers(items, 5, { x: -1500, z: -1500 }, { x: -1500, z: -1500 }, (r) => r.pos), "Ferro", true)).toBe("No talk trigger near Ferro's spot · 3 scene triggers elsewhere on the chunk");
  });

  it("warn when the actor stands away from records still at the retail spot, and bring them by the offset", () => {
    const t = talkTriggers(items, 5, spot, { x: 300, z: 100 }, (r) => r.pos);
    expect(talkWarning(t, "Ferro", spot)).toEqual({
      text: "2 talk triggers are still at the retail spot. Ferro's scene starts when the Knight walks into them, back at x 100 · z 100.",
      button: "Move them here",
    });
    expect(bringHere(t)).toEqual([
      { at: 1, from: { x: 100, z: 100 }, to: { x: 300, z: 100 } },
      { at: 2, from: { x: 220, z: 0 }, to: { x: 420, z: 0 } },
    ]);
    expect(talkWarning(talkTriggers(items, 5, spot, spot, (r) => r.pos), "Ferro", spot)).toBeNull();
  });

  it("one record reads in the singular", () => {
    const one = talkTriggers([items[0]], 5, spot, { x: 0, z: 100 }, (r) => r.pos);
    expect(talkWarning(one, "Ferro", spot)?.button).toBe("Move it here");
    expect(talkWarning(one, "Ferro", spot)?.text.startsWith("1 talk trigger is still")).toBe(true);
  });

  it("follow a move, and go back with Revert only where they are away", () => {
    const at = (r: TriggerItem): XZ => (r.at === 2 ? { x: 260, z: 0 } : r.pos);
    const t = talkTriggers(items, 5, spot, spot, at);
    expect(followMoves(t, at, 32, -32)).toEqual([
      { at: 1, from: { x: 100, z: 100 }, to: { x: 132, z: 68 } },
      { at: 2, from: { x: 260, z: 0 }, to: { x: 292, z: -32 } },
    ]);
    expect(followMoves(t, at, 0, 0)).toEqual([]);
    expect(backMoves(t, at)).toEqual([{ at: 2, from: { x: 260, z: 0 }, to: { x: 220, z: 0 } }]);
  });

  it.each([
    [0, "always"],
    [0x40, "if flag 0x040"],
    [512, "never (512)"],
  ])("a rung of flag %i reads %s", (flag, want) => expect(gateText(flag)).toBe(want));
});

describe("the crowd chip", () => {
  const near = (slot: number, name: string, slots = 1) => ({ slot, name, slots, x: slot * 10, z: 0 });
  it("has a tip only while some actor is undrawn", () => {
    expect(crowdChipTip(crowd([near(2, "Ana"), near(3, "Bo"), near(4, "Cy"), near(5, "Dee", 2)])!)).toBeNull();
    const c = crowd([near(2, "Ana"), near(3, "Bo"), near(4, "Cy"), near(5, "Dee", 2), near(6, "Eve")])!;
    expect(crowdChipTip(c)).toBe("5 NPCs can be on screen together here. The game draws 5 at a time besides the Knight and the Baby, so Eve stays invisible while they are. Click to select Eve.");
  });
});
