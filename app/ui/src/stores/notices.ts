import { createStore } from "./store";

export type NoticeTone = "success" | "info" | "danger";

export interface Notice {
  id: number;
  tone: NoticeTone;
  title: string;
  detail?: string;
  body?: string;
  /** Milliseconds before it goes away on its own; none keeps a failure until dismissed, and others for six seconds. */
  duration?: number;
  action?: { label: string; run: () => void };
}

export const noticesStore = createStore<Notice[]>([]);
let nextNotice = 1;

/** How long a success or info notice stays when its caller gives no time. */
export const DEFAULT_MS = 6000;

export function notify(notice: Omit<Notice, "id">): number {
  const id = nextNotice++;
  noticesStore.set((list) => [...list, { ...notice, id }]);
  const duration = notice.duration ?? (notice.tone === "danger" ? undefined : DEFAULT_MS);
  if (duration !== undefined && duration > 0) {
    setTimeout(() => dismiss(id), duration);
  }
  return id;
}

export function dismiss(id: number): void {
  noticesStore.set((list) => list.filter((n) => n.id !== id));
}
