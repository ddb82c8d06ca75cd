// Typed wrappers of the Play commands, and their events.

import type { Channel } from "./channel";
import { invoke } from "./client";
import type { PlayStatus } from "../logic/play";

export const RUNNING_EVENT = "inproc://running";
export const INPUT_EVENT = "inproc://input";

export interface InputInfo {
  keys: Record<string, string>;
  gamepad: Record<string, string>;
  pads: unknown[];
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
