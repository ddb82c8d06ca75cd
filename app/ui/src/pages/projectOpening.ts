import { Channel } from "../ipc/channel";
import { baseMount, discOpenUnverified, projectCurrent, projectOpen, projectRecover, projectRevert } from "../ipc/commands";
import type { DamagedFile, DownloadEvent, ProjectSummary } from "../ipc/types";
import { damagedNotice, openProject, WRONG_DISC_TITLE, type OpenOutcome, type OpenProjectDeps } from "../logic/openProject";
import { shortenHome } from "../logic/paths";
import { plainText } from "../logic/plainError";
import { afterReconnect, type Reconnected } from "../logic/reconnect";
import { navigate } from "../router";
import { forgetMountedBaseReservations } from "../stores/engine";
import { notify } from "../stores/notices";
import { projectsStore, setCurrentProject } from "../stores/projects";
import type { MismatchData } from "../logic/mismatch";

// Opening a listed project, as the projects page, the opening page and the
// mismatch page all do it, and relinking one whose disc image moved.

const DANGER_MS = 12000;

/** The back end's roads for opening a project from the pages. */
export const openDeps: OpenProjectDeps = {
  projectOpen,
  projectRecover,
  discOpen: (path) => discOpenUnverified(path, new Channel<DownloadEvent>()),
  baseMount: () => baseMount(new Channel<DownloadEvent>()),
  resetEngine: forgetMountedBaseReservations,
  store: setCurrentProject,
};

/** Shows the warning of an opened project, if any, what a recovery brought back, and the staged files it can't serve. */
export function warnOpened(outcome: Extract<OpenOutcome, { kind: "opened" }>): void {
  if (outcome.recovered) notify({ tone: "success", title: `Recovered “${outcome.project.name}”`, body: outcome.recovered, duration: DANGER_MS });
  if (outcome.notice) notify({ tone: "danger", title: `Some staged edits of “${outcome.project.name}” were left out`, body: outcome.notice, duration: DANGER_MS });
  if (outcome.warning) notify({ tone: "danger", title: outcome.warningTitle ?? WRONG_DISC_TITLE, body: outcome.warning, duration: DANGER_MS });
  if (outcome.damaged) warnDamaged(outcome.project, outcome.damaged);
}

/** The notice for staged files an open project can't serve, with Recover and a revert of them. */
function warnDamaged(project: ProjectSummary, damaged: DamagedFile[]): void {
  const words = damagedNotice(project.name, damaged);
  notify({
    tone: "danger",
    title: words.title,
    body: words.body,
    detail: words.detail ?? undefined,
    duration: 60_000,
    action: [
      { label: "Recover project", run: () => void recoverDamaged(project) },
      { label: words.revert, run: () => void revertDamaged(damaged.map((f) => f.id)) },
    ],
  });
}

async function recoverDamaged(project: ProjectSummary): Promise<void> {
  const outcome = await openProject(project, openDeps, undefined, true);
  if (outcome.kind === "opened") warnOpened(outcome);
  else if (outcome.kind === "failed") notify({ tone: "danger", title: outcome.title, body: outcome.message, duration: DANGER_MS });
}

async function revertDamaged(ids: string[]): Promise<void> {
  try {
    for (const id of ids) await projectRevert(id);
    const one = ids.length === 1;
    notify({
      tone: "success",
      title: one ? `Reverted ${ids[0]}` : `Reverted ${ids.length} files`,
      body: one ? "It reads as the disc has it again." : "They read as the disc has them again.",
      duration: 6000,
    });
  } catch (error) {
    notify({ tone: "danger", title: "Couldn't revert the damaged files", body: plainText(error), duration: DANGER_MS });
  } finally {
    setCurrentProject(await projectCurrent().catch(() => projectsStore.get().current));
  }
}

/**
 * Checks `image` against the project's disc, records it and opens the
 * project: the overview on success, the mismatch page when the image isn't
 * the project's disc, a notice otherwise. `replace` replaces the page's
 * history entry (a retry from the mismatch page). Answers the outcome.
 */
export async function relinkAndOpen(project: ProjectSummary, image: string, replace = false): Promise<OpenOutcome> {
  const outcome = await openProject(project, openDeps, image);
  switch (outcome.kind) {
    case "opened":
      notify({
        tone: "success",
        title: "Disc relinked",
        detail: shortenHome(image),
        body: "It was checked against the project's disc and is recorded in the project's local settings.",
      });
      warnOpened(outcome);
      navigate("/p/overview", { replace });
      break;
    case "mismatch": {
      const data: MismatchData = { path: outcome.image, name: project.name, summary: null, error: outcome.error, relink: project };
      navigate("/open/mismatch", { replace, data });
      break;
    }
    case "discMissing":
      notify({ tone: "danger", title: `Couldn't open ${project.name}`, detail: shortenHome(outcome.path), body: outcome.message, duration: DANGER_MS });
      break;
    case "failed":
      notify({ tone: "danger", title: outcome.title, body: outcome.message, duration: DANGER_MS });
      break;
    default:
      break;
  }
  return outcome;
}

/**
 * Once the connection to the editor is back: the page takes the editor's
 * open project, or, when the editor was started again with none, opens the
 * one it showed again (a notice says so, or why it couldn't).
 */
export function resumeAfterReconnect(): Promise<Reconnected> {
  return afterReconnect({
    shown: () => projectsStore.get().current,
    editorProject: projectCurrent,
    reopen: async (project) => {
      const outcome = await openProject(project, openDeps);
      switch (outcome.kind) {
        case "opened":
          notify({ tone: "success", title: `Reopened ${project.name}`, body: "Tarnwick was started again; the project and its disc are open again.", duration: 6000 });
          warnOpened(outcome);
          return null;
        case "discMissing":
        case "failed":
          return outcome.message;
        case "mismatch":
          return outcome.error.message;
        default:
          return "Its disc image isn't linked; open it from the projects page.";
      }
    },
    store: setCurrentProject,
    failed: (project, why) => {
      notify({ tone: "danger", title: `Couldn't open ${project.name} again`, body: why, duration: DANGER_MS });
      navigate("/home");
    },
  });
}
