// The World editor's log and its saver as they are kept above the page for
// the open project (stores/worldEditLog): the commands its saves and steps
// send, the notice a step gives when no page shows it, and the log a reload
// of the page brings back.

import { invoke } from "../ipc/client";
import { toCommandError } from "../ipc/errors";
import type { ProjectSummary } from "../ipc/types";
import { EditLogSaver, sameProject, stagedPacks, type EditEntry, type EditLog, type StagedEntry } from "../logic/editLog";
import { packsText } from "../logic/worldEdit";
import { notify } from "../stores/notices";
import { projectsStore, setCurrentProject } from "../stores/projects";
import { heldForProject, type HeldValue, keepLog, logKey, takeKeptLog } from "../stores/worldEditLog";
import { kitLink } from "./WorldEditKit";

/** What the page shows of the log: its entries and cursor, and whether a step is under way. */
export interface LogSnapshot {
  log: EditLog;
  stepping: boolean;
}

export interface WorldLog extends HeldValue {
  saver: EditLogSaver;
  kit: ReturnType<typeof kitLink>;
  subscribe: (listener: () => void) => () => void;
  snapshot: () => LogSnapshot;
  /** The page showing the log, told after each step; null while none does. */
  view: { stepped: ((e: StagedEntry, back: boolean, error: unknown) => void) | null };
  /** The log a reload of the page left, until the first read of a chunk takes it. */
  kept: EditLog | null;
}

/** Takes a staged entry back (`back`) or on again through the back end; answers the reply's project. */
async function stepEntry(e: StagedEntry, back: boolean): Promise<unknown> {
  const s = e.step;
  switch (s.by) {
    case "pack":
      return (await invoke<{ project: ProjectSummary | null }>("edits_pack_step", { pack: s.pack, from: back ? s.after : s.before, to: back ? s.before : s.after })).project;
    case "doors":
      return (await invoke<{ project: ProjectSummary | null }>("edits_door_unlink", { link: s.link, relink: !back })).project;
    case "removal":
      // Undo puts back an actor the edit took out (or takes out one it put back); redo does the edit again.
      return (await invoke<{ project: ProjectSummary | null }>("edits_remove_actors", { pack: s.pack, slots: [s.slot], restore: back !== s.restore })).project;
  }
}

/** The notice of an Undo or Redo over a kit or terrain entry whose save the back end refused: the entry stays. */
export function refusedNotice(_e: EditEntry, back: boolean, error: unknown): void {
  const err = toCommandError(error);
  notify({ tone: "danger", title: back ? "Couldn't undo that edit" : "Couldn't redo that edit", body: err.message, ...(err.code ? { detail: err.code } : {}), duration: 8000 });
}

/** The notice of a step across a staged entry. */
export function stepNotice(e: StagedEntry, back: boolean, error: unknown): void {
  if (error) {
    notify({ tone: "danger", title: back ? "Couldn't undo that edit" : "Couldn't redo that edit", body: toCommandError(error).message, duration: 8000 });
    return;
  }
  notify({ tone: "success", title: `${back ? "Undone" : "Redone"}: ${e.label}`, body: `Saved ${packsText(stagedPacks(e))}.`, duration: 6000 });
}

function makeWorldLog(project: string): WorldLog {
  const listeners = new Set<() => void>();
  const view: WorldLog["view"] = { stepped: null };
  let saver: EditLogSaver | null = null;
  // The kit's saves follow the log's key with every reply, as the pass's own calls do.
  const kit = kitLink(async (cmd, args) => {
    const reply = await invoke(cmd, args);
    saver?.follow(reply && typeof reply === "object" && "project" in reply ? (reply as { project: unknown }).project : undefined);
    return reply;
  });
  let snap: LogSnapshot = { log: { owner: null, ownerKey: null, ops: [], cursor: 0 }, stepping: false };
  saver = new EditLogSaver({
    extra: kit.extra,
    send: (cmd, args) => invoke(cmd, args),
    onProject: (p) => {
      setCurrentProject(p as ProjectSummary);
      return logKey(p as ProjectSummary);
    },
    onChange: (log) => {
      snap = { log, stepping: saver?.stepping() ?? false };
      for (const l of [...listeners]) l();
    },
    step: stepEntry,
    stepped: (e, back, error) => (view.stepped ?? stepNotice)(e, back, error),
    refused: refusedNotice,
    journal: {
      append: (l) => (l.owner === null ? Promise.resolve() : invoke("edit_journal_append", { chunk: l.owner, rev: projectsStore.get().current?.manifestRev ?? 0, log: { ops: l.ops, cursor: l.cursor } })),
      clear: () => invoke("edit_journal_clear"),
    },
    settled: (log) => {
      if (held.project !== "") keepLog(held.project, log);
    },
  });
  const held: WorldLog & { project: string } = {
    project,
    saver,
    kit,
    subscribe: (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    snapshot: () => snap,
    view,
    kept: project === "" ? null : takeKeptLog(project),
    known: (p) => {
      held.project = p;
      held.kept = takeKeptLog(p);
    },
  };
  return held;
}

/** The log of the open project's chunks, kept while the project is open. */
export const worldLogFor = (project: ProjectSummary | null): WorldLog => heldForProject(project?.path ?? "", () => makeWorldLog(project?.path ?? ""));

/** Why a log kept over a reload doesn't stand again: it was made in another project than the one open in its folder now. */
export const OTHER_PROJECT = "Another project was opened in this folder since this chunk's steps were made, so the steps from before the reload are dropped.";

/**
 * Before the log is reset to a chunk just read: the log a reload left comes
 * back when it belongs to this chunk and to the project open now, whatever
 * was written to the project since (each step's command checks its own files
 * when it is taken back or on); one that can't is dropped with a notice.
 * Answers whether it came back.
 */
export function resumeKept(held: WorldLog, chunk: number, key: string | null): boolean {
  const kept = held.kept;
  held.kept = null;
  if (!kept || kept.owner !== chunk || kept.ops.length === 0) return false;
  if (!sameProject(kept.ownerKey, key)) {
    notify({ tone: "info", title: "Undo starts afresh", body: OTHER_PROJECT, duration: 8000 });
    return false;
  }
  held.saver.resume({ ...kept, ownerKey: key });
  return true;
}
