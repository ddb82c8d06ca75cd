// What the World page's 3D views share about their orbit cameras: the wheel
// that moves the camera nearer or farther, the arrow keys that fly the target
// across the ground, and timed moves.

import { useEffect, useRef, type Dispatch, type MutableRefObject, type PointerEvent as ReactPointerEvent, type RefObject, type SetStateAction } from "react";
import { dragOrbit } from "../logic/overworldCamera";
import { between, type Orbit } from "../render3d";

/** The camera after an arrow key: the target moves a twentieth of the distance across the ground; null for other keys. */
export function flyByKey(camera: Orbit, key: string): Orbit | null {
  const k = camera.distance / 20;
  const cy = Math.cos(camera.yaw), sy = Math.sin(camera.yaw);
  const d: Record<string, [number, number]> = {
    ArrowUp: [sy * k, cy * k],
    ArrowDown: [-sy * k, -cy * k],
    ArrowLeft: [-cy * k, sy * k],
    ArrowRight: [cy * k, -sy * k],
  };
  const m = d[key];
  return m ? { ...camera, target: [camera.target[0] + m[0], camera.target[1], camera.target[2] + m[1]] } : null;
}

type SetCamera = Dispatch<SetStateAction<Orbit | null>>;

/** A left-button drag on the canvas orbits the camera, a Shift-drag pans it, within `limit`. */
export function useOrbitDrag(camera: Orbit | null, setCamera: SetCamera, limit: (o: Orbit) => Orbit) {
  const drag = useRef<{ x: number; y: number; from: Orbit; pan: boolean } | null>(null);
  const onDown = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    if (e.button !== 0 || !camera) return;
    e.currentTarget.setPointerCapture(e.pointerId);
    drag.current = { x: e.clientX, y: e.clientY, from: camera, pan: e.shiftKey };
  };
  const onMove = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    const d = drag.current;
    if (!d) return;
    setCamera(dragOrbit(d.from, e.clientX - d.x, e.clientY - d.y, d.pan, limit));
  };
  const onUp = () => {
    drag.current = null;
  };
  return { onDown, onMove, onUp };
}

/** The wheel over the canvas moves the camera nearer or farther, within `limit`; the page does not scroll. */
export function useWheelDistance(canvas: RefObject<HTMLCanvasElement | null>, setCamera: SetCamera, limit: (o: Orbit) => Orbit): void {
  const limits = useRef(limit);
  limits.current = limit;
  useEffect(() => {
    const c = canvas.current;
    if (!c) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      setCamera((o) => (o ? limits.current({ ...o, distance: o.distance * Math.exp(0.001 * e.deltaY) }) : o));
    };
    c.addEventListener("wheel", onWheel, { passive: false });
    return () => c.removeEventListener("wheel", onWheel);
  }, [canvas, setCamera]);
}

/** The view draws again when its canvas changes size: the camera is handed back as a new object. */
export function useRedrawOnResize(canvas: RefObject<HTMLCanvasElement | null>, setCamera: SetCamera): void {
  useEffect(() => {
    const c = canvas.current;
    if (!c) return;
    const ro = new ResizeObserver(() => setCamera((o) => (o ? { ...o } : o)));
    ro.observe(c);
    return () => ro.disconnect();
  }, [canvas, setCamera]);
}

/**
 * Moves the camera to `to` over `ms`, easing out; a new move replaces one
 * under way. `ended`, when given, counts the moves that reached their end.
 */
export function useCameraMove(camera: Orbit | null, setCamera: SetCamera, ended?: MutableRefObject<number>): (to: Orbit, ms: number) => void {
  const frame = useRef<number | null>(null);
  useEffect(
    () => () => {
      if (frame.current != null) cancelAnimationFrame(frame.current);
    },
    [],
  );
  return (to, ms) => {
    if (frame.current != null) cancelAnimationFrame(frame.current);
    const from = camera;
    if (!from) return;
    const start = performance.now();
    const step = (now: number) => {
      const t = Math.min(1, (now - start) / ms);
      setCamera(between(from, to, t));
      frame.current = t < 1 ? requestAnimationFrame(step) : null;
      if (t >= 1 && ended) ended.current += 1;
    };
    frame.current = requestAnimationFrame(step);
  };
}
