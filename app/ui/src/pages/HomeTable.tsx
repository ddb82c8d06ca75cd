import { useEffect, useRef } from "react";
import type { ProjectSummary } from "../ipc/types";
import { lastOpened } from "../logic/history";
import { nextSort, type ListLayout } from "../logic/listTable";
import { emptyTableText, PROJECT_COLUMNS, type ColumnSpec } from "../logic/projectList";
import { buildBadge, filesText, historyOf, initialOf, regionOf } from "../logic/projectView";
import { shortTime } from "../logic/times";
import { startResize } from "../components/columnResize";
import { DiscIcon, MoreIcon, SortIcon } from "../components/Icons";
import { Menu, type MenuItem } from "../components/Menu";
import { notify } from "../stores/notices";
import { projectsStore } from "../stores/projects";
import { useStore } from "../stores/store";

/** Why the project actions that aren't built yet are disabled. */
/** The project commands a row's menu names but that aren't wired up yet: each answers with a notice. */
const notYet = (label: string) => () =>
  notify({ tone: "info", title: `${label} isn't wired up yet`, body: "It arrives with the rest of the project commands." });

const OPEN_PROJECT = "This project is open. Open another project before moving it to the Trash.";

export interface RowActions {
  open: (p: ProjectSummary) => void;
  reveal: (p: ProjectSummary) => void;
  relink: (p: ProjectSummary) => void;
  remove: (p: ProjectSummary) => void;
  trash: (p: ProjectSummary) => void;
}

function Cell({ project, column, now }: { project: ProjectSummary; column: ColumnSpec["id"]; now: Date }) {
  switch (column) {
    case "project":
      return (
        <div className="project-cell">
          <span className="project-initial" aria-hidden>
            {initialOf(project.name)}
          </span>
          <span className="project-name" title={project.name}>
            {project.name}
          </span>
        </div>
      );
    case "disc":
      return project.discPath ? (
        <span>{`${regionOf(project.disc.title)} · ${project.disc.serial}`}</span>
      ) : (
        <span className="is-warning">Disc image not found</span>
      );
    case "changes":
      return <span>{filesText(project.changedFiles)}</span>;
    case "build": {
      const badge = buildBadge(project);
      return <span className={`badge tone-${badge.tone}`}>{badge.label}</span>;
    }
    case "opened": {
      const t = lastOpened(historyOf(project));
      return <span className="muted">{t === null ? "—" : shortTime(t, now)}</span>;
    }
  }
}

/** "All projects": sortable, resizable columns and a menu of actions per row. */
export function ProjectsTable({
  shown,
  query,
  selectedId,
  layout,
  onLayout,
  onSelect,
  revealLabel,
  actions,
  now,
}: {
  shown: ProjectSummary[];
  query: string;
  selectedId: string | null;
  layout: ListLayout;
  /** `persist` is false while a column is being dragged. */
  onLayout: (next: ListLayout, persist: boolean) => void;
  onSelect: (p: ProjectSummary) => void;
  revealLabel: string;
  actions: RowActions;
  now: Date;
}) {
  const body = useRef<HTMLTableSectionElement>(null);
  // The open project's folder can't go to the Trash.
  const openId = useStore(projectsStore).current?.id ?? null;
  const latest = useRef(layout);
  latest.current = layout;

  useEffect(() => {
    body.current?.querySelector(".is-selected")?.scrollIntoView({ block: "nearest" });
  }, [selectedId]);

  const widthOf = (c: ColumnSpec) => layout.w[c.id] ?? c.width;

  const menu = (p: ProjectSummary): MenuItem[] => [
    { kind: "item", label: "Open", run: () => actions.open(p) },
    { kind: "item", label: revealLabel, run: () => actions.reveal(p) },
    { kind: "item", label: "Relink disc…", run: () => actions.relink(p) },
    { kind: "separator" },
    { kind: "item", label: "Duplicate", run: notYet("Duplicate") },
    { kind: "item", label: "Rename", run: notYet("Rename") },
    { kind: "item", label: "Export as .zip", run: notYet("Export as .zip") },
    { kind: "separator" },
    { kind: "item", label: "Remove from list", run: () => actions.remove(p) },
    { kind: "item", label: "Move to Trash…", danger: true, disabled: p.id === openId ? OPEN_PROJECT : undefined, run: () => actions.trash(p) },
  ];

  return (
    <div className="card table-card">
      <table className="projects-table">
        <colgroup>
          {PROJECT_COLUMNS.map((c) => (
            <col key={c.id} style={widthOf(c) !== undefined ? { width: widthOf(c) } : undefined} />
          ))}
          <col style={{ width: 44 }} />
        </colgroup>
        <thead>
          <tr>
            {PROJECT_COLUMNS.map((c) => {
              const sorted = layout.s?.id === c.id ? layout.s.dir : undefined;
              return (
                <th
                  key={c.id}
                  scope="col"
                  className={c.align === "right" ? "align-right" : undefined}
                  aria-sort={sorted === "asc" ? "ascending" : sorted === "desc" ? "descending" : "none"}
                >
                  <button
                    type="button"
                    className="th-button"
                    onClick={() => onLayout({ ...layout, s: nextSort(layout.s, c.id) }, true)}
                  >
                    {c.title}
                    {sorted && <SortIcon dir={sorted} size={13} />}
                  </button>
                  <span
                    className="col-resize"
                    role="separator"
                    aria-orientation="vertical"
                    aria-label={`Resize ${c.title}`}
                    onMouseDown={(e) => {
                      const th = (e.currentTarget.parentElement as HTMLElement).getBoundingClientRect().width;
                      startResize(
                        e,
                        th,
                        (w) => onLayout({ ...latest.current, w: { ...latest.current.w, [c.id]: w } }, false),
                        () => onLayout(latest.current, true),
                      );
                    }}
                    onDoubleClick={(e) => {
                      e.stopPropagation();
                      const w = { ...layout.w };
                      delete w[c.id];
                      onLayout({ ...layout, w }, true);
                    }}
                  />
                </th>
              );
            })}
            <th scope="col" aria-label="Actions" />
          </tr>
        </thead>
        <tbody ref={body}>
          {shown.map((p) => (
            <tr
              key={p.id}
              className={p.id === selectedId ? "is-selected" : undefined}
              aria-selected={p.id === selectedId}
              onClick={() => onSelect(p)}
              onDoubleClick={() => actions.open(p)}
            >
              {PROJECT_COLUMNS.map((c) => (
                <td key={c.id} className={c.align === "right" ? "align-right" : undefined}>
                  <Cell project={p} column={c.id} now={now} />
                </td>
              ))}
              <td className="row-actions">
                <Menu label={`Actions for ${p.name}`} icon={<MoreIcon size={16} />} items={menu(p)} />
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      {shown.length === 0 && (
        <div className="table-empty">
          <DiscIcon size={28} strokeWidth={1.5} />
          <p className="muted">{emptyTableText(query)}</p>
        </div>
      )}
    </div>
  );
}
