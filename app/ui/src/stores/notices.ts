import { createStore } from "./store";

export type NoticeTone = "success" | "info" | "danger";

export interface Notice {
  id: number;
  tone: NoticeTone;
  title: string;
  detail?: string;
  body?: string;
  /** Milliseconds before it goes away on its own; none keeps it until dismissed. */
  duration?: number;
  action?: { label: string; run: () => void };
}

export const noticesStore = createStore<Notice[]>([]);
let nextNotice = 1;

export function notify(notice: Omit<Notice, "id">): number {
  const id = nextNotice++;
  noticesStore.set((list) => [...list, { ...notice, id }]);
  if (notice.duration !== undefined && notice.duration > 0) {
    setTimeout(() => dismiss(id), notice.duration);
  }
  return id;
}

export function dismiss(id: number): void {
  noticesStore.set((list) => list.filter((n) => n.id !== id));
}
