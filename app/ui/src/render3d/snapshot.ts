// Still pictures of meshes, drawn offscreen by the one renderer: a single
// canvas and GL context serve every picture, made when the first is asked,
// made again when the browser took the context back, and let go on
// `releaseSnapshots`, so a page of pictures holds no context while idle.

import { PRESETS } from "../logic/models";
import { decodeMesh, type Mesh } from "./blob";
import { defaultOptions, Renderer } from "./renderer";

const DEG = Math.PI / 180;
const FOCAL = 512;
const VIEW = PRESETS.find((p) => p.name === "Battle cam")!;

let held: Renderer | null = null;

function renderer(): Renderer {
  if (held && !held.gl.isContextLost()) return held;
  held = new Renderer(document.createElement("canvas"));
  return held;
}

/**
 * The mesh seen from the battle camera's angle, framed to fit, on a clear
 * background: a PNG data URL of `size` pixels square, or null when the mesh
 * has no polygons.
 */
export function snapshotMesh(mesh: Mesh, size: number): string | null {
  if (mesh.polys.count === 0) return null;
  // A context the browser takes back while drawing is made again once.
  try {
    return drawOnce(mesh, size);
  } catch (e) {
    if (!held?.gl.isContextLost()) throw e;
    return drawOnce(mesh, size);
  }
}

function drawOnce(mesh: Mesh, size: number): string {
  const r = renderer();
  r.canvas.width = size;
  r.canvas.height = size;
  // Far enough that the box's bounding sphere fills 90% of the picture, whichever way it is seen.
  const [x0, y0, z0, x1, y1, z1] = mesh.bbox;
  const radius = Math.max(16, Math.hypot(x1 - x0, y1 - y0, z1 - z0) / 2);
  r.setOptions({ ...defaultOptions(), mode: "full", look: "textured", focal: FOCAL, clear: "transparent", cull: false });
  r.view = null;
  r.camera = { target: [(x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2], yaw: VIEW.yaw * DEG, pitch: VIEW.pitch * DEG, distance: (radius * FOCAL) / (224 * 0.45) };
  r.setMesh(mesh);
  try {
    r.render();
    if (r.gl.isContextLost()) throw new Error("the graphics context was lost while drawing");
    return r.canvas.toDataURL("image/png");
  } finally {
    r.setMesh(null);
  }
}

/** A `TW3D` reply drawn by `snapshotMesh`. */
export function snapshotMeshBytes(bytes: ArrayBuffer, size: number): string | null {
  return snapshotMesh(decodeMesh(bytes), size);
}

/** Lets the pictures' GL context go; the next picture makes another. */
export function releaseSnapshots(): void {
  const gl = held?.gl;
  held = null;
  gl?.getExtension("WEBGL_lose_context")?.loseContext();
}
