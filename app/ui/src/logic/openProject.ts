import { toCommandError } from "../ipc/errors";
import type { DiscSummary, ProjectSummary } from "../ipc/types";
import { withThousands } from "./projectView";

export interface OpenProjectDeps {
  projectOpen(path: string): Promise<ProjectSummary>;
  /** Opens the disc without checksum verification; progress is ignored. */
  discOpen(path: string): Promise<DiscSummary>;
  baseMount(): Promise<unknown>;
  /** The back end is on the retail engine again: forget the mounted base's reservations. */
  resetEngine(): void;
  /** Replaces or inserts the opened project in the projects store and makes it current. */
  store(project: ProjectSummary): void;
}

export type OpenOutcome =
  /** The project has no disc image: relink instead. */
  | { kind: "relink" }
  /** Opened; a warning means the disc or the base isn't what the project expects. */
  | { kind: "opened"; project: ProjectSummary; warning: string | null; warningTitle: string | null }
  | { kind: "failed"; title: string; message: string };

export const WRONG_DISC_TITLE = "This isn't the project's disc";
/** A base that didn't mount: the project opens on the retail disc, and its overview offers the ways on. */
export const BASE_NOT_OPEN_TITLE = "The project's base didn't open";

/**
 * Opens a project from the projects page: `project_open` with its path, then
 * its disc without verification, then its base unless the disc is not the
 * size the project recorded.
 */
export async function openProject(row: ProjectSummary, deps: OpenProjectDeps): Promise<OpenOutcome> {
  if (!row.discPath) return { kind: "relink" };
  try {
    const project = await deps.projectOpen(row.path);
    deps.store(project);
    let warning: string | null = null;
    let warningTitle: string | null = null;
    if (project.discPath) {
      const disc = await deps.discOpen(project.discPath);
      deps.resetEngine();
      const bytes = project.disc.fingerprint?.bytes;
      if (typeof bytes === "number" && disc.size !== bytes) {
        warning = `The disc at ${project.discPath} is ${withThousands(disc.size)} bytes; the project was made from ${withThousands(bytes)}.`;
        warningTitle = WRONG_DISC_TITLE;
      } else if (project.base) {
        try {
          await deps.baseMount();
        } catch (e) {
          warning = `The base ${project.base.id}@${project.base.version} couldn't be opened: ${toCommandError(e).message}`;
          warningTitle = BASE_NOT_OPEN_TITLE;
        }
      }
    }
    return { kind: "opened", project, warning, warningTitle };
  } catch (e) {
    return { kind: "failed", title: `Couldn't open ${row.name}`, message: toCommandError(e).message };
  }
}
