// The World page's 3D view of one chunk, drawn by the pages' one renderer:
// an orbit camera framed on the chunk, its colouring and render mode, the
// statistics and a pick render that names the polygon under the pointer.

import { useEffect, useMemo, useRef, useState } from "react";
import { Button, Spinner } from "../components/ui";
import { invoke } from "../ipc/client";
import { toCommandError } from "../ipc/errors";
import { flyByKey, useCameraMove, useOrbitDrag, useRedrawOnResize, useWheelDistance } from "./worldOrbit";
import type { Picture } from "../ipc/textures";
import { FIRST_INTERIOR, nearestPoint, type Overlays, START_OVERLAYS } from "../logic/worldMap";
import { drawChunkOverlay, meshEdges, OverlayToggles, polygonCentre, projector } from "./WorldOverlays";
import { decodeMesh, defaultOptions, type Mesh, type Orbit, poly, Renderer } from "../render3d";
import { drawStandMark, rayOnPolygon, useWarpMenu, WarpMenu } from "./WorldWarpMenu";
import { OverworldView } from "./WorldOverworld3D";
import { frameChunkBox, limitChunkOrbit as limit } from "../logic/overworldCamera";

const BACKGROUND: [number, number, number] = [17, 17, 19];
const HINT = "Drag to orbit · Shift-drag to pan · Wheel to zoom · Arrow keys to fly · Double-click to focus · Right-click to warp";

/** The orbit that frames a chunk's bounding box, looking down from above. */
const chunkFraming = (mesh: Mesh): Orbit => frameChunkBox(mesh.bbox);

export type ChunkLoad = { state: "loading" } | { state: "failed"; message: string } | { state: "ready"; mesh: Mesh };

/** The switch between the textured look and the draw groups' colours. */
export function ChunkLookSwitch({ look, onLook }: { look: "textured" | "groups"; onLook: (l: "textured" | "groups") => void }) {
  return (
    <div className="seg" role="radiogroup" aria-label="Chunk colouring">
      {(["textured", "groups"] as const).map((l) => (
        <button key={l} type="button" role="radio" aria-checked={look === l} className={look === l ? "is-on" : undefined} onClick={() => onLook(l)}>
          {l === "textured" ? "Textured" : "Draw groups"}
        </button>
      ))}
    </div>
  );
}

/** What a chunk's 3D view says while its mesh is read, or when it can't be drawn. */
export function ChunkNotes({ chunk, load, glError }: { chunk: number; load: ChunkLoad; glError: string | null }) {
  return (
    <>
      {load.state === "loading" && (
        <p className="world-3d-note" role="status">
          <Spinner /> Reading chunk {chunk}…
        </p>
      )}
      {(load.state === "failed" || glError) && (
        <div className="world-3d-note" role="alert">
          <strong>chunk/{chunk} could not be drawn</strong>
          <span className="muted">{load.state === "failed" ? load.message : glError}</span>
        </div>
      )}
    </>
  );
}

function ChunkView({ chunk, warpWhy }: { chunk: number; warpWhy: string | null }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const renderer = useRef<Renderer | null>(null);
  const [load, setLoad] = useState<ChunkLoad>({ state: "loading" });
  const [look, setLook] = useState<"textured" | "groups">("textured");
  const [mode, setMode] = useState<"clean" | "psx">("clean");
  const [camera, setCamera] = useState<Orbit | null>(null);
  const [glError, setGlError] = useState<string | null>(null);
  const [stats, setStats] = useState<{ drawn: number } | null>(null);
  const overlay = useRef<HTMLCanvasElement>(null);
  const warp = useWarpMenu();
  const [overlays, setOverlays] = useState<Overlays>(START_OVERLAYS);
  const interior = chunk >= FIRST_INTERIOR;
  // Overlays draw in Clean mode only.
  const shownOverlays: Overlays = mode === "psx" ? { borders: false, ids: false, wire: "off", tint: false } : { ...overlays, borders: overlays.borders && !interior };
  const wire = useMemo(() => (load.state === "ready" ? meshEdges(load.mesh) : null), [load]);

  useEffect(() => {
    let live = true;
    setLoad({ state: "loading" });
    invoke<ArrayBuffer>("render3d_chunk", { id: chunk })
      .then((reply) => {
        if (!live) return;
        const mesh = decodeMesh(reply);
        setLoad({ state: "ready", mesh });
        setCamera(chunkFraming(mesh));
      })
      .catch((e) => {
        if (live) setLoad({ state: "failed", message: e instanceof Error && !("code" in e) ? e.message : toCommandError(e).message });
      });
    return () => {
      live = false;
    };
  }, [chunk]);

  // The renderer lives as long as the canvas.
  useEffect(() => {
    const c = canvas.current;
    if (!c || load.state !== "ready") return;
    try {
      if (!renderer.current) renderer.current = new Renderer(c);
      renderer.current.setMesh(load.mesh);
    } catch (e) {
      setGlError(e instanceof Error ? e.message : String(e));
    }
  }, [load]);
  useEffect(
    () => () => {
      const gl = renderer.current?.gl;
      renderer.current = null;
      gl?.getExtension("WEBGL_lose_context")?.loseContext();
    },
    [],
  );

  // One frame for each change of camera, look or size.
  useEffect(() => {
    const c = canvas.current;
    const r = renderer.current;
    if (!c || !r || !camera || load.state !== "ready") return;
    const frame = requestAnimationFrame(() => {
      const dpr = window.devicePixelRatio || 1;
      const w = Math.max(1, Math.round(c.clientWidth * dpr)), h = Math.max(1, Math.round(c.clientHeight * dpr));
      if (c.width !== w || c.height !== h) {
        c.width = w;
        c.height = h;
      }
      r.setOptions({ ...defaultOptions(), mode: mode === "psx" ? "psx" : "full", dither: true, look, focal: 256, background: BACKGROUND, hideFill: shownOverlays.wire === "only" });
      r.camera = camera;
      r.render();
      c.dataset.drawn = String(Number(c.dataset.drawn ?? "0") + 1);
      c.dataset.distance = String(Math.round(camera.distance));
      setStats({ drawn: load.mesh.polys.count });
    });
    return () => cancelAnimationFrame(frame);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [camera, look, mode, load, shownOverlays.wire]);

  useRedrawOnResize(canvas, setCamera);

  const animateTo = useCameraMove(camera, setCamera);

  const { onDown, onMove, onUp } = useOrbitDrag(camera, setCamera, limit);
  useWheelDistance(canvas, setCamera, limit);
  const onKey = (e: React.KeyboardEvent) => {
    const next = camera && flyByKey(camera, e.key);
    if (!next) return;
    e.preventDefault();
    setCamera(next);
  };

  const focalPx = (c: HTMLCanvasElement) => (256 * c.clientHeight) / 224;
  // Right-click: the point on the polygon under the pointer opens the warp menu.
  const onContext = (e: React.MouseEvent<HTMLCanvasElement>) => {
    e.preventDefault();
    const c = canvas.current, r = renderer.current;
    if (!c || !r || !camera || load.state !== "ready") return;
    const b = c.getBoundingClientRect();
    const px = e.clientX - b.left, py = e.clientY - b.top;
    r.setOptions({ picking: true });
    r.setCursor([px, py]);
    const picked = r.render();
    r.setOptions({ picking: false });
    r.setCursor(null);
    if (picked < 0) return;
    const m = load.mesh;
    const corners = [0, 1, 2].map((k) => {
      const v = poly.vertex(m.polys, picked, k);
      return [m.verts[4 * v], m.verts[4 * v + 1], m.verts[4 * v + 2]] as [number, number, number];
    });
    const at = rayOnPolygon(camera, focalPx(c), c.clientWidth, c.clientHeight, px, py, corners);
    if (!at) return;
    const clamp = (n: number) => Math.min(2047, Math.max(-2048, n));
    warp.open(chunk, { x: clamp(at[0]), h: at[1], z: clamp(at[2]) }, px, py);
  };
  useEffect(() => {
    const o = overlay.current, c = canvas.current;
    if (!o || !c) return;
    o.width = c.clientWidth;
    o.height = c.clientHeight;
    const ctx = o.getContext("2d");
    if (!ctx) return;
    ctx.clearRect(0, 0, o.width, o.height);
    if (camera && load.state === "ready") drawChunkOverlay(ctx, load.mesh, chunk, shownOverlays, wire, camera, focalPx(c), o.width, o.height);
    if (warp.mark && camera) drawStandMark(ctx, warp.mark, camera, focalPx(c), o.width, o.height);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [warp.mark, camera, load, shownOverlays.borders, shownOverlays.ids, shownOverlays.wire, wire, chunk]);

  // Double-click: focus on the polygon whose projected centre lies nearest the pointer, within 18 pixels.
  const onDoubleClick = (e: React.MouseEvent<HTMLCanvasElement>) => {
    const c = canvas.current;
    if (!c || !camera || load.state !== "ready") return;
    const b = c.getBoundingClientRect();
    const m = load.mesh;
    const project = projector(camera, focalPx(c), c.clientWidth, c.clientHeight);
    const centres = Array.from({ length: m.polys.count }, (_, i) => polygonCentre(m, i));
    const k = nearestPoint(centres.map((p) => project(p)), e.clientX - b.left, e.clientY - b.top);
    if (k < 0) return;
    animateTo(limit({ ...camera, target: centres[k], distance: Math.max(400, 0.6 * camera.distance) }), 280);
  };

  return (
    <>
      <div className="world-3d-bar">
        <ChunkLookSwitch look={look} onLook={setLook} />
        <div className="seg" role="radiogroup" aria-label="Render mode">
          {(["clean", "psx"] as const).map((m) => (
            <button key={m} type="button" role="radio" aria-checked={mode === m} className={mode === m ? "is-on" : undefined} onClick={() => setMode(m)}>
              {m === "clean" ? "Clean" : "PSX accurate"}
            </button>
          ))}
        </div>
        <Button disabled={load.state !== "ready"} title={load.state !== "ready" ? "The chunk is not drawn yet" : undefined} onClick={() => load.state === "ready" && animateTo(chunkFraming(load.mesh), 280)}>
          Reset view
        </Button>
        <OverlayToggles
          overlays={mode === "psx" ? overlays : shownOverlays}
          onChange={setOverlays}
          tint={false}
          disabledWhy={mode === "psx" ? "Overlays draw in Clean mode" : null}
          bordersWhy={interior ? "Interior rooms do not reach the chunk edge" : null}
        />
      </div>
      <div className="world-3d-stage">
        <canvas
          ref={canvas}
          className="world-3d-canvas"
          tabIndex={0}
          role="img"
          aria-label={`Chunk ${chunk} in 3D`}
          onPointerDown={onDown}
          onPointerMove={onMove}
          onPointerUp={onUp}
          onKeyDown={onKey}
          onContextMenu={onContext}
          onDoubleClick={onDoubleClick}
        />
        <canvas ref={overlay} className="world-3d-overlay" aria-hidden="true" />
        {warp.mark && <WarpMenu mark={warp.mark} warpWhy={warpWhy} onClose={warp.close} />}
        <ChunkNotes chunk={chunk} load={load} glError={glError} />
        {load.state === "ready" && stats && (
          <div className="world-3d-stats mono">
            <span>
              {load.mesh.polys.count} polys · {load.mesh.groups.length} groups
            </span>
            <span>
              {stats.drawn} drawn{mode === "psx" ? " · 224 lines · OT sort" : " · z-buffer"}
            </span>
          </div>
        )}
      </div>
      <p className="world-3d-hint muted">{HINT}</p>
    </>
  );
}

/** The 3D view: one chunk, or the whole overworld for a chunk of its grid. */
export function World3D({
  chunk,
  startScope,
  picture,
  labels,
  onSelect,
  onOpen,
  warpWhy,
}: {
  chunk: number;
  warpWhy: string | null;
  labels: ReadonlyMap<number, string>;
  startScope: "overworld" | "chunk";
  picture: Picture | null;
  onSelect: (id: number) => void;
  onOpen: (id: number) => void;
}) {
  const [scope, setScope] = useState(startScope);
  const interior = chunk >= FIRST_INTERIOR;
  const shown = interior ? "chunk" : scope;
  return (
    <div className="world-3d">
      <div className="seg" role="radiogroup" aria-label="3D scope">
        <button type="button" role="radio" aria-checked={shown === "chunk"} className={shown === "chunk" ? "is-on" : undefined} onClick={() => setScope("chunk")}>
          Chunk
        </button>
        <button
          type="button"
          role="radio"
          aria-checked={shown === "overworld"}
          className={shown === "overworld" ? "is-on" : undefined}
          disabled={interior}
          title={interior ? "Interiors have no place on the overworld grid" : undefined}
          onClick={() => setScope("overworld")}
        >
          Overworld
        </button>
      </div>
      {shown === "chunk" ? <ChunkView chunk={chunk} warpWhy={warpWhy} /> : <OverworldView selected={chunk} picture={picture} labels={labels} warpWhy={warpWhy} onSelect={onSelect} onOpen={onOpen} />}
    </div>
  );
}
