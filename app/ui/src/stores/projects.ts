import type { ProjectSummary } from "../ipc/types";
import { projectEntry, type ProjectEntry } from "../logic/projectView";
import { createStore } from "./store";

export interface ProjectsState {
  /** The recent projects as `project_recent` last answered; empty when it failed. */
  recent: ProjectSummary[];
  /** The open project, or null. */
  current: ProjectSummary | null;
  /** One compact entry per project, for the frame and the project pages. */
  projects: ProjectEntry[];
  /** The selected or open project. */
  currentId: string | null;
  /** Grows whenever a project's entry is replaced; pages reload what they show on it. */
  rev: number;
  /** The running or finished disc open, shown by the sidebar. */
  opening: { name: string; percent: number } | null;
}

export const projectsStore = createStore<ProjectsState>({
  recent: [],
  current: null,
  projects: [],
  currentId: null,
  rev: 0,
  opening: null,
});

const findEntry = (list: readonly ProjectEntry[], key: string) => list.findIndex((p) => p.id === key || p.name === key);

/**
 * Replaces the entry of the summary's project (matched by id or name) or puts
 * a new one first; the project becomes current.
 */
export function upsertProject(summary: ProjectSummary, now: Date = new Date()): void {
  projectsStore.set((s) => {
    const entry = projectEntry(summary, now);
    let at = findEntry(s.projects, summary.id);
    if (at < 0) at = findEntry(s.projects, summary.name);
    const projects = at < 0 ? [entry, ...s.projects] : s.projects.map((p, i) => (i === at ? entry : p));
    return { ...s, projects, currentId: summary.id, rev: s.rev + 1 };
  });
}

/** Makes the project with this id (or name) current; nothing when no entry matches. */
export function selectProject(idOrName: string): void {
  projectsStore.set((s) => {
    const at = findEntry(s.projects, idOrName);
    if (at < 0 || s.currentId === s.projects[at].id) return s;
    return { ...s, currentId: s.projects[at].id };
  });
}

/** The open project (and, when there is one, its entry made current). */
export function setCurrentProject(project: ProjectSummary | null): void {
  projectsStore.set((s) => ({ ...s, current: project }));
  if (project) upsertProject(project);
}

/** The list `project_recent` answered; the current project stays so only when it is still listed. */
export function setRecentProjects(recent: ProjectSummary[], now: Date = new Date()): void {
  projectsStore.set((s) => {
    const projects = recent.map((p) => projectEntry(p, now));
    const currentId = s.currentId !== null && projects.some((p) => p.id === s.currentId) ? s.currentId : null;
    return { ...s, recent, projects, currentId };
  });
}

export function setOpening(opening: ProjectsState["opening"]): void {
  projectsStore.set((s) => {
    const same =
      s.opening === opening ||
      (s.opening !== null && opening !== null && s.opening.name === opening.name && s.opening.percent === opening.percent);
    return same ? s : { ...s, opening };
  });
}
