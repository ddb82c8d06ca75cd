import { filesReveal } from "../ipc/commands";
import { toCommandError } from "../ipc/errors";
import { fileName } from "../logic/paths";
import { plainText } from "../logic/plainError";
import { copyText } from "./clipboard";
import { notify } from "./notices";

/** What the back end answers when no file manager could be started (headless, or none installed). */
export const NO_FILE_MANAGER = "FILES_NO_FILE_MANAGER";

/** What the back end answers when the path isn't there. */
export const NOT_FOUND = "FILES_NOT_FOUND";

/**
 * Shows a file or folder in the system's file manager. A failure is never
 * silent: the notice names the path and offers to copy it, so the user can
 * open it another way. `missing`, when given, is the notice for a path that
 * isn't there (yet).
 */
export async function revealPath(
  path: string,
  what: string = fileName(path) || path,
  missing?: { title: string; body: string },
): Promise<void> {
  try {
    await filesReveal(path);
  } catch (e) {
    if (missing && toCommandError(e).code === NOT_FOUND) {
      notify({ tone: "info", title: missing.title, body: missing.body, detail: path });
      return;
    }
    const noManager = toCommandError(e).code === NO_FILE_MANAGER;
    notify({
      tone: "danger",
      title: noManager ? "No file manager could be started" : `Couldn't show ${what}`,
      detail: path,
      body: noManager ? `Tarnwick couldn't show ${what} here. Copy its path to open it another way.` : plainText(e),
      duration: 12000,
      action: { label: "Copy path", run: () => void copyText(path, "Path copied") },
    });
  }
}
