import { invoke } from "./client";

/** The verdict on one chosen path: the emulator program or the BIOS dump. */
export interface SetupItem {
  path: string | null;
  ok: boolean;
  detail: string;
}

export interface LaunchedInfo {
  pid: number;
  port: number;
  image: string;
  headless: boolean;
}

/** What the emulator set-up has and still needs. */
export interface SetupReport {
  redux: SetupItem;
  bios: SetupItem;
  ready: boolean;
  missing: string | null;
  profile: string;
  launched: LaunchedInfo | null;
  exited: string | null;
}

export type EmuPathKind = "redux" | "bios";

export const emuSetup = () => invoke<SetupReport>("emu_setup");
export const emuSetPath = (which: EmuPathKind, path: string | null) => invoke<SetupReport>("emu_set_path", { which, path });
