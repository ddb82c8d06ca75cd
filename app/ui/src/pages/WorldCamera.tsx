// The World page's game camera: the picture of the game on the Play screen
// while it runs, in the view (interactive) and in the inspector's box, with
// where the game stands; without a running game, what would show it.

import { cameraTexts } from "../logic/worldMap";
import type { PlayState } from "../stores/play";
import { LivePreview, WarpHere } from "./LivePreview";
import { PlayPicture } from "./Play";

/** The "Game camera" view while the game runs; the World editor's line
 *  leaves out the view's own name, which its view switch already shows. */
export function GameCameraView({ chunk, game, inEditor = false }: { chunk: number; game: PlayState; inEditor?: boolean }) {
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
          `${inEditor ? "Live" : "Game camera · live"} from the built-in emulator · click it to play with the keyboard`
        ) : (
          <>
            {inEditor ? "The game" : "Game camera · the game"} is on chunk {away} <WarpHere chunk={chunk} />
          </>
        )}
      </p>
    </div>
  );
}

/** The inspector's box: the live preview while the game runs, or what would show it. */
export function GameCameraBox({ chunk, game }: { chunk: number; game: PlayState }) {
  if (game.running) return <LivePreview chunk={chunk} small className="world-camera-box" />;
  return (
    <figure className="world-camera-box">
      <div className="world-camera-empty">
        <strong>Needs the emulator</strong>
        <span className="muted">No capture for this chunk yet</span>
      </div>
      <figcaption className="muted">{cameraTexts(chunk, game).caption}</figcaption>
    </figure>
  );
}
