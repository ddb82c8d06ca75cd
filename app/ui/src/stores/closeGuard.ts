// What a page must finish before the window closes: the title bar's Close
// asks the guard of the page shown, which runs its waiting save and answers
// whether everything is saved.

export type CloseGuard = () => Promise<boolean>;

let guard: CloseGuard | null = null;

/** Registers the shown page's guard; the returned function takes it away again. */
export function setCloseGuard(g: CloseGuard): () => void {
  guard = g;
  return () => {
    if (guard === g) guard = null;
  };
}

export const CLOSE_WAIT_MS = 10_000;

/** Runs the guard, 10 seconds at most: true when the window may close without asking. */
export async function readyToClose(wait: (ms: number) => Promise<void> = (ms) => new Promise((r) => setTimeout(r, ms))): Promise<boolean> {
  const g = guard;
  if (!g) return true;
  return Promise.race([g().catch(() => false), wait(CLOSE_WAIT_MS).then(() => false)]);
}
