import { describe, expect, it } from "vitest";
import { manualClock } from "./manualClock";
import { heldButtons, watchPads, type PadsReply } from "./padWatch";

const pad = (key: string) => ({ key, name: key, vendor: null, product: null, via: "HID", knownLayout: false });

describe("following the gamepads", () => {
  it("asks at once, then 100 ms after each answer, skipping failures, and stops", async () => {
    const { clock, advance } = manualClock();
    const answers: (PadsReply | Error)[] = [{ pads: [], held: 0 }, new Error("gone"), { pads: [pad("sdl:1")], held: 0x4000 }];
    let asked = 0;
    const taken: PadsReply[] = [];
    const stop = watchPads(
      async () => {
        const a = answers[Math.min(asked++, answers.length - 1)];
        if (a instanceof Error) throw a;
        return a;
      },
      (r) => void taken.push(r),
      clock,
    );
    await advance(0);
    expect([asked, taken.length]).toEqual([1, 1]);
    await advance(99);
    expect(asked).toBe(1);
    await advance(1);
    expect([asked, taken.length]).toEqual([2, 1]);
    await advance(100);
    expect(taken.map((r) => r.held)).toEqual([0, 0x4000]);
    stop();
    await advance(1000);
    expect(asked).toBe(3);
  });

  it("drops an answer that arrives after the stop and never asks twice at a time", async () => {
    const { clock, advance } = manualClock();
    let release: (r: PadsReply) => void = () => {};
    let asked = 0;
    const taken: PadsReply[] = [];
    const stop = watchPads(
      () => {
        asked++;
        return new Promise<PadsReply>((r) => (release = r));
      },
      (r) => void taken.push(r),
      clock,
    );
    await advance(500);
    expect(asked).toBe(1);
    stop();
    release({ pads: [], held: 1 });
    await advance(500);
    expect([asked, taken.length]).toEqual([1, 0]);
  });

  it.each([
    [0, []],
    [0x4000 | 0x0010, ["up", "cross"]],
    [0x0001 | 0x0008 | 0x8000, ["square", "start", "select"]],
  ])("pad word %i holds %j", (word, names) => {
    expect(heldButtons(word)).toEqual(names);
  });
});
