import { useCallback, useEffect, useRef, useState, type RefObject } from "react";

export interface Measured<T extends HTMLElement> {
  /** The element, once it is in the page. */
  ref: RefObject<T | null>;
  /** Give this to the element's `ref`: a new element (the view came back) is measured afresh. */
  attach: (el: T | null) => void;
  /** Its width in pixels, never less than `min`. */
  width: number;
  /** Its height in pixels. */
  height: number;
  /**
   * Measures it again at once. Called from a layout effect after a change of
   * the page that resizes it (a column folded or opened), what is measured
   * is drawn in the same frame as the change, never a frame of the old size
   * in the new place; other changes are seen a frame later.
   */
  measure: () => void;
}

/** Tracks an element's width (and height) as it changes. */
export function useWidth<T extends HTMLElement = HTMLDivElement>(min = 0): Measured<T> {
  const ref = useRef<T | null>(null);
  const [el, setEl] = useState<T | null>(null);
  const [width, setWidth] = useState(min);
  const [height, setHeight] = useState(0);
  const attach = useCallback((node: T | null) => {
    ref.current = node;
    setEl(node);
  }, []);
  const measure = useCallback(() => {
    const node = ref.current;
    if (!node) return;
    setWidth(Math.max(min, Math.floor(node.clientWidth)));
    setHeight(Math.floor(node.clientHeight));
  }, [min]);
  useEffect(() => {
    if (!el) return;
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, [el, measure]);
  return { ref, attach, width, height, measure };
}
