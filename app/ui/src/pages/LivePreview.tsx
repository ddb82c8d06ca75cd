// The live preview other pages embed for the chunk they are about: the game
// on the Play screen while it runs, with "Live" or where it stands, and Warp
// here while it stands on another chunk.

import { useState } from "react";
import { Button } from "../components/ui";
import { playStore } from "../stores/play";
import { useStore } from "../stores/store";
import { worldCameraWarp } from "../stores/world";
import { PlayPicture } from "./Play";
import "./Play.css";

export function LivePreview({ chunk, interactive = false }: { chunk: number; interactive?: boolean }) {
  const game = useStore(playStore);
  const [warping, setWarping] = useState(false);
  if (!game.running) return null;
  const elsewhere = game.chunk !== null && game.chunk !== chunk;
  return (
    <figure className="live-preview" aria-label="Live preview">
      <div className="live-preview-picture">
        <PlayPicture every={interactive ? 1 : 2} interactive={interactive} />
        <span className="live-preview-tag">{game.chunk === null ? "Live" : `Live · chunk ${game.chunk}`}</span>
      </div>
      {elsewhere && (
        <figcaption className="muted">
          The game is on chunk {game.chunk}.{" "}
          <Button
            variant="ghost"
            disabled={warping}
            title={warping ? `Warping to chunk ${chunk}…` : `Send the game to chunk ${chunk}`}
            onClick={() => {
              setWarping(true);
              void worldCameraWarp(chunk).finally(() => setWarping(false));
            }}
          >
            {warping ? "Warping…" : "Warp here"}
          </Button>
        </figcaption>
      )}
    </figure>
  );
}
