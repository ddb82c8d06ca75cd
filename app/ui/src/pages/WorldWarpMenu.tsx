// The right-click warp menu of the World page's 3D views and the mark of the
// stand spot it found, drawn over the view by projecting its points with the
// view's camera.

import { type ReactNode, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { invoke } from "../ipc/client";
import { standSpotMenu } from "../logic/worldMap";
import { axes, eye, type Orbit, toView } from "../render3d";
import { createWarpMenuOpener, type StandMark, worldWarp } from "../stores/world";

export interface OpenMark extends StandMark {
  /** Where the menu stands in the view, in pixels. */
  x: number;
  y: number;
  /** The chunk's place in the view's world: added to the mark's points. */
  offset: [number, number];
}

/** The menu's state: `open` asks for the stand spot and shows the latest opening only. */
export function useWarpMenu() {
  const [mark, setMark] = useState<OpenMark | null>(null);
  const where = useRef<{ x: number; y: number; offset: [number, number] }>({ x: 0, y: 0, offset: [0, 0] });
  const opener = useMemo(
    () =>
      createWarpMenuOpener(
        (cmd, args) => invoke(cmd, args),
        (m) => setMark({ ...m, ...where.current }),
      ),
    [],
  );
  const open = (chunk: number, clicked: StandMark["clicked"], x: number, y: number, offset: [number, number] = [0, 0]) => {
    // Only the latest opening shows its menu, so its place is the one kept.
    where.current = { x, y, offset };
    void opener(chunk, clicked);
  };
  return { mark, open, close: () => setMark(null) };
}

/** The heading and the warp item, at the right-clicked place; a page may add its own items after it. */
export function WarpMenu({ mark, warpWhy, onClose, children }: { mark: OpenMark; warpWhy: string | null; onClose: () => void; children?: ReactNode }) {
  const root = useRef<HTMLDivElement>(null);
  const menu = standSpotMenu(mark.chunk, mark.spot, warpWhy === null);
  useEffect(() => {
    root.current?.querySelector<HTMLElement>("[role='menuitem']")?.focus();
    const onDown = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
    };
    window.addEventListener("mousedown", onDown);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("mousedown", onDown);
      window.removeEventListener("keydown", onKey);
    };
  }, [onClose]);
  const why = warpWhy ?? (mark.spot ? null : "There is no floor near here to stand on");
  // Kept inside the view: a menu that would pass its right or bottom edge opens left of or above the point.
  const [place, setPlace] = useState({ left: mark.x, top: mark.y });
  useLayoutEffect(() => {
    const el = root.current;
    const box = el?.parentElement;
    if (!el || !box) return;
    const fit = () => {
      const left = mark.x + el.offsetWidth > box.clientWidth ? Math.max(0, mark.x - el.offsetWidth) : mark.x;
      const top = mark.y + el.offsetHeight > box.clientHeight ? Math.max(0, mark.y - el.offsetHeight) : mark.y;
      setPlace((p) => (p.left === left && p.top === top ? p : { left, top }));
    };
    fit();
    const ro = new ResizeObserver(fit);
    ro.observe(box);
    return () => ro.disconnect();
  }, [mark.x, mark.y]);
  return (
    <div ref={root} className="world-warp-menu menu" role="menu" aria-label={menu.heading} style={place} data-x={mark.x} data-y={mark.y}>
      <p className="world-pop-title mono">{menu.heading}</p>
      <button
        type="button"
        role="menuitem"
        className="menu-item"
        aria-disabled={!menu.enabled}
        disabled={!menu.enabled}
        title={why ?? undefined}
        onClick={() => {
          if (!mark.spot) return;
          void worldWarp(mark.chunk, [mark.spot.x, mark.spot.z]);
          onClose();
        }}
      >
        Warp emulator here {menu.hint && <span className="muted">{menu.hint}</span>}
      </button>
      {children}
    </div>
  );
}

/**
 * The mark over the view: with a stand spot a square, a circle and a line up
 * in blue with "Knight lands here" (and a grey line from the clicked point
 * when the spot lies apart from it); without one a grey cross and "No floor
 * near here". `focalPx` is the pixels a unit spans at depth 1; drawn over
 * what the canvas holds.
 */
export function drawStandMark(ctx: CanvasRenderingContext2D, mark: OpenMark, camera: Orbit, focalPx: number, w: number, h: number): void {
  const project = (p: [number, number, number]) => {
    const [x, y, z] = toView(camera, p);
    return z > 1 ? { x: w / 2 + (x * focalPx) / z, y: h / 2 + (y * focalPx) / z, unit: Math.max(0.05, z / focalPx) } : null;
  };
  const [dx, dz] = mark.offset;
  const from = project([mark.clicked.x + dx, mark.clicked.h - 3, mark.clicked.z + dz]);
  const grey = "rgba(161,161,171,0.9)";
  const blue = "rgb(59,130,245)";
  const chip = (text: string, x: number, y: number, fill: string) => {
    ctx.font = "500 11px sans-serif";
    const tw = ctx.measureText(text).width + 10;
    ctx.fillStyle = fill;
    ctx.fillRect(x - tw / 2, y - 18, tw, 16);
    ctx.fillStyle = "#fff";
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    ctx.fillText(text, x, y - 10);
  };
  const cross = (p: { x: number; y: number }, half: number) => {
    ctx.beginPath();
    ctx.moveTo(p.x - half, p.y - half);
    ctx.lineTo(p.x + half, p.y + half);
    ctx.moveTo(p.x + half, p.y - half);
    ctx.lineTo(p.x - half, p.y + half);
    ctx.stroke();
  };
  ctx.lineWidth = 2;
  if (!mark.spot) {
    if (!from) return;
    ctx.strokeStyle = grey;
    cross(from, 7);
    chip("No floor near here", from.x, from.y - 12, "rgba(82,82,91,0.95)");
    return;
  }
  const at = project([mark.spot.x + dx, mark.spot.h - 3, mark.spot.z + dz]);
  if (!at) return;
  if (from && Math.hypot(mark.spot.x - mark.clicked.x, mark.spot.z - mark.clicked.z) > 8) {
    ctx.strokeStyle = grey;
    ctx.beginPath();
    ctx.moveTo(from.x, from.y);
    ctx.lineTo(at.x, at.y);
    ctx.stroke();
    cross(from, 6);
  }
  ctx.strokeStyle = blue;
  const radius = Math.max(20 / at.unit, 14);
  ctx.beginPath();
  ctx.arc(at.x, at.y, radius, 0, 2 * Math.PI);
  ctx.stroke();
  ctx.strokeRect(at.x - 16 / at.unit, at.y - 16 / at.unit, 32 / at.unit, 32 / at.unit);
  ctx.beginPath();
  ctx.moveTo(at.x, at.y);
  ctx.lineTo(at.x, at.y - 46);
  ctx.stroke();
  chip("Knight lands here", at.x, at.y - 46, getComputedStyle(document.documentElement).getPropertyValue("--accent").trim() || blue);
}

/** The point where the ray from the camera through view pixel (px, py) meets the plane of a polygon's first three corners. */
export function rayOnPolygon(camera: Orbit, focalPx: number, w: number, h: number, px: number, py: number, corners: [number, number, number][]): [number, number, number] | null {
  const { right, down, forward } = axes(camera);
  const dx = (px - w / 2) / focalPx, dy = (py - h / 2) / focalPx;
  const dir = [0, 1, 2].map((a) => forward[a] + right[a] * dx + down[a] * dy);
  const e = eye(camera);
  const [a, b, c] = corners;
  const u = [b[0] - a[0], b[1] - a[1], b[2] - a[2]], v = [c[0] - a[0], c[1] - a[1], c[2] - a[2]];
  const n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]];
  const along = n[0] * dir[0] + n[1] * dir[1] + n[2] * dir[2];
  if (Math.abs(along) < 1e-9) return null;
  const t = (n[0] * (a[0] - e[0]) + n[1] * (a[1] - e[1]) + n[2] * (a[2] - e[2])) / along;
  return t > 0 ? [e[0] + t * dir[0], e[1] + t * dir[1], e[2] + t * dir[2]] : null;
}
