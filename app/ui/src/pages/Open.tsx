import { plainText } from "../logic/plainError";
import { useCallback, useEffect, useRef, useState } from "react";
import { releaseById } from "../data/releases";
import { Channel } from "../ipc/channel";
import { baseInspect, isoRoot, projectCreate, projectDefaultDir, projectCurrent, projectRecent } from "../ipc/commands";
import { projectMountBase } from "../logic/baseCommands";
import type { DownloadEvent, ProjectSummary } from "../ipc/types";
import { openProject } from "../logic/openProject";
import { nameCollision, nextProjectName, type NameCollision } from "../logic/projectName";
import { CommandError, toCommandError } from "../ipc/errors";
import { isMatched, nameNote, projectNameOf, type OpeningJob } from "../logic/openJob";
import { openRows, releaseForTexts, type OpenRow } from "../logic/openRows";
import { shortenHome } from "../logic/paths";
import { goBack, navigate, useRoute } from "../router";
import { notify } from "../stores/notices";
import {
  cancelOpeningJob,
  clearOpeningJob,
  openingJobStore,
  startOpeningJob,
  updateOpeningJob,
} from "../stores/openingJob";
import { projectsStore, setCurrentProject, setRecentProjects } from "../stores/projects";
import { useStore } from "../stores/store";
import { FolderIcon, LockIcon } from "../components/Icons";
import { BasePicker } from "../components/BasePicker";
import { NameTaken } from "../components/NameTaken";
import { Button, ProgressBar, StateMark, Switch } from "../components/ui";
import type { MismatchData } from "../logic/mismatch";
import { openDeps, warnOpened } from "./projectOpening";

const FALLBACK_PROJECT_DIR = "~/Documents/Tarnwick";
const CREATE_DELAY_MS = 450;

function useNow(active: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return;
    const t = setInterval(() => setNow(Date.now()), 100);
    return () => clearInterval(t);
  }, [active]);
  return active ? now : Date.now();
}

function Row({ row }: { row: OpenRow }) {
  return (
    <li className={`step step-${row.state}`}>
      <StateMark state={row.state} />
      <div className="step-text">
        <div className="step-title">{row.title}</div>
        <div className="step-detail">{row.detail}</div>
        {row.hashing !== null && <ProgressBar fraction={row.hashing / 100} thin />}
      </div>
      <div className="step-figure">{row.figure}</div>
    </li>
  );
}

function BuiltOn({ job }: { job: OpeningJob }) {
  const [picking, setPicking] = useState(false);
  const release = job.summary ? releaseById(job.summary.release.id) : undefined;

  if (release && !release.editable) {
    const which = release.id === "jp" ? "Japanese" : "European";
    return (
      <section className="card built-on">
        <h2 className="section-title">Built on</h2>
        <div className="built-on-row">
          <LockIcon size={15} />
          <strong>{release.title}</strong>
          <span className="badge badge-muted">read-only</span>
        </div>
        <p className="muted">
          {`Tarnwick opens the ${which} release to browse: every screen reads it, but editing, bases and builds are for the USA release only, for now.`}
        </p>
      </section>
    );
  }

  // The picker hands over a folder; it becomes the project's base only when the project is created.
  const takeBase = async (dir: string) => {
    try {
      const base = await baseInspect(dir);
      updateOpeningJob(job.id, { base, openWhenReady: false });
    } catch (e) {
      const failure = toCommandError(e);
      throw new CommandError(failure.code, `That folder isn't a base package: ${failure.message}`);
    }
  };

  const base = job.base;
  return (
    <section className="card built-on">
      <h2 className="section-title">Built on</h2>
      <div className="built-on-row">
        {base ? (
          <>
            <strong>{base.name ?? base.id}</strong>
            <span className="badge">{base.tag}</span>
            <span className="muted">new areas from chunk {base.newAreaFirst}</span>
          </>
        ) : (
          <strong>The retail disc</strong>
        )}
        <span className="spacer" />
        {base && (
          <Button variant="ghost" onClick={() => updateOpeningJob(job.id, { base: null })}>
            Remove
          </Button>
        )}
        <Button
          variant="secondary"
          onClick={() => {
            // The project must not be created behind the dialog while a base is being chosen.
            updateOpeningJob(job.id, { openWhenReady: false });
            setPicking(true);
          }}
        >
          {base ? "Change" : "Choose a base…"}
        </Button>
      </div>
      <BasePicker open={picking} onOpenChange={setPicking} onChoose={takeBase} action="Use it" />
      <p className="muted">
        {base && base.fitsDisc === false
          ? `This base applies to the disc with CRC32 ${base.sourceCrc32}, not this one.`
          : base
            ? "The base is applied to your retail disc once and opened in its place; players' patches are still made against retail."
            : "A base is a patched game to build on, such as Brimvale. Most projects start from the retail disc."}
      </p>
    </section>
  );
}

/** Follows a disc open step by step and names the new project. */
export function OpenPage() {
  const route = useRoute();
  const job = useStore(openingJobStore);
  const path = route.query.get("path");
  const key = route.state.key;
  const [defaultDir, setDefaultDir] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [createError, setCreateError] = useState<string | null>(null);
  const [collision, setCollision] = useState<NameCollision<ProjectSummary> | null>(null);
  const refused = useRef<string[]>([]);
  const [root, setRoot] = useState<{ id: number; entries: { name: string; isDir: boolean }[] } | null>(null);
  const attempted = useRef<number | null>(null);
  // The name a `project_create` in flight was sent with; the field is read-only meanwhile.
  const [sending, setSending] = useState<string | null>(null);
  // The name being made that a key on the read-only field was last told about: one notice per project made.
  const toldLate = useRef<string | null>(null);
  // A click on the field selects the whole name while it was just focused (the page opens with it focused):
  // typing then replaces the suggested name rather than appending to it.
  const selectOnClick = useRef(false);
  const openButton = useRef<HTMLButtonElement | null>(null);
  const noteLine = useRef<HTMLParagraphElement | null>(null);
  const now = useNow(job?.status === "running");

  // Entered with a path no job was started for: start one.
  useEffect(() => {
    const current = openingJobStore.get();
    if (path && current && current.key === key && current.status === "cancelled") {
      // Back on the entry of an open the user cancelled.
      navigate("/welcome", { replace: true });
    } else if (path && (!current || current.key !== key)) {
      const job = startOpeningJob(
        key,
        path,
        projectsStore.get().recent.map((p) => p.name),
      );
      // The list may not be loaded yet (opened straight from the welcome page): read it, and
      // suggest a name free of it unless the user has typed one already.
      projectRecent().then(
        (recent) => {
          if (!Array.isArray(recent)) return;
          setRecentProjects(recent);
          const latest = openingJobStore.get();
          if (latest && latest.id === job.id && latest.name === job.name) {
            updateOpeningJob(job.id, { name: nextProjectName(recent.map((p) => p.name)) });
          }
        },
        () => {},
      );
    } else if (!path && (!current || current.status === "cancelled")) {
      navigate("/welcome", { replace: true });
    }
  }, [path, key]);

  useEffect(() => {
    let alive = true;
    projectDefaultDir().then(
      (dir) => alive && setDefaultDir(typeof dir === "string" && dir ? dir : FALLBACK_PROJECT_DIR),
      () => alive && setDefaultDir(FALLBACK_PROJECT_DIR),
    );
    return () => {
      alive = false;
    };
  }, []);

  // A failed open, or one whose checksum is not a known good dump, goes to the mismatch page.
  useEffect(() => {
    if (!job) return;
    if (job.status === "failed" || (job.status === "finished" && !isMatched(job.summary))) {
      const data: MismatchData = {
        path: job.path,
        name: job.name,
        summary: job.status === "finished" ? job.summary : null,
        error: job.status === "failed" ? job.error : null,
      };
      clearOpeningJob();
      navigate("/open/mismatch", { replace: true, data });
    }
  }, [job]);

  const create = useCallback(async (forJob: OpeningJob) => {
    attempted.current = forJob.id;
    setCreating(true);
    setCreateError(null);
    setCollision(null);
    const name = projectNameOf(forJob.name);
    toldLate.current = null;
    setSending(name);
    try {
      setCurrentProject(await projectCreate(name));
    } catch (e) {
      setSending(null);
      const error = toCommandError(e);
      if (error.code === "PROJECT_EXISTS") {
        // Its folder exists (perhaps not in the list): offer another name, or the project already made for this disc.
        const listed = await projectRecent().catch(() => projectsStore.get().recent);
        setCollision(nameCollision(name, refused.current, Array.isArray(listed) ? listed : [], forJob.summary?.fingerprint?.sha1 ?? null));
        refused.current = [...refused.current, name];
      } else setCreateError(plainText(e));
      setCreating(false);
      return;
    }
    try {
      // The base is recorded only once it mounted; a failure leaves the project on the retail disc.
      if (forJob.base) {
        await projectMountBase(forJob.base.dir, new Channel<DownloadEvent>());
        const taken = await projectCurrent().catch(() => null);
        if (taken) setCurrentProject(taken);
      }
      clearOpeningJob();
      navigate("/p/overview", { replace: true });
    } catch (e) {
      // The project exists now; the base can be chosen again from its overview.
      notify({ tone: "danger", title: "The project was made without its base", body: plainText(e), duration: 12000 });
      clearOpeningJob();
      navigate("/p/overview", { replace: true });
    } finally {
      setSending(null);
      setCreating(false);
    }
  }, []);

  // The root folder's entries, read from the disc once it is open.
  const finishedId = job?.status === "finished" ? job.id : null;
  useEffect(() => {
    if (finishedId === null) return;
    let alive = true;
    isoRoot().then(
      (entries) => alive && setRoot({ id: finishedId, entries }),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, [finishedId]);

  const readyToCreate = job !== null && job.status === "finished" && isMatched(job.summary);
  useEffect(() => {
    const current = openingJobStore.get();
    if (!readyToCreate || !current || !current.openWhenReady || attempted.current === current.id) return;
    const t = setTimeout(() => {
      const latest = openingJobStore.get();
      if (latest && latest.id === current.id && latest.openWhenReady) void create(latest);
    }, CREATE_DELAY_MS);
    return () => clearTimeout(t);
  }, [readyToCreate, job?.id, job?.openWhenReady, create]);

  const showOpenProject = readyToCreate && job !== null && !job.openWhenReady;
  const note = sending !== null ? `Creating the project as “${sending}”…` : job ? nameNote(job) : null;

  // While the name is typed, what becomes of it stays in view under the field (on a short window it is below the fold).
  useEffect(() => {
    if (note !== null && document.activeElement?.id === "project-name") noteLine.current?.scrollIntoView({ block: "nearest" });
  }, [note]);

  // The read ended with the project still to be opened: its button is brought into view.
  useEffect(() => {
    if (showOpenProject) openButton.current?.scrollIntoView({ block: "nearest" });
  }, [showOpenProject]);

  useEffect(() => {
    if (!showOpenProject) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Enter" || e.ctrlKey || e.metaKey || e.altKey || e.shiftKey) return;
      const current = openingJobStore.get();
      if (current && !creating) {
        e.preventDefault();
        void create(current);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [showOpenProject, creating, create]);

  if (!job || (path && job.key !== key)) return <main className="page" />;

  const { release } = releaseForTexts(job);
  const rows = openRows(job, now, root && root.id === job.id ? root.entries : null);

  const resume = async (project: ProjectSummary) => {
    setCreating(true);
    const outcome = await openProject(project, openDeps);
    setCreating(false);
    if (outcome.kind !== "opened") {
      setCreateError(outcome.kind === "failed" ? outcome.message : `The disc of “${project.name}” isn't where it was: resume it from Projects home to relink it.`);
      return;
    }
    clearOpeningJob();
    warnOpened(outcome);
    navigate("/p/overview", { replace: true });
  };

  const cancel = () => {
    cancelOpeningJob();
    goBack("/home");
  };

  return (
    <main className="page">
      <div className="opening">
        <header className="page-header">
          <div>
            <h1>{`Opening ${release.game}`}</h1>
            <p className="mono muted path-line" title={job.path}>
              {shortenHome(job.path)}
            </p>
          </div>
          <div className="percent">{`${Math.round(job.percent)}%`}</div>
        </header>
        <ProgressBar fraction={job.percent / 100} />

        <ol className="card steps">
          {rows.map((row) => (
            <Row key={row.key} row={row} />
          ))}
        </ol>

        <section className="card name-card">
          <p className="muted">Name your project while this runs.</p>
          <label className="field-label" htmlFor="project-name">
            Project name
          </label>
          <div className="name-row">
            <input
              id="project-name"
              className="input input-large"
              autoFocus
              value={job.name}
              spellCheck={false}
              readOnly={creating}
              aria-describedby={note !== null ? "project-name-note" : undefined}
              onFocus={(e) => {
                e.currentTarget.select();
                selectOnClick.current = true;
              }}
              onBlur={() => {
                selectOnClick.current = false;
              }}
              onMouseDown={(e) => {
                if (!selectOnClick.current && document.activeElement === e.currentTarget) return;
                // The browser would put the caret where the click landed: the whole name stays selected instead.
                e.preventDefault();
                const field = e.currentTarget;
                field.focus();
                field.select();
                selectOnClick.current = false;
              }}
              onKeyDown={(e) => {
                selectOnClick.current = false;
                if (sending !== null) {
                  // The field takes no keys while the project is made under the name sent: a key that would edit it says so, once.
                  if ((e.key.length === 1 || e.key === "Backspace" || e.key === "Delete") && !e.ctrlKey && !e.metaKey && toldLate.current !== sending) {
                    toldLate.current = sending;
                    notify({ tone: "info", title: `The project is being made as “${sending}”`, body: "Its name can't change now that it is being made." });
                  }
                  return;
                }
                // Enter while the disc is read opens the project under the typed name as soon as the read ends.
                if (e.key === "Enter" && !e.ctrlKey && !e.metaKey && !e.altKey && !e.shiftKey && job.status === "running") {
                  e.preventDefault();
                  updateOpeningJob(job.id, { openWhenReady: true });
                }
              }}
              onChange={(e) => {
                // A typed name waits for Enter or "Open project" rather than the automatic open.
                updateOpeningJob(job.id, { name: e.target.value, openWhenReady: false });
              }}
            />
            {/* Beside the name it opens under, so it is in view wherever the field is. */}
            {showOpenProject && (
              <Button ref={openButton} variant="primary" disabled={creating} onClick={() => void create(job)}>
                Open project
              </Button>
            )}
          </div>
          {note !== null && (
            <p id="project-name-note" ref={noteLine} className="muted name-sent" role="status">
              {note}
            </p>
          )}
          <div className="saved-to">
            <FolderIcon size={15} />
            <span className="muted">Saved to</span>
            <span className="mono">{defaultDir ?? "…"}</span>
            <Button
              variant="ghost"
              onClick={() =>
                notify({
                  tone: "info",
                  title: "Choosing another folder isn't wired up yet",
                  body: "New projects go to your projects folder for now. You can move the .twproj folder later.",
                })
              }
            >
              Change
            </Button>
          </div>
        </section>

        <BuiltOn job={job} />

        {collision && (
          <NameTaken
            collision={collision}
            folder={shortenHome(defaultDir ?? FALLBACK_PROJECT_DIR)}
            busy={creating}
            onRetry={(name) => {
              updateOpeningJob(job.id, { name });
              void create({ ...job, name });
            }}
            onResume={(project) => void resume(project)}
          />
        )}

        {createError !== null && (
          <div className="refusal" role="alert">
            <strong>Couldn't create the project</strong> {createError}
          </div>
        )}

        <footer className="page-footer">
          <Switch
            checked={job.openWhenReady}
            onChange={(openWhenReady) => updateOpeningJob(job.id, { openWhenReady })}
            label="Open the project as soon as it's ready"
          />
          <span className="spacer" />
          <Button variant="secondary" disabled={creating} title={creating ? "The project is being made" : undefined} onClick={cancel}>
            Cancel
          </Button>
        </footer>
      </div>
    </main>
  );
}
