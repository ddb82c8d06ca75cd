import { useEffect, useMemo, useState } from "react";
import type { BuildPlan, IsoDirEntry } from "../ipc/buildTypes";
import { discSummary, fsTable, isoRoot, projectCurrent } from "../ipc/commands";
import { toCommandError } from "../ipc/errors";
import type { DiscSummary, FsTable, ProjectSummary } from "../ipc/types";
import { budgetAlerts, CAPACITY, planCounts, sectorMapFigure, stagedRow } from "../logic/buildPlan";
import { historyRows, OVERVIEW_ROWS, type HistoryEvent } from "../logic/history";
import { changeGroups, discRegions, nickname, segmentWidths } from "../logic/overview";
import { fileName } from "../logic/paths";
import { READ_ONLY_REASON } from "../logic/readOnly";
import { navigate } from "../router";
import { notify } from "../stores/notices";
import { projectsStore } from "../stores/projects";
import { useStore } from "../stores/store";
import { Button } from "../components/ui";
import { useManifest, usePlan } from "./useProjectData";
import "./Build.css";

const n = (v: number) => v.toLocaleString("en-US");
const BAR_WIDTH = 1000;

interface FirstLoad {
  /** Null when `fs_table` failed; `tableError` says why. */
  table: FsTable | null;
  tableError: string | null;
  disc: DiscSummary;
  root: IsoDirEntry[];
  project: ProjectSummary | null;
}

function NotBuilt({ title, what }: { title: string; what: string }) {
  return (
    <section className="card overview-card" aria-label={title}>
      <h2 className="section-title">{title}</h2>
      <p className="unavailable">Not built yet: {what}</p>
    </section>
  );
}

/** `/p/overview`: the open project's disc, its sector map with the planned build, staged changes and budget alerts. */
export function OverviewPage() {
  const [first, setFirst] = useState<FirstLoad | null>(null);
  const { current, rev } = useStore(projectsStore);
  const manifest = useManifest();
  const ids = useMemo(() => manifest.rows?.map((r) => r.id) ?? [], [manifest.rows]);
  const { plan, estimated } = usePlan(ids, manifest.rows, true, first?.disc ?? null);
  const [history, setHistory] = useState<HistoryEvent[]>([]);

  useEffect(() => {
    let live = true;
    // The disc summary is what the page needs; the other reads only fill parts of it.
    Promise.allSettled([fsTable(), discSummary(), isoRoot(), projectCurrent()]).then(([table, disc, root, project]) => {
      if (!live || disc.status !== "fulfilled" || !disc.value) return;
      setFirst({
        table: table.status === "fulfilled" ? table.value : null,
        tableError: table.status === "rejected" ? toCommandError(table.reason).message : null,
        disc: disc.value,
        root: root.status === "fulfilled" ? root.value : [],
        project: project.status === "fulfilled" ? project.value : null,
      });
    });
    return () => {
      live = false;
    };
  }, []);
  useEffect(() => {
    let live = true;
    projectCurrent().then(
      (p) => live && setHistory((p?.history as HistoryEvent[] | undefined) ?? []),
      () => live && setHistory([]),
    );
    return () => {
      live = false;
    };
  }, [rev]);

  if (!first || (!plan && estimated === null && manifest.rows !== null && manifest.rows.length > 0)) {
    return (
      <main className="page page-center">
        <p className="muted">Mapping the disc…</p>
      </main>
    );
  }
  const { disc, table, root } = first;
  const release = disc.release;
  const readOnly = !release.editable;
  const roTitle = readOnly ? READ_ONLY_REASON : undefined;
  const fp = disc.fingerprint;
  const items = plan?.items ?? [];
  const counts = planCounts({ items } as BuildPlan);
  const alerts = budgetAlerts(items);
  const groups = changeGroups(items);
  const lastLba = table?.lastLba ?? disc.lastLba;
  const newVolume = plan?.newVolume ?? disc.sectors;
  const appended = plan?.appended ?? 0;
  const rootFolders = new Map(root.filter((e) => e.isDir).map((e) => [e.name, e.lba]));
  const regions = discRegions(lastLba, disc.sectors, rootFolders);
  const endOfRetail = regions.filter((r) => r.name !== "Postgap").reduce((m, r) => Math.max(m, r.end), 0);
  const segments = [
    ...regions.map((r) => ({ name: r.name, sectors: r.end - r.lba, title: `${r.name}${r.long ? ` ${r.long}` : ""} · LBA ${n(r.lba)}–${n(r.end)} · ${n(r.end - r.lba)} sectors`, kind: "region" })),
    ...(plan && appended > 0
      ? [{ name: "appended", sectors: appended, title: `Appended by build · LBA ${n(plan.cursorStart)}–${n(plan.cursorEnd)} · ${n(appended)} sectors`, kind: "appended" }]
      : []),
    { name: "free", sectors: CAPACITY - Math.max(newVolume, endOfRetail), title: `Free · ${n(CAPACITY - newVolume)} sectors to ${n(CAPACITY)} (74 min)`, kind: "free" },
  ].filter((s) => s.sectors > 0);
  const widths = segmentWidths(segments, CAPACITY, BAR_WIDTH, 1);
  const files = root.filter((e) => !e.isDir);
  const dirs = root.length - files.length;
  const isExe = (name: string) => name.replace(/;1$/, "") === release.exeName;
  const rows = historyRows(history, new Date(), OVERVIEW_ROWS);

  return (
    <main className="page overview-page">
      <header className="page-header">
        <nav className="crumbs">
          <span>Disc</span>
          <span className="crumb-sep">›</span>
          <span>Overview</span>
        </nav>
        <span className="spacer" />
        <Button
          disabled={readOnly}
          title={roTitle}
          onClick={() => notify({ tone: "info", title: "Export BPS", body: "Builds a patch from the last build. Open the patcher to choose options.", duration: 6000 })}
        >
          Export BPS
        </Button>
        <Button disabled={readOnly} title={roTitle} onClick={() => navigate("/p/build")}>
          Test in Redux
        </Button>
        <Button variant="primary" disabled={readOnly} title={roTitle} onClick={() => navigate("/p/patcher")}>
          Build patched disc
        </Button>
      </header>
      {readOnly && (
        <div className="readonly-note">
          {release.title} is read-only. {READ_ONLY_REASON}. Every screen browses, plays and exports it.
        </div>
      )}

      <section className="card disc-card" aria-label="Disc">
        <div className="card-head">
          <h2 className="section-title">{release.title}</h2>
          <span className="muted mono">{release.serial}</span>
          {disc.base ? (
            <span className="badge" title={disc.base.name ?? undefined}>
              On base {disc.base.tag}
            </span>
          ) : fp?.matchesRedump ? (
            <span className="badge badge-success">✓ {release.dump} verified</span>
          ) : (
            <span className="badge badge-warning">Unverified</span>
          )}
          {readOnly && (
            <span className="badge" title={READ_ONLY_REASON}>
              Read-only
            </span>
          )}
        </div>
        <div className="mono muted">
          CRC32 {fp?.crc32 ?? "—"} · SHA-1{" "}
          <button
            type="button"
            className="link mono"
            onClick={() => {
              if (!fp) return;
              void navigator.clipboard?.writeText(fp.sha1).catch(() => {});
              notify({ tone: "success", title: "SHA-1 copied", detail: fp.sha1, duration: 4000 });
            }}
          >
            {fp?.sha1 ?? "—"}
          </button>{" "}
          · {n(disc.sectors)} sectors · {(disc.size / 1_000_000).toFixed(1)} MB
        </div>
        <div className="path-line">
          <span className="mono">{disc.path}</span>{" "}
          <Button variant="ghost" onClick={() => notify({ tone: "info", title: "Show in Finder", detail: fileName(disc.path), body: "Needs the desktop app.", duration: 6000 })}>
            Show in Finder
          </Button>
        </div>
        {disc.base && (
          <div className="muted" title={disc.base.retailPath}>
            Applied to the retail disc · CRC32 {disc.base.retailCrc32} · new areas from chunk {disc.base.newAreaFirst} · patches are made against retail
            {disc.base.savestate ? " · boot save state included" : ""}
          </div>
        )}
        <div className="disc-columns">
          <div>
            <div className="field-label">What an ISO tool sees</div>
            <div>
              {files.length} files {files.map((f) => (isExe(f.name) ? "EXE" : f.name.replace(/;1$/, ""))).join(", ")}
              {dirs ? `, ${dirs} empty dirs` : ""}
            </div>
          </div>
          <div>
            <div className="field-label">What the game reads</div>
            <div>
              {table?.entries.length ?? disc.tableEntries} hidden entries · {table?.uniqueFiles ?? disc.uniqueFiles} files ·{" "}
              {table?.aliasEntries ?? disc.aliasEntries} aliases · 8 orphan extents
            </div>
          </div>
        </div>
      </section>

      <section className="card" aria-label="Sector map">
        <div className="card-head">
          <h2 className="section-title">Sector map</h2>
          <span className="muted">Retail layout plus the planned build, to a 74-min CD-R</span>
          <span className="spacer" />
          <span className="mono">{sectorMapFigure({ appended, newVolume, capacity: CAPACITY } as BuildPlan, endOfRetail)}</span>
        </div>
        <svg className="sector-map" viewBox={`0 0 ${BAR_WIDTH} 40`} preserveAspectRatio="none" role="img" aria-label="Sector map">
          {(() => {
            let x = 0;
            return segments.map((s, i) => {
              const el = (
                <rect key={`${s.name}-${i}`} x={x} y={10} width={Math.max(0, widths[i])} height={24} className={`seg seg-${s.kind} seg-${s.name.replace(/\W/g, "")}`}>
                  <title>{s.title}</title>
                </rect>
              );
              x += widths[i] + 1;
              return el;
            });
          })()}
        </svg>
        <div className="map-labels muted">
          <span>{n(endOfRetail)} end of retail</span>
          <span>{n(CAPACITY)} · 74 min</span>
        </div>
        <p className="unavailable">Not built yet: the detail bar, file ticks and relocation arcs of the sector map.</p>
      </section>

      {first.tableError !== null && <p className="unavailable">The file table isn’t available: {first.tableError}</p>}
      {estimated !== null && plan && <p className="unavailable">Estimated by the pages: the build planner isn’t available ({estimated}).</p>}
      {estimated !== null && !plan && <p className="unavailable">No build plan: {/[.!?]$/.test(estimated) ? estimated : `${estimated}.`} Staged files are listed without verdicts.</p>}

      <div className="overview-row">
        <section className="card overview-card" aria-label="Staged changes">
          <div className="card-head">
            <h2 className="section-title">Staged changes</h2>
            <span className="muted">{manifest.rows?.length ?? 0}</span>
            <span className="spacer" />
            <Button variant="ghost" onClick={() => navigate("/p/patcher")}>
              Open in patcher
            </Button>
          </div>
          <div className="muted">
            {counts.included - counts.relocate - counts.blocked} in place · {counts.relocate} relocates · {counts.blocked} blocked
          </div>
          {manifest.error && <p className="unavailable">The staged files couldn’t be read: {manifest.error}</p>}
          {!plan && manifest.rows && manifest.rows.length > 0 && (
            <ul className="group-rows">
              {manifest.rows.map((r) => (
                <li key={r.id} className="group-row">
                  <span className="mono">{r.id}</span>
                  <span className="muted">{stagedRow(r).detail}</span>
                </li>
              ))}
            </ul>
          )}
          {(!plan && manifest.rows && manifest.rows.length > 0) || manifest.error ? null : groups.length === 0 ? (
            <p className="muted">No staged changes. Edits you make in the asset and data screens are staged here before a build.</p>
          ) : (
            <ul className="group-rows">
              {groups.map((g) => (
                <li key={g.label}>
                  <button type="button" className="group-row" onClick={() => navigate(g.to)}>
                    <strong>{g.label}</strong> <span className="muted">{g.items.length}</span>
                    <span className="mono muted group-summary">{g.summary}</span>
                    <span className={g.status.danger ? "error-text" : "muted"}>{g.status.text}</span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </section>

        <section className="card overview-card" aria-label="Budget alerts">
          <div className="card-head">
            <h2 className="section-title">Budget alerts</h2>
            <span className="muted">{alerts.length}</span>
          </div>
          <div className="muted">Loader caps, checked in sectors</div>
          {alerts.length === 0 && <p className="muted">No staged file is near its loader cap.</p>}
          <ul className="group-rows">
            {alerts.map((a) => (
              <li key={a.id}>
                <button type="button" className={`group-row alert-${a.severity}`} onClick={() => navigate(`/p/files?id=${encodeURIComponent(a.id)}`)}>
                  <span className="mono">{a.id}</span> <strong>{a.severity === "error" ? "Blocked" : (nickname(a.id) ?? "")}</strong>
                  <span className="mono muted">
                    {a.need} / {a.cap} sectors
                  </span>
                  <span>{a.text}</span>
                </button>
              </li>
            ))}
          </ul>
          <p className="unavailable">Not built yet: the “Tight in retail” list.</p>
        </section>

        <div className="overview-column">
          <NotBuilt title="New game" what="taking the story out and moving the start need the blank-slate and start commands." />
          <NotBuilt title="Emulator" what="in-editor play and the PCSX-Redux link." />
          <section className="card overview-card" aria-label="History">
            <h2 className="section-title">History</h2>
            {rows.length === 0 ? (
              <p className="muted">Nothing yet. Edits, builds and snapshots show up here.</p>
            ) : (
              <ul className="history-rows">
                {rows.map((r) => (
                  <li key={r.key}>
                    <span className={`marker marker-${r.title.startsWith("Build #") ? "success" : r.marker}`} />
                    <strong>{r.title}</strong> <span className="muted">{r.when}</span>
                    <div className={r.mono ? "mono muted" : "muted"}>{r.detail}</div>
                  </li>
                ))}
              </ul>
            )}
            <Button variant="ghost" onClick={() => notify({ tone: "info", title: "Snapshots", body: "Snapshots open from the project menu.", duration: 6000 })}>
              Snapshots
            </Button>
          </section>
        </div>
      </div>
      {current === null && <p className="muted">No project is open.</p>}
    </main>
  );
}
