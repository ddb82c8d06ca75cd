import { useCallback, useEffect, useRef, useState } from "react";
import type { BaseInfo } from "../ipc/basesTypes";
import { Channel } from "../ipc/channel";
import { baseDownload, baseDownloadCancel, baseOpenDownloaded, basesCatalogue, basesDownloaded } from "../ipc/commands";
import { toCommandError } from "../ipc/errors";
import type { DownloadEvent } from "../ipc/types";
import {
  changedWarnings,
  chooseSelection,
  DEFAULT_APPLYING,
  FOLDER_PICKER_TITLE,
  jobUpdate,
  jobView,
  listHeading,
  LOADING_TEXT,
  pickerNotice,
  pickerRows,
  primaryDisabled,
  primaryLabel,
  rowLines,
  secondaryButton,
  showsDownloaded,
  type Busy,
  type CatalogueState,
  type PickerJob,
} from "../logic/basePicker";
import { pickFolder } from "../logic/pick";
import { pageToken } from "../platform";
import { Dialog } from "./Dialog";
import { PathPrompt } from "./PathPrompt";
import { Button, ProgressBar, Spinner } from "./ui";
import "./BasePicker.css";

export interface BasePickerProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** Does the real work with the chosen base folder; the dialog waits for it and closes when it returns. */
  onChoose: (dir: string, progress: (event: DownloadEvent) => void) => Promise<void>;
  /** The primary button's verb, such as "Use it". */
  action: string;
  /** The primary button's label while `onChoose` runs. */
  applying?: string;
}

/** Whether a page runs inside the editor (its address carries the launch token), where folders can be picked. */
const inDesktopApp = pageToken !== null;

/** Chooses the base a project is built on: published, downloaded earlier, or a package folder. */
export function BasePicker({ open, onOpenChange, onChoose, action, applying = DEFAULT_APPLYING }: BasePickerProps) {
  const [catalogue, setCatalogue] = useState<CatalogueState>({ kind: "loading" });
  const [selected, setSelected] = useState<string | null>(null);
  const [busy, setBusy] = useState<Busy>(null);
  const [error, setError] = useState<string | null>(null);
  const [job, setJob] = useState<PickerJob | null>(null);
  const [typing, setTyping] = useState(false);
  // Answers of an earlier opening (or an earlier read) must not land in a later one.
  const reads = useRef(0);
  const busyRef = useRef<Busy>(null);
  busyRef.current = busy;

  const settle = useCallback((next: CatalogueState, read: number) => {
    if (read !== reads.current) return;
    setCatalogue(next);
    setSelected((current) => chooseSelection(pickerRows(next), current));
  }, []);

  /** Reads the catalogue; when it cannot be read, the downloaded bases instead. */
  const readCatalogue = useCallback(
    async (quiet: boolean) => {
      const read = ++reads.current;
      if (!quiet) setCatalogue({ kind: "loading" });
      try {
        settle({ kind: "ready", view: await basesCatalogue() }, read);
      } catch (e) {
        const failure = toCommandError(e);
        const downloaded = await basesDownloaded().catch(() => null);
        settle({ kind: "failed", code: failure.code, message: failure.message, downloaded }, read);
      }
    },
    [settle],
  );

  /** Reads the downloaded list again, keeping the catalogue's failure. */
  const readDownloaded = useCallback(
    async (failed: Extract<CatalogueState, { kind: "failed" }>) => {
      const read = ++reads.current;
      const downloaded = await basesDownloaded().catch(() => null);
      settle({ ...failed, downloaded }, read);
    },
    [settle],
  );

  useEffect(() => {
    if (!open) {
      reads.current++;
      return;
    }
    setError(null);
    setJob(null);
    setTyping(false);
    void readCatalogue(false);
  }, [open, readCatalogue]);

  const close = useCallback(() => {
    if (busyRef.current === null) onOpenChange(false);
  }, [onOpenChange]);

  const failedWith = (e: unknown, state: CatalogueState) => {
    const failure = toCommandError(e);
    setJob(null);
    setBusy(null);
    if (failure.code !== "CANCELLED") setError(failure.message);
    if (state.kind === "failed") void readDownloaded(state);
    else void readCatalogue(true);
  };

  /** Hands a base folder to the page and closes once the page is done with it. */
  const apply = async (dir: string) => {
    setBusy("apply");
    setJob(null);
    await onChoose(dir, (event) => setJob((j) => jobUpdate(j, event, false)));
    setBusy(null);
    setJob(null);
    onOpenChange(false);
  };

  const rows = pickerRows(catalogue);
  const row = rows.find((r) => r.tag === selected) ?? null;

  const choose = async () => {
    if (!row || busy !== null) return;
    const state = catalogue;
    setError(null);
    try {
      let info: BaseInfo;
      if (state.kind === "failed") {
        setBusy("apply");
        info = await baseOpenDownloaded(row.id, row.version);
      } else {
        setBusy("download");
        setJob(null);
        const channel = new Channel<DownloadEvent>((event) => setJob((j) => jobUpdate(j, event, true)));
        info = await baseDownload(row.id, row.version, channel);
      }
      await apply(info.dir);
    } catch (e) {
      failedWith(e, state);
    }
  };

  const chooseFolder = async (dir: string) => {
    const state = catalogue;
    setTyping(false);
    setError(null);
    try {
      await apply(dir);
    } catch (e) {
      failedWith(e, state);
    }
  };

  const pickPackage = async () => {
    const result = await pickFolder(FOLDER_PICKER_TITLE);
    if (result.kind === "picked") await chooseFolder(result.paths[0]);
    else if (result.kind === "typeInstead") setTyping(true);
    else if (result.kind === "failed") setError(result.message);
  };

  const stopOrCancel = () => {
    if (busy === "download") void baseDownloadCancel().catch(() => {});
    else close();
  };

  if (!open) return null;

  const heading = listHeading(catalogue);
  const notice = pickerNotice(catalogue);
  const warnings = changedWarnings(catalogue, error);
  const second = secondaryButton(busy);
  const view = job ? jobView(job) : null;

  return (
    <Dialog
      title="Choose a base"
      width={600}
      onClose={close}
      footer={
        <>
          <Button variant="ghost" disabled={busy !== null || !inDesktopApp} onClick={() => void pickPackage()}>
            Choose a folder…
          </Button>
          <span className="spacer" />
          <Button variant="secondary" disabled={second.disabled} onClick={stopOrCancel}>
            {second.label}
          </Button>
          <Button variant="primary" disabled={primaryDisabled(selected, busy)} onClick={() => void choose()}>
            {primaryLabel({ busy, selected: row, showsDownloaded: showsDownloaded(catalogue), action, applying })}
          </Button>
        </>
      }
    >
      <div className="base-picker">
        <div className="base-picker-head">
          <h3 className="section-title">{heading.title}</h3>
          {heading.host && <span className="mono muted">{heading.host}</span>}
        </div>

        {catalogue.kind === "loading" && (
          <p className="base-picker-loading muted">
            <Spinner size={13} /> {LOADING_TEXT}
          </p>
        )}

        {notice && (
          <div className={`base-picker-notice base-picker-notice-${notice.tone}`} role="status">
            <span>{notice.text}</span>
            {notice.retry && (
              <Button variant="ghost" disabled={busy !== null} onClick={() => void readCatalogue(false)}>
                Try again
              </Button>
            )}
          </div>
        )}

        {warnings.map((c) => (
          <div key={c.tag} className="base-picker-notice base-picker-notice-warning base-picker-changed">
            {c.message}
          </div>
        ))}

        {rows.length > 0 && (
          <div className="base-picker-list" role="radiogroup" aria-label={heading.title}>
            {rows.map((r) => {
              const lines = rowLines(r);
              return (
                <label
                  key={r.tag}
                  className={`base-picker-row${r.tag === selected ? " base-picker-row-selected" : ""}${r.fitsApp ? "" : " base-picker-row-unfit"}`}
                  title={lines.tooltip}
                >
                  <input
                    type="radio"
                    name="base-picker"
                    value={r.tag}
                    checked={r.tag === selected}
                    disabled={!r.fitsApp || busy !== null}
                    onChange={() => setSelected(r.tag)}
                    aria-label={`${lines.title} ${lines.tag}`}
                  />
                  <span className="base-picker-row-text">
                    <span className="base-picker-row-title">
                      <strong>{lines.title}</strong>
                      <span className="mono muted">{lines.tag}</span>
                      {lines.badge && <span className={r.fitsApp ? "badge" : "badge badge-muted"}>{lines.badge}</span>}
                    </span>
                    {lines.summary && <span className="base-picker-row-summary">{lines.summary}</span>}
                    <span className="base-picker-row-size muted">{lines.size}</span>
                  </span>
                </label>
              );
            })}
          </div>
        )}

        {view && (
          <div className="base-picker-job" aria-label="Progress">
            <div className="base-picker-job-head">
              <strong>{view.title}</strong>
              <span className="spacer" />
              {view.figure && <span className="mono base-picker-job-figure">{view.figure}</span>}
            </div>
            <ProgressBar fraction={view.fraction} />
            <div className="muted base-picker-job-line">{view.line}</div>
          </div>
        )}

        {typing && (
          <PathPrompt
            label="Type the path of a base folder"
            submitLabel="Choose"
            onCancel={() => setTyping(false)}
            onSubmit={(dir) => void chooseFolder(dir)}
          />
        )}

        {error !== null && (
          <p className="error-text" role="alert">
            {error}
          </p>
        )}
      </div>
    </Dialog>
  );
}
