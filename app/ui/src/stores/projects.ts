import type { ProjectSummary } from "../ipc/types";
import { createStore } from "./store";

export interface ProjectsState {
  /** The recent projects as `project_recent` last answered; empty when it failed. */
  recent: ProjectSummary[];
  /** The open project, or null. */
  current: ProjectSummary | null;
  /** The running or finished disc open, shown by the sidebar. */
  opening: { name: string; percent: number } | null;
}

export const projectsStore = createStore<ProjectsState>({ recent: [], current: null, opening: null });

export function setCurrentProject(project: ProjectSummary | null): void {
  projectsStore.set((s) => ({ ...s, current: project }));
}

export function setRecentProjects(recent: ProjectSummary[]): void {
  projectsStore.set((s) => ({ ...s, recent }));
}

export function setOpening(opening: ProjectsState["opening"]): void {
  projectsStore.set((s) => {
    const same =
      s.opening === opening ||
      (s.opening !== null && opening !== null && s.opening.name === opening.name && s.opening.percent === opening.percent);
    return same ? s : { ...s, opening };
  });
}
