// The World editor's game camera, in the box beside the map and as the
// "Game camera" view: the game on the Play screen while it runs, else the
// capture PCSX-Redux gave after the last push of this chunk (dimmed while the
// page holds edits the push did not carry), else what would show one; and
// the push that sends the chunk's files and takes that capture.

import { Button } from "../components/ui";
import type { PlayState } from "../stores/play";
import { captureLine, captureOpacity, cameraCaption, noCaptureText, type EditorCamera } from "../logic/worldEditCamera";
import { LivePreview } from "./LivePreview";
import { GameCameraView } from "./WorldCamera";

export interface CameraPush {
  /** Why it can't run now, or null. */
  why: string | null;
  pushing: boolean;
  run: () => void;
}

function PushButton({ push, label }: { push: CameraPush; label: string }) {
  return (
    <Button variant="ghost" className="we-camera-push" disabled={push.why !== null} title={push.why ?? "Send this chunk and its NPC pack to PCSX-Redux; the game re-enters the chunk and the camera takes its picture"} onClick={push.run}>
      {push.pushing ? "Pushing…" : label}
    </Button>
  );
}

/** The box beside the map. */
export function EditorCameraBox({ chunk, camera, push }: { chunk: number; camera: EditorCamera; push: CameraPush }) {
  if (camera.kind === "live") return <LivePreview chunk={chunk} small className="world-camera-box" />;
  return (
    <figure className="world-camera-box" aria-label="Game camera">
      {camera.kind === "capture" ? (
        <img className="we-camera-capture" src={camera.url} alt={`Chunk ${chunk} through the game camera`} style={{ opacity: captureOpacity(camera) }} />
      ) : (
        <div className="world-camera-empty">
          <strong>Needs the emulator</strong>
          <span className="muted">No capture of chunk {chunk}</span>
        </div>
      )}
      <figcaption className="muted we-camera-caption">
        <span>Game camera · {cameraCaption(camera)}</span>
        <PushButton push={push} label="Push" />
      </figcaption>
    </figure>
  );
}

/** The "Game camera" view. */
export function EditorCameraView({ chunk, camera, game, push }: { chunk: number; camera: EditorCamera; game: PlayState; push: CameraPush }) {
  if (camera.kind === "live") return <GameCameraView chunk={chunk} game={game} inEditor />;
  if (camera.kind === "none") {
    return (
      <div className="world-empty page-center">
        <h2>Needs the emulator</h2>
        <p className="muted">{noCaptureText(chunk)}</p>
        <PushButton push={push} label={`Push chunk ${chunk} to PCSX-Redux`} />
      </div>
    );
  }
  return (
    <div className="world-camera-view">
      <div className="world-camera-live">
        <img className="we-camera-capture we-camera-capture-large" src={camera.url} alt={`Chunk ${chunk} through the game camera`} style={{ opacity: captureOpacity(camera) }} />
      </div>
      <p className="muted world-camera-line" role="status">
        {captureLine(camera)}
        <PushButton push={push} label={`Push chunk ${chunk} again`} />
      </p>
    </div>
  );
}
