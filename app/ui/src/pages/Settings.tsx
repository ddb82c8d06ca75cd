import { useEffect, useState } from "react";
import { goBack, routeAnchor, useRoute } from "../router";
import { Button } from "../components/ui";
import "../components/updates.css";
import { useEscapeBack } from "./useEscapeBack";
import { isBusy, settingsLine } from "../logic/updates";
import { useStore } from "../stores/store";
import { updateFlow } from "../stores/updates";
import { EmulatorSection } from "./SettingsEmulator";
import { PlayControlsSection } from "./SettingsPlayControls";
import { AgentsSection } from "./SettingsAgents";
import { AppearanceSection, SettingsSwitch, WorkspaceSection } from "./SettingsAppearance";

/** The Updates section: the running version and its check, and automatic checks. */
function UpdatesSection() {
  const flow = updateFlow();
  const { status, phase, update } = useStore(flow.store);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 30_000);
    return () => clearInterval(timer);
  }, []);
  // The "checked …" time starts from the moment the check ended.
  useEffect(() => setNow(Date.now()), [phase]);

  const busy = isBusy(phase);
  return (
    <section className="card settings-section" id="updates" aria-label="Updates">
      <h2 className="section-title">Updates</h2>
      <div className="settings-row">
        <div className="settings-row-text">
          <div className="settings-row-label">{status ? `Tarnwick ${status.version}` : "Tarnwick"}</div>
          <div className={phase.kind === "error" ? "error-text" : "muted"}>{settingsLine(phase, update?.version ?? null, now)}</div>
        </div>
        {update ? (
          <Button disabled={busy} onClick={() => flow.openDialog()}>
            See what’s new
          </Button>
        ) : (
          <Button disabled={busy} onClick={() => void flow.check(false)}>
            Check for updates
          </Button>
        )}
      </div>
      <div className="settings-row">
        <div className="settings-row-text">
          <div className="settings-row-label">Check automatically</div>
          <div className="muted">Look for a new version each time Tarnwick opens</div>
        </div>
        <SettingsSwitch label="Check automatically" checked={status?.autoCheck ?? true} disabled={!status} onChange={(on) => void flow.setAutoCheck(on)} />
      </div>
    </section>
  );
}

/** The editor's settings on this computer. */
export function SettingsPage() {
  const { path } = useRoute();
  // Esc closes Settings back to the page it was opened from, unless a field, menu or dialog has the key.
  useEscapeBack(path, "/home");
  // "/settings#play-controls" opens on that section, and keeps it in view while
  // the sections above it fill in, until the user scrolls or clicks.
  const anchor = routeAnchor();
  useEffect(() => {
    const page = document.querySelector("main.settings-page");
    if (!anchor || !page) return undefined;
    const show = () => document.getElementById(anchor)?.scrollIntoView({ block: "start" });
    show();
    const follow = new ResizeObserver(show);
    follow.observe(page);
    const stop = () => follow.disconnect();
    const events = ["wheel", "pointerdown", "keydown", "touchstart"] as const;
    for (const e of events) window.addEventListener(e, stop, { once: true, capture: true });
    return () => {
      stop();
      for (const e of events) window.removeEventListener(e, stop, { capture: true });
    };
  }, [anchor]);
  return (
    <main className="page settings-page">
      <header className="page-header">
        <div>
          <h1>Settings</h1>
          <p className="muted">How Tarnwick looks and behaves on this computer.</p>
        </div>
        <span className="spacer" />
        <Button title="Back to the page you came from (Esc)" onClick={() => goBack("/home")}>
          ‹ Back
        </Button>
      </header>
      <AppearanceSection />
      <WorkspaceSection />
      <EmulatorSection />
      <PlayControlsSection />
      <UpdatesSection />
      <AgentsSection />
      <p className="muted settings-footer">Kept on this computer, not in your projects.</p>
    </main>
  );
}
