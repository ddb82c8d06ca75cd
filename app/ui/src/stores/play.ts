// The play store (is the game running, on which chunk, which build, which
// house walk, whether the Play window is out) and the input store (the key
// and gamepad bindings), one of each per web view, started by the first page
// that needs them; and the shared actions other pages start the game with.

import { invoke, listen } from "../ipc/client";
import { INPUT_EVENT, inprocInput, inprocInputSet, inprocPads, inprocStatus, RUNNING_EVENT, WALK_EVENT, type InputInfo } from "../ipc/play";
import { playWindows, type PlayWindows } from "../ipc/windows";
import { gameFault, type PlayStatus, type WalkInfo } from "../logic/play";
import { runPageNotice, type RunPageRequest, type RunPageResult } from "../logic/playPage";
import { plainText } from "../logic/plainError";
import { DEFAULT_GAMEPAD, DEFAULT_KEYS, type KeyBindings } from "../logic/padButtons";
import { watchPads } from "../logic/padWatch";
import { pageToken } from "../platform";
import { navigate } from "../router";
import { connectionStore } from "./connection";
import { notify, type Notice } from "./notices";
import { createStore, type Store } from "./store";

/** The page runs inside the editor (not in a plain browser). */
export const inDesktopShell = pageToken !== null;

export interface PlayState {
  running: boolean;
  chunk: number | null;
  build: number | null;
  walk?: WalkInfo | null;
  undocked?: boolean;
  /** The running game stopped on an emulation fault. */
  faulted?: boolean;
}

export const playStore = createStore<PlayState>({ running: false, chunk: null, build: null, walk: null, undocked: false });

/** The Play window's label and address. */
export const PLAY_WINDOW = {
  label: "play",
  route: "/play-window",
  title: "Play · Tarnwick",
  width: 1120,
  height: 780,
  minWidth: 560,
  minHeight: 440,
};

const STORE_POLL_MS = 2000;

/** What the play store follows the game through; tests hand in fakes and a hand-moved clock. */
export interface PlayFollowDeps {
  status: () => Promise<PlayStatus>;
  listen: <P>(event: string, handler: (payload: P) => void) => unknown;
  store: Store<PlayState>;
  setTimeout: (run: () => void, ms: number) => unknown;
}

/**
 * Keeps a play store with the game: the running and walk events at once, a
 * status read after each of them, and a read every 2 s whether or not the
 * game runs, so an event missed (a socket that connected late or came back)
 * is made good. A read answers only if it started after every event and every
 * read already taken: a late "not running" never hides a game that started.
 */
export function createPlayFollower(deps: PlayFollowDeps) {
  const { status, store } = deps;
  let asked = 0;
  let taken = 0;
  const refresh = async (): Promise<void> => {
    const n = ++asked;
    try {
      const s = await status();
      if (n <= taken) return;
      taken = n;
      // A running game whose memory this read didn't reach (another read was under way) keeps its chunk.
      const unread = s.running && s.field == null;
      store.set((p) => ({ ...p, running: s.running, chunk: unread ? p.chunk : (s.chunk ?? null), build: s.build ?? null, walk: s.walk ?? null, faulted: gameFault(s) !== null }));
    } catch {
      // The next read repairs it.
    }
  };
  /** News newer than every read under way: those reads no longer count. */
  const heard = (change: (s: PlayState) => PlayState) => {
    taken = asked;
    store.set(change);
    void refresh();
  };
  const poll = () => {
    void refresh();
    deps.setTimeout(poll, STORE_POLL_MS);
  };
  return {
    refresh,
    start(): void {
      deps.listen<boolean>(RUNNING_EVENT, (running) =>
        heard((s) => ({ ...s, running: running === true, chunk: null, walk: running === true ? s.walk : null })),
      );
      // A walk begins once the game stands on its outside area and ends back where it started.
      deps.listen<WalkInfo | null>(WALK_EVENT, (walk) =>
        heard((s) => ({ ...s, walk: walk ?? null, ...(walk && walk.areas.length > 0 ? { chunk: walk.areas[0] } : {}) })),
      );
      poll();
    },
  };
}

const follower = createPlayFollower({ status: inprocStatus, listen, store: playStore, setTimeout: (run, ms) => setTimeout(run, ms) });
let playStarted = false;

/** Reads the game's status into the play store now. */
export const refreshPlay = (): Promise<void> => follower.refresh();

/** Follows the game into the play store; once per web view. */
export function startPlayStore(): void {
  if (playStarted || !inDesktopShell) return;
  playStarted = true;
  follower.start();
  // The editor out of reach: its game is not running for this page; the next read after it comes back says.
  connectionStore.subscribe(() => {
    if (connectionStore.get().lost && playStore.get().running) playStore.set((s) => ({ ...s, running: false, chunk: null, walk: null, faulted: false }));
  });
  void playActions.watchWindow();
}

type Call = <T>(command: string, args?: Record<string, unknown>) => Promise<T>;
type Tell = (notice: Omit<Notice, "id">) => void;

/** What the shared play actions work through; tests hand in fakes. */
export interface PlayDeps {
  call: Call;
  store: Store<PlayState>;
  windows: PlayWindows;
  go: (path: string) => void;
  tell: Tell;
}

/** The actions other pages start, walk and undock the game with. */
export function createPlayActions(deps: PlayDeps) {
  const { call, store, windows, go, tell } = deps;
  const show = async () => {
    if (store.get().undocked) await focusWindow();
    else go("/p/play");
  };
  const focusWindow = () => windows.focus(PLAY_WINDOW.label).catch(() => {});
  const watched = () =>
    windows.onDestroyed(PLAY_WINDOW.label, () => store.set((s) => ({ ...s, undocked: false })));

  /** Stops a game of another build, starts this one and boots a new game to the village. */
  const begin = async (build: number | null, stopAny: boolean) => {
    const now = store.get();
    if (now.running && (stopAny ? now.build !== build : now.build !== null)) await call("inproc_stop");
    const status = await call<PlayStatus>("inproc_start", build === null ? { stateLoad: true } : { stateLoad: true, build });
    if (status.chunk === null && !status.stateSaved && !status.booting) await call("inproc_boot_village");
    store.set((s) => ({ ...s, running: true, build }));
  };

  return {
    /** Plays the project (null) or a build, then shows it. */
    async play(build: number | null): Promise<boolean> {
      try {
        await begin(build, true);
        await show();
        return true;
      } catch (e) {
        tell({ tone: "danger", title: build === null ? "Couldn’t start the game" : `Couldn’t play build #${build}`, body: plainText(e) });
        return false;
      }
    },
    /** The start the story pages use: the project, without navigating or a notice. */
    startForProject: () => begin(null, false),
    /** Plays a story page in the game, starting the project first when none runs; the answer, or null after a notice. */
    async runPage(id: string, req: RunPageRequest): Promise<RunPageResult | null> {
      try {
        if (!store.get().running || store.get().build !== null) await begin(null, false);
        const r = await call<RunPageResult>("inproc_run_page", { req });
        tell(runPageNotice(id, r));
        return r;
      } catch (e) {
        tell({ tone: "danger", title: `Couldn’t play ${id}`, body: plainText(e) });
        return null;
      }
    },
    /** Walks a house design (the design document); the answer, or null after a notice. */
    async walk(design: Record<string, unknown>): Promise<{ walk: WalkInfo } | null> {
      try {
        const answer = await call<{ walk: WalkInfo }>("inproc_walk", { design });
        store.set((s) => ({ ...s, running: true, build: null, walk: answer.walk }));
        await show();
        return answer;
      } catch (e) {
        tell({ tone: "danger", title: "Couldn’t walk the house", body: plainText(e), duration: 8000 });
        return null;
      }
    },
    async leaveWalk(): Promise<boolean> {
      try {
        await call("inproc_walk_end");
        store.set((s) => ({ ...s, walk: null }));
        return true;
      } catch (e) {
        tell({ tone: "danger", title: "Couldn’t leave the house", body: plainText(e) });
        return false;
      }
    },
    /** Opens the Play window, or brings it forward when it is open. */
    async undock(): Promise<void> {
      if (await windows.exists(PLAY_WINDOW.label).catch(() => false)) {
        store.set((s) => ({ ...s, undocked: true }));
        await focusWindow();
        return;
      }
      store.set((s) => ({ ...s, undocked: true }));
      try {
        await windows.open(PLAY_WINDOW);
        watched();
      } catch (e) {
        store.set((s) => ({ ...s, undocked: false }));
        tell({ tone: "danger", title: "Couldn't open the Play window", body: plainText(e) });
      }
    },
    async dock(): Promise<void> {
      await windows.close(PLAY_WINDOW.label).catch(() => {});
      store.set((s) => ({ ...s, undocked: false }));
    },
    focusWindow,
    /** Marks the store undocked when a Play window is already open. */
    async watchWindow(): Promise<void> {
      if (await windows.exists(PLAY_WINDOW.label).catch(() => false)) {
        store.set((s) => ({ ...s, undocked: true }));
        watched();
      }
    },
  };
}

export const playActions = createPlayActions({
  call: (command, args) => invoke(command, args ?? {}),
  store: playStore,
  windows: playWindows,
  go: (path) => navigate(path),
  tell: notify,
});

export interface InputState {
  keys: KeyBindings;
  gamepad: KeyBindings;
  pads: InputInfo["pads"];
  held: number;
  loaded: boolean;
}

export const inputStore = createStore<InputState>({ keys: DEFAULT_KEYS, gamepad: DEFAULT_GAMEPAD, pads: [], held: 0, loaded: false });
let inputStarted = false;

const takeInput = (info: InputInfo) =>
  inputStore.set({
    keys: { ...DEFAULT_KEYS, ...info.keys },
    gamepad: { ...DEFAULT_GAMEPAD, ...info.gamepad },
    pads: info.pads ?? [],
    held: info.held ?? 0,
    loaded: true,
  });

/** Follows the stored key bindings; once per web view. */
export function startInputStore(): void {
  if (inputStarted || !inDesktopShell) return;
  inputStarted = true;
  listen<InputInfo>(INPUT_EVENT, takeInput);
  inprocInput().then(takeInput, () => {});
}

/**
 * Keeps the input store's pads and held buttons current while a page shows
 * them; answers that change nothing leave the store alone. Returns the stop.
 */
export function followPads(): () => void {
  if (!inDesktopShell) return () => {};
  return watchPads(inprocPads, ({ pads, held }) =>
    inputStore.set((s) => (s.held === held && JSON.stringify(s.pads) === JSON.stringify(pads) ? s : { ...s, pads, held })),
  );
}

/** Stores a change of the bindings and takes the answer. */
export async function setInput(change: { keys?: Record<string, string>; gamepad?: Record<string, string> }): Promise<void> {
  takeInput(await inprocInputSet(change));
}
