import { useEffect, useRef, useState } from "react";
import { inprocStop } from "../ipc/play";
import { indicatorLabel, indicatorLine, indicatorTone, playRefusal } from "../logic/emuIndicator";
import { plainText } from "../logic/plainError";
import { navigate } from "../router";
import { notify } from "../stores/notices";
import { inDesktopShell, playActions, playStore, refreshPlay, startPlayStore } from "../stores/play";
import { projectsStore } from "../stores/projects";
import { useStore } from "../stores/store";
import { useOpenList } from "./Menu";
import { DotIcon } from "./Icons";
import { Button } from "./ui";
import "./EmuIndicator.css";

/**
 * The title bar's emulator chip: where the game stands while it runs, and a
 * panel whose Tarnwick section plays the project, opens the game or stops it.
 */
export function EmuIndicator() {
  const game = useStore(playStore);
  const { current } = useStore(projectsStore);
  const [open, setOpen] = useState(false);
  const [starting, setStarting] = useState(false);
  const [stopping, setStopping] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  useEffect(startPlayStore, []);
  useOpenList(open, root, ".titlebar-pop button:not([disabled])", () => setOpen(false));

  const refusal = playRefusal(inDesktopShell, current !== null);
  const play = async () => {
    setStarting(true);
    try {
      if (await playActions.play(null)) setOpen(false);
    } finally {
      setStarting(false);
    }
  };
  const stop = async () => {
    setStopping(true);
    try {
      await inprocStop();
      await refreshPlay();
    } catch (e) {
      notify({ tone: "danger", title: "Stop", body: plainText(e) });
    } finally {
      setStopping(false);
    }
  };

  return (
    <div className="titlebar-emu" ref={root}>
      <button
        type="button"
        className={{ live: "titlebar-chip is-live", stopped: "titlebar-chip is-stopped", idle: "titlebar-chip" }[indicatorTone(game)]}
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        {game.running && <DotIcon size={8} />}
        {indicatorLabel(game)}
      </button>
      {open && (
        <div className="titlebar-pop" role="dialog" aria-label="Emulator">
          <section aria-labelledby="titlebar-emu-tarnwick">
            <h2 id="titlebar-emu-tarnwick">Tarnwick</h2>
            <p className="muted">{indicatorLine(game)}</p>
            <div className="titlebar-pop-actions">
              {game.running ? (
                <>
                  {game.undocked ? (
                    <Button variant="primary" onClick={() => (setOpen(false), void playActions.focusWindow())}>
                      Show Play window
                    </Button>
                  ) : (
                    <Button variant="primary" onClick={() => (setOpen(false), navigate("/p/play"))}>
                      Open Play
                    </Button>
                  )}
                  <Button disabled={stopping} title={stopping ? "Stopping the game…" : undefined} onClick={() => void stop()}>
                    Stop
                  </Button>
                </>
              ) : (
                <span title={refusal ?? undefined}>
                  <Button variant="primary" disabled={refusal !== null || starting} onClick={() => void play()}>
                    {starting ? "Starting…" : "Play in Tarnwick"}
                  </Button>
                </span>
              )}
            </div>
          </section>
        </div>
      )}
    </div>
  );
}
