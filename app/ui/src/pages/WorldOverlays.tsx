// The 3D views' overlays: the row of toggles and what the overworld view
// draws over its picture on a 2D layer (chunk borders, tints, id labels, the
// selected chunk's tag and the wireframe), each point projected with the
// view's camera.

import { type OverworldRecord, type OverworldScene } from "../logic/overworldScene";
import { borderedChunks, borderLoop, chunkTag, idOpacity, idShown, type Overlays, wireOpacity } from "../logic/worldMap";
import { type Mesh, type Orbit, poly, toView } from "../render3d";

/** The row of overlay toggles; `tint` only in the overworld view. */
export function OverlayToggles({
  overlays,
  onChange,
  tint,
  disabledWhy,
  bordersWhy,
}: {
  overlays: Overlays;
  onChange: (o: Overlays) => void;
  tint: boolean;
  disabledWhy: string | null;
  bordersWhy: string | null;
}) {
  const toggle = (label: string, on: boolean, flip: () => void, why: string | null) => (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      className={on && !why ? "is-on" : undefined}
      disabled={why !== null}
      title={why ?? undefined}
      onClick={flip}
    >
      {label}
    </button>
  );
  return (
    <div className="seg world-overlays" role="group" aria-label="Overlays">
      {toggle("Borders", overlays.borders, () => onChange({ ...overlays, borders: !overlays.borders }), disabledWhy ?? bordersWhy)}
      {toggle("Ids", overlays.ids, () => onChange({ ...overlays, ids: !overlays.ids }), disabledWhy)}
      {toggle("Wireframe", overlays.wire !== "off", () => onChange({ ...overlays, wire: overlays.wire === "off" ? "over" : "off" }), disabledWhy)}
      {overlays.wire !== "off" &&
        !disabledWhy &&
        (["over", "only"] as const).map((w) => (
          <button key={w} type="button" role="radio" aria-checked={overlays.wire === w} className={overlays.wire === w ? "is-on" : undefined} onClick={() => onChange({ ...overlays, wire: w })}>
            {w === "over" ? "Over" : "Only"}
          </button>
        ))}
      {tint && toggle("Tint", overlays.tint, () => onChange({ ...overlays, tint: !overlays.tint }), disabledWhy)}
    </div>
  );
}

type P3 = [number, number, number];

/** Projects world points into a view of w by h pixels; null behind the near distance. */
export function projector(camera: Orbit, focalPx: number, w: number, h: number) {
  return (p: P3): { x: number; y: number; z: number } | null => {
    const [x, y, z] = toView(camera, p);
    return z > 1 ? { x: w / 2 + (x * focalPx) / z, y: h / 2 + (y * focalPx) / z, z } : null;
  };
}

/** Each undirected edge of a chunk's scene polygons once, as pairs of vertex numbers of the scene. */
export function chunkEdges(scene: OverworldScene, r: OverworldRecord): Uint32Array {
  const seen = new Set<number>();
  const out: number[] = [];
  const add = (a: number, b: number) => {
    const key = Math.min(a, b) * 65536 + Math.max(a, b);
    if (seen.has(key)) return;
    seen.add(key);
    out.push(r.firstVertex + a, r.firstVertex + b);
  };
  let at = r.firstIndex;
  for (let q = 0; q < r.quads; q++, at += 4) {
    const [a, b, c, d] = [0, 1, 2, 3].map((k) => scene.indices[at + k]);
    add(a, b);
    add(b, d);
    add(d, c);
    add(c, a);
  }
  for (let t = 0; t < r.tris; t++, at += 3) {
    const [a, b, c] = [0, 1, 2].map((k) => scene.indices[at + k]);
    add(a, b);
    add(b, c);
    add(c, a);
  }
  return Uint32Array.from(out);
}

const SELECTED = "rgb(6, 109, 235)";
const SELECTED_FILL = "rgba(6, 109, 235, 0.16)";

export interface OverworldOverlay {
  scene: OverworldScene;
  records: readonly OverworldRecord[];
  /** The chunks the renderer drew this frame. */
  drawn: readonly number[];
  selected: number;
  hovered: number | null;
  labels: ReadonlyMap<number, string>;
  overlays: Overlays;
  /** The wireframe's edges per chunk, built on first use. */
  edges: Map<number, Uint32Array>;
}

/** Draws the overworld's overlays; the canvas is cleared first. */
export function drawOverworldOverlay(ctx: CanvasRenderingContext2D, o: OverworldOverlay, camera: Orbit, focalPx: number, w: number, h: number): void {
  ctx.clearRect(0, 0, w, h);
  const project = projector(camera, focalPx, w, h);
  const byId = new Map(o.records.map((r) => [r.id, r]));
  const index = new Map(o.scene.records.map((r, i) => [r.id, i]));
  // Borders, and the tint under them.
  const bordered = borderedChunks(o.overlays, o.drawn, o.selected, o.hovered);
  for (const id of bordered) {
    const r = byId.get(id);
    const i = index.get(id);
    if (!r || i === undefined) continue;
    const samples = o.scene.edgeSamples;
    const edges = o.scene.edges.subarray(i * 4 * samples, (i + 1) * 4 * samples);
    const loop = borderLoop(edges, samples, o.scene.edgeStep || 32, r.ground).map(([x, y, z]) => project([r.originX + x, y, r.originZ + z]));
    if (loop.some((p) => p === null)) continue;
    ctx.beginPath();
    loop.forEach((p, k) => (k === 0 ? ctx.moveTo(p!.x, p!.y) : ctx.lineTo(p!.x, p!.y)));
    ctx.closePath();
    if (id === o.selected) {
      ctx.fillStyle = SELECTED_FILL;
      ctx.fill();
    } else if (o.overlays.tint) {
      ctx.fillStyle = `hsla(${(id * 137.508) % 360}, 70%, 55%, 0.22)`;
      ctx.fill();
    }
    ctx.lineWidth = id === o.selected ? 2 : 1;
    ctx.strokeStyle = id === o.selected ? SELECTED : id === o.hovered ? "rgba(255, 255, 255, 0.85)" : "rgba(255, 255, 255, 0.3)";
    ctx.stroke();
  }
  // The wireframe of chunks near enough to span 110 pixels.
  if (o.overlays.wire !== "off") {
    ctx.lineWidth = 1;
    for (const id of o.drawn) {
      const r = byId.get(id);
      if (!r) continue;
      const centre = project([r.originX, r.ground, r.originZ]);
      if (!centre) continue;
      const alpha = wireOpacity((4096 * focalPx) / centre.z);
      if (alpha <= 0) continue;
      let edges = o.edges.get(id);
      if (!edges) {
        edges = chunkEdges(o.scene, r);
        o.edges.set(id, edges);
      }
      const pos = o.scene.positions;
      ctx.strokeStyle = `rgba(226, 232, 240, ${0.7 * alpha})`;
      ctx.beginPath();
      for (let e = 0; e < edges.length; e += 2) {
        const a = project([r.originX + pos[3 * edges[e]], pos[3 * edges[e] + 1], r.originZ + pos[3 * edges[e] + 2]]);
        const b = project([r.originX + pos[3 * edges[e + 1]], pos[3 * edges[e + 1] + 1], r.originZ + pos[3 * edges[e + 1] + 2]]);
        if (!a || !b) continue;
        ctx.moveTo(a.x, a.y);
        ctx.lineTo(b.x, b.y);
      }
      ctx.stroke();
    }
  }
  ctx.font = "500 11px ui-monospace, SFMono-Regular, Menlo, monospace";
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  const chip = (text: string, x: number, y: number, fill: string, alpha: number) => {
    const tw = ctx.measureText(text).width + 8;
    ctx.globalAlpha = alpha;
    ctx.fillStyle = fill;
    ctx.beginPath();
    ctx.roundRect(x - tw / 2, y - 8, tw, 16, 3);
    ctx.fill();
    ctx.fillStyle = "#fff";
    ctx.fillText(text, x, y);
    ctx.globalAlpha = 1;
  };
  // Id labels, far to near.
  if (o.overlays.ids) {
    const labels: { id: number; x: number; y: number; z: number; a: number }[] = [];
    for (const r of o.records) {
      if (r.id === o.selected || r.quads + r.tris === 0) continue;
      const p = project([r.originX, r.ground - 60, r.originZ]);
      if (!p) continue;
      const a = idOpacity(p.z, h);
      if (idShown(a, p.x, p.y, w, h)) labels.push({ id: r.id, x: p.x, y: p.y, z: p.z, a });
    }
    labels.sort((a, b) => b.z - a.z);
    for (const l of labels) chip(String(l.id), l.x, l.y, "rgba(17, 17, 19, 0.72)", l.a);
  }
  // The selected chunk's tag.
  const sel = byId.get(o.selected);
  const at = sel && project([sel.originX, sel.ground - 200, sel.originZ]);
  if (sel && at) chip(chunkTag(sel.id, o.labels.get(sel.id)), at.x, at.y, SELECTED, 1);
}

/** Each undirected edge of a mesh's polygons once (quads along corners 0, 1, 3, 2), as pairs of vertex numbers. */
export function meshEdges(mesh: Mesh): Uint32Array {
  const seen = new Set<number>();
  const out: number[] = [];
  for (let i = 0; i < mesh.polys.count; i++) {
    const n = poly.n(mesh.polys, i);
    const ring = n === 4 ? [0, 1, 3, 2] : [0, 1, 2];
    ring.forEach((k, j) => {
      const a = poly.vertex(mesh.polys, i, k), b = poly.vertex(mesh.polys, i, ring[(j + 1) % ring.length]);
      const key = Math.min(a, b) * 65536 + Math.max(a, b);
      if (seen.has(key)) return;
      seen.add(key);
      out.push(a, b);
    });
  }
  return Uint32Array.from(out);
}

/** The mean of a polygon's corners. */
export function polygonCentre(mesh: Mesh, i: number): P3 {
  const n = Math.max(3, Math.min(4, poly.n(mesh.polys, i)));
  const c: P3 = [0, 0, 0];
  for (let k = 0; k < n; k++) {
    const v = poly.vertex(mesh.polys, i, k);
    for (let a = 0; a < 3; a++) c[a] += mesh.verts[4 * v + a] / n;
  }
  return c;
}

/** Draws the chunk view's overlays: the chunk's square at its box's lowest level, the wireframe and the "chunk {}" tag. */
export function drawChunkOverlay(
  ctx: CanvasRenderingContext2D,
  mesh: Mesh,
  chunk: number,
  overlays: Overlays,
  wire: Uint32Array | null,
  camera: Orbit,
  focalPx: number,
  w: number,
  h: number,
): void {
  const project = projector(camera, focalPx, w, h);
  const b = mesh.bbox;
  if (overlays.borders) {
    const y = b[4];
    const loop = ([[-2048, 2048], [2048, 2048], [2048, -2048], [-2048, -2048]] as const).map(([x, z]) => project([x, y, z]));
    if (loop.every((p) => p !== null)) {
      ctx.beginPath();
      loop.forEach((p, k) => (k === 0 ? ctx.moveTo(p!.x, p!.y) : ctx.lineTo(p!.x, p!.y)));
      ctx.closePath();
      ctx.lineWidth = 2;
      ctx.strokeStyle = SELECTED;
      ctx.stroke();
    }
  }
  if (overlays.wire !== "off" && wire) {
    const centre = project([(b[0] + b[3]) / 2, (b[1] + b[4]) / 2, (b[2] + b[5]) / 2]);
    const alpha = centre ? wireOpacity((4096 * focalPx) / centre.z) : 1;
    if (alpha > 0) {
      ctx.lineWidth = 1;
      ctx.strokeStyle = `rgba(226, 232, 240, ${0.7 * alpha})`;
      ctx.beginPath();
      const v = mesh.verts;
      for (let e = 0; e < wire.length; e += 2) {
        const p = project([v[4 * wire[e]], v[4 * wire[e] + 1], v[4 * wire[e] + 2]]);
        const q = project([v[4 * wire[e + 1]], v[4 * wire[e + 1] + 1], v[4 * wire[e + 1] + 2]]);
        if (!p || !q) continue;
        ctx.moveTo(p.x, p.y);
        ctx.lineTo(q.x, q.y);
      }
      ctx.stroke();
    }
  }
  if (overlays.ids) {
    const at = project([(b[0] + b[3]) / 2, b[1] - 120, (b[2] + b[5]) / 2]);
    if (at) {
      ctx.font = "500 11px ui-monospace, SFMono-Regular, Menlo, monospace";
      ctx.textAlign = "center";
      ctx.textBaseline = "middle";
      const text = `chunk ${chunk}`;
      const tw = ctx.measureText(text).width + 8;
      ctx.fillStyle = "rgba(17, 17, 19, 0.72)";
      ctx.beginPath();
      ctx.roundRect(at.x - tw / 2, at.y - 8, tw, 16, 3);
      ctx.fill();
      ctx.fillStyle = "#fff";
      ctx.fillText(text, at.x, at.y);
    }
  }
}
