import type { ProjectSummary } from "../ipc/types";

// What the page does once its connection to the editor is back: the editor
// may have been started again meanwhile, with nothing open.

export interface ReconnectDeps {
  /** The project the page shows as open. */
  shown(): ProjectSummary | null;
  /** `project_current`: the project the editor has open. */
  editorProject(): Promise<ProjectSummary | null>;
  /** Opens the project again as the projects page does; answers null when it opened, else why not. */
  reopen(project: ProjectSummary): Promise<string | null>;
  /** Takes the editor's open project (or none) as the page's. */
  store(project: ProjectSummary | null): void;
  /** Says that the project couldn't be opened again and leads to the projects page. */
  failed(project: ProjectSummary, why: string): void;
}

export type Reconnected = "same" | "reopened" | "failed" | "none";

/**
 * Takes the editor's open project when it has one; when it has none but the
 * page showed one (the editor was started again), opens that project again,
 * so the page goes on where it was.
 */
export async function afterReconnect(deps: ReconnectDeps): Promise<Reconnected> {
  const shown = deps.shown();
  const open = await deps.editorProject();
  if (open !== null || shown === null) {
    deps.store(open);
    return open === null ? "none" : "same";
  }
  const why = await deps.reopen(shown);
  if (why === null) return "reopened";
  deps.store(null);
  deps.failed(shown, why);
  return "failed";
}
