import { useMemo, useState } from "react";
import type { ProjectSummary } from "../ipc/types";
import { buildCount, CARD_ROWS, DIALOG_ROWS, historyRows, lastOpened, linesEdited, type HistoryRow } from "../logic/history";
import { discLine, historyOf } from "../logic/projectView";
import { longTime } from "../logic/times";
import { AlertIcon, CheckIcon, ClockIcon, FolderIcon } from "../components/Icons";
import { Dialog } from "../components/Dialog";
import { Button, Kbd } from "../components/ui";

/** History rows: a marker, the title and detail, and when. */
export function HistoryList({ rows }: { rows: HistoryRow[] }) {
  if (rows.length === 0) return <p className="muted history-empty">Nothing yet.</p>;
  return (
    <ol className="history">
      {rows.map((row) => (
        <li key={row.key} className="history-row">
          <span className={`history-marker marker-${row.marker}`} aria-hidden />
          <div className="history-text">
            <div className="history-title">{row.title}</div>
            <div className={row.mono ? "history-detail mono" : "history-detail"}>{row.detail}</div>
          </div>
          <span className="history-when">{row.when}</span>
        </li>
      ))}
    </ol>
  );
}

function Figure({ value, one, many }: { value: number; one: string; many: string }) {
  return (
    <div className="figure">
      <div className="figure-value">{value}</div>
      <div className="figure-label">{value === 1 ? one : many}</div>
    </div>
  );
}

/** The selected project: how it was left, its history, and the way back into it. */
export function ContinueCard({
  project,
  now,
  revealLabel,
  busy,
  onResume,
  onRelink,
  onReveal,
}: {
  project: ProjectSummary;
  now: Date;
  revealLabel: string;
  busy: boolean;
  onResume: () => void;
  onRelink: () => void;
  onReveal: () => void;
}) {
  const [viewAll, setViewAll] = useState(false);
  const history = historyOf(project);
  const opened = lastOpened(history);
  const disc = discLine(project);
  const rows = useMemo(() => historyRows(history, now, CARD_ROWS), [history, now]);
  const allRows = useMemo(() => (viewAll ? historyRows(history, now, DIALOG_ROWS) : []), [viewAll, history, now]);

  return (
    <section className="card continue" aria-label="Continue">
      <div className="continue-main">
        <div className="continue-label">{`Continue · last opened ${opened === null ? "never" : longTime(opened, now)}`}</div>
        <h2 className="continue-name">{project.name}</h2>
        <div className={disc.missing ? "continue-disc is-warning" : "continue-disc"}>
          {disc.warning ? <AlertIcon size={14} className="icon-warning" /> : <CheckIcon size={14} />}
          <span>{disc.text}</span>
        </div>
        <div className="figures">
          <Figure value={project.changedFiles} one="file changed" many="files changed" />
          <Figure value={linesEdited(history)} one="lines of text edited" many="lines of text edited" />
          <Figure value={buildCount(history)} one="build" many="builds" />
        </div>
        <p className="muted continue-note">Opens on the project overview</p>
        <div className="continue-actions">
          {disc.missing ? (
            <Button variant="primary" onClick={onRelink}>
              Relink disc…
            </Button>
          ) : (
            <Button variant="primary" disabled={busy} onClick={onResume}>
              Resume project <Kbd>Enter</Kbd>
            </Button>
          )}
          <Button variant="secondary" onClick={onReveal}>
            <FolderIcon size={15} /> {revealLabel}
          </Button>
        </div>
      </div>
      <aside className="continue-history" aria-label="History">
        <div className="continue-history-head">
          <h3 className="section-title">
            <ClockIcon size={13} /> History
          </h3>
          <Button variant="ghost" className="btn-small" onClick={() => setViewAll(true)}>
            View all
          </Button>
        </div>
        <HistoryList rows={rows} />
      </aside>
      {viewAll && (
        <Dialog
          title={`History · ${project.name}`}
          description="Every autosave, snapshot and build in this project, newest first."
          width={480}
          onClose={() => setViewAll(false)}
          footer={
            <Button variant="secondary" onClick={() => setViewAll(false)}>
              Close
            </Button>
          }
        >
          <div className="history-scroll">
            <HistoryList rows={allRows} />
          </div>
        </Dialog>
      )}
    </section>
  );
}
