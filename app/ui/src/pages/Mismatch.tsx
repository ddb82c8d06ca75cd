import { plainText } from "../logic/plainError";
import { useEffect, useMemo, useState } from "react";
import { releaseById, USA } from "../data/releases";
import { discClose, fsTable, projectCreate, projectDefaultDir, projectRecent } from "../ipc/commands";
import { toCommandError } from "../ipc/errors";
import type { ProjectSummary } from "../ipc/types";
import { openProject } from "../logic/openProject";
import { NameTaken } from "../components/NameTaken";
import { checksumView, compareTable, errorView, type Diagnosis, type MismatchData, relinkView, type Comparison, type MismatchRow } from "../logic/mismatch";
import { shortenHome } from "../logic/paths";
import { pickDiscImage } from "../logic/pick";
import { DEFAULT_PROJECT_NAME, nameCollision, type NameCollision } from "../logic/projectName";
import { goBack, href, navigate, useRoute } from "../router";
import { projectsStore, setCurrentProject, setOpening } from "../stores/projects";
import { InfoIcon } from "../components/Icons";
import { PathPrompt } from "../components/PathPrompt";
import { Button, ErrorAlert, StateMark } from "../components/ui";
import { openDeps, relinkAndOpen, warnOpened } from "./projectOpening";

function isMismatchData(value: unknown): value is MismatchData {
  return typeof value === "object" && value !== null && typeof (value as MismatchData).path === "string";
}

function Rows({ rows }: { rows: MismatchRow[] }) {
  return (
    <table className="card compare">
      <thead>
        <tr>
          <th />
          <th>Expected</th>
          <th>This image</th>
          <th />
        </tr>
      </thead>
      <tbody>
        {rows.map((row) => (
          <tr key={row.label} className={`compare-${row.mark}`}>
            <th scope="row">{row.label}</th>
            <td className="mono">{row.expected}</td>
            <td className="mono">{row.actual}</td>
            <td className="compare-mark">
              <StateMark state={row.mark} />
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function DiagnosisBox({ diagnosis }: { diagnosis: Diagnosis }) {
  return (
    <div className="diagnosis">
      <InfoIcon size={18} />
      <div>
        <div className="diagnosis-title">{diagnosis.title}</div>
        <p>{diagnosis.text}</p>
      </div>
    </div>
  );
}

/**
 * Explains why an image can't be opened for editing and offers the ways on.
 * What the editor knows the image to be (a base or a build it made) comes
 * first, above the warning, so it is read before the checksum's alarm; a
 * guess comes after the rows it is drawn from.
 */
export function MismatchPage() {
  const route = useRoute();
  const data = isMismatchData(route.state.data) ? route.state.data : null;
  const [comparison, setComparison] = useState<Comparison | null>(null);
  const [typing, setTyping] = useState(false);
  const [failure, setFailure] = useState<{ title: string; message?: string } | null>(null);
  const [busy, setBusy] = useState(false);
  // A refused name, its retry and the project already made for this disc, as on the opening page.
  const [collision, setCollision] = useState<NameCollision<ProjectSummary> | null>(null);
  const [refused, setRefused] = useState<string[]>([]);
  const [projectsDir, setProjectsDir] = useState<string | null>(null);
  useEffect(() => {
    projectDefaultDir().then(
      (dir) => setProjectsDir(dir),
      () => {},
    );
  }, []);

  useEffect(() => {
    setOpening(null);
    if (!data) navigate("/welcome", { replace: true });
  }, [data]);

  const summary = data?.summary ?? null;
  useEffect(() => {
    if (!summary) return;
    let alive = true;
    const release = releaseById(summary.release.id) ?? USA;
    // A failure leaves the row checking and holds back the diagnoses that need it.
    fsTable().then(
      (table) => alive && setComparison(compareTable(table, release)),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, [summary]);

  const view = useMemo(() => {
    if (!data) return null;
    if (data.relink) return relinkView(data.error ?? { code: "UNKNOWN", message: "" }, data.relink);
    if (data.summary) return checksumView(data.summary, comparison);
    return errorView(data.error ?? { code: "UNKNOWN", message: "" });
  }, [data, comparison]);

  if (!data || !view) return <main className="page" />;

  // A relink tries the next image on the same project; an open starts over on /open.
  const relinking = data.relink ?? null;
  const openPath = (path: string) => {
    if (relinking) {
      setBusy(true);
      void relinkAndOpen(relinking, path, true).finally(() => setBusy(false));
    } else navigate(href("/open", { path }), { replace: true });
  };

  const chooseAnother = async () => {
    setFailure(null);
    const result = await pickDiscImage();
    if (result.kind === "picked") openPath(result.paths[0]);
    else if (result.kind === "typeInstead") setTyping(true);
    else if (result.kind === "failed") setFailure({ title: "Couldn't open the file picker" });
  };

  const openAnyway = async (chosen?: string) => {
    setFailure(null);
    setCollision(null);
    setBusy(true);
    const name = (chosen ?? data.name).trim() || DEFAULT_PROJECT_NAME;
    try {
      setCurrentProject(await projectCreate(name));
      navigate("/p/overview", { replace: true });
    } catch (e) {
      if (toCommandError(e).code === "PROJECT_EXISTS") {
        const listed = await projectRecent().catch(() => projectsStore.get().recent);
        setCollision(nameCollision(name, refused, Array.isArray(listed) ? listed : [], data.summary?.fingerprint?.sha1 ?? null));
        setRefused((r) => [...r, name]);
      } else setFailure({ title: "Couldn't create the project", message: plainText(e) });
    } finally {
      setBusy(false);
    }
  };

  const resume = async (project: ProjectSummary) => {
    setBusy(true);
    const outcome = await openProject(project, openDeps);
    setBusy(false);
    if (outcome.kind === "opened") {
      warnOpened(outcome);
      navigate("/p/overview", { replace: true });
    } else if (outcome.kind === "failed") setFailure({ title: outcome.title, message: outcome.message });
    else setFailure({ title: `The disc of “${project.name}” isn't where it was`, message: "Resume it from Projects home to relink it." });
  };

  const cancel = async () => {
    if (data.summary) await discClose().catch(() => {});
    goBack("/home");
  };

  return (
    <main className="page">
      <div className="mismatch">
        <header className="page-header">
          <div>
            <h1>{view.header}</h1>
            <p className="mono muted path-line" title={data.path}>
              {shortenHome(data.path)}
            </p>
          </div>
        </header>

        {view.diagnosis?.known && <DiagnosisBox diagnosis={view.diagnosis} />}

        <ErrorAlert title={view.alertTitle} message={view.body} details={data.error?.code ?? null} />

        {view.rows.length > 0 && <Rows rows={view.rows} />}

        {view.diagnosis && !view.diagnosis.known && <DiagnosisBox diagnosis={view.diagnosis} />}

        {typing && (
          <div className="card">
            <PathPrompt
              label="Type the path of a disc image"
              onCancel={() => setTyping(false)}
              onSubmit={(path) => {
                setTyping(false);
                openPath(path);
              }}
            />
          </div>
        )}

        {collision && (
          <NameTaken
            collision={collision}
            folder={shortenHome(projectsDir ?? "~/Documents/Tarnwick")}
            busy={busy}
            onRetry={(name) => void openAnyway(name)}
            onResume={(project) => void resume(project)}
          />
        )}

        {failure && (
          <div className="refusal" role="alert">
            <strong>{failure.title}</strong>
            {failure.message && ` ${failure.message}`}
          </div>
        )}

        <footer className="page-footer">
          {view.tryAgain ? (
            <Button variant="primary" onClick={() => openPath(data.path)}>
              Try again
            </Button>
          ) : (
            <Button variant="primary" disabled={busy} onClick={() => void chooseAnother()}>
              Choose another image
            </Button>
          )}
          {view.canOpenAnyway && (
            <Button variant="secondary" disabled={busy} onClick={() => void openAnyway()}>
              Open anyway, unverified
            </Button>
          )}
          <span className="spacer" />
          <Button variant="ghost" onClick={() => void cancel()}>
            Cancel
          </Button>
        </footer>
      </div>
    </main>
  );
}
