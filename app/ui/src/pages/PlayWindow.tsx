// `/play-window`: the game in a window of its own (label `play`), with the
// compact toolbar, the picture taking the keyboard, and a Dock button that
// closes the window and brings the game back to the Play screen.

import { useEffect } from "react";
import { controlsHint } from "../logic/play";
import { shell } from "../ipc/shell";
import { Button } from "../components/ui";
import { inputStore, startInputStore, startPlayStore } from "../stores/play";
import { useStore } from "../stores/store";
import { PlayPicture, Toolbar, usePlayStatus } from "./Play";
import "./Play.css";

export function PlayWindowPage() {
  const hook = usePlayStatus(() => document.hasFocus());
  const { keys } = useStore(inputStore);

  useEffect(() => {
    document.title = "Play · Tarnwick";
    startPlayStore();
    startInputStore();
  }, []);

  return (
    <main className="play-window">
      <header className="page-header play-header">
        <div>
          <h1>Play</h1>
          <div className="muted">own window</div>
        </div>
        <span className="spacer" />
        <Toolbar
          hook={hook}
          extra={
            <Button variant="ghost" onClick={() => void shell.close().catch(() => {})} title="Close this window and play on the Play screen">
              Dock
            </Button>
          }
        />
      </header>
      <div className="play-picture play-window-body">
        <PlayPicture interactive autofocus />
        {hook.status && !hook.status.running && <div className="play-idle">{hook.offline ?? "Press Start to play the project."}</div>}
      </div>
      <p className="muted play-hint play-window-foot">{controlsHint(keys)} F1–F8 load a state, Shift+F1–F8 save.</p>
    </main>
  );
}
