// The texts of the title bar's emulator chip: its label and the in-editor
// section of its panel, from the play store.

export interface IndicatorGame {
  running: boolean;
  chunk: number | null;
  build: number | null;
  faulted?: boolean;
}

/** The chip's look: live (the success colour) while the game plays, stopped (the warning colour) on a fault, else idle. */
export function indicatorTone(g: IndicatorGame): "live" | "stopped" | "idle" {
  if (!g.running) return "idle";
  return g.faulted ? "stopped" : "live";
}

/** The chip's label: "Playing · chunk 78" while the game runs, "Game stopped" on a fault, else "Emulator". */
export function indicatorLabel(g: IndicatorGame): string {
  if (!g.running) return "Emulator";
  if (g.faulted) return "Game stopped";
  return g.chunk === null ? "Playing" : `Playing · chunk ${g.chunk}`;
}

/** The line under the section's heading. */
export function indicatorLine(g: IndicatorGame): string {
  if (!g.running) return "Guardian’s Crusade in Tarnwick’s own emulator, with your project’s changes. No PCSX-Redux or BIOS needed.";
  const what = g.build === null ? "the project" : `build #${g.build}`;
  if (g.faulted) return `The game of ${what} stopped on a fault: Reset or Stop it on the Play page.`;
  const where = g.chunk === null ? "" : ` on chunk ${g.chunk}`;
  return `Playing ${what}${where}. Game camera panes show it live.`;
}

/** Why nothing can start the game outside the desktop app. */
export const NOT_IN_SHELL = "The built-in emulator runs in the desktop app only.";

/** Why "Play in Tarnwick" can't start the game now, or null when it can. */
export function playRefusal(inShell: boolean, hasProject: boolean): string | null {
  if (!inShell) return NOT_IN_SHELL;
  if (!hasProject) return "Open a project to play it.";
  return null;
}
