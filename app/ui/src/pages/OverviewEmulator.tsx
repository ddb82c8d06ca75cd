import { useEffect, useState } from "react";
import { projectManifest } from "../ipc/commands";
import { inprocSync } from "../ipc/play";
import { emulatorCard, pushNotice, syncNotice } from "../logic/overviewEmulator";
import { plainText } from "../logic/plainError";
import { navigate } from "../router";
import { pushToRedux } from "../stores/emuCaptures";
import { emuLinkStore, startEmuLinkStore } from "../stores/emuLink";
import { notify } from "../stores/notices";
import { playStore, startPlayStore } from "../stores/play";
import { useStore } from "../stores/store";
import { Button } from "../components/ui";

/** The overview's emulator card: in-editor play or the PCSX-Redux link, and pushing the project's changes into it. */
export function EmulatorCard({ readOnly }: { readOnly: string | null }) {
  const play = useStore(playStore);
  const link = useStore(emuLinkStore);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    startPlayStore();
    startEmuLinkStore();
  }, []);
  const card = emulatorCard(play, link);
  const push = async () => {
    setBusy(true);
    try {
      if (card.live === "play") {
        notify(syncNotice(await inprocSync(true)));
        return;
      }
      const rows = await projectManifest();
      if (rows.length === 0) {
        notify({ tone: "info", title: "Nothing to push", body: "The project has no changed files." });
        return;
      }
      // The chunk the game re-enters gets its picture for the World editor's game camera.
      notify(pushNotice(await pushToRedux(rows.map((r) => r.id))));
    } catch (e) {
      notify({ tone: "danger", title: "Push failed", body: plainText(e) });
    } finally {
      setBusy(false);
    }
  };
  const why = readOnly ?? (card.live === null ? "Play the game, or connect PCSX-Redux, to push changes into it." : null);
  return (
    <section className="card overview-card" aria-label="Emulator">
      <div className="card-head">
        <h2 className="section-title">Emulator</h2>
        <span className="spacer" />
        <span className={card.live ? "badge badge-success" : "muted"}>{card.status}</span>
      </div>
      <p>
        <strong>{card.title}</strong>
      </p>
      <p className="muted">{card.line}</p>
      <div className="blank-actions">
        <Button disabled={why !== null || busy} title={why ?? undefined} onClick={() => void push()}>
          {busy ? "Pushing…" : "Push changes"}
        </Button>
        {card.live === "play" ? (
          <Button onClick={() => navigate("/p/play")}>Open Play</Button>
        ) : (
          <Button onClick={() => navigate("/p/build")}>Build & test</Button>
        )}
      </div>
    </section>
  );
}
