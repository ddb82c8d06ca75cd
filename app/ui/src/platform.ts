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

export type Modifier = "mod" | "shift" | "alt";

/**
 * A shortcut as this platform writes it: "⇧⌘Z" on macOS, "Ctrl+Shift+Z"
 * elsewhere. "mod" is ⌘ on macOS and Ctrl elsewhere.
 */
export function shortcutLabel(mods: readonly Modifier[], key: string, mac = isMac): string {
  const has = (m: Modifier) => mods.includes(m);
  if (mac) return `${has("alt") ? "⌥" : ""}${has("shift") ? "⇧" : ""}${has("mod") ? "⌘" : ""}${key}`;
  return [has("mod") ? "Ctrl" : "", has("alt") ? "Alt" : "", has("shift") ? "Shift" : "", key].filter(Boolean).join("+");
}

/** A modified pointer action as this platform writes it: "⌥-click" on macOS, "Alt-click" elsewhere. */
export function modifiedClick(mod: Exclude<Modifier, "mod">, action: "click" | "drag", mac = isMac): string {
  const name = mac ? (mod === "alt" ? "⌥" : "⇧") : mod === "alt" ? "Alt" : "Shift";
  return `${name}-${action}`;
}

/** Undo and Redo as the buttons show them. */
export const undoKeys = shortcutLabel(["mod"], "Z");
export const redoKeys = shortcutLabel(["shift", "mod"], "Z");
