// The Model page's 3D view: one mesh drawn by the pages' renderer, framed
// when a new mesh arrives, turned by the camera presets (and kept turning by
// "Orbit" until the view is touched), dragged and wheeled by hand, and in
// inspect mode a pick under the pointer that highlights a polygon and shows
// its card.

import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { Spinner } from "../components/ui";
import { fitCamera, inspectCard, ORBIT_SPEED, PRESET_MS, PRESETS, statusLine, type Fit, type PresetName } from "../logic/models";
import { between, GOURAUD, type Mesh, type Orbit, poly, SEMI, targetSize, TEXTURED, UNOWNED } from "../render3d";
import { fitCanvas, useRenderer, useResized } from "./useRenderer";

const DEG = Math.PI / 180;
const BACKGROUND: [number, number, number] = [20, 21, 25];

export type ViewLoad = { state: "none"; title: string; hint: string } | { state: "loading"; id: string } | { state: "failed"; id: string; name: string; message: string; code: string } | { state: "ready"; mesh: Mesh };

const reducedMotion = () => window.matchMedia?.("(prefers-reduced-motion: reduce)").matches ?? false;

/** The facts of polygon `i` of a mesh for the inspect card. */
export function polygonFacts(mesh: Mesh, i: number) {
  const p = mesh.polys;
  const flags = poly.flags(p, i);
  const c = poly.colour(p, i, 0);
  return {
    cls: poly.cls(p, i),
    prim: poly.prim(p, i),
    group: poly.group(p, i),
    tpage: poly.tpage(p, i),
    clut: poly.clut(p, i),
    textured: (flags & TEXTURED) !== 0,
    semi: (flags & SEMI) !== 0,
    gouraud: (flags & GOURAUD) !== 0,
    unowned: (flags & UNOWNED) !== 0,
    colour: [c[0], c[1], c[2]] as [number, number, number],
  };
}

// A mesh's shape for the "new mesh" test: counts and bounding box.
const shapeOf = (m: Mesh) => `${m.vertexCount}/${m.polys.count}/${m.bbox.join(",")}`;

export function ModelView({
  load,
  mode,
  dither,
  inspect,
  focal,
  preset,
  presetTick,
  npc,
}: {
  load: ViewLoad;
  mode: "psx" | "clean";
  dither: boolean;
  inspect: boolean;
  focal: number;
  preset: PresetName;
  /** Rises each time a preset is picked, the same one included. */
  presetTick: number;
  npc: { set: number | null; pose: number | null } | null;
}) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [camera, setCamera] = useState<Orbit | null>(null);
  const [fit, setFit] = useState<Fit | null>(null);
  const [glError, setGlError] = useState<string | null>(null);
  const [size, setSize] = useState<[number, number] | null>(null);
  const [hovered, setHovered] = useState(-1);
  const [orbiting, setOrbiting] = useState(false);
  const shape = useRef<string | null>(null);
  const drag = useRef<{ x: number; y: number; from: Orbit } | null>(null);
  const move = useRef<number | null>(null);
  const mesh = load.state === "ready" ? load.mesh : null;

  const presetOrbit = (name: PresetName, f: Fit): Orbit => {
    const p = PRESETS.find((q) => q.name === name)!;
    return { target: f.target, yaw: p.yaw * DEG, pitch: p.pitch * DEG, distance: f.distance };
  };
  const stopMoves = () => {
    if (move.current != null) cancelAnimationFrame(move.current);
    move.current = null;
  };
  // Turns the camera to `to` over the preset time (at once with reduced motion), then keeps orbiting when asked.
  const turnTo = (from: Orbit | null, to: Orbit, orbit: boolean) => {
    stopMoves();
    const calm = reducedMotion();
    setOrbiting(orbit && !calm);
    if (!from || calm) {
      setCamera(to);
      if (orbit && !calm) spin(to);
      return;
    }
    const start = performance.now();
    const step = (now: number) => {
      const t = Math.min(1, (now - start) / PRESET_MS);
      const at = between(from, to, t);
      setCamera(at);
      if (t < 1) move.current = requestAnimationFrame(step);
      else if (orbit) spin(to);
      else move.current = null;
    };
    move.current = requestAnimationFrame(step);
  };
  const spin = (from: Orbit) => {
    let last = performance.now();
    let at = from;
    const step = (now: number) => {
      at = { ...at, yaw: at.yaw + (now - last) * ORBIT_SPEED };
      last = now;
      setCamera(at);
      move.current = requestAnimationFrame(step);
    };
    move.current = requestAnimationFrame(step);
  };
  useEffect(() => stopMoves, []);

  // A new mesh (other counts or box) is framed with the preset shown.
  useEffect(() => {
    if (!mesh) return;
    const s = shapeOf(mesh);
    if (s === shape.current) return;
    shape.current = s;
    const f = fitCamera(mesh.bbox, focal);
    setFit(f);
    setHovered(-1);
    turnTo(null, presetOrbit(preset, f), preset === "Orbit");
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [mesh, focal]);

  // A preset picked (again): the camera turns to it.
  useEffect(() => {
    if (!fit || presetTick === 0) return;
    turnTo(camera, presetOrbit(preset, fit), preset === "Orbit");
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [presetTick]);

  const renderer = useRenderer(canvas, mesh, setGlError);
  useEffect(() => {
    if (!inspect) setHovered(-1);
  }, [inspect]);

  // One frame for each change of camera, mode, highlight or size.
  useEffect(() => {
    const c = canvas.current;
    const r = renderer.current;
    if (!c || !r || !camera || !mesh) return;
    const frame = requestAnimationFrame(() => {
      const [w, h] = fitCanvas(c);
      r.setOptions({ mode: mode === "psx" ? "psx" : "full", dither, look: "textured", focal, background: BACKGROUND, picking: false });
      r.camera = camera;
      r.setHighlight(inspect ? hovered : -1);
      r.render();
      c.dataset.drawn = String(Number(c.dataset.drawn ?? "0") + 1);
      const next = mode === "psx" ? targetSize(w, h) : [w, h];
      setSize((s) => (s && s[0] === next[0] && s[1] === next[1] ? s : [next[0], next[1]]));
    });
    return () => cancelAnimationFrame(frame);
  }, [camera, mode, dither, mesh, focal, hovered, inspect]);

  useResized(canvas, () => setCamera((o) => (o ? { ...o } : o)));

  // The wheel moves the camera nearer or farther within the fitted limits.
  useEffect(() => {
    const c = canvas.current;
    if (!c) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      stopMoves();
      setOrbiting(false);
      setCamera((o) => (o && fit ? { ...o, distance: Math.min(fit.farthest, Math.max(fit.nearest, o.distance * Math.exp(0.001 * e.deltaY))) } : o));
    };
    c.addEventListener("wheel", onWheel, { passive: false });
    return () => c.removeEventListener("wheel", onWheel);
  }, [fit]);

  const pick = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    const r = renderer.current;
    if (!r || !camera) return;
    const b = e.currentTarget.getBoundingClientRect();
    r.setOptions({ picking: true });
    r.setCursor([e.clientX - b.left, e.clientY - b.top]);
    const picked = r.render();
    r.setOptions({ picking: false });
    r.setCursor(null);
    setHovered(picked);
  };
  const onDown = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    stopMoves();
    setOrbiting(false);
    if (e.button !== 0 || !camera || inspect) return;
    e.currentTarget.setPointerCapture(e.pointerId);
    drag.current = { x: e.clientX, y: e.clientY, from: camera };
  };
  const onMove = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    const d = drag.current;
    if (d) {
      const dx = e.clientX - d.x, dy = e.clientY - d.y;
      const pitch = Math.min(89.5 * DEG, Math.max(-89.5 * DEG, d.from.pitch + dy * 0.01));
      setCamera({ ...d.from, yaw: d.from.yaw - dx * 0.01, pitch });
    } else if (inspect && mesh) pick(e);
  };

  const card = inspect && mesh && hovered >= 0 && hovered < mesh.polys.count ? inspectCard(polygonFacts(mesh, hovered)) : null;
  return (
    <div className="model-stage-wrap">
      <div className="model-stage">
        <canvas
          ref={canvas}
          className={inspect ? "model-canvas is-inspect" : "model-canvas"}
          role="img"
          aria-label="Model in 3D"
          // Without a mesh the last one's picture would linger.
          style={mesh ? undefined : { visibility: "hidden" }}
          data-orbiting={orbiting ? "1" : undefined}
          onPointerDown={onDown}
          onPointerMove={onMove}
          onPointerUp={() => (drag.current = null)}
          onPointerLeave={() => {
            drag.current = null;
            if (inspect) setHovered(-1);
          }}
        />
        {load.state === "loading" && (
          <p className="model-note" role="status">
            <Spinner /> Reading {load.id}…
          </p>
        )}
        {load.state === "none" && (
          <div className="model-note">
            <strong>{load.title}</strong>
            <span className="muted">{load.hint}</span>
          </div>
        )}
        {(load.state === "failed" || glError) && (
          <div className="model-note" role="alert">
            <strong>{load.state === "failed" ? `${load.name} (${load.id}) can't be read, so it can't be drawn or exported.` : "The view could not be drawn"}</strong>
            <span className="muted">{load.state === "failed" ? `${load.code} · ${load.message}` : glError}</span>
          </div>
        )}
        {card && (
          <div className="model-card" role="note" aria-label="Polygon">
            <strong>{card.title}</strong>
            {card.lines.map((l) => (
              <span key={l} className="mono">
                {l}
              </span>
            ))}
          </div>
        )}
      </div>
      <p className="model-status mono" role="status" aria-label="View status">
        {mesh ? statusLine({ polygons: mesh.polys.count, vertices: mesh.vertexCount, skipped: mesh.skipped, mode, size: mode === "psx" ? size : null, npc }) : "\u00a0"}
      </p>
    </div>
  );
}
