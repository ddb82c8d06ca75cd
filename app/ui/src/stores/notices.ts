import type { Box } from "../logic/noticePlace";
import { createStore } from "./store";

export type NoticeTone = "success" | "info" | "danger";

export interface NoticeAction {
  label: string;
  run: () => void;
}

/** A notice's actions as a list. */
export function noticeActions(notice: Pick<Notice, "action">): readonly NoticeAction[] {
  if (!notice.action) return [];
  return "label" in notice.action ? [notice.action] : notice.action;
}

export interface Notice {
  id: number;
  tone: NoticeTone;
  title: string;
  /** A sentence under the title. */
  body?: string;
  /** The details line under it all: a code, a path, figures. */
  detail?: string;
  /** Milliseconds before it goes away on its own; 0 keeps it until dismissed; none gives a failure twenty seconds, others six. */
  duration?: number;
  /**
   * The action it reports on (its label): a failure about an action goes as
   * soon as a later notice about the same action that isn't a failure comes,
   * or the action is reported done with `succeeded`.
   */
  about?: string;
  /** A button (or a few, side by side) that does what the notice offers; each closes the notice. */
  action?: NoticeAction | readonly NoticeAction[];
  /** Where the control it reports on was: the stack of notices keeps clear of it. */
  anchor?: Box;
}

export const noticesStore = createStore<Notice[]>([]);
let nextNotice = 1;

/** How long a success or info notice stays when its caller gives no time. */
export const DEFAULT_MS = 6000;
/** How long a failure stays when its caller gives no time (unless its action succeeds first). */
export const FAILURE_MS = 20000;

// The control each failure came from: a later success from the same control clears it.
const failureSources = new Map<number, Element>();

// The control the user last worked (clicked, or pressed a key on): a notice
// that comes from it, now or when its work ends, is placed clear of it.
let lastControl: Element | null = null;
let lastBox: Box | undefined;

/** What counts as a control a notice reports on (and keeps off). */
export const CONTROLS = 'button, a, input, select, textarea, label, [role="menuitem"], [role="tab"], [role="switch"]';

function boxOf(el: Element): Box {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
}

function remember(target: EventTarget | null): void {
  // A region a page keeps clear (the World editor's map) is worked like a control: what it reports stays off it.
  const el = target instanceof Element ? (target.closest(CONTROLS) ?? target.closest("[data-keep-clear]")) : null;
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
  const source = lastControl?.isConnected ? lastControl : null;
  if (notice.tone !== "danger") {
    dropFailures((n) => (notice.about !== undefined && n.about === notice.about) || (source !== null && failureSources.get(n.id) === source));
  } else if (source) {
    failureSources.set(id, source);
  }
  // The same notice again (the same action repeated, with the same outcome) takes the place of the one
  // showing, with its time afresh, rather than piling up over the page.
  const same = noticesStore.get().find((n) => sameNotice(n, notice));
  if (same) failureSources.delete(same.id);
  noticesStore.set((list) => (same ? list.map((n) => (n.id === same.id ? { ...notice, id, anchor } : n)) : [...list, { ...notice, id, anchor }]));
  const duration = notice.duration ?? (notice.tone === "danger" ? FAILURE_MS : DEFAULT_MS);
  if (duration > 0) {
    setTimeout(() => dismiss(id), duration);
  }
  return id;
}

/** Two notices that say the same: tone, title, sentence and details. */
function sameNotice(a: Omit<Notice, "id">, b: Omit<Notice, "id">): boolean {
  return a.tone === b.tone && a.title === b.title && (a.body ?? "") === (b.body ?? "") && (a.detail ?? "") === (b.detail ?? "");
}

/** The action `about` worked: its failures shown go. */
export function succeeded(about: string): void {
  dropFailures((n) => n.about === about);
}

function dropFailures(matches: (n: Notice) => boolean): void {
  const gone = noticesStore.get().filter((n) => n.tone === "danger" && matches(n));
  for (const n of gone) dismiss(n.id);
}

export function dismiss(id: number): void {
  failureSources.delete(id);
  noticesStore.set((list) => list.filter((n) => n.id !== id));
}
