import { useEffect, useRef, useSyncExternalStore } from "react";
import { AutosaveScheduler, saveStatusLabel, type Commit } from "../logic/autosave";
import { navigate } from "../router";
import { setCloseGuard } from "../stores/closeGuard";
import { Button, Spinner } from "./ui";
import "./fields.css";

/**
 * A page's save scheduler, alive as long as the page: it always runs the
 * page's newest commit, and a run still waiting when the page closes (or the
 * window is closed) runs then.
 */
export function useAutosave(commit: Commit): AutosaveScheduler {
  const scheduler = useRef<AutosaveScheduler | null>(null);
  scheduler.current ??= new AutosaveScheduler(commit);
  scheduler.current.setCommit(commit);
  useEffect(() => {
    const s = scheduler.current!;
    const leaving = () => void s.flush();
    window.addEventListener("pagehide", leaving);
    window.addEventListener("beforeunload", leaving);
    // Closing the window waits for the waiting run and asks when it failed.
    const unguard = setCloseGuard(async () => {
      await s.flush();
      const kind = s.status().kind;
      return kind === "idle" || kind === "saved";
    });
    return () => {
      unguard();
      window.removeEventListener("pagehide", leaving);
      window.removeEventListener("beforeunload", leaving);
      void s.close();
    };
  }, []);
  return scheduler.current;
}

/** The save-state indicator of a page's toolbar. */
export function SaveState({ scheduler }: { scheduler: AutosaveScheduler }) {
  const status = useSyncExternalStore(scheduler.subscribe, () => scheduler.status());
  const label = saveStatusLabel(status);
  if (label === "") return <span className="save-state" aria-live="polite" />;
  const busy = status.kind === "pending" || status.kind === "saving";
  const bad = status.kind === "error" || status.kind === "noProject" || status.kind === "readOnly";
  return (
    <span className={bad ? "save-state is-error" : "save-state"} role="status" aria-live="polite" title={label}>
      {busy && <Spinner size={12} />}
      <span className="save-state-text">{label}</span>
      {status.kind === "noProject" && (
        <Button variant="ghost" onClick={() => navigate("/home")}>
          Projects →
        </Button>
      )}
    </span>
  );
}
