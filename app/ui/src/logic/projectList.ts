import type { ProjectSummary } from "../ipc/types";
import { lastBuildState, lastOpened, type BuildState } from "./history";
import { sortRows, type SortKey, type SortState } from "./listTable";
import { historyOf, matchesQuery, regionOf } from "./projectView";

// The projects table of /home: its columns, their sort keys and the shown list.

export const PROJECTS_LIST = "projects";

export type ProjectColumn = "project" | "disc" | "changes" | "build" | "opened";

export interface ColumnSpec {
  id: ProjectColumn;
  title: string;
  /** Default width; none for the column that takes the rest. */
  width?: number;
  align?: "right";
}

export const PROJECT_COLUMNS: readonly ColumnSpec[] = [
  { id: "project", title: "Project" },
  { id: "disc", title: "Disc", width: 220 },
  { id: "changes", title: "Changes", width: 90, align: "right" },
  { id: "build", title: "Last build", width: 120 },
  // Wide enough for its widest short time, "59 min ago".
  { id: "opened", title: "Opened", width: 100, align: "right" },
];

const BUILD_ORDER: Record<BuildState, number> = { booted: 0, built: 1, "not-built": 2, failed: 3 };

export function projectSortKey(p: ProjectSummary, column: ProjectColumn): SortKey {
  switch (column) {
    case "project":
      return p.name;
    case "disc":
      return p.discPath ? `${regionOf(p.disc.title)} ${p.disc.serial}` : null;
    case "changes":
      return p.changedFiles;
    case "build":
      return BUILD_ORDER[lastBuildState(historyOf(p))];
    case "opened":
      return lastOpened(historyOf(p));
  }
}

const isColumn = (id: string): id is ProjectColumn => PROJECT_COLUMNS.some((c) => c.id === id);

/** The projects the query finds, in the table's sort order. */
export function shownProjects(list: readonly ProjectSummary[], query: string, sort: SortState | undefined): ProjectSummary[] {
  const found = list.filter((p) => matchesQuery(p, query));
  if (!sort || !isColumn(sort.id)) return found;
  const column = sort.id;
  return sortRows(found, (p) => projectSortKey(p, column), sort.dir);
}

/** Down and Up move one row in the shown list and stop at its ends. */
export function stepSelection(shown: readonly ProjectSummary[], selectedId: string | null, step: 1 | -1): string | null {
  if (shown.length === 0) return selectedId;
  const at = shown.findIndex((p) => p.id === selectedId);
  if (at < 0) return shown[step === 1 ? 0 : shown.length - 1].id;
  return shown[Math.max(0, Math.min(shown.length - 1, at + step))].id;
}

/** The table's message when it shows no row. */
export function emptyTableText(query: string): string {
  const q = query.trim();
  return q ? `No projects match “${q}”.` : "No projects in the list.";
}
