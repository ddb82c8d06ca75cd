// The pages' hold on the one 3D renderer: made on the canvas when the first
// mesh comes, handed each later mesh, its GPU context let go when the view
// goes; and the canvas's drawing buffer kept at its laid-out size and
// watched for changes of it.

import { useEffect, useRef, type RefObject } from "react";
import { type Mesh, Renderer } from "../render3d";

export function useRenderer(canvas: RefObject<HTMLCanvasElement | null>, mesh: Mesh | null, onError: (message: string | null) => void): RefObject<Renderer | null> {
  const renderer = useRef<Renderer | null>(null);
  useEffect(() => {
    const c = canvas.current;
    if (!c || !mesh) return;
    try {
      if (!renderer.current) renderer.current = new Renderer(c);
      renderer.current.setMesh(mesh);
      onError(null);
    } catch (e) {
      onError(e instanceof Error ? e.message : String(e));
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [mesh]);
  useEffect(
    () => () => {
      const gl = renderer.current?.gl;
      renderer.current = null;
      gl?.getExtension("WEBGL_lose_context")?.loseContext();
    },
    [],
  );
  return renderer;
}

/** Sizes the canvas's drawing buffer to its laid-out size in device pixels; answers that size. */
export function fitCanvas(c: HTMLCanvasElement): [number, number] {
  const dpr = window.devicePixelRatio || 1;
  const w = Math.max(1, Math.round(c.clientWidth * dpr)), h = Math.max(1, Math.round(c.clientHeight * dpr));
  if (c.width !== w || c.height !== h) {
    c.width = w;
    c.height = h;
  }
  return [w, h];
}

/** Calls `onResize` whenever the canvas's laid-out size changes. */
export function useResized(canvas: RefObject<HTMLCanvasElement | null>, onResize: () => void): void {
  const call = useRef(onResize);
  call.current = onResize;
  useEffect(() => {
    const c = canvas.current;
    if (!c) return;
    const watch = new ResizeObserver(() => call.current());
    watch.observe(c);
    return () => watch.disconnect();
  }, [canvas]);
}
