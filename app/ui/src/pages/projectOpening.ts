import { Channel } from "../ipc/channel";
import { baseMount, discOpenUnverified, projectCurrent, projectOpen, projectRecover } from "../ipc/commands";
import type { DownloadEvent, ProjectSummary } from "../ipc/types";
import { openProject, WRONG_DISC_TITLE, type OpenOutcome, type OpenProjectDeps } from "../logic/openProject";
import { shortenHome } from "../logic/paths";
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

/** Shows the warning of an opened project, if any, and what a recovery brought back. */
export function warnOpened(outcome: Extract<OpenOutcome, { kind: "opened" }>): void {
  if (outcome.recovered) notify({ tone: "success", title: `Recovered “${outcome.project.name}”`, body: outcome.recovered, duration: DANGER_MS });
  if (outcome.warning) notify({ tone: "danger", title: outcome.warningTitle ?? WRONG_DISC_TITLE, body: outcome.warning, duration: DANGER_MS });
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
