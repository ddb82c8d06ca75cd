import type { MouseEvent as ReactMouseEvent } from "react";
import { MIN_COLUMN_WIDTH } from "../logic/listTable";

/**
 * Starts a column resize from its header's edge: the width follows the pointer
 * (never below the narrowest column) until the button is released, then
 * `onDone` runs once.
 */
export function startResize(e: ReactMouseEvent, start: number, onWidth: (w: number) => void, onDone: () => void) {
  e.preventDefault();
  e.stopPropagation();
  const x0 = e.clientX;
  const move = (ev: MouseEvent) => onWidth(Math.max(MIN_COLUMN_WIDTH, Math.round(start + ev.clientX - x0)));
  const up = () => {
    window.removeEventListener("mousemove", move);
    window.removeEventListener("mouseup", up);
    document.body.classList.remove("is-resizing");
    onDone();
  };
  document.body.classList.add("is-resizing");
  window.addEventListener("mousemove", move);
  window.addEventListener("mouseup", up);
}

/**
 * Resizes column `id` of a table layout: each width is shown through `show`,
 * and the layout at release goes to `done` (the one to keep).
 */
export function startColumnResize<L extends { w: Record<string, number> }>(
  e: ReactMouseEvent,
  layout: L,
  id: string,
  width: number,
  show: (layout: L) => void,
  done: (layout: L) => void,
) {
  let last = layout;
  startResize(
    e,
    layout.w[id] ?? width,
    (w) => {
      last = { ...last, w: { ...last.w, [id]: w } };
      show(last);
    },
    () => done(last),
  );
}
