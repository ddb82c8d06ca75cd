// The whole overworld in 3D through the pages' one renderer: every chunk of
// the `render3d_overworld` scene at its place, coloured from the overworld
// picture, with full `render3d_chunk` meshes near the camera; an orbit camera
// with timed moves, a pick render that names the chunk under the pointer,
// and the chunk under the pointer's ray on the level plane when none is.
// A page that shows its own things over the world hands in lines and
// markers (drawn on the 2D layer, dragged through the pointer's ray), a
// first camera, a handle to read and move the camera, and its own
// right-click in place of the warp menu. The world space is the game's
// (y grows downward) and the cameras look down onto the ground from above,
// seeing its front (clockwise on screen) as the game does.

import { useEffect, useMemo, useRef, useState, type MutableRefObject, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import { pictureCanvas } from "../components/pictureCanvas";
import { Button, Spinner } from "../components/ui";
import { invoke } from "../ipc/client";
import { sizeText } from "../logic/filesActions";
import { toCommandError } from "../ipc/errors";
import { flyByKey, useCameraMove, useWheelDistance } from "./worldOrbit";
import { drawOverworldOverlay, OverlayToggles } from "./WorldOverlays";
import { drawStandMark, rayOnPolygon, useWarpMenu, WarpMenu } from "./WorldWarpMenu";
import type { Picture } from "../ipc/textures";
import { chunkSphere, type OverworldScene, overworldMesh, readOverworldScene, type Rgb } from "../logic/overworldScene";
import { dragOrbit, frameAll, frameChunk, limitDistance, limitOrbit, OVERWORLD_FOCAL } from "../logic/overworldCamera";
import { chunkAtWorld, chunkSquare, detailRequests, FIRST_INTERIOR, FULL_DETAIL_HELD, MAP_SIZE, type Overlays, placeDetail, START_OVERLAYS, wantedDetail } from "../logic/worldMap";
import { axes, decodeMesh, defaultOptions, type Drape, drawMarks, eye, type Instance, type Mark, markAt, type MarkLine, type Mesh, type Orbit, pointerRay, poly, type Ray, Renderer } from "../render3d";

const FARTHEST_DRAWN = 170000;
const BACKGROUND: [number, number, number] = [17, 17, 19];
const WATER = "#528fdc";
const WATER_RGB: Rgb = [0x52, 0x8f, 0xdc];
const HINT = "Drag to orbit · Shift-drag to pan · Wheel to zoom · Arrow keys to fly · Click to select · Double-click to edit · Right-click to warp";

/** How near (pixels) the pointer must come to a marker to take it. */
const MARK_REACH = 12;

/** The camera of the view as a page reads and moves it. */
export interface OverworldHandle {
  /** The camera now; null until the scene is in. */
  camera: () => Orbit | null;
  /** Moves the camera there over `ms` (0: at once); only its distance is kept within the view's range. */
  moveTo: (to: Orbit, ms: number) => void;
}

/** One step of dragging a marker: the pointer's ray, its vertical movement since the press (pixels, down positive). */
export interface MarkDrag {
  key: number;
  phase: "start" | "move" | "end";
  ray: Ray;
  dy: number;
  shift: boolean;
  distance: number;
}

/**
 * The drape: the overworld picture painted over the water's colour, laid
 * over the scene repeating every 73728 units (the map's 1152 pixels of 64
 * units each), its left edge at x −2048 and its top at z 4096.
 */
function drapeOf(picture: Picture): Drape | null {
  const canvas = document.createElement("canvas");
  canvas.width = picture.width;
  canvas.height = picture.height;
  const ctx = canvas.getContext("2d");
  if (!ctx) return null;
  const art = pictureCanvas(picture);
  ctx.fillStyle = WATER;
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  ctx.drawImage(art, 0, 0);
  const span = 64 * MAP_SIZE;
  return { source: canvas, map: [1 / span, 2048 / span, -1 / span, 4096 / span] };
}

type Load = { state: "loading" } | { state: "failed"; message: string } | { state: "ready"; scene: OverworldScene };

export function OverworldView({
  selected,
  picture,
  labels,
  warpWhy,
  onSelect,
  onOpen,
  lines,
  marks,
  onMarkDrag,
  startCamera,
  handle,
  onContextPoint,
  hint = HINT,
  children,
}: {
  selected: number;
  picture: Picture | null;
  labels: ReadonlyMap<number, string>;
  warpWhy: string | null;
  onSelect: (id: number) => void;
  onOpen?: (id: number) => void;
  /** Drawn over the world, under the markers. */
  lines?: readonly MarkLine[];
  marks?: readonly Mark[];
  /** Pressing a marker starts a drag that this follows; without it markers only show. */
  onMarkDrag?: (drag: MarkDrag) => void;
  /** The first camera, instead of framing the selected chunk. */
  startCamera?: Orbit;
  handle?: MutableRefObject<OverworldHandle | null>;
  /** Right-click: the world point under the pointer and where the page's pointer is, instead of the warp menu. */
  onContextPoint?: (at: [number, number, number], clientX: number, clientY: number) => void;
  /** The line under the view saying what the pointer and keys do, when the page changes them. */
  hint?: string;
  /** Shown over the view (menus of the page). */
  children?: ReactNode;
}) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const renderer = useRef<Renderer | null>(null);
  const [load, setLoad] = useState<Load>({ state: "loading" });
  const [camera, setCamera] = useState<Orbit | null>(null);
  const [glError, setGlError] = useState<string | null>(null);
  const [hover, setHover] = useState<{ id: number; x: number; y: number } | null>(null);
  const [full, setFull] = useState<ReadonlyMap<number, Mesh>>(new Map());
  const [loading, setLoading] = useState<ReadonlySet<number>>(new Set());
  const failed = useRef(new Set<number>());
  const arrived = useRef<Array<[number, Mesh]>>([]);
  const lastDrawn = useRef(new Map<number, number>());
  const frameNo = useRef(0);
  // Camera moves that reached their end; each frame names how many were drawn.
  const movesEnded = useRef(0);
  const drag = useRef<{ x: number; y: number; from: Orbit; pan: boolean; moved: boolean; mark: number | null } | null>(null);
  const pointer = useRef<[number, number] | null>(null);
  const overlay = useRef<HTMLCanvasElement>(null);
  const [overlays, setOverlays] = useState<Overlays>(START_OVERLAYS);
  const wireEdges = useRef(new Map<number, Uint32Array>());
  const drapedWith = useRef<Picture | null>(null);
  const warp = useWarpMenu();

  useEffect(() => {
    let live = true;
    invoke<ArrayBuffer>("render3d_overworld")
      .then((reply) => {
        if (!live) return;
        const scene = readOverworldScene(reply);
        setLoad({ state: "ready", scene });
      })
      .catch((e) => {
        if (live) setLoad({ state: "failed", message: e instanceof Error && !("code" in e) ? e.message : toCommandError(e).message });
      });
    return () => {
      live = false;
    };
  }, []);

  const scene = load.state === "ready" ? load.scene : null;
  const records = useMemo(() => (scene ? scene.records.filter((r) => r.id < FIRST_INTERIOR) : []), [scene]);
  const byId = useMemo(() => new Map(records.map((r) => [r.id, r])), [records]);
  // The scene as one mesh, draped once the picture is in.
  const world = useMemo(() => (scene ? overworldMesh(scene, records, () => WATER_RGB) : null), [scene, records]);
  const detailChunks = useMemo(
    () => records.map((r) => ({ id: r.id, x: chunkSphere(r).centre[0], z: chunkSphere(r).centre[2], hasPolygons: r.quads + r.tris > 0 })),
    [records],
  );

  // The scene with the chunks held in full detail hidden, then each full mesh at its chunk's origin.
  const drawn = useMemo(() => {
    const instances: Instance[] = [];
    const fullIds: number[] = [];
    if (!world) return { instances, fullIds, scenePolys: 0 };
    const hidden = new Set<number>();
    world.ids.forEach((id, k) => full.has(id) && hidden.add(k));
    instances.push({ mesh: world.mesh, position: [0, 0, 0], rotY: 0, parts: world.parts, hidden, draped: true });
    for (const [id, mesh] of full) {
      const r = byId.get(id);
      if (!r) continue;
      fullIds.push(id);
      instances.push({ mesh, position: [r.originX, 0, r.originZ], rotY: 0 });
    }
    return { instances, fullIds, scenePolys: world.mesh.polys.count };
  }, [world, full, byId]);

  useEffect(() => {
    const c = canvas.current;
    if (!c || !scene) return;
    try {
      if (!renderer.current) renderer.current = new Renderer(c);
      renderer.current.setInstances(drawn.instances);
      if (drapedWith.current !== picture) {
        drapedWith.current = picture;
        renderer.current.setDrape(picture ? drapeOf(picture) : null);
      }
      setCamera((o) => o ?? (startCamera ? limitDistance(startCamera) : limitOrbit(frameChunk(byId.get(selected) ?? records[0]))));
    } catch (e) {
      setGlError(e instanceof Error ? e.message : String(e));
    }
    // The camera frames the selected chunk once, when the scene is in.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [drawn, scene, picture]);
  useEffect(
    () => () => {
      const gl = renderer.current?.gl;
      renderer.current = null;
      gl?.getExtension("WEBGL_lose_context")?.loseContext();
    },
    [],
  );

  const chunkOfPolygon = (polygon: number): number | null => {
    if (polygon < 0 || !world) return null;
    if (polygon >= drawn.scenePolys) {
      // Full meshes follow the scene in the order they were placed.
      let first = drawn.scenePolys;
      for (let k = 1; k < drawn.instances.length; k++) {
        first += drawn.instances[k].mesh.polys.count;
        if (polygon < first) return drawn.fullIds[k - 1];
      }
      return null;
    }
    let lo = 0, hi = world.parts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (world.parts[mid].first <= polygon) lo = mid;
      else hi = mid - 1;
    }
    return world.ids[lo] ?? null;
  };

  // The statistics, at most every 200 ms; the last frame's always shown.
  const [stats, setStats] = useState({ polygons: 0, parts: 0, gpuBytes: 0 });
  const statsAt = useRef({ shown: -Infinity, timer: 0 });
  const showStats = (r: Renderer) => {
    const s = statsAt.current;
    const put = () => {
      s.shown = performance.now();
      s.timer = 0;
      setStats({ ...r.drawnCount, gpuBytes: r.gpuBytes });
    };
    const wait = s.shown + 200 - performance.now();
    if (wait <= 0) put();
    else if (!s.timer) s.timer = window.setTimeout(put, wait);
  };
  useEffect(() => () => window.clearTimeout(statsAt.current.timer), []);

  // One frame per change; with a pointer over the view, the pick names the chunk under it.
  const [tick, setTick] = useState(0);
  useEffect(() => {
    const c = canvas.current;
    const r = renderer.current;
    if (!c || !r || !camera || !scene) return;
    const frame = requestAnimationFrame(() => {
      const dpr = window.devicePixelRatio || 1;
      const w = Math.max(1, Math.round(c.clientWidth * dpr)), h = Math.max(1, Math.round(c.clientHeight * dpr));
      if (c.width !== w || c.height !== h) {
        c.width = w;
        c.height = h;
      }
      r.setOptions({ ...defaultOptions(), mode: "full", focal: OVERWORLD_FOCAL, background: BACKGROUND, farMin: FARTHEST_DRAWN, cull: true, hideFill: overlays.wire === "only", picking: pointer.current !== null });
      r.setCursor(pointer.current);
      r.camera = camera;
      const picked = r.render();
      showStats(r);
      const o = overlay.current;
      const ctx = o?.getContext("2d");
      if (o && ctx && world && scene) {
        if (o.width !== c.clientWidth || o.height !== c.clientHeight) {
          o.width = c.clientWidth;
          o.height = c.clientHeight;
        }
        const shown = [...r.partsDrawn(0).map((k) => world.ids[k]), ...drawn.fullIds.filter((_, k) => r.partsDrawn(k + 1).length > 0)];
        const hovered = pointer.current ? chunkOfPolygon(picked) : null;
        const focalPx = (OVERWORLD_FOCAL * c.clientHeight) / 224;
        drawOverworldOverlay(ctx, { scene, records, drawn: shown, selected, hovered, labels, overlays, edges: wireEdges.current }, camera, focalPx, o.width, o.height);
        if (warp.mark) drawStandMark(ctx, warp.mark, camera, focalPx, o.width, o.height);
        if (lines || marks) drawMarks(ctx, lines ?? [], marks ?? [], camera, focalPx, o.width, o.height);
      }
      frameNo.current += 1;
      for (const [id] of full) lastDrawn.current.set(id, frameNo.current);
      c.dataset.drawn = String(frameNo.current);
      c.dataset.camera = JSON.stringify(camera);
      c.dataset.movesEnded = String(movesEnded.current);
      // The pointer as it is now: the state is updated later, when the pointer may have left.
      const at = pointer.current;
      if (at) {
        const id = chunkOfPolygon(picked);
        const [x, y] = at;
        setHover((hv) => (id == null ? null : hv && hv.id === id && hv.x === x && hv.y === y ? hv : { id, x, y }));
      }
      // One arrived full mesh joins per frame.
      const next = arrived.current.shift();
      if (next) {
        const e = eye(camera);
        const wanted = wantedDetail({ x: e[0], z: e[2] }, { x: camera.target[0], z: camera.target[2] }, camera.distance, detailChunks);
        const place = placeDetail(lastDrawn.current, wanted);
        if (place.add) {
          setFull((f) => {
            const out = new Map(f);
            if (place.drop != null) {
              out.delete(place.drop);
              lastDrawn.current.delete(place.drop);
            }
            out.set(next[0], next[1]);
            lastDrawn.current.set(next[0], frameNo.current);
            return out;
          });
        }
        if (arrived.current.length > 0) setTick((t) => t + 1);
      }
    });
    return () => cancelAnimationFrame(frame);
    // chunkOfPolygon reads `drawn`.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [camera, drawn, scene, tick, overlays, selected, labels, warp.mark, lines, marks]);

  // Full detail near the camera: ask for what is wanted, two at a time.
  useEffect(() => {
    if (!camera || !scene) return;
    const e = eye(camera);
    const wanted = wantedDetail({ x: e[0], z: e[2] }, { x: camera.target[0], z: camera.target[2] }, camera.distance, detailChunks);
    const ask = detailRequests(wanted, new Set(full.keys()), loading, failed.current);
    if (ask.length === 0) return;
    setLoading((l) => new Set([...l, ...ask]));
    for (const id of ask) {
      invoke<ArrayBuffer>("render3d_chunk", { id })
        .then((reply) => {
          arrived.current.push([id, decodeMesh(reply)]);
          setTick((t) => t + 1);
        })
        .catch(() => failed.current.add(id))
        .finally(() =>
          setLoading((l) => {
            const out = new Set(l);
            out.delete(id);
            return out;
          }),
        );
    }
  }, [camera, scene, detailChunks, full, loading]);

  // Redraw when the canvas changes size.
  useEffect(() => {
    const c = canvas.current;
    if (!c) return;
    const ro = new ResizeObserver(() => setTick((t) => t + 1));
    ro.observe(c);
    return () => ro.disconnect();
  }, []);

  const animateTo = useCameraMove(camera, setCamera, movesEnded);
  useEffect(() => {
    if (!handle) return;
    handle.current = {
      camera: () => camera,
      moveTo: (to, ms) => (ms <= 0 || !camera ? setCamera(limitDistance(to)) : animateTo(limitDistance(to), ms)),
    };
  });
  useEffect(
    () => () => {
      if (handle) handle.current = null;
    },
    [handle],
  );

  /** Where the pointer's ray meets the level plane at height `level`, or null. */
  const pointOnLevel = (px: number, py: number, level: number): [number, number, number] | null => {
    const c = canvas.current;
    if (!c || !camera) return null;
    const focal = (OVERWORLD_FOCAL * c.clientHeight) / 224;
    const { right, down, forward } = axes(camera);
    const dx = (px - c.clientWidth / 2) / focal, dy = (py - c.clientHeight / 2) / focal;
    const ray = [0, 1, 2].map((a) => forward[a] + right[a] * dx + down[a] * dy);
    const from = eye(camera);
    if (Math.abs(ray[1]) < 1e-9) return null;
    const t = (level - from[1]) / ray[1];
    if (t <= 0) return null;
    return [from[0] + t * ray[0], level, from[2] + t * ray[2]];
  };

  /** The chunk whose area holds the point where the pointer's ray meets the level plane at the selected chunk's ground. */
  const chunkOnPlane = (px: number, py: number): number | null => {
    const at = pointOnLevel(px, py, byId.get(selected)?.ground ?? 0);
    return at ? chunkAtWorld(at[0], at[2]) : null;
  };

  const local = (e: { clientX: number; clientY: number }): [number, number] => {
    const r = canvas.current!.getBoundingClientRect();
    return [e.clientX - r.left, e.clientY - r.top];
  };
  const focalOf = (c: HTMLCanvasElement) => (OVERWORLD_FOCAL * c.clientHeight) / 224;
  const markDrag = (e: { clientX: number; clientY: number; shiftKey: boolean }, key: number, phase: MarkDrag["phase"], from: { y: number; camera: Orbit }) => {
    const c = canvas.current;
    if (!c || !onMarkDrag) return;
    const [px, py] = local(e);
    const ray = pointerRay(from.camera, focalOf(c), c.clientWidth, c.clientHeight, px, py);
    onMarkDrag({ key, phase, ray, dy: e.clientY - from.y, shift: e.shiftKey, distance: from.camera.distance });
  };
  const onDown = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    if (e.button !== 0 || !camera) return;
    e.currentTarget.setPointerCapture(e.pointerId);
    const c = e.currentTarget;
    const [px, py] = local(e);
    const mark = onMarkDrag && marks ? markAt(marks, camera, focalOf(c), c.clientWidth, c.clientHeight, px, py, MARK_REACH) : null;
    drag.current = { x: e.clientX, y: e.clientY, from: camera, pan: e.shiftKey, moved: false, mark };
    if (mark != null) markDrag(e, mark, "start", { y: e.clientY, camera });
  };
  const onMove = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    const d = drag.current;
    if (!d) {
      pointer.current = local(e);
      setTick((t) => t + 1);
      return;
    }
    const dx = e.clientX - d.x, dy = e.clientY - d.y;
    if (!d.moved && Math.hypot(dx, dy) <= 3) return;
    d.moved = true;
    pointer.current = null;
    setHover(null);
    if (d.mark != null) {
      markDrag(e, d.mark, "move", { y: d.y, camera: d.from });
      return;
    }
    setCamera(dragOrbit(d.from, dx, dy, d.pan));
  };
  const onUp = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    const d = drag.current;
    drag.current = null;
    if (d && d.mark != null) {
      markDrag(e, d.mark, "end", { y: d.y, camera: d.from });
      return;
    }
    if (!d || d.moved) return;
    const [x, y] = local(e);
    const id = hover?.id ?? chunkOnPlane(x, y);
    if (id != null && id >= 0 && id < FIRST_INTERIOR) onSelect(id);
  };
  useWheelDistance(canvas, setCamera, limitOrbit);
  const onKey = (e: React.KeyboardEvent) => {
    const next = camera && flyByKey(camera, e.key);
    if (!next) return;
    e.preventDefault();
    setCamera(next);
  };

  // Right-click: the point on a full-detail mesh under the pointer, else on the level plane at the chunk's ground.
  const onContext = (e: React.MouseEvent<HTMLCanvasElement>) => {
    e.preventDefault();
    const c = canvas.current, r = renderer.current;
    if (!c || !r || !camera || !world) return;
    const [px, py] = local(e);
    r.setOptions({ picking: true });
    r.setCursor([px, py]);
    const picked = r.render();
    r.setOptions({ picking: pointer.current !== null });
    r.setCursor(pointer.current);
    const focalPx = (OVERWORLD_FOCAL * c.clientHeight) / 224;
    let id = chunkOfPolygon(picked);
    let at: [number, number, number] | null = null;
    const k = drawn.fullIds.indexOf(id ?? -1);
    if (id != null && k >= 0 && picked >= drawn.scenePolys) {
      // The polygon's number within its full mesh.
      let first = drawn.scenePolys;
      for (let i = 1; i <= k; i++) first += drawn.instances[i].mesh.polys.count;
      const m = drawn.instances[k + 1].mesh;
      const o = byId.get(id)!;
      const corners = [0, 1, 2].map((n) => {
        const v = poly.vertex(m.polys, picked - first, n);
        return [m.verts[4 * v] + o.originX, m.verts[4 * v + 1], m.verts[4 * v + 2] + o.originZ] as [number, number, number];
      });
      at = rayOnPolygon(camera, focalPx, c.clientWidth, c.clientHeight, px, py, corners);
    }
    if (!at) {
      id = id ?? chunkOnPlane(px, py);
      const level = id != null ? byId.get(id)?.ground : undefined;
      at = level === undefined ? null : pointOnLevel(px, py, level);
      if (at) id = chunkAtWorld(at[0], at[2]);
    }
    const o = id != null ? byId.get(id) : undefined;
    if (!at || !o || o.id >= FIRST_INTERIOR) return;
    if (onContextPoint) {
      onContextPoint(at, e.clientX, e.clientY);
      return;
    }
    const clamp = (n: number) => Math.min(2047, Math.max(-2048, n));
    warp.open(o.id, { x: clamp(at[0] - o.originX), h: at[1], z: clamp(at[2] - o.originZ) }, px, py, [o.originX, o.originZ]);
  };

  const record = byId.get(selected);
  const square = chunkSquare(hover?.id ?? 0);
  return (
    <>
      <div className="world-3d-bar">
        <OverlayToggles overlays={overlays} onChange={setOverlays} tint disabledWhy={null} bordersWhy={null} />
        <Button disabled={!record || !camera} title={!record ? `Chunk ${selected} has no place on the overworld grid` : `Frame chunk ${selected}`} onClick={() => record && animateTo(limitOrbit(frameChunk(record)), 420)}>
          Frame chunk
        </Button>
        <Button
          disabled={!camera}
          title={!camera ? "The overworld is not drawn yet" : undefined}
          onClick={() => {
            const c = canvas.current;
            if (c) animateTo(limitOrbit(frameAll(records, c.clientWidth, c.clientHeight)), 520);
          }}
        >
          Frame all
        </Button>
      </div>
      <div className="world-3d-stage">
        <canvas
          ref={canvas}
          className="world-3d-canvas"
          tabIndex={0}
          role="img"
          aria-label="The overworld in 3D"
          onPointerDown={onDown}
          onPointerMove={onMove}
          onPointerUp={onUp}
          onPointerLeave={() => {
            pointer.current = null;
            setHover(null);
          }}
          onDoubleClick={() => hover && onOpen?.(hover.id)}
          onKeyDown={onKey}
          onContextMenu={onContext}
        />
        <canvas ref={overlay} className="world-3d-overlay" aria-hidden="true" />
        {warp.mark && <WarpMenu mark={warp.mark} warpWhy={warpWhy} onClose={warp.close} />}
        {children}
        {load.state === "loading" && (
          <div className="world-3d-note" role="status">
            <span>
              <Spinner /> Reading 324 chunks…
            </span>
            <span className="muted">Geometry for the whole overworld, then full detail around the camera.</span>
          </div>
        )}
        {(load.state === "failed" || glError) && (
          <div className="world-3d-note" role="alert">
            <strong>The overworld could not be drawn</strong>
            <span className="muted">{load.state === "failed" ? load.message : glError}</span>
          </div>
        )}
        {hover && (
          <div className="world-tooltip" role="tooltip" style={{ left: hover.x + 14, top: hover.y + 16 }}>
            <div className="mono">
              chunk {hover.id} · grid ({square.c},{square.r})
            </div>
            <div className="muted">{hover.id === selected ? "Selected · double-click to edit" : "Click to select · double-click to edit"}</div>
          </div>
        )}
        {scene && (
          <div className="world-3d-stats mono">
            <span>
              {stats.polygons} polys · {stats.parts} chunks drawn{picture ? "" : " · draping…"}
            </span>
            <span>
              {full.size}/{FULL_DETAIL_HELD} full detail{loading.size > 0 ? ` · loading ${loading.size}` : ""}
            </span>
            <span>{sizeText(stats.gpuBytes)} on the GPU</span>
          </div>
        )}
      </div>
      <p className="world-3d-hint muted">{hint}</p>
    </>
  );
}
