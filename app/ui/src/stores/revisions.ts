import { useSyncExternalStore } from "react";
import { listen } from "../ipc/client";
import type { ProjectChanged } from "../ipc/types";
import { setCurrentProject } from "./projects";
import { createStore } from "./store";

export const PROJECT_CHANGED = "tw://project-changed";

interface Revisions {
  seq: number;
  byId: ReadonlyMap<string, number>;
}

/** For every file id, the number of the latest project-change notice that named it. */
export const revisionsStore = createStore<Revisions>({ seq: 0, byId: new Map() });

export function recordProjectChanged(payload: ProjectChanged): void {
  revisionsStore.set((r) => {
    const seq = r.seq + 1;
    const byId = new Map(r.byId);
    for (const id of payload.ids ?? []) byId.set(id, seq);
    return { seq, byId };
  });
  if (payload.project) setCurrentProject(payload.project);
}

/** The highest notice number among the file ids that pass the test; 0 when none. */
export function fileRevision(test: (id: string) => boolean, r: Revisions = revisionsStore.get()): number {
  let best = 0;
  for (const [id, seq] of r.byId) if (seq > best && test(id)) best = seq;
  return best;
}

/** A number that grows whenever a notice names a file passing the test; pages reload on it. */
export function useFileRevision(test: (id: string) => boolean): number {
  return useSyncExternalStore(
    revisionsStore.subscribe,
    () => fileRevision(test),
    () => fileRevision(test),
  );
}

export function startRevisions(): () => void {
  return listen<ProjectChanged>(PROJECT_CHANGED, recordProjectChanged);
}
