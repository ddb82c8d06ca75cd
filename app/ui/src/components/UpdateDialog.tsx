import { isWindows } from "../platform";
import { useStore } from "../stores/store";
import { updateFlow } from "../stores/updates";
import { dialogText, downloadFraction, downloadText, releaseDate } from "../logic/updates";
import { Dialog } from "./Dialog";
import { UpdateNotes } from "./UpdateNotes";
import { Button, ProgressBar } from "./ui";
import "./updates.css";

/** The update dialog, open on request while a newer version is known. */
export function UpdateDialog() {
  const flow = updateFlow();
  const { phase, update, dialogOpen } = useStore(flow.store);
  if (!dialogOpen || !update) return null;
  const running = phase.kind === "downloading" || phase.kind === "installing";
  const date = releaseDate(update.date);
  return (
    <Dialog
      title={`Tarnwick ${update.version} is ready`}
      description={dialogText(update.current, isWindows)}
      width={480}
      onClose={() => flow.closeDialog()}
      footer={
        <>
          <Button disabled={running} onClick={() => flow.closeDialog()}>
            Later
          </Button>
          <Button variant="primary" disabled={running} onClick={() => void flow.install()}>
            {phase.kind === "error" ? "Try again" : "Install and restart"}
          </Button>
        </>
      }
    >
      {(update.notes || update.date) && (
        <section className="update-whats-new" aria-label="What’s new">
          <h3 className="update-whats-new-title">
            What’s new
            {date && <span className="muted">{` · released ${date}`}</span>}
          </h3>
          {update.notes && <UpdateNotes notes={update.notes} />}
        </section>
      )}
      {phase.kind === "downloading" && (
        <div className="update-progress">
          <ProgressBar fraction={downloadFraction(phase.downloaded, phase.total)} />
          <span className="muted">{downloadText(phase.downloaded, phase.total)}</span>
        </div>
      )}
      {phase.kind === "installing" && (
        <div className="update-progress">
          <ProgressBar fraction={1} />
          <span className="muted">Installing…</span>
        </div>
      )}
      {phase.kind === "error" && <p className="error-text">{phase.message}</p>}
    </Dialog>
  );
}
