import { useCallback, useEffect, useRef, useState } from "react";
import { inprocFlagSet, inprocScript } from "../ipc/play";
import { toCommandError, type CommandError } from "../ipc/errors";
import { realClock } from "../logic/autosave";
import { NOT_IN_SHELL } from "../logic/emuIndicator";
import { formatFlag } from "../logic/flagList";
import {
  NO_ANSWER,
  NO_GAME,
  createScriptPoller,
  flagInWords,
  flagSwitchReason,
  pageGameFlags,
  parseFlagText,
  runningPageIndex,
  scriptLines,
  type ScriptReport,
} from "../logic/storyLive";
import type { StoryPage } from "../logic/storyView";
import { navigate } from "../router";
import { inDesktopShell, playStore, startPlayStore } from "../stores/play";
import { useStore } from "../stores/store";
import { Button, ErrorAlert } from "../components/ui";

/** The game on the Play screen as the Story page sees it, and the one way the page changes its flags. */
export interface LiveGame {
  running: boolean;
  report: ScriptReport | null;
  busy: boolean;
  error: { flag: number; error: CommandError } | null;
  done: string | null;
  change(flag: number, on: boolean): void;
}

const sameReport = (a: ScriptReport | null, b: ScriptReport | null) => JSON.stringify(a) === JSON.stringify(b);

/** Reads the running game's script every second while a game runs; changes a flag with `inproc_flag_set`. */
export function useLiveGame(): LiveGame {
  useEffect(() => startPlayStore(), []);
  const running = useStore(playStore).running && inDesktopShell;
  const [report, setReport] = useState<ScriptReport | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<LiveGame["error"]>(null);
  const [done, setDone] = useState<string | null>(null);
  const poller = useRef<ReturnType<typeof createScriptPoller> | null>(null);

  useEffect(() => {
    setReport(null);
    if (!running) return;
    const p = createScriptPoller({ read: inprocScript, onReport: (r) => setReport((was) => (sameReport(was, r) ? was : r)), clock: realClock });
    poller.current = p;
    p.start();
    return () => {
      p.stop();
      poller.current = null;
    };
  }, [running]);

  const change = useCallback((flag: number, on: boolean) => {
    setBusy(true);
    setError(null);
    setDone(null);
    inprocFlagSet(flag, on)
      .then(
        () => setDone(`${formatFlag(flag)} ${on ? "set" : "cleared"} in the game.`),
        (e) => setError({ flag, error: toCommandError(e) }),
      )
      .finally(() => {
        setBusy(false);
        void poller.current?.readNow();
      });
  }, []);

  return { running, report: running ? report : null, busy, error, done, change };
}

/** The live card: what script the game runs or that it is idle, where it stands, and one flag to set or clear. */
export function StoryLiveCard({ game, pages, openPage }: { game: LiveGame; pages: StoryPage[]; openPage: (id: string) => void }) {
  const [text, setText] = useState("");
  const flag = parseFlagText(text);
  const report = game.report;
  const lines = !inDesktopShell
    ? { headline: NOT_IN_SHELL, details: null }
    : !game.running
      ? { headline: "No game runs.", details: NO_GAME }
      : !report
        ? { headline: NO_ANSWER, details: null }
        : scriptLines(report, pages);
  const runningIndex = runningPageIndex(report, pages);
  const state = flag === null || !report ? null : flagInWords(report.flags, flag);
  const switchOf = (on: boolean) => {
    const reason = inDesktopShell ? flagSwitchReason(game, flag, on) : NOT_IN_SHELL;
    const title = reason ?? `${on ? "Set" : "Clear"} ${flag === null ? "the flag" : formatFlag(flag)} in the running game`;
    return (
      <span title={title}>
        <Button variant={on ? "primary" : "ghost"} disabled={reason !== null} title={title} onClick={() => flag !== null && game.change(flag, on)}>
          {on ? "Set" : "Clear"}
        </Button>
      </span>
    );
  };
  return (
    <section className="card story-live" aria-label="In the game">
      <div className="story-live-state">
        <span className={`story-live-dot${report?.running ? " is-running" : report ? " is-idle" : ""}`} aria-hidden="true" />
        <div className="story-live-text">
          <div className="story-live-headline">{lines.headline}</div>
          {lines.details && <div className="muted story-live-details">{lines.details}</div>}
        </div>
        {runningIndex >= 0 && (
          <Button variant="ghost" onClick={() => openPage(pages[runningIndex].id)}>
            Open {pages[runningIndex].id}
          </Button>
        )}
        {inDesktopShell && !game.running && (
          <Button variant="ghost" onClick={() => navigate("/p/play")}>
            Open Play
          </Button>
        )}
      </div>
      <div className="story-live-flag">
        <label className="story-live-flag-field">
          <span className="field-label">Flag</span>
          <input className="input mono" value={text} placeholder="0x086" spellCheck={false} onChange={(e) => setText(e.target.value)} aria-label="Flag" />
        </label>
        <span className="muted story-live-flag-state" aria-live="polite">
          {state === null ? "" : state ? "set" : "clear"}
        </span>
        {switchOf(true)}
        {switchOf(false)}
      </div>
      {game.done && !game.error && (
        <p className="muted story-live-done" role="status">
          {game.done}
        </p>
      )}
      {game.error && <ErrorAlert title={`Couldn’t change ${formatFlag(game.error.flag)}`} message={game.error.error.message} details={game.error.error.code} />}
    </section>
  );
}

/** A page's flags as the running game holds them, each a switch; with no answer, why not. */
export function PageGameFlags({ game, page, runs }: { game: LiveGame; page: StoryPage; runs: boolean }) {
  const flags = pageGameFlags(page);
  const report = game.report;
  return (
    <div className="story-flags story-game-flags">
      <span className="field-label">In the game</span>
      {runs && <span className="badge">running now</span>}
      {!inDesktopShell ? (
        <span className="muted">{NOT_IN_SHELL}</span>
      ) : !game.running ? (
        <span className="muted">{NO_GAME}</span>
      ) : !report ? (
        <span className="muted">{NO_ANSWER}</span>
      ) : flags.length === 0 ? (
        <span className="muted">The page touches no flag.</span>
      ) : (
        flags.map((f) => {
          const set = flagInWords(report.flags, f);
          const reason = flagSwitchReason(game, f, !set);
          return (
            <label key={f} className="story-game-flag mono" title={reason ?? `${set ? "Clear" : "Set"} ${formatFlag(f)} in the running game`}>
              <input type="checkbox" checked={set === true} disabled={reason !== null} onChange={() => game.change(f, !set)} />
              {formatFlag(f)}
            </label>
          );
        })
      )}
    </div>
  );
}
