import { useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import { cornerBox, placeStack, type Box } from "../logic/noticePlace";
import { CONTROLS, dismiss, noticeActions, noticesStore } from "../stores/notices";
import { useStore } from "../stores/store";
import { AlertIcon, CheckIcon, CloseIcon, InfoIcon } from "./Icons";

const MARGIN = 18;
/** The stack's width where nothing makes it narrower (as the stylesheet has it). */
const WIDTH = 360;

/** The boxes of the controls showing in the window, but the stack's own. */
function controlBoxes(stack: Element): Box[] {
  const out: Box[] = [];
  for (const el of document.querySelectorAll(CONTROLS)) {
    if (stack.contains(el)) continue;
    const r = el.getBoundingClientRect();
    if (r.width > 0 && r.height > 0 && r.bottom > 0 && r.top < window.innerHeight) out.push({ left: r.left, top: r.top, width: r.width, height: r.height });
  }
  return out;
}

/** The regions a page marks as where the user works (the World editor's map): the stack never covers them when it can help it. */
function keptClear(): Box[] {
  return [...document.querySelectorAll("[data-keep-clear]")]
    .map((el) => el.getBoundingClientRect())
    .filter((r) => r.width > 0 && r.height > 0)
    .map((r) => ({ left: r.left, top: r.top, width: r.width, height: r.height }));
}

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
 * they report on, and the regions a page keeps clear, uncovered (made
 * narrower to stand beside such a region when that takes it). Fixed in
 * place, it never makes a page scroll.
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
      const size = { width: Math.min(WIDTH, frame.width - 2 * MARGIN), height: el.offsetHeight };
      const avoid = notices.map((n) => n.anchor).filter((a): a is Box => a !== undefined);
      const clear = keptClear();
      // Beside a region kept clear, the stack also keeps off the page's other controls where it can.
      const { corner, width } = placeStack(size, frame, avoid, clear, clear.length > 0 ? controlBoxes(el) : []);
      const box = cornerBox(corner, size, frame);
      const next: CSSProperties = corner.startsWith("bottom") ? { bottom: MARGIN } : { top: box.top };
      if (width < size.width) next.width = width;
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
