import { describe, expect, it } from "vitest";
import type { PlayWindows, WindowSpec } from "../ipc/windows";
import { createStore } from "./store";
import { RUNNING_EVENT, WALK_EVENT } from "../ipc/play";
import { manualClock, settle } from "../logic/manualClock";
import type { PlayStatus } from "../logic/play";
import { createPlayActions, createPlayFollower, PLAY_WINDOW, type PlayState } from "./play";

/** A back end and a window shell that answer at once and log every call. */
function fakePlay(over: { status?: Record<string, unknown>; fail?: Record<string, unknown>; windowOpen?: boolean; openFails?: string } = {}) {
  const calls: string[] = [];
  const notices: { tone: string; title: string; body?: string }[] = [];
  const went: string[] = [];
  const destroyed: (() => void)[] = [];
  const store = createStore<PlayState>({ running: false, chunk: null, build: null, walk: null, undocked: false });
  let open = over.windowOpen ?? false;
  const windows: PlayWindows = {
    exists: async () => open,
    open: async (spec: WindowSpec) => {
      calls.push(`open ${spec.label} ${spec.route} ${spec.width}x${spec.height}`);
      if (over.openFails) throw { code: "ERROR", message: over.openFails };
      open = true;
    },
    focus: async (label) => void calls.push(`focus ${label}`),
    close: async (label) => {
      calls.push(`close ${label}`);
      open = false;
    },
    onDestroyed: (_label, gone) => void destroyed.push(gone),
  };
  const actions = createPlayActions({
    call: async <T,>(command: string, args?: Record<string, unknown>) => {
      calls.push(args && Object.keys(args).length ? `${command} ${JSON.stringify(args)}` : command);
      const failure = over.fail?.[command];
      if (failure) throw failure;
      if (command === "inproc_start") return { chunk: null, stateSaved: false, booting: false, ...over.status } as T;
      if (command === "inproc_walk") return { walk: { name: "Mill", areas: [1400] } } as T;
      if (command === "inproc_run_page") return { started: true, how: "knight", restored: false, flags: [], changed: [], ms: 5 } as T;
      return null as T;
    },
    store,
    windows,
    go: (path) => void went.push(path),
    tell: (n) => void notices.push({ tone: n.tone, title: n.title, body: n.body }),
  });
  return { actions, calls, notices, went, store, destroyed };
}

describe("the shared play actions", () => {
  it("plays the project or a build, stopping another build first and booting a new game", async () => {
    const p = fakePlay();
    expect(await p.actions.play(null)).toBe(true);
    expect(p.calls).toEqual(['inproc_start {"stateLoad":true}', "inproc_boot_village"]);
    expect(p.store.get()).toMatchObject({ running: true, build: null });
    expect(p.went).toEqual(["/p/play"]);

    p.calls.length = 0;
    expect(await p.actions.play(3)).toBe(true);
    expect(p.calls).toEqual(["inproc_stop", 'inproc_start {"stateLoad":true,"build":3}', "inproc_boot_village"]);

    // The story pages' start stops only a build, and neither navigates nor tells.
    p.calls.length = 0;
    await p.actions.startForProject();
    expect(p.calls[0]).toBe("inproc_stop");
    expect(p.went).toHaveLength(2);

    const snapshot = fakePlay({ status: { stateSaved: true } });
    await snapshot.actions.play(null);
    expect(snapshot.calls).toEqual(['inproc_start {"stateLoad":true}']);
  });

  it("says why a start failed and leaves the store as it was", async () => {
    const p = fakePlay({ fail: { inproc_start: { code: "INPROC_NO_HOST", message: "The emulator program is missing." } } });
    expect(await p.actions.play(4)).toBe(false);
    expect(p.notices).toEqual([{ tone: "danger", title: "Couldn’t play build #4", body: "The emulator program is missing." }]);
    expect(p.store.get().running).toBe(false);
    await p.actions.play(null);
    expect(p.notices[1].title).toBe("Couldn’t start the game");
  });

  it("walks a house and leaves it", async () => {
    const p = fakePlay();
    expect(await p.actions.walk({ name: "Mill" })).not.toBeNull();
    expect(p.store.get()).toMatchObject({ running: true, build: null, walk: { name: "Mill" } });
    expect(await p.actions.leaveWalk()).toBe(true);
    expect(p.store.get().walk).toBeNull();

    const failing = fakePlay({ fail: { inproc_walk: { code: "X", message: "No such design." }, inproc_walk_end: { code: "Y", message: "Gone." } } });
    expect(await failing.actions.walk({ name: "Mill" })).toBeNull();
    expect(await failing.actions.leaveWalk()).toBe(false);
    expect(failing.notices.map((n) => n.title)).toEqual(["Couldn’t walk the house", "Couldn’t leave the house"]);
  });

  it("undocks into one Play window, focuses it when open, and docks again", async () => {
    const p = fakePlay();
    await p.actions.undock();
    expect(p.calls).toEqual([`open play /play-window ${PLAY_WINDOW.width}x${PLAY_WINDOW.height}`]);
    expect(p.store.get().undocked).toBe(true);
    // Playing while undocked focuses the window instead of navigating.
    await p.actions.play(null);
    expect(p.calls).toContain("focus play");
    expect(p.went).toEqual([]);
    await p.actions.undock();
    expect(p.calls.filter((c) => c.startsWith("open"))).toHaveLength(1);
    // Closing the window by hand docks.
    p.destroyed[0]();
    expect(p.store.get().undocked).toBe(false);
    await p.actions.undock();
    await p.actions.dock();
    expect(p.calls.at(-1)).toBe("close play");
    expect(p.store.get().undocked).toBe(false);

    const failing = fakePlay({ openFails: "the window could not be made" });
    await failing.actions.undock();
    expect(failing.store.get().undocked).toBe(false);
    expect(failing.notices).toEqual([{ tone: "danger", title: "Couldn't open the Play window", body: "The window could not be made." }]);
  });

  it("plays a story page, starting the project first when none runs", async () => {
    const p = fakePlay({ status: { stateSaved: true } });
    const req = { pack: 7, slot: 2, chunk: 78, spot: null, fresh: false, setFlags: [], clearFlags: [] };
    expect(await p.actions.runPage("npc/7#2", req)).toMatchObject({ started: true, how: "knight" });
    expect(p.calls).toEqual(['inproc_start {"stateLoad":true}', `inproc_run_page ${JSON.stringify({ req })}`]);
    expect(p.notices.map((n) => n.title)).toEqual(["Playing npc/7#2"]);
    expect(p.went).toEqual([]);
    p.calls.length = 0;
    await p.actions.runPage("npc/7#2", req);
    expect(p.calls).toEqual([`inproc_run_page ${JSON.stringify({ req })}`]);

    const failing = fakePlay({ status: { stateSaved: true }, fail: { inproc_run_page: { code: "PAGE_NO_SPOT", message: "A step page needs its spot." } } });
    expect(await failing.actions.runPage("npc/7", req)).toBeNull();
    expect(failing.notices).toEqual([{ tone: "danger", title: "Couldn’t play npc/7", body: "A step page needs its spot." }]);
  });

  it("finds a Play window already open", async () => {
    const p = fakePlay({ windowOpen: true });
    await p.actions.watchWindow();
    expect(p.store.get().undocked).toBe(true);
  });
});

/** A back end whose status reads answer when the test says, and events the test sends. */
function followedGame() {
  const reads: { answer: (s: Partial<PlayStatus>) => void; fail: () => void }[] = [];
  const handlers = new Map<string, (payload: unknown) => void>();
  const clock = manualClock();
  const store = createStore<PlayState>({ running: false, chunk: null, build: null, walk: null, undocked: false });
  const follower = createPlayFollower({
    status: () =>
      new Promise<PlayStatus>((resolve, reject) =>
        reads.push({ answer: (s) => resolve({ running: false, chunk: null, field: s.running ? "field" : null, build: null, walk: null, ...s } as PlayStatus), fail: () => reject(new Error("lost")) }),
      ),
    listen: <P,>(event: string, handler: (payload: P) => void) => void handlers.set(event, handler as (payload: unknown) => void),
    store,
    setTimeout: (run, ms) => clock.clock.setTimeout(run, ms),
  });
  follower.start();
  const send = async (event: string, payload: unknown) => {
    handlers.get(event)!(payload);
    await settle();
  };
  const answer = async (i: number, s: Partial<PlayStatus>) => {
    reads[i].answer(s);
    await settle();
  };
  return { reads, store, send, answer, clock };
}

describe("the play store follows the game", () => {
  it("keeps a game that started while the first read was under way, whatever order the answers come in", async () => {
    const g = followedGame();
    expect(g.reads).toHaveLength(1);
    await g.send(RUNNING_EVENT, true);
    expect(g.store.get().running).toBe(true);
    expect(g.reads).toHaveLength(2);
    await g.answer(1, { running: true, chunk: 78 });
    // The first read was answered before the start but arrives last.
    await g.answer(0, { running: false });
    expect(g.store.get()).toMatchObject({ running: true, chunk: 78 });
  });

  it("finds a game whose running event it missed, and its chunk, from the reads that go on while nothing runs", async () => {
    const g = followedGame();
    await g.answer(0, { running: false });
    expect(g.store.get().running).toBe(false);
    await g.clock.advance(2000);
    await g.answer(1, { running: true, chunk: null });
    expect(g.store.get()).toMatchObject({ running: true, chunk: null });
    await g.clock.advance(2000);
    await g.answer(2, { running: true, chunk: 78 });
    expect(g.store.get()).toMatchObject({ running: true, chunk: 78 });
  });

  it("takes a walk's area at once and reads the game again at its end", async () => {
    const g = followedGame();
    await g.send(RUNNING_EVENT, true);
    await g.answer(1, { running: true, chunk: 78 });
    await g.send(WALK_EVENT, { name: "Mill", areas: [1328, 1329], pack: 5, doors: 1, spots: 0, problems: [], notes: [] });
    expect(g.store.get()).toMatchObject({ chunk: 1328, walk: { name: "Mill" } });
    expect(g.reads).toHaveLength(3);
    // A read started before the walk says chunk 78: it no longer counts.
    await g.answer(0, { running: true, chunk: 78 });
    expect(g.store.get().chunk).toBe(1328);
    await g.answer(2, { running: true, chunk: 1328, walk: { name: "Mill", areas: [1328, 1329] } as never });
    await g.send(WALK_EVENT, null);
    expect(g.store.get().walk).toBeNull();
    await g.answer(3, { running: true, chunk: 78 });
    expect(g.store.get()).toMatchObject({ chunk: 78, walk: null });
  });

  it("keeps the chunk when a read didn't reach the game's memory, and forgets it when the game stops or starts", async () => {
    const g = followedGame();
    await g.send(RUNNING_EVENT, true);
    await g.answer(1, { running: true, chunk: 78 });
    await g.clock.advance(2000);
    await g.answer(2, { running: true, chunk: null, field: null });
    expect(g.store.get()).toMatchObject({ running: true, chunk: 78 });
    await g.clock.advance(2000);
    await g.answer(3, { running: true, chunk: null, field: "menu" });
    expect(g.store.get().chunk).toBeNull();
    await g.answer(0, { running: true, chunk: 79 });
    expect(g.store.get().chunk).toBeNull();
    await g.send(RUNNING_EVENT, false);
    expect(g.store.get()).toMatchObject({ running: false, chunk: null });
  });

  it("keeps the state it has when a read fails, and reads again on the next tick", async () => {
    const g = followedGame();
    await g.send(RUNNING_EVENT, true);
    g.reads[1].fail();
    await g.clock.advance(0);
    expect(g.store.get().running).toBe(true);
    await g.clock.advance(2000);
    expect(g.reads.length).toBeGreaterThanOrEqual(3);
  });
});
