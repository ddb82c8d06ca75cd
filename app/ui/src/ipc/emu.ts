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

/** The emulator the editor is attached to, as its game check found it. */
export interface EmuStatus {
  port: number;
  running: boolean;
  lua: boolean;
  chunk: number | null;
  launched: boolean;
}

/** Which image the attached emulator runs, measured against the base. */
export interface ImageCheck {
  kind: "retail" | "base" | "build" | "other";
  sectors: number | null;
  baseSectors: number;
  message: string;
}

export interface BaseStateLoad {
  image: ImageCheck;
  route: string;
  chunk: number | null;
  verified: boolean;
  ms: number;
}

export type LaunchImage = { kind: "base" } | { kind: "build"; number: number };

export interface LaunchReply {
  launched: LaunchedInfo;
  status: EmuStatus;
  state: BaseStateLoad | null;
  stateError: { code: string; message: string } | null;
  ms: number;
}

/** The handler script's path and the command that starts the emulator with it. */
export interface ReduxLua {
  path: string;
  command: string;
}

export const emuLaunch = (image: LaunchImage, bootState: boolean, headless: boolean) =>
  invoke<LaunchReply>("emu_launch", { image, bootState, headless });
export const emuStop = () => invoke<null>("emu_stop");
export const emuConnect = (port: number) => invoke<EmuStatus>("emu_connect", { port });
export const emuStatus = () => invoke<EmuStatus | null>("emu_status");
export const emuDisconnect = () => invoke<null>("emu_disconnect");
export const emuReduxLua = (port: number) => invoke<ReduxLua>("emu_redux_lua", { port });
export const emuImageCheck = () => invoke<ImageCheck>("emu_image_check");
export const emuLoadBaseState = (force: boolean) => invoke<BaseStateLoad>("emu_load_base_state", { force });
export const emuScreenshot = () => invoke<ArrayBuffer>("emu_screenshot");
