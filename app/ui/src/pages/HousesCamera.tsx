// The House workbench's game camera: the design as the town's field camera
// films it, drawn by the pages' one renderer from the sight's fixed view in
// the game's look, asked again 300 ms after a change and on every turn.

import { useEffect, useRef, useState } from "react";
import { Button } from "../components/ui";
import { invoke } from "../ipc/client";
import { toCommandError } from "../ipc/errors";
import { render3dModel, render3dModelPoses } from "../ipc/textures";
import { type CameraSight, facingName, hiddenCellCorners, type HouseDesign, sightEye, sightFloorPoint, sightText, turnYaw, walkCellOf } from "../logic/house";
import { applyPoses, decodeMesh, decodePoses, defaultOptions, type Instance, type Mesh } from "../render3d";
import { insideStoreyName } from "../logic/houseInside";
import { ViewNotes } from "./Houses3D";
import { house3dWhy } from "../logic/missingData";
import { fitCanvas, useRenderer, useResized } from "./useRenderer";

const KNIGHT = "sys/6#knight";
type Knight = { mesh: Mesh; verts: Int16Array | Float32Array };
let knightOnce: Promise<Knight | null> | null = null;

/** The Knight's model, posed in its first pose, read once; null when the disc doesn't give it. */
function useKnight(): Knight | null {
  const [knight, setKnight] = useState<Knight | null>(null);
  useEffect(() => {
    let live = true;
    knightOnce ??= Promise.all([render3dModel(KNIGHT), render3dModelPoses(KNIGHT)]).then(
      ([m, p]) => {
        const mesh = decodeMesh(m);
        const poses = decodePoses(p);
        return { mesh, verts: poses.poses.length ? applyPoses(mesh.verts as Int16Array, mesh.vertexCount, poses, 1, 256, 1, 256, true) : mesh.verts };
      },
      () => {
        knightOnce = null;
        return null;
      },
    );
    void knightOnce.then((k) => live && setKnight(k));
    return () => {
      live = false;
    };
  }, []);
  return knight;
}

/** The hidden walk cells crossed out over the picture, and the Knight's walk cell outlined. */
function drawHidden(c: HTMLCanvasElement | null, sight: CameraSight, at: [number, number, number] | null): void {
  if (!c) return;
  const [w, h] = fitCanvas(c);
  const g = c.getContext("2d");
  if (!g) return;
  g.clearRect(0, 0, w, h);
  const k = w / 320;
  g.strokeStyle = "rgba(255, 80, 80, 0.9)";
  g.lineWidth = Math.max(1, k);
  let crossed = 0;
  for (const cell of sight.hidden) {
    const q = hiddenCellCorners(sight, cell);
    if (!q) continue;
    const [a, b, cc, d] = q.map(([x, y]) => [x * k, y * (h / 224)] as const);
    g.beginPath();
    g.moveTo(...a);
    g.lineTo(...cc);
    g.moveTo(...b);
    g.lineTo(...d);
    g.stroke();
    crossed += 1;
  }
  c.dataset.crossed = String(crossed);
  if (at) {
    const q = hiddenCellCorners(sight, walkCellOf(at[0], at[2]));
    if (q) {
      g.strokeStyle = "rgba(120, 200, 255, 0.95)";
      g.beginPath();
      q.forEach(([x, y], i) => (i ? g.lineTo(x * k, y * (h / 224)) : g.moveTo(x * k, y * (h / 224))));
      g.closePath();
      g.stroke();
    }
  }
}

export function HouseCamera({ design, storey = null }: { design: HouseDesign; storey?: number | null }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const overlay = useRef<HTMLCanvasElement>(null);
  const [yaw, setYaw] = useState(3584);
  const [mesh, setMesh] = useState<Mesh | null>(null);
  const [sight, setSight] = useState<CameraSight | null>(null);
  const [reading, setReading] = useState(true);
  const [failed, setFailed] = useState<string | null>(null);
  const [details, setDetails] = useState<string | null>(null);
  const [glError, setGlError] = useState<string | null>(null);
  const [frame, setFrame] = useState(0);
  const renderer = useRenderer(canvas, mesh, setGlError);
  const text = JSON.stringify(design);
  const knight = useKnight();
  const [pointer, setPointer] = useState<[number, number, number] | null>(null);
  const placed = useRef<Instance[] | null>(null);
  // The Knight stands beside the house as a second instance of the renderer.
  useEffect(() => {
    const r = renderer.current;
    if (!r || !mesh) return;
    if (!knight) {
      placed.current = null;
      return;
    }
    placed.current = [
      { mesh, position: [0, 0, 0], rotY: 0 },
      { mesh: knight.mesh, position: [0, 0, 0], rotY: 0 },
    ];
    r.setInstances(placed.current);
    r.setVertices(knight.verts, 1);
  }, [mesh, knight, renderer]);

  useEffect(() => {
    let live = true;
    setReading(true);
    const timer = setTimeout(() => {
      const d = JSON.parse(text);
      Promise.all([invoke<ArrayBuffer>("house_camera_mesh", { design: d, storey }), invoke<CameraSight>("house_camera_sight", { design: d, storey, yaw })])
        .then(([bytes, s]) => {
          if (!live) return;
          setMesh(decodeMesh(bytes));
          setSight(s);
          setFailed(null);
          setDetails(null);
        })
        .catch((e) => {
          if (!live) return;
          const why = house3dWhy(toCommandError(e), storey !== null, "The game camera view");
          setFailed(why.message);
          setDetails(why.details);
        })
        .finally(() => live && setReading(false));
    }, 300);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [text, yaw, storey]);
  // Leaving the view clears the sight.
  useEffect(() => () => setSight(null), []);

  useResized(canvas, () => setFrame((f) => f + 1));
  useEffect(() => {
    const c = canvas.current, r = renderer.current;
    if (!c || !r || !mesh || !sight) return;
    const id = requestAnimationFrame(() => {
      fitCanvas(c);
      const [right, down, forward] = sight.rotation;
      r.view = { eye: sightEye(sight), right, down, forward, near: 16, far: 30000 };
      const stand = pointer ?? [sight.centre[0], sight.floor, sight.centre[1]];
      if (placed.current) {
        placed.current[1].position = stand;
        placed.current[1].rotY = -(yaw / 4096) * 2 * Math.PI;
      }
      c.dataset.knight = placed.current ? `${stand[0]},${stand[2]}` : "";
      r.setOptions({ ...defaultOptions(), mode: "psx", look: "textured", focal: sight.camera.h, background: [0, 0, 0] });
      r.render();
      c.dataset.drawn = String(Number(c.dataset.drawn ?? "0") + 1);
      drawHidden(overlay.current, sight, placed.current ? stand : null);
    });
    return () => cancelAnimationFrame(id);
  }, [mesh, sight, frame, renderer, knight, pointer, yaw]);

  return (
    <div className="house-camera">
      <div className="house-camera-stage">
        <div
          className="house-camera-frame"
          onPointerMove={(e) => {
            if (!sight) return;
            const b = e.currentTarget.getBoundingClientRect();
            setPointer(sightFloorPoint(sight, ((e.clientX - b.left) / b.width) * 320, ((e.clientY - b.top) / b.height) * 224));
          }}
          onPointerLeave={() => setPointer(null)}
        >
          <canvas ref={canvas} className="house-camera-canvas" aria-label="The game camera's view of the house" width={320} height={224} />
          <canvas ref={overlay} className="house-camera-overlay" aria-hidden />
        </div>
        <ViewNotes waiting={!mesh && !failed} waitingText="Building the view…" failed={glError ?? failed} details={glError ? null : details} />
      </div>
      <div className="house-status" role="status" aria-label="Game camera status">
        <span>
          Game camera · {storey === null ? "outside" : insideStoreyName(storey).toLowerCase()}
          {reading && mesh ? " · Reading the house…" : ""}
          {sight && <span title="Hatched cells: standing there, the Knight is out of the camera's sight"> · {sightText(sight)}</span>}
        </span>
        <span className="house-zoom">
          <Button variant="ghost" onClick={() => setYaw((y) => turnYaw(y, -1))}>
            Turn left (L1)
          </Button>
          Facing {facingName(yaw)}
          <Button variant="ghost" onClick={() => setYaw((y) => turnYaw(y, 1))}>
            Turn right (R1)
          </Button>
        </span>
      </div>
    </div>
  );
}
