// The House workbench's 3D view: the mesh the back end builds from the
// design and the disc's textures, drawn by the pages' one renderer, asked
// again 300 ms after the design changes, starting at yaw 30 outside and −30 inside.

import { useEffect, useRef, useState } from "react";
import { Spinner } from "../components/ui";
import { invoke } from "../ipc/client";
import { toCommandError } from "../ipc/errors";
import { limitChunkOrbit } from "../logic/overworldCamera";
import { type HouseDesign, houseViewFrame } from "../logic/house";
import { house3dWhy } from "../logic/missingData";
import { decodeMesh, defaultOptions, type Mesh, type Orbit } from "../render3d";
import { fitCanvas, useRenderer, useResized } from "./useRenderer";
import { useOrbitDrag, useWheelDistance } from "./worldOrbit";

const BACKGROUND: [number, number, number] = [17, 17, 19];
export const ORBIT_HINT = "Drag to orbit · Shift-drag to pan · Wheel to zoom";

/** A view's wait while its first mesh is built, or the sentence of why it can't be drawn. */
export function ViewNotes({ waiting, waitingText, failed, details = null }: { waiting: boolean; waitingText: string; failed: string | null; details?: string | null }) {
  return (
    <>
      {waiting && (
        <div className="house-3d-note">
          <Spinner /> {waitingText}
        </div>
      )}
      {failed && (
        <div className="house-3d-note" role="alert">
          {failed}
          {details && <div className="error-details mono">{details}</div>}
        </div>
      )}
    </>
  );
}

/** The house from outside, or with `storey` the inside of that storey. */
export function House3D({ design, storey = null }: { design: HouseDesign; storey?: number | null }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [mesh, setMesh] = useState<Mesh | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [details, setDetails] = useState<string | null>(null);
  const [glError, setGlError] = useState<string | null>(null);
  const [camera, setCamera] = useState<Orbit | null>(null);
  const [frame, setFrame] = useState(0);
  const renderer = useRenderer(canvas, mesh, setGlError);
  const text = JSON.stringify(design);

  useEffect(() => {
    let live = true;
    const timer = setTimeout(() => {
      (storey === null ? invoke<ArrayBuffer>("house_design_preview", { design: JSON.parse(text) }) : invoke<ArrayBuffer>("house_inside_preview", { design: JSON.parse(text), storey }))
        .then((reply) => {
          if (!live) return;
          const m = decodeMesh(reply);
          setMesh(m);
          setFailed(null);
          setDetails(null);
          setCamera((c) => c ?? houseViewFrame(m.bbox, storey !== null));
        })
        .catch((e) => {
          if (!live) return;
          // What can't be seen and what still works in a sentence, the back end's words under it.
          const why = house3dWhy(toCommandError(e), storey !== null);
          setFailed(why.message);
          setDetails(why.details);
        });
    }, 300);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [text, storey]);

  useResized(canvas, () => setFrame((f) => f + 1));
  useWheelDistance(canvas, setCamera, limitChunkOrbit);

  useEffect(() => {
    const c = canvas.current, r = renderer.current;
    if (!c || !r || !camera || !mesh) return;
    const id = requestAnimationFrame(() => {
      fitCanvas(c);
      r.setOptions({ ...defaultOptions(), mode: "full", look: "textured", focal: 256, background: BACKGROUND });
      r.camera = camera;
      r.render();
      c.dataset.drawn = String(Number(c.dataset.drawn ?? "0") + 1);
      c.dataset.polygons = String(mesh.polys.count);
    });
    return () => cancelAnimationFrame(id);
  }, [camera, mesh, frame, renderer]);

  const { onDown, onMove, onUp } = useOrbitDrag(camera, setCamera, limitChunkOrbit);

  return (
    <div className="house-3d">
      <canvas ref={canvas} className="house-3d-canvas" aria-label="3D view of the house" data-chunk={storey === null ? 1328 : 1330 + storey} onPointerDown={onDown} onPointerMove={onMove} onPointerUp={onUp} />
      <ViewNotes waiting={!mesh && !failed} waitingText="Building the house…" failed={glError ?? failed} details={glError ? null : details} />
      <div className="house-3d-hint">{ORBIT_HINT}</div>
    </div>
  );
}
