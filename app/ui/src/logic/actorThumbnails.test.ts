import { describe, expect, test } from "vitest";
import { CommandError } from "../ipc/errors";
import { CONNECTION_LOST } from "../ipc/socket";
import { ThumbnailCache, type ThumbnailSource, thumbnailWhy } from "./actorThumbnails";

/** A source whose reads and draws the test answers one by one. */
function source(over: Partial<ThumbnailSource> = {}) {
  const reads: string[] = [];
  const draws: number[] = [];
  let idle = 0;
  let open = 0;
  let most = 0;
  const s: ThumbnailSource = {
    read: async (pack, slot) => {
      reads.push(`${pack}/${slot}`);
      open++;
      most = Math.max(most, open);
      await new Promise((r) => setTimeout(r, 0));
      open--;
      return new Uint8Array([pack, slot]).buffer;
    },
    draw: async (bytes) => {
      const [pack, slot] = new Uint8Array(bytes);
      draws.push(pack * 100 + slot);
      return `data:image/png;base64,${pack}-${slot}`;
    },
    idle: () => idle++,
    ...over,
  };
  return { s, reads, draws, idle: () => idle, most: () => most };
}

describe("character thumbnails", () => {
  test("each character is read and drawn once per scope, one at a time, and idles after the last", async () => {
    const src = source();
    const cache = new ThumbnailCache(src.s);
    const asked = [cache.get("p1\ndisc", 4, 2), cache.get("p1\ndisc", 5, 2), cache.get("p1\ndisc", 4, 2)];
    expect(cache.peek("p1\ndisc", 4, 2)).toBeUndefined();
    const got = await Promise.all(asked);
    expect(got.map((t) => t.url)).toEqual(["data:image/png;base64,4-2", "data:image/png;base64,5-2", "data:image/png;base64,4-2"]);
    expect(got[0]).toBe(got[2]);
    expect(src.reads).toEqual(["4/2", "5/2"]);
    expect(src.most()).toBe(1);
    await new Promise((r) => setTimeout(r, 0));
    expect(src.idle()).toBe(1);
    // Kept: asked again, nothing is read, and the picture is known at once.
    expect(cache.peek("p1\ndisc", 5, 2)?.url).toBe("data:image/png;base64,5-2");
    await cache.get("p1\ndisc", 5, 2);
    expect(src.reads).toEqual(["4/2", "5/2"]);
    // Another project or disc draws its own, and the last one's are let go.
    await cache.get("p2\ndisc", 5, 2);
    expect(src.reads).toEqual(["4/2", "5/2", "5/2"]);
    expect(cache.peek("p1\ndisc", 5, 2)).toBeUndefined();
    await cache.get("p1\ndisc", 5, 2);
    expect(src.reads).toEqual(["4/2", "5/2", "5/2", "5/2"]);
  });

  test.each([
    {
      what: "a read refused by the back end",
      over: { read: () => Promise.reject(new CommandError("ACTOR_MODEL_BAD", "Actor 2 of npc/7: model 0 is not a TMD")) },
      why: "This character's model couldn't be read: Actor 2 of npc/7: model 0 is not a TMD.",
    },
    {
      what: "a read whose sentence has its stop",
      over: { read: () => Promise.reject(new CommandError("NO_DISC", "No disc is open.")) },
      why: "This character's model couldn't be read: No disc is open.",
    },
    {
      what: "a mesh that doesn't decode",
      over: { draw: () => Promise.reject(new RangeError("Offset is outside the bounds of the DataView")) },
      why: "This character's model couldn't be drawn: Offset is outside the bounds of the DataView.",
    },
    {
      what: "no WebGL 2",
      over: { draw: () => Promise.reject(new Error("WebGL 2 is not available")) },
      why: "This character's model couldn't be drawn: WebGL 2 is not available.",
    },
    { what: "a mesh with nothing to draw", over: { draw: async () => null }, why: "This character's model has nothing to draw." },
    { what: "a failure without words", over: { read: () => Promise.reject("") }, why: "This character's model couldn't be read: no reason was given." },
  ])("$what leaves a placeholder with its sentence, kept", async ({ over, why }) => {
    let reads = 0;
    const base = source(over);
    const read = base.s.read;
    const cache = new ThumbnailCache({ ...base.s, read: (p, s) => (reads++, read(p, s)) });
    expect(await cache.get("p\nd", 7, 2)).toEqual({ url: null, why });
    expect(cache.peek("p\nd", 7, 2)).toEqual({ url: null, why });
    await cache.get("p\nd", 7, 2);
    expect(reads).toBe(1);
  });

  test("a read lost with the connection is asked again", async () => {
    let reads = 0;
    const cache = new ThumbnailCache({
      read: async () => {
        if (reads++ === 0) throw new CommandError("ERROR", CONNECTION_LOST);
        return new ArrayBuffer(1);
      },
      draw: async () => "data:image/png;base64,x",
    });
    expect((await cache.get("p\nd", 4, 2)).why).toBe(`This character's model couldn't be read: ${CONNECTION_LOST}.`);
    expect(cache.peek("p\nd", 4, 2)).toBeUndefined();
    expect((await cache.get("p\nd", 4, 2)).url).toBe("data:image/png;base64,x");
    expect(reads).toBe(2);
  });

  test("one failed draw does not stop the next", async () => {
    let n = 0;
    const cache = new ThumbnailCache({
      read: async () => new ArrayBuffer(1),
      draw: async () => {
        if (n++ === 0) throw new Error("boom");
        return "data:image/png;base64,y";
      },
    });
    const [a, b] = await Promise.all([cache.get("s", 1, 2), cache.get("s", 1, 3)]);
    expect(a.why).toBe(thumbnailWhy("draw", new Error("boom")));
    expect(b.url).toBe("data:image/png;base64,y");
  });
});
