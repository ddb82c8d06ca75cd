// The World editor's edit log, kept above the page: one for the open project,
// living while that project is open whatever page is shown, so that leaving
// the editor and coming back keeps its undo. Whenever the project holds the
// log as it stands, the log is written to the window's session storage under
// the project's folder, so that a reload of the page finds it again.

import type { EditEntry, EditLog, EditLogSaver } from "../logic/editLog";
import type { ProjectSummary } from "../ipc/types";
import { projectsStore, setCurrentProject } from "./projects";

interface Held {
  /** The project's folder; "" without a project. */
  project: string;
  value: { saver: EditLogSaver };
}

let held: Held | null = null;
let watching = false;

/** Another project (or none) opened: the log of the one before goes with it. */
function watchProject(): void {
  if (watching) return;
  watching = true;
  projectsStore.subscribe(() => {
    if (held && (projectsStore.get().current?.path ?? "") !== held.project) held = null;
  });
}

/**
 * What the World editor keeps for the project at `project` (its folder, ""
 * without one): made by `make` the first time, and again once another
 * project has been open.
 */
export function heldForProject<T extends { saver: EditLogSaver }>(project: string, make: () => T): T {
  watchProject();
  if (!held || held.project !== project) held = { project, value: make() };
  return held.value as T;
}

/**
 * A reply of an edit the World editor made: its project becomes current, and
 * the kept log follows it when that edit is the only change since the log's
 * key (so the next read of the chunk keeps the log).
 */
export function adoptWorldEdit(project: ProjectSummary | null): void {
  if (!project) return;
  if (held && held.project === project.path) held.value.saver.adopt(project);
  else setCurrentProject(project);
}

const storageKey = (project: string) => `tw.worldEditLog:${project}`;

/** Writes the log down for a reload of the page; a window without room for it keeps none. */
export function keepLog(project: string, log: EditLog): void {
  try {
    if (log.ops.length === 0) sessionStorage.removeItem(storageKey(project));
    else sessionStorage.setItem(storageKey(project), JSON.stringify({ owner: log.owner, ownerKey: log.ownerKey, ops: log.ops, cursor: log.cursor }));
  } catch {
    // The log then lasts as long as the page.
  }
}

/** The log written down for the project, once: reading it takes it away. Null when there is none or it doesn't read as a log. */
export function takeKeptLog(project: string): EditLog | null {
  try {
    const text = sessionStorage.getItem(storageKey(project));
    sessionStorage.removeItem(storageKey(project));
    if (text === null) return null;
    const v = JSON.parse(text) as Partial<Record<keyof EditLog, unknown>>;
    const entries = Array.isArray(v.ops) && v.ops.every((e) => e !== null && typeof e === "object" && typeof (e as { kind?: unknown }).kind === "string");
    if (!entries || typeof v.owner !== "number" || typeof v.cursor !== "number" || !(v.ownerKey === null || typeof v.ownerKey === "string")) return null;
    return { owner: v.owner, ownerKey: v.ownerKey, ops: v.ops as EditEntry[], cursor: v.cursor };
  } catch {
    return null;
  }
}
