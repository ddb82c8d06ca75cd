// The editor's windows other than the one a page runs in, reached through the
// shell like commands: open one on a route of the pages, bring it forward,
// close it, ask whether it is open, and hear when it is gone. Headless, the
// shell has no windows to open and refuses.

import { invoke, listen } from "./client";

/** The event the shell sends every window when a window is gone; its payload is the label. */
export const WINDOW_DESTROYED_EVENT = "tw://window-destroyed";

export interface WindowSpec {
  label: string;
  /** The page's route in the new window, e.g. "/play-window". */
  route: string;
  title: string;
  width: number;
  height: number;
  minWidth: number;
  minHeight: number;
}

export interface PlayWindows {
  exists(label: string): Promise<boolean>;
  open(spec: WindowSpec): Promise<void>;
  focus(label: string): Promise<void>;
  close(label: string): Promise<void>;
  /** Calls `gone` once, when the window of that label is destroyed. */
  onDestroyed(label: string, gone: () => void): void;
}

export const playWindows: PlayWindows = {
  exists: (label) => invoke<boolean>("shell:window_exists", { label }),
  open: async (spec) => {
    await invoke<null>("shell:window_open", { ...spec });
  },
  focus: async (label) => {
    await invoke<null>("shell:window_focus", { label });
  },
  close: async (label) => {
    await invoke<null>("shell:window_close_label", { label });
  },
  onDestroyed: (label, gone) => {
    const stop = listen<string>(WINDOW_DESTROYED_EVENT, (which) => {
      if (which !== label) return;
      stop();
      gone();
    });
  },
};
