// The inside plan: the shown storey of the open design drawn on a canvas in
// half-modules, with its rooms in their tints, outside and inner walls,
// doorways, the walls of the storey below dashed, stairs, the cellar hatch,
// furniture and residents with their routes; pointer presses and drags are
// handed to the page as plan points in modules.

import { useEffect, type PointerEvent as ReactPointerEvent } from "react";
import type { Cell, HouseDesign, HouseProblem, PropEntry } from "../logic/house";
import {
  fullInside,
  insideExtent,
  insideStep,
  insideStoreyName,
  pieceCells,
  roomName,
  roomSize,
  stepToward,
  storeyArea,
  storeyProblemCells,
  storeyRooms,
  tintRgb,
  wallCells,
} from "../logic/houseInside";
import { clearedContext, drawTurned, type PlanHandlers, type PlanPoint, planPointer, usePlanCanvas } from "./HousesParts";

const LEFT = 28;
const TOP = 56;

/** What the inside plan has selected. */
export type InsideSelection = { kind: "room"; storey: number; key: Cell } | { kind: "piece"; index: number } | { kind: "stair"; index: number } | { kind: "hatch" } | { kind: "resident"; index: number } | null;

export type InsideBand = { kind: "walls"; walls: { at: Cell; along: "x" | "z"; ok: boolean }[] } | { kind: "outline"; at: Cell; size: Cell } | { kind: "stair"; cells: Cell[]; ok: boolean } | null;

export const NO_INSIDE = "Draw an inner wall (Rooms, I), put down stairs (S) or furniture (F), and the house gets an inside: once placed, each storey is built into a new area of its own.";

/** The smallest module of the inside plan, in pixels at 100%. */
const MIN_INSIDE_MODULE = 24;

export function insideModuleSize(width: number, height: number, cols: number, rows: number, zoom: number): number {
  return Math.max(MIN_INSIDE_MODULE, Math.floor(Math.min((width - 56) / cols, (height - 84) / rows))) * zoom;
}

const hk = (c: Cell) => `${c[0]},${c[1]}`;

export function InsidePlan({
  design,
  storey,
  zoom,
  pieces,
  pictures,
  selected,
  band,
  problems = [],
  onDown,
  onDrag,
  onUp,
  onHover,
}: {
  design: HouseDesign;
  /** The check's problems; those naming a module this storey covers are marked in red. */
  problems?: HouseProblem[];
  storey: number;
  zoom: number;
  pieces: PropEntry[];
  /** The pieces' pictures, by item. */
  pictures: Record<string, HTMLImageElement>;
  /** What inside mode has selected: a room is marked by its key on the shown storey. */
  selected: InsideSelection;
  band: InsideBand;
} & PlanHandlers) {
  const { canvas, size, pressed } = usePlanCanvas();
  const ext = insideExtent(design);
  const cols = ext.endX - ext.minX, rows = ext.endZ - ext.minZ;

  const unit = () => {
    const c = canvas.current!;
    return insideModuleSize(c.clientWidth, c.clientHeight, cols, rows, zoom);
  };
  const toPlan = (e: ReactPointerEvent<HTMLCanvasElement>): PlanPoint => {
    const r = e.currentTarget.getBoundingClientRect();
    const u = unit();
    return { x: ext.minX + (e.clientX - r.left - LEFT) / u, z: ext.endZ - (e.clientY - r.top - TOP) / u, shift: e.shiftKey };
  };

  useEffect(() => {
    const c = canvas.current;
    if (!c) return;
    const g = clearedContext(c);
    if (!g) return;
    const u = insideModuleSize(c.clientWidth, c.clientHeight, cols, rows, zoom);
    c.dataset.module = String(u);
    const hu = u / 2;
    // Half-module coordinates to pixels: x to the east, z to the north.
    const X = (hx: number) => LEFT + (hx / 2 - ext.minX) * u;
    const Z = (hz: number) => TOP + (ext.endZ - hz / 2) * u;
    const css = getComputedStyle(c);
    const ink = css.getPropertyValue("--text-muted").trim() || "#888";
    const text = css.getPropertyValue("--text").trim() || "#ddd";
    g.fillStyle = css.getPropertyValue("--surface-2").trim() || "#202024";
    g.fillRect(X(2 * ext.minX), Z(2 * ext.endZ), cols * u, rows * u);

    const inside = fullInside(design.inside);
    const n = insideStep(inside.scale);
    const area = storeyArea(design, storey);
    const rooms = storeyRooms(design, storey);

    // Rooms: each half-module in its room's tint, brightened.
    for (const room of rooms) {
      const set = room.set >= 0 ? inside.rooms[room.set] : undefined;
      const [r, gg, b] = tintRgb(set?.tint ?? (storey < 0 ? { kind: "dim" } : { kind: "daylight" })).map((v) => Math.min(255, Math.round(v * 1.7)));
      const chosen = selected?.kind === "room" && selected.key[0] === room.key[0] && selected.key[1] === room.key[1];
      g.fillStyle = `rgba(${r}, ${gg}, ${b}, ${chosen ? 0.75 : 0.45})`;
      for (const [hx, hz] of room.cells) g.fillRect(X(hx), Z(hz + 1), hu, hu);
    }

    // Grid: half-module lines, module lines, numbers.
    g.lineWidth = 1;
    for (let i = 2 * ext.minX; i <= 2 * ext.endX; ++i) {
      g.strokeStyle = i % 2 === 0 ? "rgba(160,160,170,0.35)" : "rgba(160,160,170,0.12)";
      g.beginPath();
      g.moveTo(X(i), Z(2 * ext.minZ));
      g.lineTo(X(i), Z(2 * ext.endZ));
      g.stroke();
    }
    for (let i = 2 * ext.minZ; i <= 2 * ext.endZ; ++i) {
      g.strokeStyle = i % 2 === 0 ? "rgba(160,160,170,0.35)" : "rgba(160,160,170,0.12)";
      g.beginPath();
      g.moveTo(X(2 * ext.minX), Z(i));
      g.lineTo(X(2 * ext.endX), Z(i));
      g.stroke();
    }
    g.fillStyle = ink;
    g.font = "11px sans-serif";
    g.textAlign = "center";
    for (let i = ext.minX; i <= ext.endX; ++i) g.fillText(String(i), X(2 * i), TOP - 8);
    g.textAlign = "right";
    for (let i = ext.minZ; i <= ext.endZ; ++i) g.fillText(String(i), LEFT - 6, Z(2 * i) + 4);

    // Outside walls: every edge of the storey's area that faces off it.
    g.strokeStyle = storey < 0 ? "#6b5a48" : "#5a3a1c";
    g.lineWidth = 4;
    g.beginPath();
    for (const k of area) {
      const [hx, hz] = k.split(",").map(Number);
      if (!area.has(hk([hx, hz + 1]))) (g.moveTo(X(hx), Z(hz + 1)), g.lineTo(X(hx + 1), Z(hz + 1)));
      if (!area.has(hk([hx, hz - 1]))) (g.moveTo(X(hx), Z(hz)), g.lineTo(X(hx + 1), Z(hz)));
      if (!area.has(hk([hx - 1, hz]))) (g.moveTo(X(hx), Z(hz)), g.lineTo(X(hx), Z(hz + 1)));
      if (!area.has(hk([hx + 1, hz]))) (g.moveTo(X(hx + 1), Z(hz)), g.lineTo(X(hx + 1), Z(hz + 1)));
    }
    g.stroke();

    const segment = (w: { at: Cell; along: "x" | "z" }): [number, number, number, number] => (w.along === "x" ? [X(w.at[0]), Z(w.at[1]), X(w.at[0] + 1), Z(w.at[1])] : [X(w.at[0]), Z(w.at[1]), X(w.at[0]), Z(w.at[1] + 1)]);

    // The storey below's inner walls, dashed.
    g.setLineDash([4, 4]);
    g.strokeStyle = "rgba(200,200,210,0.45)";
    g.lineWidth = 2;
    for (const w of inside.walls.filter((x) => x.storey === storey - 1)) {
      const [x0, y0, x1, y1] = segment(w);
      g.beginPath();
      g.moveTo(x0, y0);
      g.lineTo(x1, y1);
      g.stroke();
    }
    g.setLineDash([]);

    // Stairs that start or end here.
    inside.stairs.forEach((s, i) => {
      if (s.storey !== storey && s.storey + 1 !== storey) return;
      const head = stepToward(s.at, s.rises);
      const x0 = Math.min(s.at[0], head[0]), z0 = Math.min(s.at[1], head[1]);
      const x1 = Math.max(s.at[0], head[0]) + 1, z1 = Math.max(s.at[1], head[1]) + 1;
      g.fillStyle = selected?.kind === "stair" && selected.index === i ? "rgba(120,150,230,0.8)" : "rgba(150,120,80,0.85)";
      g.fillRect(X(x0), Z(z1), X(x1) - X(x0), Z(z0) - Z(z1));
      g.strokeStyle = "#2b2016";
      g.lineWidth = 1;
      for (let k = 1; k < 6; ++k) {
        g.beginPath();
        if (s.rises === "north" || s.rises === "south") (g.moveTo(X(x0), Z(z0 + ((z1 - z0) * k) / 6)), g.lineTo(X(x1), Z(z0 + ((z1 - z0) * k) / 6)));
        else (g.moveTo(X(x0 + ((x1 - x0) * k) / 6), Z(z0)), g.lineTo(X(x0 + ((x1 - x0) * k) / 6), Z(z1)));
        g.stroke();
      }
      g.fillStyle = text;
      g.textAlign = "center";
      const up = s.storey === storey;
      g.fillText(`${up ? "↑ " : "↓ "}${insideStoreyName(up ? s.storey + 1 : s.storey)}`, (X(x0) + X(x1)) / 2, (Z(z0) + Z(z1)) / 2 + 4);
    });

    // The cellar hatch.
    const hatch = inside.cellar?.hatch;
    if (storey < 0 && hatch) {
      g.fillStyle = selected?.kind === "hatch" ? "rgba(120,150,230,0.8)" : "rgba(140,100,60,0.9)";
      g.fillRect(X(2 * hatch.at[0]), Z(2 * hatch.at[1] + 2), u, u);
      g.fillStyle = text;
      g.textAlign = "center";
      g.fillText("↑ Hatch", X(2 * hatch.at[0] + 1), Z(2 * hatch.at[1] + 1) + 4);
    }

    // Furniture: a box over its cells with the first letters of its name, and an action badge.
    const cell = (v: number) => (v / n) * hu;
    inside.furniture.forEach((p, i) => {
      if (p.storey !== storey) return;
      const e = pieces.find((x) => x.id === p.item) ?? { id: p.item, name: p.item, w: 1, h: 1, polygons: 0 };
      const cells = pieceCells(p, e);
      const cx0 = Math.min(...cells.map((c) => c[0])), cz0 = Math.min(...cells.map((c) => c[1]));
      const cx1 = Math.max(...cells.map((c) => c[0])) + 1, cz1 = Math.max(...cells.map((c) => c[1])) + 1;
      const px = X(cx0 / n), pz = Z(cz1 / n);
      const img = pictures[p.item];
      const chosen = selected?.kind === "piece" && selected.index === i;
      if (img) drawTurned(g, img, px, pz, cell(cx1 - cx0), cell(cz1 - cz0), p.rot ?? 0);
      else {
        g.fillStyle = chosen ? "rgba(120,150,230,0.9)" : "rgba(110,80,50,0.92)";
        g.fillRect(px, pz, cell(cx1 - cx0), cell(cz1 - cz0));
        g.fillStyle = "#f3ead8";
        g.textAlign = "center";
        g.fillText(e.name.slice(0, 4), px + cell(cx1 - cx0) / 2, pz + cell(cz1 - cz0) / 2 + 4);
      }
      g.strokeStyle = chosen ? "#4a8bff" : "#1e140c";
      g.lineWidth = chosen ? 2 : 1;
      g.strokeRect(px, pz, cell(cx1 - cx0), cell(cz1 - cz0));
      if (p.action) {
        g.fillStyle = "#e3b341";
        g.beginPath();
        g.arc(px + cell(cx1 - cx0) - 5, pz + 5, 4, 0, Math.PI * 2);
        g.fill();
      }
    });

    // Residents: a disc facing its way, its name, its route drawn diagonally first.
    inside.residents.forEach((r, i) => {
      if (r.storey !== storey) return;
      const at = (c: Cell): [number, number] => [X((c[0] + 0.5) / n), Z((c[1] + 0.5) / n)];
      if (r.route?.length) {
        g.strokeStyle = "rgba(227,179,65,0.8)";
        g.setLineDash([3, 3]);
        g.lineWidth = 2;
        g.beginPath();
        let from: Cell = r.at;
        g.moveTo(...at(from));
        for (const stop of r.route) {
          const dx = stop[0] - from[0], dz = stop[1] - from[1];
          const d = Math.min(Math.abs(dx), Math.abs(dz));
          g.lineTo(...at([from[0] + Math.sign(dx) * d, from[1] + Math.sign(dz) * d]));
          g.lineTo(...at(stop));
          from = stop;
        }
        g.stroke();
        g.setLineDash([]);
      }
      const [x, y] = at(r.at);
      const rad = Math.max(5, hu / 4);
      g.fillStyle = selected?.kind === "resident" && selected.index === i ? "#7aa2ff" : "#d9774a";
      g.beginPath();
      g.arc(x, y, rad, 0, Math.PI * 2);
      g.fill();
      const a = ((r.facing ?? 0) * Math.PI) / 4;
      g.strokeStyle = "#111";
      g.lineWidth = 2;
      g.beginPath();
      g.moveTo(x, y);
      g.lineTo(x + Math.sin(a) * rad * 1.6, y - Math.cos(a) * rad * 1.6);
      g.stroke();
      g.fillStyle = text;
      g.textAlign = "center";
      g.fillText(r.name || "Resident", x, y - rad - 4);
    });

    // The storey's inner walls; a doorway is a gap with end ticks.
    for (const w of inside.walls) {
      if (w.storey !== storey) continue;
      const [a, b] = wallCells(w);
      if (!area.has(hk(a)) || !area.has(hk(b))) continue;
      const [x0, y0, x1, y1] = segment(w);
      g.strokeStyle = "#3b2a1a";
      g.lineWidth = 4;
      g.beginPath();
      if (w.door) {
        const t = 0.2;
        g.moveTo(x0, y0);
        g.lineTo(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t);
        g.moveTo(x1 - (x1 - x0) * t, y1 - (y1 - y0) * t);
        g.lineTo(x1, y1);
      } else {
        g.moveTo(x0, y0);
        g.lineTo(x1, y1);
      }
      g.stroke();
    }

    // Rubber bands.
    if (band?.kind === "walls") {
      g.lineWidth = 4;
      for (const w of band.walls) {
        const [x0, y0, x1, y1] = segment(w);
        g.strokeStyle = w.ok ? "#4a8bff" : "#e5484d";
        g.beginPath();
        g.moveTo(x0, y0);
        g.lineTo(x1, y1);
        g.stroke();
      }
    } else if (band?.kind === "outline") {
      g.strokeStyle = "#4a8bff";
      g.lineWidth = 2;
      g.strokeRect(X(2 * band.at[0]), Z(2 * (band.at[1] + band.size[1])), band.size[0] * u, band.size[1] * u);
    } else if (band?.kind === "stair") {
      g.fillStyle = band.ok ? "rgba(74,139,255,0.35)" : "rgba(229,72,77,0.45)";
      for (const [hx, hz] of band.cells) g.fillRect(X(hx), Z(hz + 1), hu, hu);
    }

    // Room names and sizes.
    g.font = "12px sans-serif";
    for (const room of rooms) {
      const xs = room.cells.map((c) => c[0]), zs = room.cells.map((c) => c[1]);
      // In the room's top left corner, clear of what stands in its middle.
      const x0 = X(Math.min(...xs)) + 6, z0 = Z(Math.max(...zs) + 1) + 15;
      g.fillStyle = text;
      g.textAlign = "left";
      g.fillText(roomName(design, rooms, room), x0, z0);
      g.fillStyle = ink;
      g.fillText(roomSize(room, inside.scale), x0, z0 + 14);
    }
    // Problems that name a module on this storey, in red, as on the outside plan.
    g.setLineDash([]);
    g.strokeStyle = "#e5484d";
    g.lineWidth = 2;
    const marked = storeyProblemCells(design, storey, problems);
    for (const m of marked) g.strokeRect(X(2 * m[0]) + 1, Z(2 * (m[1] + 1)) + 1, u - 2, u - 2);
    c.dataset.problems = String(marked.length);
    c.dataset.drawn = String(Number(c.dataset.drawn ?? "0") + 1);
    c.dataset.rooms = String(rooms.length);
  }, [design, storey, zoom, size, band, selected, pieces, pictures, cols, rows, ext.minX, ext.endZ, problems]);

  return (
    <div className="house-plan-wrap">
      <canvas
        ref={canvas}
        className="house-plan house-inside-plan"
        style={{ minHeight: rows * MIN_INSIDE_MODULE + 84 }}
        aria-label={`Inside plan of ${insideStoreyName(storey).toLowerCase()}`}
        data-min-x={ext.minX}
        data-end-z={ext.endZ}
        {...planPointer(pressed, toPlan, { onDown, onDrag, onUp, onHover })}
      />
      {!design.inside && (
        <div className="house-inside-empty">
          <strong>No inside yet</strong>
          <p>{NO_INSIDE}</p>
        </div>
      )}
    </div>
  );
}
