// Typed wrappers of the Play commands, and their events.

import type { Channel } from "./channel";
import { invoke, listen } from "./client";
import { CONNECTION_BACK } from "./socket";
import type { PlayStatus, WalkInfo } from "../logic/play";
import type { ReenterResult, StateSlot, SyncResult } from "../logic/playStates";
import type { ScriptReport } from "../logic/storyLive";

export const RUNNING_EVENT = "inproc://running";
export const INPUT_EVENT = "inproc://input";
export const WALK_EVENT = "inproc://walk";

export interface PadInfo {
  key: string;
  name: string;
  systemName?: string;
  vendor: number | null;
  product: number | null;
  via: string;
  knownLayout: boolean;
}

export interface InputInfo {
  keys: Record<string, string>;
  gamepad: Record<string, string>;
  pads: PadInfo[];
  held: number;
}

export const inprocStatus = () => invoke<PlayStatus>("inproc_status");
export const inprocStart = (build: number | null = null) =>
  invoke<PlayStatus>("inproc_start", build === null ? { stateLoad: true } : { stateLoad: true, build });
export const inprocStop = () => invoke<null>("inproc_stop");
export const inprocPause = (paused: boolean) => invoke<PlayStatus>("inproc_pause", { paused });
export const inprocReset = () => invoke<PlayStatus>("inproc_reset");
export const inprocAudio = (change: { volume?: number; muted?: boolean }) => invoke<PlayStatus>("inproc_audio", change);
export const inprocPad = (buttons: number) => invoke<null>("inproc_pad", { buttons });
export const inprocInput = () => invoke<InputInfo>("inproc_input");
export const inprocViewOpen = (onFrame: Channel<ArrayBuffer>, every: number) => invoke<number>("inproc_view_open", { onFrame, every });
export const inprocViewClose = (view: number) => invoke<null>("inproc_view_close", { view });
export const inprocAck = (view: number, seq: number) => invoke<null>("inproc_ack", { view, seq });

/** What `keepPlayView` opens and closes views with, and how it hears that the connection came back. */
export interface PlayViewLink {
  open(onFrame: Channel<ArrayBuffer>, every: number): Promise<number>;
  close(view: number): Promise<unknown>;
  onConnectionBack(run: () => void): () => void;
}

const EDITOR_VIEWS: PlayViewLink = {
  open: inprocViewOpen,
  close: inprocViewClose,
  onConnectionBack: (run) => listen(CONNECTION_BACK, run),
};

/**
 * Keeps a Play view open on a lasting `channel` until the returned stop runs:
 * opened at once, and again whenever the connection to the editor comes back
 * (the editor forgets a dropped connection's views). `opened` hears each
 * view's id, and null while a new one is being opened. Only the latest
 * opening counts: a view answered after a newer opening began, or after the
 * stop, is closed.
 */
export function keepPlayView(channel: Channel<ArrayBuffer>, every: number, opened: (view: number | null) => void, link: PlayViewLink = EDITOR_VIEWS): () => void {
  let latest = 0;
  let view: number | null = null;
  let stopped = false;
  const openOne = () => {
    const mine = ++latest;
    view = null;
    opened(null);
    link.open(channel, every).then(
      (id) => {
        if (stopped || mine !== latest) {
          link.close(id).catch(() => {});
          return;
        }
        view = id;
        opened(id);
      },
      () => {},
    );
  };
  const unlisten = link.onConnectionBack(() => {
    if (!stopped) openOne();
  });
  openOne();
  return () => {
    stopped = true;
    unlisten();
    if (view !== null) link.close(view).catch(() => {});
  };
}
export const inprocBootVillage = () => invoke<PlayStatus>("inproc_boot_village");
export const inprocLoadState = () => invoke<PlayStatus>("inproc_load_state");
export const inprocReenter = () => invoke<ReenterResult>("inproc_reenter");
export const inprocSync = (reload: boolean) => invoke<SyncResult>("inproc_sync", { reload });
export const inprocStates = () => invoke<StateSlot[]>("inproc_states");
export const inprocStateSave = (slot: number) => invoke<StateSlot[]>("inproc_state_save", { slot });
export const inprocStateLoad = (slot: number) => invoke<PlayStatus>("inproc_state_load", { slot });
export const inprocRemaster = (on: boolean) => invoke<PlayStatus>("inproc_remaster", { on });
export const inprocRemasterShow = () => invoke<null>("inproc_remaster_show");
export const inprocScript = () => invoke<ScriptReport | null>("inproc_script");
export const inprocFlagSet = (flag: number, on: boolean) => invoke<null>("inproc_flag_set", { flag, on });
export const inprocInputSet = (change: { keys?: Record<string, string>; gamepad?: Record<string, string> }) =>
  invoke<InputInfo>("inproc_input_set", change);
export const inprocGamepadCapture = (timeoutMs: number) => invoke<string | null>("inproc_gamepad_capture", { timeoutMs });
/** `design` is the house design document (its JSON object). */
export const inprocWalk = (design: Record<string, unknown>) => invoke<{ walk: WalkInfo }>("inproc_walk", { design });
export const inprocWalkEnd = () => invoke<unknown>("inproc_walk_end");
export const inprocPads = () => invoke<{ pads: PadInfo[]; held: number }>("inproc_pads");
export const inprocGamepadReport = () => invoke<string>("inproc_gamepad_report");
