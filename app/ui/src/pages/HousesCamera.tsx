// The House workbench's game camera: the design as the town's field camera
// films it, drawn by the pages' one renderer from the sight's fixed view in
// the game's look, asked again 300 ms after a change and on every turn.

import { useEffect, useRef, useState } from "react";
import { Button } from "../components/ui";
import { invoke } from "../ipc/client";
import { toCommandError } from "../ipc/errors";
import { type CameraSight, facingName, hiddenCellCorners, type HouseDesign, sightEye, sightText, turnYaw } from "../logic/house";
import { decodeMesh, defaultOptions, type Mesh } from "../render3d";
import { ViewNotes } from "./Houses3D";
import { fitCanvas, useRenderer, useResized } from "./useRenderer";

/** The hidden walk cells crossed out over the picture. */
function drawHidden(c: HTMLCanvasElement | null, sight: CameraSight): void {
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
}

export function HouseCamera({ design }: { design: HouseDesign }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const overlay = useRef<HTMLCanvasElement>(null);
  const [yaw, setYaw] = useState(3584);
  const [mesh, setMesh] = useState<Mesh | null>(null);
  const [sight, setSight] = useState<CameraSight | null>(null);
  const [reading, setReading] = useState(true);
  const [failed, setFailed] = useState<string | null>(null);
  const [glError, setGlError] = useState<string | null>(null);
  const [frame, setFrame] = useState(0);
  const renderer = useRenderer(canvas, mesh, setGlError);
  const text = JSON.stringify(design);

  useEffect(() => {
    let live = true;
    setReading(true);
    const timer = setTimeout(() => {
      const d = JSON.parse(text);
      Promise.all([invoke<ArrayBuffer>("house_camera_mesh", { design: d, storey: null }), invoke<CameraSight>("house_camera_sight", { design: d, storey: null, yaw })])
        .then(([bytes, s]) => {
          if (!live) return;
          setMesh(decodeMesh(bytes));
          setSight(s);
          setFailed(null);
        })
        .catch((e) => live && setFailed(toCommandError(e).message))
        .finally(() => live && setReading(false));
    }, 300);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [text, yaw]);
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
      r.setOptions({ ...defaultOptions(), mode: "psx", look: "textured", focal: sight.camera.h, background: [0, 0, 0] });
      r.render();
      c.dataset.drawn = String(Number(c.dataset.drawn ?? "0") + 1);
      drawHidden(overlay.current, sight);
    });
    return () => cancelAnimationFrame(id);
  }, [mesh, sight, frame, renderer]);

  return (
    <div className="house-camera">
      <div className="house-camera-stage">
        <div className="house-camera-frame">
          <canvas ref={canvas} className="house-camera-canvas" aria-label="The game camera's view of the house" width={320} height={224} />
          <canvas ref={overlay} className="house-camera-overlay" aria-hidden />
        </div>
        <ViewNotes waiting={!mesh && !failed} waitingText="Building the view…" failed={glError ?? failed} />
      </div>
      <div className="house-status" role="status" aria-label="Game camera status">
        <span>
          Game camera · outside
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
