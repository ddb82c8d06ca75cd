import { invoke } from "./client";
import type { CommandError } from "./errors";

/** The shell's answer to dialog calls when no window exists (headless). */
export const DIALOGS_UNAVAILABLE = "dialogs are not available";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title: string;
  multiple: boolean;
  directory: boolean;
  filters: DialogFilter[];
}

// Facilities of the shell itself (window and dialogs), reached like commands.
export const shell = {
  minimize: () => invoke<null>("shell:window_minimize"),
  toggleMaximize: () => invoke<null>("shell:window_toggle_maximize"),
  close: () => invoke<null>("shell:window_close"),
  /** The page answers the window manager's close requests (it listens for them). */
  answersClose: () => invoke<null>("shell:window_answers_close"),
  /** After the window manager asked to close: the window stays open while the page asks the user. */
  keepOpen: () => invoke<null>("shell:window_keep_open"),
  isMaximized: () => invoke<boolean>("shell:window_is_maximized"),
  /** Starts moving the undecorated window with the pointer (pressed on the title bar). */
  startDrag: () => invoke<null>("shell:window_start_drag"),
  dialogOpen: (options: OpenDialogOptions) => invoke<string | string[] | null>("shell:dialog_open", { ...options }),
  dialogSave: (defaultPath: string, title: string, filters?: DialogFilter[]) =>
    invoke<string | null>("shell:dialog_save", filters ? { defaultPath, title, filters } : { defaultPath, title }),
  dialogFolder: (title: string) => invoke<string | null>("shell:dialog_folder", { title }),
  setTitle: (title: string) => invoke<null>("shell:set_title", { title }),
  headless: () => invoke<boolean>("shell:headless"),
};

/** Whether a dialog failed only because there is no window to show it in. */
export function isDialogUnavailable(error: CommandError): boolean {
  return error.code === "ERROR" && error.message === DIALOGS_UNAVAILABLE;
}
