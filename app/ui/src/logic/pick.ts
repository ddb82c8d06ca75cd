import { toCommandError } from "../ipc/errors";
import { isDialogUnavailable, shell } from "../ipc/shell";

export type PickResult =
  | { kind: "picked"; paths: string[] }
  | { kind: "cancelled" }
  /** No window to show a dialog in: the page asks for a typed path instead. */
  | { kind: "typeInstead" }
  | { kind: "failed"; message: string };

/** The native picker for one disc image. */
export async function pickDiscImage(): Promise<PickResult> {
  try {
    const picked = await shell.dialogOpen({
      title: "Open disc image",
      multiple: false,
      directory: false,
      filters: [{ name: "PlayStation disc image", extensions: ["cue", "bin", "img", "iso"] }],
    });
    if (picked === null || picked === undefined) return { kind: "cancelled" };
    const paths = Array.isArray(picked) ? picked : [picked];
    return paths.length ? { kind: "picked", paths } : { kind: "cancelled" };
  } catch (error) {
    const e = toCommandError(error);
    return isDialogUnavailable(e) ? { kind: "typeInstead" } : { kind: "failed", message: e.message };
  }
}

/** The native folder picker. */
export async function pickFolder(title: string): Promise<PickResult> {
  try {
    const picked = await shell.dialogFolder(title);
    return picked ? { kind: "picked", paths: [picked] } : { kind: "cancelled" };
  } catch (error) {
    const e = toCommandError(error);
    return isDialogUnavailable(e) ? { kind: "typeInstead" } : { kind: "failed", message: e.message };
  }
}
