// The Settings page follows the connected gamepads and the buttons they hold
// by asking the back end every 100 ms while the Play controls are shown; each
// ask also keeps the gamepad thread polling fast.

import { realClock, type Clock } from "./autosave";
import { PAD_BUTTONS } from "./padButtons";
import { createPoller } from "./poller";
import type { PadInfo } from "../ipc/play";

export interface PadsReply {
  pads: PadInfo[];
  held: number;
}

export const PAD_WATCH_MS = 100;

/**
 * Asks `read` at once and then `every` ms after each answer (never two asks at
 * a time, `createPoller`), handing each answer to `take`; a failed ask is
 * skipped. The returned function stops it, and an answer that arrives after
 * it is dropped.
 */
export function watchPads(read: () => Promise<PadsReply>, take: (reply: PadsReply) => void, clock: Clock = realClock, every = PAD_WATCH_MS): () => void {
  const poller = createPoller({ read, onReport: take, clock, every });
  poller.start();
  return poller.stop;
}

/** The PlayStation buttons a pad word holds, in table order. */
export const heldButtons = (held: number): string[] => PAD_BUTTONS.filter((b) => (held & b.value) !== 0).map((b) => b.name);
