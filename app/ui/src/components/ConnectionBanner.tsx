import { reconnectNow } from "../ipc/client";
import { connectionStore } from "../stores/connection";
import { useStore } from "../stores/store";
import { AlertIcon } from "./Icons";
import { Button } from "./ui";

/** The sentence shown while the editor can't be reached. */
export const CONNECTION_LOST_TEXT = "The connection to Tarnwick was lost.";

/** Across the top of every page while the editor can't be reached; the page keeps trying to connect again. */
export function ConnectionBanner() {
  const { lost } = useStore(connectionStore);
  if (!lost) return null;
  return (
    <div className="alert alert-danger connection-banner" role="alert" aria-label="Connection lost">
      <AlertIcon size={18} />
      <div className="alert-text">
        {CONNECTION_LOST_TEXT} Trying to connect again; until then nothing you do here reaches the editor. If Tarnwick was closed, start
        it again.
      </div>
      <span className="spacer" />
      <Button onClick={() => reconnectNow()}>Try now</Button>
    </div>
  );
}
