import { describe, expect, it } from "vitest";
import { Channel } from "./channel";
import { keepPlayView, type PlayViewLink } from "./play";

/** A link whose openings answer when the test says, and that can announce a connection that came back. */
function fakeViews() {
  const openings: { every: number; answer: (id: number) => void; fail: () => void }[] = [];
  const closed: number[] = [];
  const backs = new Set<() => void>();
  const link: PlayViewLink = {
    open: (_channel, every) => new Promise((resolve, reject) => void openings.push({ every, answer: resolve, fail: () => reject("the connection to the editor was lost") })),
    close: async (view) => void closed.push(view),
    onConnectionBack: (run) => {
      backs.add(run);
      return () => backs.delete(run);
    },
  };
  const back = () => [...backs].forEach((run) => run());
  const settle = () => new Promise((r) => setTimeout(r, 0));
  return { link, openings, closed, backs, back, settle };
}

describe("a Play view kept open", () => {
  it("is opened again when the connection comes back, and the newest view is the one closed at the end", async () => {
    const f = fakeViews();
    const seen: (number | null)[] = [];
    const stop = keepPlayView(new Channel<ArrayBuffer>(() => {}, { lasting: true }), 2, (id) => seen.push(id), f.link);
    expect(f.openings.map((o) => o.every)).toEqual([2]);
    f.openings[0].answer(7);
    await f.settle();
    // The socket drops and comes back: the editor forgot view 7, a new one is opened on the same channel.
    f.back();
    expect(f.openings).toHaveLength(2);
    f.openings[1].answer(8);
    await f.settle();
    expect(seen).toEqual([null, 7, null, 8]);
    stop();
    expect(f.closed).toEqual([8]);
    expect(f.backs.size).toBe(0);
  });

  it("an opening lost with its connection is made again once the connection is back", async () => {
    const f = fakeViews();
    const seen: (number | null)[] = [];
    const stop = keepPlayView(new Channel<ArrayBuffer>(), 1, (id) => seen.push(id), f.link);
    f.openings[0].fail();
    await f.settle();
    f.back();
    f.openings[1].answer(3);
    await f.settle();
    expect(seen).toEqual([null, null, 3]);
    stop();
  });

  it("closes a view answered after a newer opening began, or after the stop", async () => {
    const f = fakeViews();
    const seen: (number | null)[] = [];
    const stop = keepPlayView(new Channel<ArrayBuffer>(), 1, (id) => seen.push(id), f.link);
    f.back();
    f.openings[0].answer(1);
    f.openings[1].answer(2);
    await f.settle();
    expect(f.closed).toEqual([1]);
    f.back();
    stop();
    f.openings[2].answer(3);
    await f.settle();
    expect(f.closed).toEqual([1, 3]);
    expect(seen).toEqual([null, null, 2, null]);
  });
});
