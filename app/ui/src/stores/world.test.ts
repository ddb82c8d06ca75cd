import { describe, expect, it, vi } from "vitest";
import type { ChunkContents, ChunkIndexRow } from "../logic/worldMap";
import { createStore } from "./store";
import { CONNECTION_LOST } from "../ipc/socket";
import { createCameraWarper, createLiveReader, createWarper, createWarpMenuOpener, editChunkReason, type StandMark, createWorldLoader, EMPTY_WORLD, type FlagSource, START_SELECTION, WORLD_READ_TRIES, type WorldSelection, type WorldView } from "./world";

const row = (id: number): ChunkIndexRow => ({
  id,
  groups: 1,
  vertices: 4,
  polygons: 1,
  meshEnd: 100,
  tim: null,
  heights: { distinct: 1, min: 0, max: 0 },
  attrs: [],
  texset: 0,
  atlasPages: 0,
  textured: false,
});

const picture = (w: number, h: number) => {
  const b = new ArrayBuffer(8 + w * h * 4);
  new DataView(b).setUint32(0, w, true);
  new DataView(b).setUint32(4, h, true);
  return b;
};

/** A back end that answers at once, or holds a command until released, and logs every call. */
function fakeWorld() {
  const calls: string[] = [];
  const held = new Map<string, () => void>();
  const hold = new Set<string>();
  const failures = new Map<string, unknown>();
  /** How many more times a command of `failures` fails; without an entry it fails every time. */
  const failTimes = new Map<string, number>();
  const pauses: number[] = [];
  const state = { disc: "/discs/a.cue" as string | null, rev: 1 as number | null, pictureWidth: 2 };
  const answer = (cmd: string, args: Record<string, unknown>): unknown => {
    switch (cmd) {
      case "disc_summary":
        return state.disc ? { path: state.disc } : null;
      case "world_index":
        return { chunks: [row(39), row(400)], packs: [{ id: 7, actors: 3, doors: 2, bytes: 900 }], texturesComplete: true };
      case "world_overview":
        return picture(state.pictureWidth, 1);
      case "world_interiors":
        return picture(1, 1);
      case "world_contents": {
        const contents: ChunkContents[] = Array.from({ length: 524 }, () => ({ pack: null, doors: null, marks: [] }));
        contents[400] = { pack: 7, doors: (args.flags as number[]).length, marks: [] };
        return contents;
      }
    }
    throw new Error(`unexpected ${cmd}`);
  };
  const backend = {
    call<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
      calls.push(args.flags ? `${cmd} ${(args.flags as number[]).join(",")}` : cmd);
      // The answer is what the back end held when it was asked.
      let outcome: { ok: true; value: T } | { ok: false; error: unknown };
      try {
        if (failures.has(cmd)) {
          const failure = failures.get(cmd);
          const left = failTimes.get(cmd);
          if (left !== undefined && left <= 1) failures.delete(cmd);
          if (left !== undefined) failTimes.set(cmd, left - 1);
          throw failure;
        }
        outcome = { ok: true, value: answer(cmd, args) as T };
      } catch (error) {
        outcome = { ok: false, error };
      }
      return new Promise<T>((resolve, reject) => {
        const settle = () => (outcome.ok ? resolve(outcome.value) : reject(outcome.error));
        if (hold.has(cmd)) held.set(cmd, settle);
        else settle();
      });
    },
    manifestRev: () => state.rev,
    pause: async (tried: number) => void pauses.push(tried),
  };
  const view = createStore<WorldView>(EMPTY_WORLD);
  const selection = createStore<WorldSelection>(START_SELECTION);
  const loader = createWorldLoader(backend, view, selection);
  // Waits for what a step leads to, with a limit of a minute.
  const until = (check: () => void) => vi.waitFor(check, { timeout: 60_000, interval: 1 });
  return { calls, held, hold, failures, failTimes, pauses, state, view, selection, loader, until };
}

describe("the world loader", () => {
  it("reads the index, both pictures and the contents, then merges them", async () => {
    const w = fakeWorld();
    await w.loader.load();
    await w.until(() => expect(w.view.get().interiors).not.toBeNull());
    expect(w.calls.slice(0, 2)).toEqual(["disc_summary", "world_index"]);
    expect(w.calls.slice(2).sort()).toEqual(["world_contents 252,254,255,249", "world_interiors", "world_overview"]);
    expect(w.calls.indexOf("world_overview")).toBeLessThan(w.calls.indexOf("world_interiors"));
    const v = w.view.get();
    expect(v.status).toBe("ready");
    expect(v.chunks.map((c) => [c.id, c.kind, c.pack, c.doors])).toEqual([
      [39, "grid", null, null],
      [400, "interior", 7, 4],
    ]);
    expect(v.packs).toEqual([{ id: 7, actors: 3, doors: 2 }]);
    expect([v.map?.width, v.interiors?.width]).toEqual([2, 1]);
  });

  it("Chapter 1 to 2 asks only the contents again; the same preset asks nothing", async () => {
    const w = fakeWorld();
    await w.loader.load();
    w.calls.length = 0;
    w.selection.set((s) => ({ ...s, preset: "ch2" }));
    await w.loader.load();
    await w.loader.load();
    expect(w.calls).toEqual(["disc_summary", "world_contents 252,254,255,249,134", "disc_summary"]);
  });

  it("another disc or a new project revision reads the index before the contents", async () => {
    const w = fakeWorld();
    await w.loader.load();
    await w.until(() => expect(w.view.get()).toMatchObject({ status: "ready", map: expect.anything(), interiors: expect.anything() }));
    for (const change of [() => (w.state.disc = "/discs/b.cue"), () => (w.state.rev = 2)]) {
      change();
      w.calls.length = 0;
      w.hold.add("world_index");
      const done = w.loader.load();
      // The old pictures are gone while the new index is read.
      await w.until(() => expect(w.view.get()).toMatchObject({ status: "loading", map: null, interiors: null, rows: null }));
      w.hold.delete("world_index");
      w.held.get("world_index")!();
      await done;
      await w.until(() => expect(w.view.get()).toMatchObject({ status: "ready", map: expect.anything(), interiors: expect.anything() }));
      expect(w.calls[1]).toBe("world_index");
      expect(w.calls.slice(2).sort()).toEqual(["world_contents 252,254,255,249", "world_interiors", "world_overview"]);
      expect(w.view.get().status).toBe("ready");
    }
  });

  it("asks one sheet at a time, a newer revision's after the older one's answer, and drops the older one", async () => {
    const w = fakeWorld();
    w.hold.add("world_overview");
    await w.loader.load();
    await w.until(() => expect(w.held.has("world_overview")).toBe(true));
    const late = w.held.get("world_overview")!;
    w.held.delete("world_overview");
    w.hold.delete("world_overview");
    w.state.disc = "/discs/b.cue";
    w.state.pictureWidth = 5;
    await w.loader.load();
    // While the first sheet is still on its way nothing more is asked: two large replies are never queued at once.
    const sheets = () => w.calls.filter((c) => c === "world_overview" || c === "world_interiors");
    expect(sheets()).toEqual(["world_overview"]);
    expect(w.view.get()).toMatchObject({ status: "ready", disc: "/discs/b.cue", map: null });
    late(); // the first disc's picture, width 2: dropped, and the second disc's sheets follow one by one
    await w.until(() => expect(w.view.get().interiors).not.toBeNull());
    expect(sheets()).toEqual(["world_overview", "world_overview", "world_interiors"]);
    expect(w.view.get().map?.width).toBe(5);
  });

  it("a read that fails is asked again before the failure shows", async () => {
    const w = fakeWorld();
    w.failures.set("world_index", CONNECTION_LOST);
    w.failTimes.set("world_index", WORLD_READ_TRIES - 1);
    await w.loader.load();
    expect(w.view.get()).toMatchObject({ status: "ready", message: null });
    expect(w.calls.filter((c) => c === "world_index")).toHaveLength(WORLD_READ_TRIES);
    expect(w.pauses).toEqual([1, 2]);
  });

  it.each([
    ["the disc's summary", "disc_summary"],
    ["the index", "world_index"],
    ["the contents", "world_contents"],
  ])("%s lost every time: the failure's sentence, not a missing disc, and the next load recovers", async (_, cmd) => {
    const w = fakeWorld();
    w.failures.set(cmd, CONNECTION_LOST);
    await w.loader.load();
    expect(w.view.get()).toMatchObject({ status: "error", message: CONNECTION_LOST });
    expect(editChunkReason(w.view.get())).toBe("The connection to the editor was lost.");
    expect(w.calls.filter((c) => c.startsWith(cmd))).toHaveLength(WORLD_READ_TRIES);
    w.failures.delete(cmd);
    await w.loader.load();
    await w.until(() => expect(w.view.get()).toMatchObject({ status: "ready", message: null, map: expect.anything(), interiors: expect.anything() }));
    expect(editChunkReason(w.view.get())).toBeNull();
  });

  it("a sheet that could not be read is asked again by the next load, and only that one", async () => {
    const w = fakeWorld();
    w.failures.set("world_interiors", CONNECTION_LOST);
    await w.loader.load();
    await w.until(() => expect(w.calls.filter((c) => c === "world_interiors")).toHaveLength(WORLD_READ_TRIES));
    await w.until(() => expect(w.view.get()).toMatchObject({ status: "ready", map: expect.anything(), interiors: null }));
    w.failures.delete("world_interiors");
    w.calls.length = 0;
    await w.loader.load();
    await w.until(() => expect(w.view.get().interiors).not.toBeNull());
    expect(w.calls).toEqual(["disc_summary", "world_interiors"]);
  });

  it("after a lost connection it reads again only what a page had asked for", async () => {
    const w = fakeWorld();
    await w.loader.recover();
    expect(w.calls).toEqual([]);
    w.failures.set("world_index", CONNECTION_LOST);
    await w.loader.load();
    expect(w.view.get().status).toBe("error");
    w.failures.delete("world_index");
    await w.loader.recover();
    await w.until(() => expect(w.view.get()).toMatchObject({ status: "ready", interiors: expect.anything() }));
  });

  it.each<[WorldView["status"], string | null, string | null, string | null, string | null]>([
    ["ready", null, "/discs/a.cue", "/discs/a.cue", null],
    ["loading", null, null, null, "Reading the world…"],
    ["loading", null, "/discs/a.cue", null, "Reading the world…"],
    ["loading", null, "/discs/b.cue", "/discs/a.cue", "Reading the world…"],
    ["loading", null, "/discs/a.cue", "/discs/a.cue", null],
    ["nodisc", null, null, null, "Open a disc to edit chunks"],
    ["error", "could not read world", "/discs/a.cue", "/discs/a.cue", "Could not read world."],
    ["error", "The archive ends early.", null, null, "The archive ends early."],
    ["error", null, null, null, "The world archive could not be read."],
  ])("Edit chunk while %s (%s) on %s, the chunks read from %s: %s", (status, message, disc, chunksDisc, reason) => {
    expect(editChunkReason({ status, message, disc, chunksDisc })).toBe(reason);
  });

  it("keeps Edit chunk enabled while the world is read again for the project's new revision", async () => {
    const w = fakeWorld();
    w.hold.add("world_index");
    const first = w.loader.load();
    await w.until(() => expect(w.held.has("world_index")).toBe(true));
    expect(editChunkReason(w.view.get())).toBe("Reading the world…");
    w.held.get("world_index")!();
    w.held.delete("world_index");
    await first;
    expect(w.view.get().status).toBe("ready");
    w.hold.add("world_index");
    w.state.rev = 2;
    const again = w.loader.load();
    await w.until(() => expect(w.held.has("world_index")).toBe(true));
    expect(w.view.get()).toMatchObject({ status: "loading", rows: null });
    expect(editChunkReason(w.view.get())).toBeNull();
    w.held.get("world_index")!();
    await again;
    expect(w.view.get().status).toBe("ready");
  });

  it.each([
    ["no disc", () => ({ disc: null }), null, { status: "nodisc", message: null }],
    ["a failed index", () => ({}), ["world_index", { code: "IO", message: "could not read world" }], { status: "error", message: "could not read world" }],
    ["failed contents", () => ({}), ["world_contents", "socket closed"], { status: "error", message: "socket closed" }],
    ["NO_DISC from the summary", () => ({}), ["disc_summary", { code: "NO_DISC", message: "No disc is open." }], { status: "nodisc" }],
    ["NO_DISC from a later call", () => ({}), ["world_index", { code: "NO_DISC", message: "No disc is open." }], { status: "nodisc" }],
  ] as const)("%s", async (_, state, failure, expected) => {
    const w = fakeWorld();
    Object.assign(w.state, state());
    if (failure) w.failures.set(failure[0], failure[1]);
    await w.loader.load();
    expect(w.view.get()).toMatchObject(expected);
  });

  it("never runs two loads at once, and one more run follows those asked meanwhile", async () => {
    const w = fakeWorld();
    w.hold.add("world_contents");
    const first = w.loader.load();
    await w.until(() => expect(w.held.has("world_contents")).toBe(true));
    const second = w.loader.load();
    const third = w.loader.load();
    expect(w.calls.filter((c) => c === "disc_summary")).toHaveLength(1);
    w.hold.delete("world_contents");
    w.selection.set((s) => ({ ...s, preset: "newgame" }));
    w.held.get("world_contents")!();
    await Promise.all([first, second, third]);
    expect(w.calls.filter((c) => c === "disc_summary")).toHaveLength(2);
    expect(w.calls.at(-1)).toBe("world_contents 252,254,255");
  });
});

describe("the live flag reading", () => {
  function live(source: FlagSource) {
    const calls: string[] = [];
    const pending: ((reply: unknown) => void)[] = [];
    const failures: unknown[] = [];
    const selection = createStore<WorldSelection>({ ...START_SELECTION, preset: "live" });
    const call = <T,>(cmd: string): Promise<T> => {
      calls.push(cmd);
      if (failures.length > 0) return Promise.reject(failures.shift());
      return new Promise<T>((resolve) => pending.push(resolve as (reply: unknown) => void));
    };
    const reader = createLiveReader(call, () => source, selection, () => 7);
    return { calls, pending, failures, selection, reader };
  }
  const reply = (flags: number[]) => ({ flags, read: 512, count: 512, chunk: 39, chapter: 1 });

  it("reads nothing without a game, and says so", async () => {
    const l = live(null);
    await l.reader.read();
    expect(l.calls).toEqual([]);
    expect(l.selection.get().live).toMatchObject({ status: "noemu", flags: [] });
  });

  it("asks the game that runs; the same flags again keep rev", async () => {
    for (const [source, cmd] of [["inproc", "inproc_flags"], ["emu", "emu_flags"]] as const) {
      const l = live(source);
      const first = l.reader.read();
      expect(l.selection.get().live.reading).toBe(true);
      l.pending.shift()!(reply([252, 254]));
      await first;
      expect(l.selection.get().live).toMatchObject({ status: "ready", reading: false, rev: 1, at: 7, chunk: 39 });
      const second = l.reader.read();
      l.pending.shift()!(reply([252, 254]));
      await second;
      expect(l.selection.get().live.rev).toBe(1);
      expect(l.calls).toEqual([cmd, cmd]);
    }
  });

  it("a request while reading reads once more after it, however many came", async () => {
    const l = live("emu");
    const first = l.reader.read();
    void l.reader.read();
    void l.reader.read();
    l.pending.shift()!(reply([1]));
    await vi.waitFor(() => expect(l.calls).toHaveLength(2), { timeout: 60_000, interval: 1 });
    l.pending.shift()!(reply([1, 2]));
    await first;
    expect(l.calls).toHaveLength(2);
    expect(l.selection.get().live).toMatchObject({ flags: [1, 2], rev: 2 });
  });

  it.each([
    [{ code: "EMU_NOT_CONNECTED", message: "x" }, "noemu", null],
    [{ code: "INPROC_NOT_RUNNING", message: "x" }, "noemu", null],
    [{ code: "EMU_TIMEOUT", message: "The emulator did not answer." }, "error", "The emulator did not answer."],
  ])("a failure %j reads %s", async (error, status, message) => {
    const l = live("emu");
    l.failures.push(error);
    await l.reader.read();
    expect(l.selection.get().live).toMatchObject({ status, message, reading: false });
  });
});

describe("the right-click warp menu", () => {
  it("opens only the latest right-click's menu, whatever order the answers come in", async () => {
    for (const order of [[0, 1], [1, 0]]) {
      const asked: Record<string, unknown>[] = [];
      const answers: { resolve: (v: unknown) => void; reject: (e: unknown) => void }[] = [];
      const call = <T,>(_cmd: string, args: Record<string, unknown> = {}) => {
        asked.push(args);
        return new Promise<T>((resolve, reject) => answers.push({ resolve: resolve as (v: unknown) => void, reject }));
      };
      const shown: StandMark[] = [];
      const open = createWarpMenuOpener(call, (m) => shown.push(m));
      const first = open(39, { x: 10.4, h: 0, z: -20.6 });
      const second = open(40, { x: 1, h: 2, z: 3 });
      for (const i of order) answers[i].resolve({ x: i, h: 0, z: 0, moved: false });
      await Promise.all([first, second]);
      expect(asked[0]).toEqual({ chunk: 39, x: 10, z: -21 });
      expect(shown).toEqual([{ chunk: 40, clicked: { x: 1, h: 2, z: 3 }, spot: { x: 1, h: 0, z: 0, moved: false } }]);
    }
  });

  it("a failed stand-spot request opens the menu with no floor", async () => {
    const shown: StandMark[] = [];
    const open = createWarpMenuOpener(() => Promise.reject({ code: "CHUNK_BAD", message: "x" }), (m) => shown.push(m));
    await open(7, { x: 0, h: 0, z: 0 });
    expect(shown).toEqual([{ chunk: 7, clicked: { x: 0, h: 0, z: 0 }, spot: null }]);
  });
});

describe("the warp action", () => {
  function warper(answer: (args: Record<string, unknown>) => Promise<unknown>, source: FlagSource = "emu") {
    const asked: [string, Record<string, unknown>][] = [];
    const told: unknown[] = [];
    const warp = createWarper(
      <T,>(cmd: string, args: Record<string, unknown> = {}) => {
        asked.push([cmd, args]);
        return answer(args) as Promise<T>;
      },
      () => source,
      (n) => told.push(n),
    );
    return { warp, asked, told };
  }

  it("asks the outside emulator with the chunk and the point, and tells where the Knight stands", async () => {
    const w = warper(async () => ({ chunk: 2, arrived: true, at: { x: 0, h: -100, z: 16, moved: false } }));
    expect(await w.warp(2, [0, 16])).toMatchObject({ arrived: true });
    await w.warp(400, null);
    expect(w.asked).toEqual([
      ["emu_warp", { chunk: 2, at: [0, 16] }],
      ["emu_warp", { chunk: 400, at: null }],
    ]);
    expect(w.told[0]).toEqual({ tone: "success", title: "Emulator warped to chunk 2", detail: "The Knight stands at x 0 · z 16, height \u2212100." });
  });

  it("warps the game on the Play screen while it runs", async () => {
    const w = warper(async () => ({ chunk: 400, arrived: true, at: null }), "inproc");
    await w.warp(400, null);
    expect(w.asked).toEqual([["inproc_warp", { chunk: 400, at: null }]]);
    expect(w.told).toEqual([
      { tone: "success", title: "Emulator warped to chunk 400", detail: "The Knight keeps his x/z, so in an interior he may stand outside the rooms." },
    ]);
  });

  it.each([
    [{ code: "EMU_NO_GROUND", message: "Chunk 2 has no ground the Knight can stand on near x 0, z 0." }, "EMU_NO_GROUND"],
    ["the connection to the editor was lost", "ERROR"],
  ])("a failure %j ends in the notice \"Warp failed\" with its sentence", async (failure, code) => {
    const w = warper(() => Promise.reject(failure));
    expect(await w.warp(2, null)).toBeNull();
    const message = typeof failure === "string" ? failure : failure.message;
    expect(w.told).toEqual([{ tone: "danger", title: "Warp failed", body: message, detail: code }]);
  });
});

describe("the game camera's warp", () => {
  function cameraWarper(answers: (() => Promise<unknown>)[]) {
    const asked: [string, Record<string, unknown>][] = [];
    const told: unknown[] = [];
    const arrived: number[] = [];
    const warp = createCameraWarper(
      <T,>(cmd: string, args: Record<string, unknown> = {}) => {
        asked.push([cmd, args]);
        return answers.shift()!() as Promise<T>;
      },
      (n) => told.push(n),
      (chunk) => arrived.push(chunk),
    );
    return { warp, asked, told, arrived };
  }
  const noGround = { code: "INPROC_NO_GROUND", message: "Chunk 12 has no ground the Knight can stand on near x 0, z 0." };

  it.each([
    {
      name: "stands the Knight at the chunk's centre",
      answers: [async () => ({ chunk: 12, arrived: true, at: { x: 0, z: 0, h: -64 } })],
      asked: [{ chunk: 12, at: [0, 0] }],
      told: { tone: "success", title: "Emulator warped to chunk 12", detail: "The Knight stands at x 0 · z 0, height \u221264." },
      arrived: [12],
    },
    {
      name: "asks again without a point when the centre has no ground",
      answers: [() => Promise.reject(noGround), async () => ({ chunk: 12, arrived: true, at: null })],
      asked: [{ chunk: 12, at: [0, 0] }, { chunk: 12 }],
      told: { tone: "success", title: "Emulator warped to chunk 12" },
      arrived: [12],
    },
    {
      name: "a failure after the second ask names the chunk",
      answers: [() => Promise.reject(noGround), () => Promise.reject({ code: "INPROC_NOT_ON_FIELD", message: "The game isn't on a field map." })],
      asked: [{ chunk: 12, at: [0, 0] }, { chunk: 12 }],
      told: { tone: "danger", title: "Couldn't warp to chunk 12", body: "The game isn't on a field map.", detail: "INPROC_NOT_ON_FIELD" },
      arrived: [],
    },
    {
      name: "any other failure is not asked again",
      answers: [() => Promise.reject({ code: "INPROC_PAUSED", message: "Resume the game first: it warps while running." })],
      asked: [{ chunk: 12, at: [0, 0] }],
      told: { tone: "danger", title: "Couldn't warp to chunk 12", body: "Resume the game first: it warps while running.", detail: "INPROC_PAUSED" },
      arrived: [],
    },
    {
      name: "a warp that didn't arrive leaves the game's chunk",
      answers: [async () => ({ chunk: 5, arrived: false })],
      asked: [{ chunk: 12, at: [0, 0] }],
      told: { tone: "danger", title: "The warp to chunk 12 didn't arrive", detail: "The game is on chunk 5 after 8 s." },
      arrived: [],
    },
  ])("$name", async ({ answers, asked, told, arrived }) => {
    const w = cameraWarper([...answers]);
    await w.warp(12);
    expect(w.asked).toEqual(asked.map((a) => ["inproc_warp", a]));
    expect(w.told).toEqual([told]);
    expect(w.arrived).toEqual(arrived);
  });
});
