// The play store (is the game running, on which chunk, which build) and the
// input store (the key bindings), one of each per web view, started by the
// first page that needs them.

import { listen } from "../ipc/client";
import { INPUT_EVENT, inprocInput, inprocStatus, RUNNING_EVENT, type InputInfo } from "../ipc/play";
import { DEFAULT_KEYS, type KeyBindings } from "../logic/padButtons";
import { pageToken } from "../platform";
import { createStore } from "./store";

/** The page runs inside the editor (not in a plain browser). */
export const inDesktopShell = pageToken !== null;

export interface PlayState {
  running: boolean;
  chunk: number | null;
  build: number | null;
}

export const playStore = createStore<PlayState>({ running: false, chunk: null, build: null });

const STORE_POLL_MS = 2000;
let playStarted = false;

export async function refreshPlay(): Promise<void> {
  try {
    const s = await inprocStatus();
    playStore.set({ running: s.running, chunk: s.chunk ?? null, build: s.build ?? null });
  } catch {
    // The next refresh repairs it.
  }
}

/** Listens to the running event and polls every 2 s while the game runs; once per web view. */
export function startPlayStore(): void {
  if (playStarted || !inDesktopShell) return;
  playStarted = true;
  listen<boolean>(RUNNING_EVENT, (running) => {
    playStore.set((s) => ({ ...s, running: running === true }));
    void refreshPlay();
  });
  void refreshPlay();
  setInterval(() => {
    if (playStore.get().running) void refreshPlay();
  }, STORE_POLL_MS);
}

export interface InputState {
  keys: KeyBindings;
  loaded: boolean;
}

export const inputStore = createStore<InputState>({ keys: DEFAULT_KEYS, loaded: false });
let inputStarted = false;

const takeInput = (info: InputInfo) => inputStore.set({ keys: { ...DEFAULT_KEYS, ...info.keys }, loaded: true });

/** Follows the stored key bindings; once per web view. */
export function startInputStore(): void {
  if (inputStarted || !inDesktopShell) return;
  inputStarted = true;
  listen<InputInfo>(INPUT_EVENT, takeInput);
  inprocInput().then(takeInput, () => {});
}
