import { titleButtonText } from "../logic/updates";
import { navigate, useRoute } from "../router";
import { useStore } from "../stores/store";
import { updateFlow } from "../stores/updates";
import { GearIcon } from "./Icons";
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

/** Opens the Settings page. */
export function TitleBarSettings() {
  const { path } = useRoute();
  if (path === "/settings") return null;
  return (
    <button type="button" className="titlebar-btn" title="Settings (Ctrl+,)" aria-label="Settings" onClick={() => navigate("/settings")}>
      <GearIcon size={15} />
    </button>
  );
}
