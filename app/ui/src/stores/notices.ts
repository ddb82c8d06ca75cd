import type { Box } from "../logic/noticePlace";
import { createStore } from "./store";

export type NoticeTone = "success" | "info" | "danger";

export interface Notice {
  id: number;
  tone: NoticeTone;
  title: string;
  /** A sentence under the title. */
  body?: string;
  /** The details line under it all: a code, a path, figures. */
  detail?: string;
  /** Milliseconds before it goes away on its own; none keeps a failure until dismissed, and others for six seconds. */
  duration?: number;
  action?: { label: string; run: () => void };
  /** Where the control it reports on was: the stack of notices keeps clear of it. */
  anchor?: Box;
}

export const noticesStore = createStore<Notice[]>([]);
let nextNotice = 1;

/** How long a success or info notice stays when its caller gives no time. */
export const DEFAULT_MS = 6000;

// The control the user last worked (clicked, or pressed a key on): a notice
// that comes from it, now or when its work ends, is placed clear of it.
let lastControl: Element | null = null;
let lastBox: Box | undefined;

const CONTROLS = 'button, a, input, select, textarea, label, [role="menuitem"], [role="tab"], [role="switch"]';

function boxOf(el: Element): Box {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
}

function remember(target: EventTarget | null): void {
  const el = target instanceof Element ? target.closest(CONTROLS) : null;
  if (!el || el.closest(".notices")) return;
  lastControl = el;
  lastBox = boxOf(el);
}

if (typeof window !== "undefined") {
  window.addEventListener("pointerdown", (e) => remember(e.target), true);
  window.addEventListener("keydown", (e) => remember(e.target), true);
}

/** Where the control a new notice reports on is now (or was, when it has gone with its menu). */
function reportingBox(): Box | undefined {
  if (lastControl?.isConnected) {
    const box = boxOf(lastControl);
    if (box.width > 0 || box.height > 0) return box;
  }
  return lastBox;
}

export function notify(notice: Omit<Notice, "id">): number {
  const id = nextNotice++;
  const anchor = notice.anchor ?? reportingBox();
  noticesStore.set((list) => [...list, { ...notice, id, anchor }]);
  const duration = notice.duration ?? (notice.tone === "danger" ? undefined : DEFAULT_MS);
  if (duration !== undefined && duration > 0) {
    setTimeout(() => dismiss(id), duration);
  }
  return id;
}

export function dismiss(id: number): void {
  noticesStore.set((list) => list.filter((n) => n.id !== id));
}
