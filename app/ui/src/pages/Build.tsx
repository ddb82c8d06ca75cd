import { plainError, plainText } from "../logic/plainError";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { BuildList, BuildRecord, BuildRow } from "../ipc/buildTypes";
import { Channel } from "../ipc/channel";
import { buildCancel, buildList, buildRun, discSummary } from "../ipc/commands";
import { revealLabel } from "../platform";
import { toCommandError } from "../ipc/errors";
import type { DiscSummary, DownloadEvent } from "../ipc/types";
import { bpsChoiceKey, bpsRefusal, bpsWanted, buildOffReason, fitsDisc, planCounts } from "../logic/buildPlan";
import { buildProgressReduce, EDITOR_CLOSED, failRun, NO_PROGRESS, overallFraction, progressHead, settleFromRecord, type BuildProgress } from "../logic/buildProgress";
import { outputLines, readBuildList, rowSummary, statusOf } from "../logic/buildRecords";
import { withStop } from "../logic/errorText";
import { fileName } from "../logic/paths";
import { shortTime } from "../logic/times";
import { navigate } from "../router";
import { copyText } from "../stores/clipboard";
import { notify } from "../stores/notices";
import { revealPath } from "../stores/reveal";
import { projectsStore } from "../stores/projects";
import { useStore } from "../stores/store";
import { Button, ErrorAlert, ProgressBar, StateMark, Switch } from "../components/ui";
import { useManifest, usePlan } from "./useProjectData";
import { EmulatorPanels } from "./BuildEmulator";
import "./Build.css";

/** The page's storage; null where the browser refuses it. */
function readStorage(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeStorage(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // Not kept: the switch still works for this visit.
  }
}

/** Where a finished build wrote its files, each with a way to open its folder and to copy its path. */
function OutputPaths({ record }: { record: BuildRecord }) {
  const rows: { label: string; path: string }[] = [];
  const out = record.inputs.outDir || record.dir;
  rows.push({ label: "Folder", path: out });
  if (record.result?.bin) rows.push({ label: "Image", path: record.result.bin.path });
  if (record.result?.bps) rows.push({ label: "Patch", path: record.result.bps.path });
  return (
    <dl className="output-paths">
      {rows.map((r) => (
        <div key={r.label} className="output-path">
          <dt className="muted">{r.label}</dt>
          <dd className="mono" title={r.path}>
            {r.path}
          </dd>
          <Button variant="ghost" className="btn-small" onClick={() => void revealPath(r.path, r.label === "Folder" ? "the build folder" : fileName(r.path))}>
            {r.label === "Folder" ? "Open folder" : revealLabel}
          </Button>
          <Button variant="ghost" className="btn-small" onClick={() => void copyText(r.path, "Path copied")}>
            Copy path
          </Button>
        </div>
      ))}
    </dl>
  );
}

/** A failure in the pages' error style, its code in the details line. */
function FailureAlert({ title, error }: { title: string; error: { code: string; message: string } }) {
  const plain = plainError(error);
  return <ErrorAlert title={title} message={plain.message} details={plain.details} />;
}

const n = (v: number) => v.toLocaleString("en-US");
const VERDICT_TEXT = { inPlace: "in place", relocate: "relocates", blocked: "blocked" } as const;

/** The build list; `reload` grows to read it again. */
function useBuildList(reload: number): { list: BuildList | null; error: string | null } {
  const [state, setState] = useState<{ list: BuildList | null; error: string | null }>({ list: null, error: null });
  useEffect(() => {
    let live = true;
    buildList().then(
      (v) => live && setState({ list: readBuildList(v), error: null }),
      (e) => live && setState({ list: null, error: plainText(e) }),
    );
    return () => {
      live = false;
    };
  }, [reload]);
  return state;
}

/** What a build made, or why it stopped: words first, a failure's code in a details line. */
function RowSummary({ row }: { row: BuildRow }) {
  const { message, details } = rowSummary(row);
  return (
    <div className={row.error ? "build-row-summary build-row-error" : "muted build-row-summary"}>
      <span>{message}</span>
      {details && <div className="error-details mono">{details}</div>}
    </div>
  );
}

function BuildRows({ reload }: { reload: number }) {
  const { list, error } = useBuildList(reload);
  const now = new Date();
  return (
    <section className="card build-list" aria-label="Builds">
      <div className="card-head">
        <h2 className="section-title">Builds</h2>
        {list && <span className="muted">next is #{list.next}</span>}
      </div>
      {error && <p className="unavailable">The build list isn’t available: {error}</p>}
      {list && list.builds.length === 0 && <p className="muted">No builds yet.</p>}
      {list && list.builds.length > 0 && (
        <ul className="build-rows">
          {list.builds.map((row) => {
            const status = statusOf(row);
            return (
              <li key={`${row.number}-${row.dir}`} className="build-row" data-number={row.number}>
                <div className="build-row-head">
                  <span className="mono">#{row.number}</span>
                  <strong>{row.label}</strong>
                  <span className={`badge badge-${status.tone}`}>{status.text}</span>
                  <span className="spacer" />
                  <span className="muted">{shortTime(row.finished ?? row.started, now)}</span>
                </div>
                <RowSummary row={row} />
                {outputLines(row).map((o) => (
                  <div key={o.path} className="build-output" title={o.path}>
                    <span className="muted">{o.label}</span> <span className="mono">{o.name}</span>{" "}
                    <span className="muted">
                      {o.detail}
                      {o.present ? "" : " · file removed"}
                    </span>
                  </div>
                ))}
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

/** The run's steps; after the end, the head says how it ended instead of a frozen percent. */
export function ProgressCard({ progress }: { progress: BuildProgress }) {
  const head = progressHead(progress);
  const ended = head.state === "failed" || head.state === "cancelled";
  return (
    <div className={`build-progress is-${head.state}`} aria-label="Progress">
      <div className="build-progress-head">
        <strong>{head.title}</strong>
        {head.figure && <span className="percent">{head.figure}</span>}
      </div>
      {!ended && <ProgressBar fraction={overallFraction(progress)} />}
      <ol className="steps">
        {progress.steps.map((s, i) => (
          <li key={i} className={`step step-${s.state}`}>
            <StateMark state={s.state} />
            <div className="step-text">
              <div className="step-title">{s.title}</div>
              {s.detail && <div className="step-detail">{s.detail}</div>}
              {s.state === "active" && s.fraction !== null && <ProgressBar fraction={s.fraction} thin />}
            </div>
          </li>
        ))}
      </ol>
    </div>
  );
}

/**
 * Building from the project: the plan of the staged files with a tick each,
 * the options, the run's progress, and the builds made so far.
 */
export function BuildPanel() {
  const { current } = useStore(projectsStore);
  const manifest = useManifest();
  // Undefined while it is being read; null without a disc.
  const [disc, setDisc] = useState<DiscSummary | null | undefined>(undefined);
  const [unticked, setUnticked] = useState<ReadonlySet<string>>(new Set());
  const [postgap, setPostgap] = useState(true);
  const [image, setImage] = useState(true);
  // The user's last BPS choice for this project, null until they make one.
  const [bpsChoice, setBpsChoice] = useState<string | null>(null);
  const [name, setName] = useState("");
  const [running, setRunning] = useState(false);
  const [progress, setProgressState] = useState<BuildProgress>(NO_PROGRESS);
  // The progress as last set, for the end of a run whose call failed.
  const progressNow = useRef<BuildProgress>(NO_PROGRESS);
  const setProgress = useCallback((change: (p: BuildProgress) => BuildProgress) => {
    progressNow.current = change(progressNow.current);
    setProgressState(progressNow.current);
  }, []);
  const [startError, setStartError] = useState<{ code: string; message: string } | null>(null);
  const [last, setLast] = useState<BuildRecord | null>(null);
  const [listRev, setListRev] = useState(0);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    discSummary().then(
      (d) => alive.current && setDisc(d),
      () => alive.current && setDisc(null),
    );
    return () => {
      alive.current = false;
    };
  }, []);
  useEffect(() => {
    if (current && !name) setName(current.name);
  }, [current, name]);
  const projectId = current?.id ?? null;
  useEffect(() => {
    setBpsChoice(projectId ? readStorage(bpsChoiceKey(projectId)) : null);
  }, [projectId]);
  const chooseBps = (on: boolean) => {
    setBpsChoice(on ? "on" : "off");
    if (projectId) writeStorage(bpsChoiceKey(projectId), on ? "on" : "off");
  };

  const ids = useMemo(() => manifest.rows?.map((r) => r.id) ?? [], [manifest.rows]);
  const included = useMemo(() => ids.filter((id) => !unticked.has(id)), [ids, unticked]);
  const { plan, estimated } = usePlan(included, manifest.rows, postgap, disc ?? null);
  const counts = plan ? planCounts(plan) : null;
  // A patch is made against the verified retail dump; without it the switch is off and says why.
  const noBps = bpsRefusal(disc, plan, estimated);
  const withBps = bpsWanted(bpsChoice, noBps === null) && noBps === null;
  const off = buildOffReason(plan, { running, image, bps: withBps, name });

  const toggle = (id: string) =>
    setUnticked((s) => {
      const next = new Set(s);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const start = useCallback(async () => {
    setRunning(true);
    setStartError(null);
    setLast(null);
    setProgress(() => NO_PROGRESS);
    const channel = new Channel<DownloadEvent>((e) => alive.current && setProgress((p) => buildProgressReduce(p, e)));
    try {
      const record = await buildRun(
        { name: name.trim(), image, bps: withBps, postgap, excluded: ids.filter((id) => unticked.has(id)) },
        channel,
      );
      if (!alive.current) {
        // The page that shows the result has gone: say so in a notice instead.
        if (record.status === "built") notify({ tone: "success", title: `Build #${record.number} finished`, detail: record.label, duration: 6000 });
        return;
      }
      setProgress((p) => settleFromRecord(p, record));
      setLast(record);
    } catch (e) {
      if (alive.current) {
        const ended = failRun(progressNow.current, toCommandError(e));
        setProgress(() => ended.progress);
        setStartError(ended.startError);
      }
    } finally {
      if (alive.current) {
        setRunning(false);
        setListRev((r) => r + 1);
      }
    }
  }, [name, image, withBps, postgap, ids, unticked, setProgress]);

  const cancel = () => {
    buildCancel().catch((e) => notify({ tone: "danger", title: "Couldn’t cancel the build", detail: plainText(e), duration: 8000 }));
  };

  return (
    <div className="build-panel">
      <section className="card" aria-label="Plan">
        <div className="card-head">
          <h2 className="section-title">Plan</h2>
          {counts && (
            <span className="muted">
              {counts.included} of {plan!.items.length} files · {counts.relocate} relocate · {counts.blocked} blocked
            </span>
          )}
        </div>
        {estimated !== null && plan && <p className="unavailable">Estimated by the pages: the build planner isn’t available ({estimated}).</p>}
        {estimated !== null && !plan && (
          <p className="unavailable">
            No build plan: {withStop(estimated)} {manifest.rows?.length ? `Staged: ${manifest.rows.map((r) => r.id).join(", ")}.` : ""}
          </p>
        )}
        {manifest.error && <p className="unavailable">The staged files couldn’t be read: {manifest.error}</p>}
        {manifest.rows === null && <p className="muted">Reading the staged files…</p>}
        {manifest.rows && manifest.rows.length === 0 && !manifest.error && (
          <p className="muted">No staged changes. Edits you make in the asset and data screens are staged here before a build.</p>
        )}
        {plan && plan.items.length > 0 && (
          <table className="plan-table">
            <colgroup>
              <col className="plan-tick" />
              <col className="plan-file" />
              <col className="plan-verdict" />
              <col className="plan-lba" />
              <col className="plan-sectors" />
              <col className="plan-cap" />
            </colgroup>
            <thead>
              <tr>
                <th />
                <th>File</th>
                <th>Verdict</th>
                <th>LBA</th>
                <th>Sectors</th>
                <th>Cap</th>
              </tr>
            </thead>
            <tbody>
              {plan.items.map((it) => (
                <tr key={it.id} className={`verdict-${it.verdict}${it.included ? "" : " excluded"}`}>
                  <td>
                    <input type="checkbox" aria-label={`Include ${it.id}`} checked={it.included} disabled={running} onChange={() => toggle(it.id)} />
                  </td>
                  <td className="mono">{it.id}</td>
                  <td>
                    <span className={`badge verdict verdict-${it.verdict}`}>{VERDICT_TEXT[it.verdict]}</span>
                    {it.refusal && <div className="refusal-line">{it.refusal.message}</div>}
                  </td>
                  <td className="mono">{it.newLba !== null ? `${n(it.lba)} → ${n(it.newLba)}` : n(it.lba)}</td>
                  <td className="mono">
                    {it.need} / {it.alloc}
                  </td>
                  <td>{it.cap ? `${it.cap.sectors} · ${it.cap.label}${it.cap.inference ? " (inference)" : ""}` : "—"}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
        {plan && (
          <p className="plan-totals muted">
            {plan.appended > 0 ? `+${n(plan.appended)} sectors appended` : "Nothing appended"} · {n(plan.newVolume)} of {n(plan.capacity)} sectors
            {fitsDisc(plan) ? "" : " · doesn’t fit a 74-min disc"}
          </p>
        )}
      </section>

      <section className="card build-options" aria-label="Build">
        <label className="field-label" htmlFor="build-name">
          Build name
        </label>
        <input id="build-name" className="input" value={name} disabled={running} onChange={(e) => setName(e.target.value)} />
        <div className="build-switches">
          <Switch checked={image} onChange={setImage} label="Disc image (.bin + .cue)" />
          <Switch checked={withBps} onChange={chooseBps} label="BPS patch" disabledReason={noBps} />
          <Switch checked={postgap} onChange={setPostgap} label="Postgap after appended sectors" />
        </div>
        <div className="build-actions">
          <Button variant="primary" disabled={off !== null} title={off ?? undefined} aria-describedby={off !== null && !running ? "build-off-reason" : undefined} onClick={start}>
            {running ? "Building…" : "Build"}
          </Button>
          {running && (
            <Button variant="secondary" onClick={cancel}>
              Cancel build
            </Button>
          )}
          {off !== null && !running && (
            <span id="build-off-reason" className={plan?.blockedIncluded ? "error-text" : "muted"}>
              {off}
            </span>
          )}
        </div>

        {noBps !== null && disc !== undefined && plan !== null && <p className="muted build-note">{noBps}</p>}

        {startError && <FailureAlert title="The build didn’t start" error={startError} />}

        {progress.steps.length > 0 && <ProgressCard progress={progress} />}
        {progress.outcome?.kind === "failed" && (
          <FailureAlert
            title={progressHead(progress).state === "cancelled" || progress.outcome.code === EDITOR_CLOSED ? progressHead(progress).title : "The build failed"}
            error={progress.outcome}
          />
        )}
        {last && last.status === "built" && (
          <div className="build-done" role="status">
            <strong>
              Build #{last.number} · {last.label} built
            </strong>
            {last.result && <div className="muted">{rowSummary({ ...last, imageExists: true, bpsExists: true }).message}</div>}
            <OutputPaths record={last} />
          </div>
        )}
      </section>

      <BuildRows reload={listRev} />
    </div>
  );
}

/** The Build screen (`/p/build`). */
export function BuildPage() {
  return (
    <main className="page build-page">
      <header className="page-header">
        <nav className="crumbs">
          <button type="button" className="crumb" onClick={() => navigate("/p/overview")}>
            Disc
          </button>
          <span className="crumb-sep">›</span>
          <span>Build</span>
        </nav>
      </header>
      <BuildPanel />
      <EmulatorPanels />
    </main>
  );
}
