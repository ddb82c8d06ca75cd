import { dismiss, noticesStore } from "../stores/notices";
import { useStore } from "../stores/store";
import { AlertIcon, CheckIcon, CloseIcon, InfoIcon } from "./Icons";

/** The stack of notices in the window's corner. */
export function Notices() {
  const notices = useStore(noticesStore);
  if (notices.length === 0) return null;
  return (
    <div className="notices" role="region" aria-label="Notices">
      {notices.map((n) => (
        <div key={n.id} className={`notice notice-${n.tone}`} role={n.tone === "danger" ? "alert" : "status"}>
          <span className="notice-icon">
            {n.tone === "success" ? <CheckIcon /> : n.tone === "danger" ? <AlertIcon /> : <InfoIcon />}
          </span>
          <div className="notice-text">
            <div className="notice-title">{n.title}</div>
            {n.detail && <div className="notice-detail">{n.detail}</div>}
            {n.body && <div className="notice-body">{n.body}</div>}
            {n.action && (
              <button
                type="button"
                className="notice-action"
                onClick={() => {
                  n.action?.run();
                  dismiss(n.id);
                }}
              >
                {n.action.label}
              </button>
            )}
          </div>
          <button type="button" className="notice-close" aria-label="Dismiss" onClick={() => dismiss(n.id)}>
            <CloseIcon size={14} />
          </button>
        </div>
      ))}
    </div>
  );
}
