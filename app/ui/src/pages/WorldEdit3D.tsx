// The World editor's 3D view: the open chunk's orbit view on the pages' one
// renderer, read again whenever the page reads the chunk again, with the
// actors, trigger boxes, door ends, walk paths and crowd square laid over it;
// a click picks a mark or the ground under the pointer, and a right-click
// opens the warp menu with the walk item after it.

import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { invoke } from "../ipc/client";
import { toCommandError } from "../ipc/errors";
import { frameChunkBox, limitChunkOrbit as limit } from "../logic/overworldCamera";
import { type ActorModel3d, groundUnderRay, type Label3, type Line3, neighbourRing, type V3 } from "../logic/worldEdit3d";
import { facingTurn } from "../logic/sceneActors";
import { render3dActor } from "../ipc/textures";
import { decodeMesh, defaultOptions, drawMarks, type Mark, markAt, type Mesh, type Orbit, pointerRay, projectMark } from "../render3d";
import { flyByKey, useCameraMove, useOrbitDrag, useRedrawOnResize, useWheelDistance } from "./worldOrbit";
import { drawStandMark, useWarpMenu, WarpMenu } from "./WorldWarpMenu";
import { fitCanvas, useRenderer } from "./useRenderer";
import { outlinedText } from "./WorldEditMarks";
import { ChunkLookSwitch, type ChunkLoad, ChunkNotes } from "./World3D";

const BACKGROUND: [number, number, number] = [17, 17, 19];
export const HINT_3D = "Drag to orbit · Shift-drag to pan · Wheel to zoom · Arrow keys to fly · Double-click to focus · Right-click to warp or add a waypoint";

export interface Scene3D {
  lines: Line3[];
  labels: Label3[];
  /** Actors, keyed by slot. */
  actors: Mark[];
  /** Trigger boxes, keyed by the record's place. */
  triggers: { key: number; at: V3 }[];
}

export interface Click3D {
  actor: number | null;
  trigger: number | null;
  ground: V3 | null;
}

/** The box a view frames: the mesh's, or the whole chunk's ground when it has no polygons. */
const framing = (mesh: Mesh): Orbit => frameChunkBox(mesh.polys.count > 0 ? mesh.bbox : [-2048, -256, -2048, 2047, 0, 2047]);


export function WorldEdit3D({
  shown,
  chunk,
  rev,
  heights,
  scene,
  width,
  height,
  warpWhy,
  onClick,
  onHover,
  menuItems,
  neighbours,
  onOpenChunk,
  models,
  pack,
  selected,
}: {
  /** Hidden views keep their camera and draw nothing. */
  shown: boolean;
  chunk: number;
  /** Raised on every read of the chunk, so an edit shows at once. */
  rev: number;
  heights: Int16Array | undefined;
  scene: Scene3D;
  width: number;
  height: number;
  warpWhy: string | null;
  onClick: (c: Click3D) => void;
  onHover: (ground: V3 | null) => void;
  /** The items after "Warp emulator here" for the right-clicked ground point. */
  menuItems: (ground: V3, close: () => void) => ReactNode;
  /** The layer "Neighbours": the chunks around an overworld chunk, each opened here by its label. */
  neighbours: boolean;
  onOpenChunk: (id: number) => void;
  /** With "Models": the actors drawn as their models (their markers give way to them, but the selected one's). */
  models: readonly ActorModel3d[] | null;
  pack: number | null;
  selected: number | null;
}) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const overlay = useRef<HTMLCanvasElement>(null);
  const [load, setLoad] = useState<ChunkLoad>({ state: "loading" });
  const [look, setLook] = useState<"textured" | "groups">("textured");
  const [camera, setCamera] = useState<Orbit | null>(null);
  const [glError, setGlError] = useState<string | null>(null);
  const [menuAt, setMenuAt] = useState<V3 | null>(null);
  const warp = useWarpMenu();
  const framedChunk = useRef<number | null>(null);

  // The mesh of this read; the previous one stays until it comes.
  useEffect(() => {
    let live = true;
    invoke<ArrayBuffer>("render3d_chunk", { id: chunk })
      .then((reply) => {
        if (!live) return;
        const mesh = decodeMesh(reply);
        setLoad({ state: "ready", mesh });
        if (framedChunk.current !== chunk) {
          framedChunk.current = chunk;
          setCamera(framing(mesh));
        }
      })
      .catch((e) => {
        if (live) setLoad({ state: "failed", message: toCommandError(e).message });
      });
    return () => {
      live = false;
    };
  }, [chunk, rev]);

  const renderer = useRenderer(canvas, load.state === "ready" ? load.mesh : null, setGlError);

  // ---- The neighbouring chunks: read once each, drawn beside the open one at their origins' offsets.
  const ring = useMemo(() => (neighbours ? neighbourRing(chunk) : []), [chunk, neighbours]);
  const [around, setAround] = useState<{ id: number; dx: number; dz: number; mesh: Mesh }[]>([]);
  useEffect(() => {
    let live = true;
    setAround([]);
    void Promise.all(ring.map((n) => invoke<ArrayBuffer>("render3d_chunk", { id: n.id }).then((b) => ({ ...n, mesh: decodeMesh(b) }), () => null))).then((got) => {
      if (live) setAround(got.filter((g): g is NonNullable<typeof g> => g !== null));
    });
    return () => {
      live = false;
    };
  }, [ring]);
  // ---- Actor models: one read for each shared model, kept while the chunk and pack stay.
  const [meshes, setMeshes] = useState<{ key: string; got: Map<string, Mesh | null> }>({ key: "", got: new Map() });
  const modelKey = `${chunk}|${pack}`;
  useEffect(() => {
    if (!models || pack === null) return;
    const got = meshes.key === modelKey ? meshes.got : new Map<string, Mesh | null>();
    const wanted = [...new Map(models.filter((m) => !got.has(m.share)).map((m) => [m.share, m.slot])).entries()];
    if (wanted.length === 0) {
      if (meshes.key !== modelKey) setMeshes({ key: modelKey, got });
      return;
    }
    let live = true;
    void Promise.all(wanted.map(([share, slot]) => render3dActor(chunk, pack, slot, true, false).then((b) => [share, decodeMesh(b)] as const, () => [share, null] as const))).then((read) => {
      if (!live) return;
      setMeshes((now) => {
        const next = new Map(now.key === modelKey ? now.got : []);
        for (const [share, mesh] of read) next.set(share, mesh);
        return { key: modelKey, got: next };
      });
    });
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [models, modelKey]);
  /** The models drawn: those whose read gave a mesh. */
  const drawnModels = useMemo(() => (models && meshes.key === modelKey ? models.flatMap((m) => { const mesh = meshes.got.get(m.share); return mesh ? [{ ...m, mesh }] : []; }) : []), [models, meshes, modelKey]);
  useEffect(() => {
    const r = renderer.current;
    if (!r || load.state !== "ready") return;
    r.setInstances([
      { mesh: load.mesh, position: [0, 0, 0], rotY: 0 },
      ...around.map((n) => ({ mesh: n.mesh, position: [n.dx, 0, n.dz] as [number, number, number], rotY: 0 })),
      ...drawnModels.map((m) => ({ mesh: m.mesh, position: [m.at.x, m.at.h, m.at.z] as [number, number, number], rotY: facingTurn(m.at.dir) })),
    ]);
    setCamera((o) => (o ? { ...o } : o));
  }, [around, load, renderer, drawnModels]);
  /** The actor markers drawn: those without a model, and the selected one. */
  const markers = useMemo(() => {
    const modelled = new Set(drawnModels.map((m) => m.slot));
    return modelled.size === 0 ? scene.actors : scene.actors.filter((a) => !modelled.has(a.key) || a.key === selected);
  }, [drawnModels, scene.actors, selected]);
  /** The neighbours' labels, at their middles. */
  const aroundMarks: Mark[] = useMemo(() => around.map((n) => ({ key: n.id, at: [n.dx, -64, n.dz] as V3, colour: "#a1a1aa", label: `chunk ${n.id}` })), [around]);

  const focalPx = (c: HTMLCanvasElement) => (256 * c.clientHeight) / 224;

  // One frame for each change of camera, look, mesh or marks: the chunk, then the marks over it.
  // Changes that come faster than frames are drawn together in the next one.
  const inputs = { camera, look, load, scene, mark: warp.mark, shown, around: aroundMarks, markers, models: drawnModels };
  const latest = useRef(inputs);
  latest.current = inputs;
  const drawnWith = useRef<typeof inputs | null>(null);
  const pending = useRef<number | null>(null);
  useEffect(() => {
    const same = (a: typeof inputs | null, b: typeof inputs) => a !== null && a.camera === b.camera && a.look === b.look && a.load === b.load && a.scene === b.scene && a.mark === b.mark && a.shown === b.shown && a.around === b.around && a.markers === b.markers && a.models === b.models;
    if (pending.current !== null || same(drawnWith.current, latest.current)) return;
    pending.current = requestAnimationFrame(() => {
      pending.current = null;
      const now = latest.current;
      const c = canvas.current;
      const o = overlay.current;
      const r = renderer.current;
      if (!c || !o || !r || !now.camera || now.load.state !== "ready" || !now.shown || c.clientWidth === 0) return;
      drawnWith.current = now;
      const cam = now.camera;
      fitCanvas(c);
      r.setOptions({ ...defaultOptions(), mode: "full", dither: true, look: now.look, focal: 256, background: BACKGROUND });
      r.camera = cam;
      r.render();
      const w = c.clientWidth;
      const h = c.clientHeight;
      if (o.width !== w || o.height !== h) {
        o.width = w;
        o.height = h;
      }
      const g = o.getContext("2d");
      if (g) {
        g.clearRect(0, 0, w, h);
        const f = focalPx(c);
        drawMarks(g, now.scene.lines, [], cam, f, w, h);
        drawLabels(g, now.scene.labels, cam, f, w, h);
        drawMarks(g, [], [...now.around, ...now.markers], cam, f, w, h);
        if (now.mark) drawStandMark(g, now.mark, cam, f, w, h);
        // Where each actor's marker and each neighbour's label stands in the view, by slot and by chunk.
        const placed = (marks: readonly Mark[]) =>
          JSON.stringify(
            marks.flatMap((m) => {
              const p = projectMark(cam, f, w, h, m.at);
              return p ? [[m.key, Math.round(p.x), Math.round(p.y)]] : [];
            }),
          );
        o.dataset.actors = placed(now.scene.actors);
        o.dataset.around = placed(now.around);
        o.dataset.models = JSON.stringify(now.models.map((m) => m.slot));
      }
      c.dataset.drawn = String(Number(c.dataset.drawn ?? "0") + 1);
    });
  });
  useEffect(
    () => () => {
      if (pending.current !== null) cancelAnimationFrame(pending.current);
    },
    [],
  );

  useRedrawOnResize(canvas, setCamera);

  const animateTo = useCameraMove(camera, setCamera);
  const orbit = useOrbitDrag(camera, setCamera, limit);
  useWheelDistance(canvas, setCamera, limit);
  const down = useRef<{ x: number; y: number } | null>(null);

  const at = (e: React.MouseEvent<HTMLCanvasElement>) => {
    const b = e.currentTarget.getBoundingClientRect();
    return [e.clientX - b.left, e.clientY - b.top] as const;
  };
  const groundAtPixel = (c: HTMLCanvasElement, px: number, py: number): V3 | null =>
    camera && heights ? groundUnderRay(heights, pointerRay(camera, focalPx(c), c.clientWidth, c.clientHeight, px, py)) : null;

  const onPointerDown = (e: React.PointerEvent<HTMLCanvasElement>) => {
    if (e.button === 0) down.current = { x: e.clientX, y: e.clientY };
    orbit.onDown(e);
  };
  const onPointerMove = (e: React.PointerEvent<HTMLCanvasElement>) => {
    orbit.onMove(e);
    if (down.current) return;
    const [px, py] = at(e);
    const c = e.currentTarget;
    const next = camera ? markAt(aroundMarks, camera, focalPx(c), c.clientWidth, c.clientHeight, px, py, 10) : null;
    c.title = next !== null ? `Open chunk ${next} here` : "";
    onHover(groundAtPixel(c, px, py));
  };
  const onPointerUp = (e: React.PointerEvent<HTMLCanvasElement>) => {
    orbit.onUp();
    const d = down.current;
    down.current = null;
    if (!d || Math.hypot(e.clientX - d.x, e.clientY - d.y) >= 3 || !camera) return;
    const c = e.currentTarget;
    const [px, py] = at(e);
    const f = focalPx(c);
    const next = markAt(aroundMarks, camera, f, c.clientWidth, c.clientHeight, px, py, 10);
    if (next !== null) {
      onOpenChunk(next);
      return;
    }
    // A model is chosen about its middle, a little above the ground it stands on.
    const bodies = drawnModels.map((m) => ({ key: m.slot, at: [m.at.x, m.at.h - 32, m.at.z] as V3, colour: "" }));
    const actor = markAt(scene.actors, camera, f, c.clientWidth, c.clientHeight, px, py, 10) ?? markAt(bodies, camera, f, c.clientWidth, c.clientHeight, px, py, 18);
    const trigger = actor === null ? markAt(scene.triggers.map((t) => ({ ...t, colour: "" })), camera, f, c.clientWidth, c.clientHeight, px, py, 14) : null;
    onClick({ actor, trigger, ground: groundAtPixel(c, px, py) });
  };
  const onContext = (e: React.MouseEvent<HTMLCanvasElement>) => {
    e.preventDefault();
    const [px, py] = at(e);
    const g = groundAtPixel(e.currentTarget, px, py);
    if (!g) return;
    setMenuAt(g);
    warp.open(chunk, { x: g[0], h: g[1], z: g[2] }, px, py);
  };
  const onKey = (e: React.KeyboardEvent) => {
    const next = camera && flyByKey(camera, e.key);
    if (!next) return;
    e.preventDefault();
    setCamera(next);
  };
  // Double-click: focus on the ground under the pointer.
  const onDoubleClick = (e: React.MouseEvent<HTMLCanvasElement>) => {
    const [px, py] = at(e);
    const g = groundAtPixel(e.currentTarget, px, py);
    if (g && camera) animateTo(limit({ ...camera, target: g, distance: Math.max(400, 0.6 * camera.distance) }), 280);
  };

  return (
    <div className="we-3d" data-keep-clear style={{ width, display: shown ? undefined : "none" }}>
      <div className="world-3d-bar">
        <ChunkLookSwitch look={look} onLook={setLook} />
        <button
          type="button"
          className="btn"
          disabled={load.state !== "ready"}
          title={load.state !== "ready" ? "The chunk is not drawn yet" : undefined}
          onClick={() => load.state === "ready" && animateTo(framing(load.mesh), 280)}
        >
          Reset view
        </button>
      </div>
      <div className="world-3d-stage" style={{ height }}>
        <canvas
          ref={canvas}
          className="world-3d-canvas we-3d-canvas"
          tabIndex={0}
          role="img"
          aria-label={`Chunk ${chunk} in 3D`}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerUp}
          onPointerLeave={() => onHover(null)}
          onKeyDown={onKey}
          onContextMenu={onContext}
          onDoubleClick={onDoubleClick}
        />
        <canvas ref={overlay} className="world-3d-overlay we-3d-overlay" aria-hidden="true" />
        {warp.mark && (
          <WarpMenu mark={warp.mark} warpWhy={warpWhy} onClose={warp.close}>
            {menuAt && menuItems(menuAt, warp.close)}
          </WarpMenu>
        )}
        <ChunkNotes chunk={chunk} load={load} glError={glError} />
      </div>
      <p className="world-3d-hint muted">{HINT_3D}</p>
    </div>
  );
}

/** Labels over their world points, nearest last. */
function drawLabels(g: CanvasRenderingContext2D, labels: readonly Label3[], camera: Orbit, f: number, w: number, h: number) {
  g.save();
  g.font = "600 11px ui-monospace, monospace";
  g.textAlign = "center";
  g.textBaseline = "bottom";
  const shown = labels.flatMap((l) => {
    const p = projectMark(camera, f, w, h, l.at);
    return p ? [{ l, p }] : [];
  });
  shown.sort((a, b) => b.p.depth - a.p.depth);
  for (const { l, p } of shown) outlinedText(g, l.text, p.x, p.y, l.colour);
  g.restore();
}
