// The World editor's edit log, kept above the page: one for the open project,
// living while that project is open whatever page is shown, so that leaving
// the editor and coming back keeps its undo. Whenever the project holds the
// log as it stands, the log is written to the window's session storage under
// the project's folder, so that a reload of the page finds it again.

import type { EditEntry, EditLog, EditLogSaver } from "../logic/editLog";
import type { ProjectSummary } from "../ipc/types";
import { projectsStore, setCurrentProject } from "./projects";

/** What the World editor keeps: the saver of its log, told when the project it belongs to becomes known. */
export interface HeldValue {
  saver: EditLogSaver;
  /** The log kept belongs to `project` from now on (see heldForProject). */
  known?: (project: string) => void;
}

interface Held {
  /** The project's folder; "" while the page knows of none. */
  project: string;
  value: HeldValue;
}

let held: Held | null = null;
let watching = false;

/** The key of a project's state: its folder and manifest revision (for what is read again after each write). */
export const projectKey = (p: ProjectSummary | null) => (p ? `${p.path}#${p.manifestRev}` : null);
/**
 * The key of the project the log belongs to: its folder and identity. Writes
 * to it, by any hand, keep the key; another project opened at the folder
 * doesn't.
 */
export const logKey = (p: ProjectSummary | null) => (p ? `${p.path}#${p.id}` : null);
/** The folder of a log key. */
const keyProject = (key: string) => key.slice(0, key.lastIndexOf("#"));

/** The project closed: its log goes with it. */
function watchProject(): void {
  if (watching) return;
  watching = true;
  projectsStore.subscribe(() => {
    if (held && held.project !== "" && projectsStore.get().current === null) held = null;
  });
}

/**
 * What the World editor keeps for the project at `project` (its folder, ""
 * while the page knows of none): made by `make` the first time, and again
 * for another project. A log whose key is already this project's stays and
 * is this project's from now on: one made before the page knew its project
 * (its edits went to the project the editor had open), or one that an edit
 * answering another project started afresh.
 */
export function heldForProject<T extends HeldValue>(project: string, make: () => T): T {
  watchProject();
  if (held && held.project !== project) {
    const key = held.value.saver.log().ownerKey;
    if (key === null ? held.project === "" : keyProject(key) === project) {
      held.project = project;
      held.value.known?.(project);
    } else {
      held = null;
    }
  }
  held ??= { project, value: make() };
  return held.value as T;
}

/** A reply of an edit the World editor made: its project becomes current. */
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
