import { titleButtonText } from "../logic/updates";
import { navigate, useRoute } from "../router";
import { useStore } from "../stores/store";
import { updateFlow } from "../stores/updates";
import "./updates.css";

/** "Update to {version}" while a newer version is known; it opens the update dialog. */
export function TitleBarUpdate() {
  const flow = updateFlow();
  const { status, phase, update } = useStore(flow.store);
  if (!update || !status?.canInstall || phase.kind === "checking") return null;
  return (
    <button type="button" className="titlebar-update" onClick={() => flow.openDialog()}>
      {titleButtonText(phase, update.version)}
    </button>
  );
}

const GearIcon = ({ size = 16 }: { size?: number }) => (
  <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round" strokeLinejoin="round" aria-hidden>
    <circle cx="12" cy="12" r="3" />
    <path d="M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3 1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5 1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8 1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1 1.7 1.7 0 0 0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 1 1.5 1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 1.7 0 0 0-1.5 1z" />
  </svg>
);

/** Opens the Settings page. */
export function TitleBarSettings() {
  const { path } = useRoute();
  if (path === "/settings") return null;
  return (
    <button type="button" className="titlebar-btn" title="Settings" aria-label="Settings" onClick={() => navigate("/settings")}>
      <GearIcon size={15} />
    </button>
  );
}
