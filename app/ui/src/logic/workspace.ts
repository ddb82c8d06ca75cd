// The workspace frame: the side bar's groups and entries, and the keys and
// mouse buttons that move back and forward through the page history.

export interface SideEntry {
  label: string;
  to: string;
}

export interface SideGroup {
  label: string;
  entries: readonly SideEntry[];
}

/** The pages built so far, in the side bar's order. A page appears here when it lands. */
export const SIDE_GROUPS: readonly SideGroup[] = [
  {
    label: "Disc",
    entries: [
      { label: "Overview", to: "/p/overview" },
      { label: "Files", to: "/p/files" },
    ],
  },
  {
    label: "Build",
    entries: [
      { label: "Build", to: "/p/build" },
      { label: "Patcher", to: "/p/patcher" },
      { label: "Play", to: "/p/play" },
    ],
  },
  {
    label: "Story",
    entries: [
      { label: "Events", to: "/p/events" },
      { label: "Story", to: "/p/story" },
      { label: "Text", to: "/p/text" },
      { label: "Flags", to: "/p/flags" },
      { label: "Actors", to: "/p/actors" },
      { label: "Scenes", to: "/p/scenes" },
      { label: "Opening flyover", to: "/p/scenes/flyover" },
    ],
  },
  {
    label: "Assets",
    entries: [
      { label: "Textures & VRAM", to: "/p/textures" },
      { label: "Models", to: "/p/models" },
      { label: "Animations", to: "/p/animations" },
    ],
  },
  {
    label: "Media",
    entries: [{ label: "Audio", to: "/p/audio" }],
  },
  {
    label: "World",
    entries: [
      { label: "World map", to: "/p/world" },
      { label: "Houses", to: "/p/houses" },
    ],
  },
  {
    label: "Game",
    entries: [
      { label: "Game data", to: "/p/data" },
      { label: "Save editor", to: "/p/saves" },
    ],
  },
];

/** Always there, below the groups. */
export const SIDE_FOOTER: readonly SideEntry[] = [
  { label: "Projects home", to: "/home" },
  { label: "Settings", to: "/settings" },
];

/** Routes shown inside the workspace frame: a project's pages, and Settings when a project is open. */
export function inWorkspace(path: string, projectOpen: boolean): boolean {
  if (path.startsWith("/p/")) return true;
  return path === "/settings" && projectOpen;
}

/** The entry a route belongs to (`/p/files?id=…` is Files), or null. */
export function activeEntry(path: string): string | null {
  let best: string | null = null;
  for (const entry of [...SIDE_GROUPS.flatMap((g) => g.entries), ...SIDE_FOOTER]) {
    if ((path === entry.to || path.startsWith(`${entry.to}/`)) && (best === null || entry.to.length > best.length)) best = entry.to;
  }
  return best;
}

export type HistoryMove = "back" | "forward" | null;

interface KeyLike {
  key: string;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

/** Alt+Left is back and Alt+Right forward; on macOS ⌘[ and ⌘], since Option+arrows move by word there. */
export function historyKey(e: KeyLike, mac: boolean): HistoryMove {
  if (!mac && e.altKey && !e.ctrlKey && !e.metaKey && !e.shiftKey) {
    if (e.key === "ArrowLeft") return "back";
    if (e.key === "ArrowRight") return "forward";
  }
  if (mac && e.metaKey && !e.altKey && !e.ctrlKey && !e.shiftKey) {
    if (e.key === "[") return "back";
    if (e.key === "]") return "forward";
  }
  return null;
}

/** Ctrl+, (⌘, on macOS) opens Settings from every page. */
export function isSettingsKey(e: KeyLike, mac: boolean): boolean {
  const mod = mac ? e.metaKey && !e.ctrlKey : e.ctrlKey && !e.metaKey;
  return mod && !e.altKey && !e.shiftKey && e.key === ",";
}

/** The mouse's side buttons: 3 is back, 4 forward. */
export function historyButton(button: number): HistoryMove {
  return button === 3 ? "back" : button === 4 ? "forward" : null;
}

/**
 * Whether Esc leaves the page for the one before it: Settings closes back to
 * the page it was opened from, and the welcome page goes back to where "New
 * from disc…" was chosen (`canGoBack`: there is an earlier entry; at start-up
 * there is none). False when Esc belongs to the page (a dialog, a menu or a
 * field has it).
 */
export function escapeLeaves(path: string, focusInside: boolean, canGoBack = true): boolean {
  if (focusInside) return false;
  if (path === "/settings") return true;
  return path === "/welcome" && canGoBack;
}
