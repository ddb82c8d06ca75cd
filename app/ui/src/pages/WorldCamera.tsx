// The World page's game camera: the picture of the game on the Play screen
// while it runs, in the view (interactive) and in the inspector's box, with
// where the game stands; without a running game, what would show it.

import { useState } from "react";
import { cameraTexts } from "../logic/worldMap";
import type { PlayState } from "../stores/play";
import { worldCameraWarp } from "../stores/world";
import { Button } from "../components/ui";
import { PlayPicture } from "./Play";

/** "Warp here" for a game on another chunk: moves the game on the Play screen to this chunk. */
function WarpHere({ chunk }: { chunk: number }) {
  const [warping, setWarping] = useState(false);
  return (
    <Button
      variant="ghost"
      className="world-small"
      disabled={warping}
      title={warping ? `Warping to chunk ${chunk}…` : undefined}
      onClick={() => {
        setWarping(true);
        void worldCameraWarp(chunk).finally(() => setWarping(false));
      }}
    >
      {warping ? "Warping…" : "Warp here"}
    </Button>
  );
}

/** The camera view mode. */
export function GameCameraView({ chunk, game }: { chunk: number; game: PlayState }) {
  if (!game.running) {
    return (
      <div className="world-empty page-center">
        <h2>Needs the emulator</h2>
        <p className="muted">
          No capture for chunk {chunk}. Start the game on the Play screen to see it live, or warp the emulator here to capture the field camera.
        </p>
      </div>
    );
  }
  const away = game.chunk != null && game.chunk !== chunk ? game.chunk : null;
  return (
    <div className="world-camera-view">
      <div className="world-camera-live">
        <PlayPicture interactive />
      </div>
      <p className="muted world-camera-line" role="status">
        {away === null ? (
          "Game camera · live from the built-in emulator · click it to play with the keyboard"
        ) : (
          <>
            Game camera · the game is on chunk {away} <WarpHere chunk={chunk} />
          </>
        )}
      </p>
    </div>
  );
}

/** The inspector's box: the live picture at a fifth of its rate, or what would show it. */
export function GameCameraBox({ chunk, game }: { chunk: number; game: PlayState }) {
  const camera = cameraTexts(chunk, game);
  return (
    <figure className="world-camera-box">
      {game.running ? (
        <div className="world-camera-live world-camera-small">
          <PlayPicture every={5} />
          {camera.tag && <span className="world-chip world-camera-tag">{camera.tag}</span>}
        </div>
      ) : (
        <div className="world-camera-empty">
          <strong>Needs the emulator</strong>
          <span className="muted">No capture for this chunk yet</span>
        </div>
      )}
      <figcaption className="muted">
        {camera.caption}
        {camera.away !== null && <WarpHere chunk={chunk} />}
      </figcaption>
    </figure>
  );
}
