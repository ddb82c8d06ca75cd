// What the pages must finish before the window closes: the title bar's Close
// and the window manager's close ask the guards of the pages shown, which run
// their waiting saves and answer whether everything is saved.

import { listen } from "../ipc/client";

export type CloseGuard = () => Promise<boolean>;

const guards = new Set<CloseGuard>();

/** Registers a shown page's guard; the returned function takes it away again. */
export function setCloseGuard(g: CloseGuard): () => void {
  guards.add(g);
  return () => {
    guards.delete(g);
  };
}

export const CLOSE_WAIT_MS = 10_000;

/** Runs every guard, 10 seconds at most: true when the window may close without asking. */
export async function readyToClose(wait: (ms: number) => Promise<void> = (ms) => new Promise((r) => setTimeout(r, ms))): Promise<boolean> {
  if (guards.size === 0) return true;
  const all = Promise.all([...guards].map((g) => g().catch(() => false))).then((answers) => answers.every(Boolean));
  return Promise.race([all, wait(CLOSE_WAIT_MS).then(() => false)]);
}

/** The event the shell sends when the window manager asks a window to close; its payload is the window's label. */
export const CLOSE_REQUESTED_EVENT = "tw://window-close-requested";

/** What closing needs from the shell and the page. */
export interface Closer {
  /** Closes the window for good. */
  close(): Promise<unknown>;
  /** Tells the shell the window stays open for now (the user is asked). */
  keepOpen(): Promise<unknown>;
  /** Asks the user about the edits that couldn't be saved; null when the window has no way to ask. */
  askUser: (() => void) | null;
  wait?: (ms: number) => Promise<void>;
}

let closing: Promise<void> | null = null;

/**
 * Closes the window once the pages have saved; when they couldn't, the window
 * stays open and the user is asked (a window that can't ask closes). A close
 * asked for while one is under way joins it.
 */
export function closeWhenSaved(closer: Closer): Promise<void> {
  closing ??= (async () => {
    try {
      if ((await readyToClose(closer.wait)) || !closer.askUser) {
        await closer.close();
      } else {
        // Asked at once: with the back end gone the shell's answer never comes.
        void closer.keepOpen().catch(() => {});
        closer.askUser();
      }
    } finally {
      closing = null;
    }
  })();
  return closing;
}

let askUser: (() => void) | null = null;

/** The window's question about unsaved edits (the title bar's dialog); the returned function takes it away. */
export function setUnsavedPrompt(prompt: () => void): () => void {
  askUser = prompt;
  return () => {
    if (askUser === prompt) askUser = null;
  };
}

/** The window's closer: the shell's close, and the question the window registered. */
export function windowCloser(shell: { close(): Promise<unknown>; keepOpen(): Promise<unknown> }): Closer {
  return { close: () => shell.close(), keepOpen: () => shell.keepOpen(), askUser };
}

/**
 * Answers the window manager's close requests of the window labelled `label`,
 * once it has told the shell (`announce`) that it listens; returns the unsubscribe.
 */
export function answerCloseRequests(label: string, closer: () => Closer, announce: () => Promise<unknown>): () => void {
  const stop = listen<string>(CLOSE_REQUESTED_EVENT, (which) => {
    if (which === label) void closeWhenSaved(closer()).catch(() => {});
  });
  announce().catch(() => {});
  return stop;
}
