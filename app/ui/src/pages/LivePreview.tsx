// The live preview other pages embed for the chunk they are about: the game
// on the Play screen while it runs, tagged "Live" or with the chunk it stands
// on, and "Warp here" while it stands on another chunk.

import { useState } from "react";
import { Button } from "../components/ui";
import { cameraTexts } from "../logic/worldMap";
import { playStore } from "../stores/play";
import { useStore } from "../stores/store";
import { worldCameraWarp } from "../stores/world";
import { PlayPicture } from "./Play";
import "./Play.css";

/** "Warp here" for a game on another chunk: moves the game on the Play screen to this chunk. */
export function WarpHere({ chunk }: { chunk: number }) {
  const [warping, setWarping] = useState(false);
  return (
    <Button
      variant="ghost"
      className="live-preview-warp"
      disabled={warping}
      title={warping ? `Warping to chunk ${chunk}…` : `Send the game to chunk ${chunk}`}
      onClick={() => {
        setWarping(true);
        void worldCameraWarp(chunk).finally(() => setWarping(false));
      }}
    >
      {warping ? "Warping…" : "Warp here"}
    </Button>
  );
}

/**
 * The preview: nothing while no game runs. A passive preview takes every
 * other picture; `small` keeps it to a side panel's 126 px strip.
 */
export function LivePreview({ chunk, interactive = false, small = false, className }: { chunk: number; interactive?: boolean; small?: boolean; className?: string }) {
  const game = useStore(playStore);
  if (!game.running) return null;
  const camera = cameraTexts(chunk, game);
  return (
    <figure className={`live-preview${small ? " live-preview-small" : ""}${className ? ` ${className}` : ""}`} aria-label="Live preview">
      <div className="live-preview-picture">
        <PlayPicture every={interactive ? 1 : 2} interactive={interactive} />
        {camera.tag && <span className="live-preview-tag">{camera.tag}</span>}
      </div>
      <figcaption className="muted">
        {camera.caption}
        {camera.away !== null && <WarpHere chunk={chunk} />}
      </figcaption>
    </figure>
  );
}
