import type { EmuPathKind, SetupItem } from "../ipc/emu";

/** A chosen path that can't be used is shown in the danger colour. */
export function itemFails(item: SetupItem): boolean {
  return item.path !== null && !item.ok;
}

/** The title of the notice when a newly chosen path can't be used. */
export function unusableTitle(which: EmuPathKind): string {
  return which === "redux" ? "That isn’t a program Tarnwick can run" : "That isn’t a BIOS Tarnwick can use";
}

/** The native dialog's options for choosing one of the two files. */
export function chooseDialog(which: EmuPathKind) {
  return which === "redux"
    ? { title: "Choose PCSX-Redux", multiple: false, directory: false, filters: [] }
    : {
        title: "Choose a PlayStation BIOS",
        multiple: false,
        directory: false,
        filters: [{ name: "BIOS image", extensions: ["bin", "rom", "BIN", "ROM"] }],
      };
}
