// The outside emulator the editor is attached to, as the pages that warp or
// read the game see it: its status, or null when none is attached (or it
// doesn't answer). Read when a page starts it, when the emulator commands
// say it changed, and every 2 s while one is attached (its chunk changes as
// the game is played).

import { listen } from "../ipc/client";
import { emuStatus, type EmuStatus } from "../ipc/emu";
import { inDesktopShell } from "./play";
import { createStore } from "./store";

export const emuLinkStore = createStore<EmuStatus | null>(null);

const POLL_MS = 2000;
let started = false;

const same = (a: EmuStatus | null, b: EmuStatus | null) => JSON.stringify(a) === JSON.stringify(b);

export async function refreshEmuLink(): Promise<void> {
  let next: EmuStatus | null = null;
  try {
    next = await emuStatus();
  } catch {
    next = null;
  }
  if (!same(next, emuLinkStore.get())) emuLinkStore.set(next);
}

/** Reads the status now; the first call also follows the changes, once per web view. */
export function startEmuLinkStore(): void {
  if (!inDesktopShell) return;
  void refreshEmuLink();
  if (started) return;
  started = true;
  listen("emu://changed", () => void refreshEmuLink());
  setInterval(() => {
    if (emuLinkStore.get()) void refreshEmuLink();
  }, POLL_MS);
}
