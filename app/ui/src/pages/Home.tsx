import { plainText } from "../logic/plainError";
import { withStop } from "../logic/errorText";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { projectDefaultDir, projectRecent, projectTrash } from "../ipc/commands";
import type { ProjectSummary } from "../ipc/types";
import { readLayout, writeLayout, layoutKey, type ListLayout } from "../logic/listTable";
import { openProject, type OpenOutcome } from "../logic/openProject";
import { shortenHome } from "../logic/paths";
import { pickDiscImage } from "../logic/pick";
import { PROJECTS_LIST, shownProjects, stepSelection } from "../logic/projectList";
import { revealLabel } from "../platform";
import { navigate } from "../router";
import { notify } from "../stores/notices";
import { revealPath } from "../stores/reveal";
import { projectsStore, selectProject, setRecentProjects } from "../stores/projects";
import { useStore } from "../stores/store";
import { Dialog } from "../components/Dialog";
import { PlusIcon, SearchIcon } from "../components/Icons";
import { PathPrompt } from "../components/PathPrompt";
import { Button } from "../components/ui";
import { ContinueCard } from "./HomeContinue";
import { ProjectsTable, type RowActions } from "./HomeTable";
import { openDeps, relinkAndOpen, warnOpened } from "./projectOpening";
import "./Home.css";

const FOOTER_PLACEHOLDER = "~/Documents/Tarnwick";
const NOTICE_MS = 6000;
const DANGER_MS = 12000;

export const REVEAL_LABEL = revealLabel;

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/** Keys are for the list only while the focus is not in a field, a menu or a dialog. */
function keysBelongElsewhere(target: EventTarget | null): boolean {
  const el = target instanceof HTMLElement ? target : null;
  if (!el) return false;
  if (el.isContentEditable || ["INPUT", "TEXTAREA", "SELECT"].includes(el.tagName)) return true;
  return el.closest('[role="menu"], [role="dialog"]') !== null;
}

function useMinuteClock(): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const t = setInterval(() => setNow(new Date()), 30_000);
    return () => clearInterval(t);
  }, []);
  return now;
}

/** The projects page: recent projects, the one to continue, and all of them in a table. */
export function Home() {
  const [list, setList] = useState<ProjectSummary[] | null>(null);
  const [defaultDir, setDefaultDir] = useState(FOOTER_PLACEHOLDER);
  const [query, setQuery] = useState("");
  const [layout, setLayout] = useState<ListLayout>(() => readLayout(storage()?.getItem(layoutKey(PROJECTS_LIST)) ?? null));
  const [trashing, setTrashing] = useState<ProjectSummary | null>(null);
  const [relinking, setRelinking] = useState<ProjectSummary | null>(null);
  const [opening, setOpening] = useState(false);
  const openingNow = useRef(false);
  const { currentId } = useStore(projectsStore);
  const now = useMinuteClock();
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  // Answers that come after the page has gone are dropped.
  useEffect(() => {
    let live = true;
    projectRecent().then(
      (recent) => {
        if (!live) return;
        const projects = Array.isArray(recent) ? recent : [];
        setRecentProjects(projects);
        if (projects.length === 0) {
          navigate("/welcome", { replace: true });
          return;
        }
        setList(projects);
      },
      (e) => {
        if (!live) return;
        setList([]);
        notify({ tone: "danger", title: "Couldn't read your projects", body: plainText(e), duration: DANGER_MS });
      },
    );
    projectDefaultDir().then(
      (dir) => live && typeof dir === "string" && dir && setDefaultDir(dir),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const shown = useMemo(() => shownProjects(list ?? [], query, layout.s), [list, query, layout.s]);
  const selected = list?.find((p) => p.id === currentId) ?? null;

  // Keep a selection while the list has projects: the first one unless one is already chosen.
  useEffect(() => {
    if (!list || list.length === 0) return;
    if (!list.some((p) => p.id === projectsStore.get().currentId)) selectProject(list[0].id);
  }, [list]);

  const changeLayout = useCallback((next: ListLayout, persist: boolean) => {
    setLayout(next);
    if (persist) storage()?.setItem(layoutKey(PROJECTS_LIST), writeLayout(next));
  }, []);

  /** Runs one open at a time; the page shows it busy meanwhile. */
  const busyWith = useCallback(async (work: () => Promise<OpenOutcome>): Promise<OpenOutcome | null> => {
    if (openingNow.current) return null;
    openingNow.current = true;
    setOpening(true);
    try {
      return await work();
    } finally {
      openingNow.current = false;
      if (alive.current) setOpening(false);
    }
  }, []);

  // The chosen image goes to project_open, which checks it against the project's disc and records it.
  const relinkTo = useCallback(
    (project: ProjectSummary, path: string) => void busyWith(() => relinkAndOpen(project, path)),
    [busyWith],
  );

  const relink = useCallback(
    async (project: ProjectSummary) => {
      const result = await pickDiscImage();
      if (!alive.current) return;
      if (result.kind === "picked") relinkTo(project, result.paths[0]);
      else if (result.kind === "typeInstead") setRelinking(project);
      else if (result.kind === "failed") {
        notify({ tone: "danger", title: "Couldn't open the file picker", body: result.message, duration: DANGER_MS });
      }
    },
    [relinkTo],
  );

  const open = useCallback(
    async (project: ProjectSummary, recover = false) => {
      const outcome = await busyWith(() => openProject(project, openDeps, undefined, recover));
      if (!outcome || !alive.current) return;
      if (outcome.kind === "relink") {
        void relink(project);
      } else if (outcome.kind === "discMissing") {
        // The project is open, but its image isn't where it was: the notice offers the relink.
        notify({
          tone: "danger",
          title: `The disc of “${project.name}” isn't where it was`,
          detail: shortenHome(outcome.path),
          body: "Relink the project to its image where it is now; it's checked against the project's disc.",
          duration: DANGER_MS,
          action: { label: "Relink disc…", run: () => void relink(outcome.project) },
        });
      } else if (outcome.kind === "failed") {
        notify({
          tone: "danger",
          title: outcome.title,
          // A missing manifest's message says itself what Recover brings back.
          body: !outcome.recoverable
            ? outcome.message
            : outcome.manifestMissing
              ? withStop(outcome.message)
              : `${withStop(outcome.message)} Recovering keeps the damaged file aside and brings the edits back from the newest snapshot and the history after it.`,
          duration: outcome.recoverable ? 60_000 : DANGER_MS,
          action: outcome.recoverable ? { label: "Recover project", run: () => void open(project, true) } : undefined,
        });
      } else if (outcome.kind === "opened") {
        warnOpened(outcome);
        navigate("/p/overview");
      }
    },
    [relink, busyWith],
  );

  const removeRow = useCallback(
    (project: ProjectSummary, body: string, undo = true) => {
      const before = list;
      if (!before) return;
      const at = shown.findIndex((p) => p.id === project.id);
      const rest = before.filter((p) => p.id !== project.id);
      if (projectsStore.get().currentId === project.id) {
        const remaining = shown.filter((p) => p.id !== project.id);
        const next = remaining[Math.min(Math.max(at, 0), remaining.length - 1)] ?? rest[0];
        if (next) selectProject(next.id);
      }
      setList(rest);
      notify({
        tone: "success",
        title: `Removed “${project.name}” from the list`,
        body,
        duration: NOTICE_MS,
        // Undo puts the row back; a folder in the Trash comes back from the file manager.
        action: undo
          ? {
              label: "Undo",
              run: () => {
                if (alive.current) setList(before);
              },
            }
          : undefined,
      });
    },
    [list, shown],
  );

  const reveal = useCallback((project: ProjectSummary) => revealPath(project.path, `“${project.name}”`), []);

  const actions: RowActions = {
    open: (p) => void open(p),
    reveal,
    relink: (p) => void relink(p),
    remove: (p) => removeRow(p, "The folder is still on disk."),
    trash: setTrashing,
  };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (keysBelongElsewhere(e.target) || keysBelongElsewhere(document.activeElement)) return;
      const current = projectsStore.get().currentId;
      const project = list?.find((p) => p.id === current);
      if (!project) return;
      if (e.key === "Enter" && !e.ctrlKey && !e.metaKey) {
        // A focused button or link answers Enter itself.
        if (e.target instanceof HTMLElement && e.target.closest("button, a")) return;
        e.preventDefault();
        void open(project);
      } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        const next = stepSelection(shown, current, e.key === "ArrowDown" ? 1 : -1);
        if (next) selectProject(next);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [list, shown, open]);

  return (
    <main className="page">
      <div className="home">
        <header className="home-header">
          <div>
            <h1>Welcome back</h1>
            <p className="muted">Pick up where you left off, or start a new project from a disc image.</p>
          </div>
          <span className="spacer" />
          <label className="search">
            <SearchIcon size={15} />
            <input
              className="search-input"
              type="search"
              placeholder="Search projects"
              aria-label="Search projects"
              value={query}
              spellCheck={false}
              onChange={(e) => setQuery(e.target.value)}
            />
            {list !== null && <span className="search-count">{`${shown.length} of ${list.length}`}</span>}
          </label>
          <Button variant="primary" onClick={() => navigate("/welcome")}>
            <PlusIcon size={15} /> New from disc…
          </Button>
        </header>

        {selected && (
          <ContinueCard
            project={selected}
            now={now}
            revealLabel={REVEAL_LABEL}
            busy={opening}
            onResume={() => void open(selected)}
            onRelink={() => void relink(selected)}
            onReveal={() => reveal(selected)}
          />
        )}

        <h2 className="section-title home-section">All projects</h2>
        {list !== null && (
          <ProjectsTable
            shown={shown}
            query={query}
            selectedId={currentId}
            layout={layout}
            onLayout={changeLayout}
            onSelect={(p) => selectProject(p.id)}
            revealLabel={REVEAL_LABEL}
            actions={actions}
            now={now}
          />
        )}

        <p className="muted home-footer">
          {`Each project is a plain folder in ${shortenHome(defaultDir)} — back it up, sync it, or put it under git.`}
        </p>
      </div>

      {trashing && (
        <Dialog
          title={`Move “${trashing.name}” to the Trash?`}
          description="The project folder and its edits, snapshots and builds go to the Trash. Your disc image isn't touched."
          onClose={() => setTrashing(null)}
          footer={
            <>
              <Button variant="secondary" onClick={() => setTrashing(null)}>
                Cancel
              </Button>
              <Button
                variant="danger"
                onClick={() => {
                  const p = trashing;
                  setTrashing(null);
                  projectTrash(p.path).then(
                    () => removeRow(p, "Its folder is in the Trash; your file manager can put it back.", false),
                    (e) => notify({ tone: "danger", title: `Couldn't move “${p.name}” to the Trash`, body: plainText(e), duration: DANGER_MS }),
                  );
                }}
              >
                Move to Trash
              </Button>
            </>
          }
        />
      )}

      {relinking && (
        <Dialog title="Relink disc…" onClose={() => setRelinking(null)}>
          <PathPrompt
            label="Type the path of a disc image"
            placeholder="/path/to/Guardian's Crusade (USA).cue"
            submitLabel="Relink"
            onCancel={() => setRelinking(null)}
            onSubmit={(path) => {
              const p = relinking;
              setRelinking(null);
              relinkTo(p, path);
            }}
          />
        </Dialog>
      )}
    </main>
  );
}
