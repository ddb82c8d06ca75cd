import { plainText } from "../logic/plainError";
import { useEffect, useMemo, useState } from "react";
import type { BuildPlan, IsoDirEntry, PlanItem } from "../ipc/buildTypes";
import { Channel } from "../ipc/channel";
import { baseCurrent, baseMount, discSummary, fsTable, isoRoot, projectCurrent } from "../ipc/commands";
import type { BaseInfo } from "../ipc/basesTypes";
import { projectClearBase, projectMountBase } from "../logic/baseCommands";
import { revealLabel } from "../platform";
import type { DiscSummary, DownloadEvent, FsTable, ProjectSummary } from "../ipc/types";
import { budgetAlerts, CAPACITY, planCounts, sectorMapFigure, stagedRow } from "../logic/buildPlan";
import { withStop } from "../logic/errorText";
import { fileRegions, ORPHANS } from "../logic/files";
import { historyRows, OVERVIEW_ROWS, type HistoryEvent } from "../logic/history";
import {
  appendedTitle,
  changeGroups,
  detailLabel,
  discRegions,
  freeTitle,
  layoutBar,
  lbaToX,
  LEGEND,
  mapTicks,
  nickname,
  orphanTitle,
  postgapTitle,
  regionLegend,
  regionLink,
  regionTitle,
  relocationArcs,
  thousands,
  tightFigure,
  tightInRetail,
  tightSummary,
  type BarSegment,
  type MapRegion,
} from "../logic/overview";
import { placeLabels, textWidth } from "../logic/mapLabels";
import { READ_ONLY_REASON } from "../logic/readOnly";
import { NewGameCard } from "../components/BlankSlate";
import { NewGameStart } from "../components/NewGameStart";
import { navigate } from "../router";
import { copyText } from "../stores/clipboard";
import { notify } from "../stores/notices";
import { revealPath } from "../stores/reveal";
import { projectsStore, setCurrentProject } from "../stores/projects";
import { useStore } from "../stores/store";
import { BasePicker } from "../components/BasePicker";
import { PackPanels } from "../components/PackPanels";
import { Button } from "../components/ui";
import { EmulatorCard } from "./OverviewEmulator";
import { useManifest, usePlan } from "./useProjectData";
import { useWidth } from "./useWidth";
import "./Build.css";

const n = (v: number) => v.toLocaleString("en-US");
const BUILD_ON_BASE_TIP = "Build this project on a patched game: a published base such as Brimvale, or a package folder";


interface FirstLoad {
  /** Null when `fs_table` failed; `tableError` says why. */
  table: FsTable | null;
  tableError: string | null;
  disc: DiscSummary;
  root: IsoDirEntry[];
  project: ProjectSummary | null;
}

/** `/p/overview`: the open project's disc, its sector map with the planned build, staged changes and budget alerts. */
export function OverviewPage() {
  const [first, setFirst] = useState<FirstLoad | null>(null);
  const { current, rev } = useStore(projectsStore);
  const manifest = useManifest();
  const ids = useMemo(() => manifest.rows?.map((r) => r.id) ?? [], [manifest.rows]);
  const { plan, estimated } = usePlan(ids, manifest.rows, true, first?.disc ?? null);
  const [history, setHistory] = useState<HistoryEvent[]>([]);
  const [picking, setPicking] = useState(false);
  const [baseBusy, setBaseBusy] = useState(false);
  // Grows when the open disc was replaced (a base mounted), so the page maps it again.
  const [discRev, setDiscRev] = useState(0);

  useEffect(() => {
    let live = true;
    // The disc summary is what the page needs; the other reads only fill parts of it.
    Promise.allSettled([fsTable(), discSummary(), isoRoot(), projectCurrent()]).then(([table, disc, root, project]) => {
      if (!live || disc.status !== "fulfilled" || !disc.value) return;
      setFirst({
        table: table.status === "fulfilled" ? table.value : null,
        tableError: table.status === "rejected" ? plainText(table.reason) : null,
        disc: disc.value,
        root: root.status === "fulfilled" ? root.value : [],
        project: project.status === "fulfilled" ? project.value : null,
      });
    });
    return () => {
      live = false;
    };
  }, [discRev]);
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
  const orphans = table?.release === "usa" ? ORPHANS : [];
  const regions: MapRegion[] = table
    ? fileRegions(table, disc.sectors, root, orphans).regions
    : discRegions(lastLba, disc.sectors, new Map(root.filter((e) => e.isDir).map((e) => [e.name, e.lba]))).map((r) => ({ ...r, files: 0, orphans: 0 }));
  const endOfRetail = regions.filter((r) => r.name !== "Postgap").reduce((m, r) => Math.max(m, r.end), 0);
  const files = root.filter((e) => !e.isDir);
  const dirs = root.length - files.length;
  const isExe = (name: string) => name.replace(/;1$/, "") === release.exeName;
  const rows = historyRows(history, new Date(), OVERVIEW_ROWS);
  const stagedIds = new Set(ids);
  const project = current ?? first.project;
  // A base can only be chosen before the project's first edit.
  const canTakeBase = project !== null && project.base === null && project.changedFiles === 0;
  // The base is recorded only once it mounted: a failure leaves the project as it was.
  const buildOnBase = async (dir: string, progress: (event: DownloadEvent) => void) => {
    const mounted = await projectMountBase(dir, new Channel<DownloadEvent>(progress));
    const taken = await projectCurrent().catch(() => null);
    if (taken) setCurrentProject(taken);
    setDiscRev((r) => r + 1);
    const tag = mounted.base?.tag ?? "the base";
    notify({ tone: "success", title: `Now built on ${tag}`, detail: `New areas start at chunk ${mounted.base?.newAreaFirst ?? "—"}.`, duration: 4000 });
  };
  // A base the project records but that isn't open: open it again, or go back to the retail disc.
  const baseMissing = project?.base && !disc.base ? project.base : null;
  const reopenBase = async () => {
    setBaseBusy(true);
    try {
      await baseMount(new Channel<DownloadEvent>());
      setDiscRev((r) => r + 1);
    } catch (e) {
      notify({ tone: "danger", title: `The base ${baseMissing?.id}@${baseMissing?.version} couldn't be opened`, body: plainText(e), duration: 12000 });
    } finally {
      setBaseBusy(false);
    }
  };
  const removeBase = async () => {
    setBaseBusy(true);
    try {
      setCurrentProject(await projectClearBase());
      setDiscRev((r) => r + 1);
      notify({ tone: "success", title: "Back on the retail disc", detail: "The base was removed from the project.", duration: 4000 });
    } catch (e) {
      notify({ tone: "danger", title: "Couldn't remove the base", body: plainText(e), duration: 12000 });
    } finally {
      setBaseBusy(false);
    }
  };

  return (
    <main className="page overview-page">
      <header className="page-header">
        <nav className="crumbs">
          <span>Disc</span>
          <span className="crumb-sep">›</span>
          <span>Overview</span>
        </nav>
        <div className="header-actions">
          <Button
            disabled={readOnly}
            title={roTitle}
            onClick={() => notify({ tone: "info", title: "Export BPS", body: "Builds a patch from the last build. Open the patcher to choose options." })}
          >
            Export BPS
          </Button>
          <Button disabled={readOnly} title={roTitle} onClick={() => navigate("/p/build")}>
            Test in Redux
          </Button>
          <Button variant="primary" disabled={readOnly} title={roTitle} onClick={() => navigate("/p/patcher")}>
            Build patched disc
          </Button>
        </div>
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
          <span className="spacer" />
          {canTakeBase && (
            <Button disabled={readOnly} title={roTitle ?? BUILD_ON_BASE_TIP} onClick={() => setPicking(true)}>
              Build on a base…
            </Button>
          )}
        </div>
        {baseMissing && (
          <BaseMissing
            recorded={baseMissing}
            project={project!.path}
            busy={baseBusy}
            edited={project!.changedFiles > 0}
            onReopen={() => void reopenBase()}
            onRemove={() => void removeBase()}
          />
        )}
        <BasePicker open={picking} onOpenChange={setPicking} onChoose={buildOnBase} action="Build on it" applying="Applying the base…" />
        <div className="mono muted">
          CRC32 {fp?.crc32 ?? project?.disc.fingerprint?.crc32 ?? "—"}
          {!fp && project?.disc.fingerprint ? " (recorded when the project was made)" : ""} · SHA-1{" "}
          <button
            type="button"
            className="link mono"
            onClick={() => {
              if (fp) void copyText(fp.sha1, "SHA-1 copied");
            }}
          >
            {fp?.sha1 ?? "—"}
          </button>{" "}
          · {n(disc.sectors)} sectors · {(disc.size / 1_000_000).toFixed(1)} MB
        </div>
        <div className="path-line">
          <span className="mono">{disc.path}</span>{" "}
          <Button
            variant="ghost"
            onClick={() => void revealPath(disc.path)}
          >
            {revealLabel}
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
              {table?.aliasEntries ?? disc.aliasEntries} aliases · {orphans.length} orphan extents
            </div>
          </div>
        </div>
      </section>

      <SectorMap
        regions={regions}
        plan={plan}
        items={items}
        orphans={orphans}
        endOfRetail={endOfRetail}
        newVolume={newVolume}
        appended={appended}
      />

      {first.tableError !== null && <p className="unavailable">The file table isn’t available: {first.tableError}</p>}
      {estimated !== null && plan && <p className="unavailable">Estimated by the pages: the build planner isn’t available ({estimated}).</p>}
      {estimated !== null && !plan && <p className="unavailable">No build plan: {withStop(estimated)} Staged files are listed without verdicts.</p>}

      <PackPanels readOnly={readOnly} />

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
          {table && <TightInRetail table={table} staged={stagedIds} />}
        </section>

        <div className="overview-column">
          <NewGameCard project={project} readOnly={roTitle ?? null}>
            <NewGameStart project={project} readOnly={roTitle ?? null} />
          </NewGameCard>
          <EmulatorCard readOnly={roTitle ?? null} />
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
            <Button variant="ghost" onClick={() => notify({ tone: "info", title: "Snapshots", body: "Snapshots open from the project menu." })}>
              Snapshots
            </Button>
          </section>
        </div>
      </div>
      {current === null && <p className="muted">No project is open.</p>}
    </main>
  );
}

interface SectorMapProps {
  regions: MapRegion[];
  plan: BuildPlan | null;
  items: PlanItem[];
  orphans: readonly (readonly [number, number])[];
  endOfRetail: number;
  newVolume: number;
  appended: number;
}

const MAIN_GAP = 1;
const DETAIL_GAP = 2;
const BAR_TOP = 44;

/** The font the map's labels are drawn in, for measuring them. */
function labelFont(el: Element | null): string {
  if (!el || typeof getComputedStyle !== "function") return "11px system-ui, sans-serif";
  return `11px ${getComputedStyle(el).fontFamily || "system-ui, sans-serif"}`;
}
const BAR_HEIGHT = 26;

function SectorMap({ regions, plan, items, orphans, endOfRetail, newVolume, appended }: SectorMapProps) {
  // Drawn in the page's own units, never fewer than 600: a narrower page shows the map scaled down to fit.
  const { ref, attach, width } = useWidth(600);
  const go = (to: string | null) => (to ? () => navigate(to) : undefined);
  const regionEnd = regions.reduce((m, r) => Math.max(m, r.end), 0);
  const segments: (BarSegment & { kind: string; title: string; to: string | null; legend: string })[] = [
    ...regions.map((r) => ({
      name: r.name,
      lba: r.lba,
      sectors: r.end - r.lba,
      kind: "region",
      legend: regionLegend(r.name) ?? "postgap",
      title: regionTitle(r),
      to: regionLink(r.name),
    })),
  ];
  if (plan && appended > 0) {
    segments.push({ name: "appended", lba: plan.cursorStart, sectors: appended, kind: "appended", legend: "appended", title: appendedTitle(plan.cursorStart, plan.cursorEnd), to: null });
    if (newVolume > plan.cursorEnd) {
      segments.push({ name: "postgap", lba: plan.cursorEnd, sectors: newVolume - plan.cursorEnd, kind: "postgap", legend: "postgap", title: postgapTitle(plan.cursorEnd, newVolume), to: null });
    }
  }
  const freeFrom = Math.max(newVolume, regionEnd);
  segments.push({ name: "free", lba: freeFrom, sectors: CAPACITY - freeFrom, kind: "free", legend: "free", title: freeTitle(Math.max(0, CAPACITY - freeFrom), CAPACITY), to: null });
  const shown = segments.filter((s) => s.sectors > 0);
  const bar = layoutBar(shown, CAPACITY, width, MAIN_GAP);
  const x = (lba: number) => lbaToX(bar, lba);

  const ticks = mapTicks(items);
  const arcs = plan && appended > 0 ? relocationArcs(items, plan.cursorStart) : [];
  const f = regions.find((r) => r.name === "F") ?? null;
  const npc = regions.find((r) => r.name === "NPC") ?? null;
  const firstLabel = arcs.find((a) => a.label !== null) ?? null;

  const detailRegions = f ? regions.filter((r) => r.lba < f.lba) : [];
  const detail = f ? layoutBar(detailRegions.map((r) => ({ name: r.name, lba: r.lba, sectors: Math.min(r.end, f.lba) - r.lba })), f.lba, width, DETAIL_GAP) : [];
  const dx = (lba: number) => lbaToX(detail, lba);

  // Labels are placed by their measured boxes so that none overlaps another.
  const font = labelFont(ref.current);
  type Label = { key: string; text: string; x: number; anchor: "start" | "middle" | "end"; className?: string };
  const topWishes: Label[] = [];
  if (f) topWishes.push({ key: "f", text: thousands(f.lba), x: x(f.lba), anchor: "start" });
  if (npc) topWishes.push({ key: "npc", text: thousands(npc.lba), x: x(npc.lba), anchor: "start" });
  if (firstLabel?.label) topWishes.push({ key: "arc", text: firstLabel.label, x: x(firstLabel.to[0]), anchor: "end", className: "map-arc-label" });
  const bottomWishes: Label[] = [
    { key: "cap", text: `${thousands(CAPACITY)} · 74 min`, x: width, anchor: "end" },
    { key: "retail", text: `${thousands(endOfRetail)} end of retail`, x: x(endOfRetail), anchor: "middle" },
  ];
  const place = (wishes: Label[], rows: number[]) =>
    placeLabels(
      wishes.map((w) => ({ x: w.x, width: textWidth(w.text, font), anchor: w.anchor })),
      rows.length,
      width,
    ).flatMap((p, i) => (p.row === null ? [] : [{ ...wishes[i], left: p.left, y: rows[p.row] }]));
  const topLabels = place(topWishes, [12, 24]);
  const bottomLabels = place(bottomWishes, [BAR_TOP + BAR_HEIGHT + 16]);
  const detailLabels = place(
    detail.map((s, i) => ({ key: `d-${detailRegions[i].name}`, text: detailLabel(detailRegions[i], s.width, items), x: s.x + s.width / 2, anchor: "middle" as const })),
    [50, 64, 78],
  );

  return (
    <section className="card" aria-label="Sector map">
      <div className="card-head">
        <h2 className="section-title">Sector map</h2>
        <span className="muted">Retail layout plus the planned build, to a 74-min CD-R</span>
        <span className="spacer" />
        <span className="mono">{sectorMapFigure({ appended, newVolume, capacity: CAPACITY } as BuildPlan, endOfRetail, freeFrom)}</span>
      </div>
      <div ref={attach} className="sector-map-wrap">
        <svg className="sector-map" width="100%" viewBox={`0 0 ${width} 96`} role="img" aria-label="Sector map">
          {bar.map((s, i) => {
            const seg = shown[i];
            return (
              <rect
                key={`${s.name}-${s.lba}`}
                x={s.x}
                y={BAR_TOP}
                width={s.width}
                height={BAR_HEIGHT}
                className={`seg seg-${seg.legend}${seg.to ? " seg-link" : ""}`}
                onClick={go(seg.to)}
              >
                <title>{seg.title}</title>
              </rect>
            );
          })}
          {arcs.map((a) => {
            const x0 = x(a.from);
            const x1 = x((a.to[0] + a.to[1]) / 2);
            return (
              <path key={`arc-${a.id}`} d={`M ${x0} ${BAR_TOP} Q ${(x0 + x1) / 2} ${BAR_TOP - 40} ${x1} ${BAR_TOP}`} className="map-arc">
                <title>{a.label ?? `${a.id} relocates`}</title>
              </path>
            );
          })}
          {topLabels.map((l) => (
            <text key={l.key} x={l.left} y={l.y} className={l.className ? `map-text ${l.className}` : "map-text"}>
              {l.text}
            </text>
          ))}
          {ticks.map((t) => (
            <Tick key={`tick-${t.id}`} x={x(t.lba)} top={BAR_TOP - 10} bottom={BAR_TOP} blocked={t.blocked} title={t.title} onClick={go(t.to)} />
          ))}
          {bottomLabels.map((l) => (
            <text key={l.key} x={l.left} y={l.y} className="map-text">
              {l.text}
            </text>
          ))}
        </svg>
        {f && (
          <>
            <div className="map-detail-title muted">Detail · LBA 0–{thousands(f.lba)}</div>
            <svg className="sector-map" width="100%" viewBox={`0 0 ${width} 84`} role="img" aria-label="Sector map detail">
              {detail.map((s, i) => {
                const r = detailRegions[i];
                return (
                  <rect
                    key={`d-${r.name}`}
                    x={s.x}
                    y={12}
                    width={s.width}
                    height={24}
                    className={`seg seg-${regionLegend(r.name) ?? "postgap"}${regionLink(r.name) ? " seg-link" : ""}`}
                    onClick={go(regionLink(r.name))}
                  >
                    <title>{regionTitle(r)}</title>
                  </rect>
                );
              })}
              {detailLabels.map((l) => (
                <text key={l.key} x={l.left} y={l.y} className="map-text">
                  {l.text}
                </text>
              ))}
              {ticks
                .filter((t) => t.lba < f.lba)
                .map((t) => (
                  <Tick key={`dt-${t.id}`} x={dx(t.lba)} top={2} bottom={12} blocked={t.blocked} title={t.title} onClick={go(t.to)} />
                ))}
              {orphans.map(([lba, sectors]) => (
                <Tick key={`o-${lba}`} x={dx(lba)} top={2} bottom={12} orphan title={orphanTitle(lba, sectors)} onClick={go("/p/files?table=orphans")} />
              ))}
            </svg>
          </>
        )}
      </div>
      <ul className="map-legend">
        {LEGEND.map((l) => (
          <li key={l.key}>
            <span className={l.tick ? `legend-tick legend-${l.key}` : `legend-swatch seg-${l.key}`} />
            {l.label}
          </li>
        ))}
      </ul>
    </section>
  );
}

function Tick(props: { x: number; top: number; bottom: number; blocked?: boolean; orphan?: boolean; title: string; onClick?: () => void }) {
  const tone = props.orphan ? "orphan" : props.blocked ? "blocked" : "edited";
  return (
    <g className={`map-tick map-tick-${tone}`} onClick={props.onClick}>
      <title>{props.title}</title>
      <rect x={props.x - 4} y={props.top} width={8} height={props.bottom - props.top} className="map-tick-hit" />
      <line x1={props.x} x2={props.x} y1={props.top} y2={props.bottom} />
    </g>
  );
}

function TightInRetail({ table, staged }: { table: FsTable; staged: ReadonlySet<string> }) {
  const lines = tightInRetail(table.entries, staged, table.release === "usa");
  if (lines.length === 0) return null;
  return (
    <details className="tight">
      <summary>
        <strong>Tight in retail</strong> <span className="muted">{lines.length}</span> <span className="mono muted">{tightSummary(lines)}</span>
      </summary>
      <ul className="group-rows">
        {lines.map((l) => (
          <li key={l.id} className="tight-row">
            <span className="mono">{l.id}</span>
            <span className="muted">{l.text}</span>
            <span className="mono muted">{tightFigure(l)}</span>
          </li>
        ))}
      </ul>
    </details>
  );
}

/**
 * A base the project records but that isn't open. Its folder in the project
 * says what it is and whether it applies to the retail disc open now; one that
 * doesn't can't be opened again.
 */
function BaseMissing({
  recorded,
  project,
  busy,
  edited,
  onReopen,
  onRemove,
}: {
  recorded: { id: string; version: string };
  project: string;
  busy: boolean;
  edited: boolean;
  onReopen: () => void;
  onRemove: () => void;
}) {
  const [info, setInfo] = useState<BaseInfo | null>(null);
  useEffect(() => {
    let live = true;
    setInfo(null);
    baseCurrent().then(
      (i) => live && setInfo(i),
      () => live && setInfo(null),
    );
    return () => {
      live = false;
    };
  }, [project, recorded.id, recorded.version]);
  const tag = `${recorded.id}@${recorded.version}`;
  const wrongDisc = info?.fitsDisc === false ? `${info.tag} applies to the disc with CRC32 ${info.sourceCrc32}; the open disc is different.` : null;
  return (
    <div className="base-missing" role="alert">
      <span className="base-missing-text">
        This project is built on {info?.name ? `${info.name} (${tag})` : tag}, but the base isn't open: the pages show the retail disc.
        {wrongDisc && ` ${wrongDisc}`}
      </span>
      <span className="base-missing-actions">
        <Button disabled={busy || wrongDisc !== null} title={wrongDisc ?? undefined} onClick={onReopen}>
          Open the base again
        </Button>
        <Button
          disabled={busy || edited}
          title={edited ? "A base can only be removed before the project's first edit." : "Go back to the retail disc; a base can be chosen again."}
          onClick={onRemove}
        >
          Remove the base
        </Button>
      </span>
    </div>
  );
}
