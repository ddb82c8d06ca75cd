const ua = typeof navigator === "undefined" ? "" : `${navigator.platform ?? ""} ${navigator.userAgent ?? ""}`;

export const isMac = /Mac/i.test(ua);
export const isWindows = /Win/i.test(ua);

const params = new URLSearchParams(typeof window === "undefined" ? "" : window.location.search);

/** The per-launch token the editor put in the page address; none in a plain browser. */
export const pageToken = params.get("token");
/** The window label, `main` for the main window. */
export const windowLabel = params.get("label") ?? "main";

/** The file manager action as the desktop names it. */
export const revealLabel = isMac ? "Show in Finder" : isWindows ? "Show in Explorer" : "Show in Files";

/** The open shortcut as shown: Ctrl+O, or ⌘O on macOS. */
export const openShortcut = isMac ? "⌘O" : "Ctrl+O";

/** Ctrl+O (⌘O on macOS) without Shift or Alt. */
export function isOpenShortcut(e: KeyboardEvent): boolean {
  const mod = isMac ? e.metaKey : e.ctrlKey;
  return mod && !e.shiftKey && !e.altKey && e.key.toLowerCase() === "o";
}
