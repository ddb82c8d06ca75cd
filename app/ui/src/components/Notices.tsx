import { useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import { cornerBox, placeNotices, type Box } from "../logic/noticePlace";
import { dismiss, noticeActions, noticesStore } from "../stores/notices";
import { useStore } from "../stores/store";
import { AlertIcon, CheckIcon, CloseIcon, InfoIcon } from "./Icons";

const MARGIN = 18;

/** The window's frame for the stack: its size, and the title bar kept free at the top. */
function frameNow() {
  const titleBar = document.querySelector(".titlebar");
  return {
    width: document.documentElement.clientWidth,
    height: document.documentElement.clientHeight,
    top: titleBar ? titleBar.getBoundingClientRect().bottom : 0,
    margin: MARGIN,
  };
}

/**
 * The stack of notices, in the corner of the window that leaves the controls
 * they report on uncovered. Fixed in place, it never makes a page scroll.
 */
export function Notices() {
  const notices = useStore(noticesStore);
  const stack = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<CSSProperties>({ right: MARGIN, bottom: MARGIN });

  useLayoutEffect(() => {
    const el = stack.current;
    if (!el) return;
    const update = () => {
      const frame = frameNow();
      const size = { width: el.offsetWidth, height: el.offsetHeight };
      const avoid = notices.map((n) => n.anchor).filter((a): a is Box => a !== undefined);
      const corner = placeNotices(size, frame, avoid);
      const box = cornerBox(corner, size, frame);
      const next: CSSProperties = corner.startsWith("bottom") ? { bottom: MARGIN } : { top: box.top };
      if (corner.endsWith("right")) next.right = MARGIN;
      else next.left = MARGIN;
      setPlace((p) => (JSON.stringify(p) === JSON.stringify(next) ? p : next));
    };
    update();
    window.addEventListener("resize", update);
    return () => window.removeEventListener("resize", update);
  }, [notices]);

  if (notices.length === 0) return null;
  return (
    <div className="notices" role="region" aria-label="Notices" ref={stack} style={place}>
      {notices.map((n) => (
        <div key={n.id} className={`notice notice-${n.tone}`} role={n.tone === "danger" ? "alert" : "status"}>
          <span className="notice-icon">
            {n.tone === "success" ? <CheckIcon /> : n.tone === "danger" ? <AlertIcon /> : <InfoIcon />}
          </span>
          <div className="notice-text">
            <div className="notice-title">{n.title}</div>
            {n.body && <div className="notice-body">{n.body}</div>}
            {n.detail && <div className="notice-detail">{n.detail}</div>}
            {noticeActions(n).length > 0 && (
              <div className="notice-actions">
                {noticeActions(n).map((action) => (
                  <button
                    key={action.label}
                    type="button"
                    className="notice-action"
                    onClick={() => {
                      action.run();
                      dismiss(n.id);
                    }}
                  >
                    {action.label}
                  </button>
                ))}
              </div>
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
