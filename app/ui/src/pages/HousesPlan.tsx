// The House workbench's floor plan: 16 by 16 modules drawn on a canvas with
// the house, its walls by kind, chimneys, extras, the plot and the rubber
// band of a drag; pointer presses and drags are handed to the page as
// plan points in modules.

import { useEffect, type PointerEvent as ReactPointerEvent } from "react";
import { type Cell, type HouseDesign, type HouseProblem, ModuleMap, moduleStoreys, PLAN, type PropEntry, propFootprint, roofLines, type Side, wingModules, type Wing, storeyName } from "../logic/house";
import { clearedContext, drawTurned, type PlanHandlers, type PlanPoint, planPointer, usePlanCanvas } from "./HousesParts";
import { labelStep, wrapWords } from "../logic/mapLabels";

export type Band = { kind: "wing"; wing: Wing; ok: boolean } | { kind: "plot"; at: Cell; size: Cell; ok: boolean } | null;

const LEFT = 28;
const TOP = 56;

/** The smallest module of the plan, in pixels at 100%. */
const MIN_MODULE = 16;

export function moduleSize(width: number, height: number, zoom: number): number {
  return Math.max(MIN_MODULE, Math.floor(Math.min((width - 56) / PLAN, (height - 84) / PLAN))) * zoom;
}

const sideLine = ([x, z]: Cell, side: Side): [number, number, number, number] => {
  if (side === "north") return [x, z + 1, x + 1, z + 1];
  if (side === "south") return [x, z, x + 1, z];
  if (side === "west") return [x, z, x, z + 1];
  return [x + 1, z, x + 1, z + 1];
};

/** The Props tool's prop under the pointer: its place in cells, footprint, item, turn, and whether it may stand there. */
export type PropGhost = { at: Cell; size: Cell; item: string; rot: number; ok: boolean };

export function HousePlan({
  design,
  shape,
  storey,
  zoom,
  selectedWing,
  problems,
  band,
  props = [],
  pictures = {},
  ghost = null,
  onDown,
  onDrag,
  onUp,
  onHover,
}: {
  design: HouseDesign;
  /** The roof's shape: the design's, else its style's. */
  shape: "gable" | "hip";
  props?: PropEntry[];
  /** The props' pictures, by item. */
  pictures?: Record<string, HTMLImageElement>;
  /** Where the Props tool's prop would stand under the pointer, and whether it may. */
  ghost?: PropGhost | null;
  storey: number;
  zoom: number;
  selectedWing: number | null;
  problems: HouseProblem[];
  band: Band;
} & PlanHandlers) {
  const { canvas, size, pressed } = usePlanCanvas();

  const unit = () => {
    const c = canvas.current!;
    return moduleSize(c.clientWidth, c.clientHeight, zoom);
  };
  const toPlan = (e: ReactPointerEvent<HTMLCanvasElement>): PlanPoint => {
    const r = e.currentTarget.getBoundingClientRect();
    const u = unit();
    return { x: (e.clientX - r.left - LEFT) / u, z: PLAN - (e.clientY - r.top - TOP) / u, shift: e.shiftKey };
  };

  useEffect(() => {
    const c = canvas.current;
    if (!c) return;
    const g = clearedContext(c);
    if (!g) return;
    const u = moduleSize(c.clientWidth, c.clientHeight, zoom);
    // The module size the drawing uses, for whoever points at the plan.
    c.dataset.module = String(u);
    const X = (x: number) => LEFT + x * u;
    const Z = (z: number) => TOP + (PLAN - z) * u;
    const css = getComputedStyle(c);
    const ink = css.getPropertyValue("--text-muted").trim() || "#888";
    g.fillStyle = css.getPropertyValue("--surface-2").trim() || "#202024";
    g.fillRect(X(0), Z(PLAN), PLAN * u, PLAN * u);

    // The plot under everything.
    const y = design.yard;
    if (y) {
      g.fillStyle = "rgba(96, 140, 70, 0.35)";
      g.fillRect(X(y.at[0]), Z(y.at[1] + y.size[1]), y.size[0] * u, y.size[1] * u);
      for (const p of y.patches) {
        g.fillStyle = [3, 4, 6, 7].includes(p.material) ? "rgba(170, 130, 80, 0.8)" : "rgba(60, 110, 60, 0.9)";
        g.fillRect(X(p.at[0]), Z(p.at[1] + 1), u, u);
      }
    }

    // Grid: quarter lines, module lines, numbers.
    g.lineWidth = 1;
    for (let i = 0; i <= PLAN * 4; ++i) {
      g.strokeStyle = i % 4 === 0 ? "rgba(160,160,170,0.35)" : "rgba(160,160,170,0.1)";
      const t = i / 4;
      g.beginPath();
      g.moveTo(X(t), Z(0));
      g.lineTo(X(t), Z(PLAN));
      g.moveTo(X(0), Z(t));
      g.lineTo(X(PLAN), Z(t));
      g.stroke();
    }
    g.fillStyle = ink;
    g.font = "11px sans-serif";
    g.textAlign = "center";
    // Where a module is narrower than two digits the column numbers go every other module, so they never run together.
    const every = labelStep(u, g.measureText(String(PLAN)).width);
    for (let i = 0; i <= PLAN; i += every) g.fillText(String(i), X(i), TOP - 8);
    g.textAlign = "right";
    for (let i = 0; i <= PLAN; ++i) g.fillText(String(i), LEFT - 6, Z(i) + 4);

    // House modules: fainter where they stand no higher than this storey.
    const map = new ModuleMap(design);
    design.wings.forEach((wing, i) => {
      for (const m of wingModules(wing)) {
        if (map.owner(m) !== i) continue;
        const tall = moduleStoreys(design, map, m) > storey;
        g.fillStyle = i === selectedWing ? (tall ? "#c8925a" : "rgba(200,146,90,0.4)") : tall ? "#9a7048" : "rgba(154,112,72,0.35)";
        g.fillRect(X(m[0]), Z(m[1] + 1), u, u);
      }
    });
    // Problems that name a module, in red.
    g.strokeStyle = "#e5484d";
    g.lineWidth = 2;
    for (const p of problems) if (p.at) g.strokeRect(X(p.at[0]) + 1, Z(p.at[1] + 1) + 1, u - 2, u - 2);
    // A badge on each wing that stands lower than the house.
    g.textAlign = "center";
    g.font = "11px sans-serif";
    design.wings.forEach((wing) => {
      if (wing.storeys == null || wing.storeys >= design.storeys || wing.length <= 0) return;
      const cx = wing.at[0] + (wing.along === "x" ? wing.length : 2) / 2, cz = wing.at[1] + (wing.along === "x" ? 2 : wing.length) / 2;
      g.fillStyle = "#111";
      g.fillText(wing.storeys === 1 ? "1 storey" : `${wing.storeys} storeys`, X(cx), Z(cz) + 4);
    });
    // The roof's lines: ridges and hips dashed, valleys dotted.
    g.strokeStyle = "rgba(20,20,20,0.6)";
    g.lineWidth = 1;
    for (const line of roofLines(design, shape)) {
      g.setLineDash(line.kind === "ridge" ? [6, 4] : line.kind === "hip" ? [4, 3] : [1, 3]);
      g.beginPath();
      g.moveTo(X(line.from[0]), Z(line.from[1]));
      g.lineTo(X(line.to[0]), Z(line.to[1]));
      g.stroke();
    }
    g.setLineDash([]);
    // Chimneys.
    g.fillStyle = "#3a3a3a";
    for (const [cx, cz] of design.chimneys) g.fillRect(X(cx + 0.35), Z(cz + 0.65), u * 0.3, u * 0.3);
    // Props as labelled boxes.
    if (y) {
      g.font = "10px sans-serif";
      for (const p of y.props) {
        const entry = props.find((e) => e.id === p.item);
        const [w, h] = propFootprint(entry ?? { w: 1, h: 1 }, p.rot);
        const img = pictures[p.item];
        if (img) {
          drawTurned(g, img, X(p.at[0] / 4), Z((p.at[1] + h) / 4), (w * u) / 4, (h * u) / 4, p.rot);
          continue;
        }
        g.fillStyle = "rgba(60,60,60,0.6)";
        g.fillRect(X(p.at[0] / 4), Z((p.at[1] + h) / 4), (w * u) / 4, (h * u) / 4);
        g.strokeStyle = "#eee";
        g.strokeRect(X(p.at[0] / 4), Z((p.at[1] + h) / 4), (w * u) / 4, (h * u) / 4);
        g.fillStyle = "#fff";
        g.fillText((entry?.name ?? p.item).slice(0, 3), X((p.at[0] + w / 2) / 4), Z((p.at[1] + h / 2) / 4) + 3);
      }
    }
    // The Props tool's faint copy under the pointer, outlined red where it can't stand.
    c.dataset.ghost = ghost ? `${ghost.at[0]},${ghost.at[1]} ${ghost.ok ? "ok" : "refused"}` : "";
    if (ghost) {
      const [w, h] = ghost.size;
      const gx = X(ghost.at[0] / 4), gz = Z((ghost.at[1] + h) / 4), gw = (w * u) / 4, gh = (h * u) / 4;
      const img = pictures[ghost.item];
      g.globalAlpha = 0.45;
      if (img) drawTurned(g, img, gx, gz, gw, gh, ghost.rot);
      else {
        g.fillStyle = "rgba(60,60,60,0.6)";
        g.fillRect(gx, gz, gw, gh);
      }
      g.globalAlpha = 1;
      g.lineWidth = ghost.ok ? 1 : 2;
      g.strokeStyle = ghost.ok ? "rgba(255,255,255,0.8)" : "#e5484d";
      g.strokeRect(gx, gz, gw, gh);
    }
    // The fence and its gates.
    if (y?.fence) {
      g.strokeStyle = "#d8b27a";
      g.lineWidth = 3;
      g.strokeRect(X(y.at[0]), Z(y.at[1] + y.size[1]), y.size[0] * u, y.size[1] * u);
      g.lineWidth = 3;
      g.strokeStyle = "rgba(40,40,40,0.9)";
      g.setLineDash([2, 3]);
      for (const gate of y.gates) {
        const [x0, z0, x1, z1] = sideLine(gate.at, gate.side);
        g.beginPath();
        g.moveTo(X(x0), Z(z0));
        g.lineTo(X(x1), Z(z1));
        g.stroke();
      }
      g.setLineDash([]);
    }
    // Outside walls of this storey by kind.
    for (const m of map.modules()) {
      if (moduleStoreys(design, map, m) <= storey) continue;
      for (const side of ["north", "east", "south", "west"] as Side[]) {
        const o = side === "north" ? [m[0], m[1] + 1] : side === "south" ? [m[0], m[1] - 1] : side === "east" ? [m[0] + 1, m[1]] : [m[0] - 1, m[1]];
        if (moduleStoreys(design, map, o as Cell) > storey) continue;
        const kind = design.walls.find((s) => s.storey === storey && s.at[0] === m[0] && s.at[1] === m[1] && s.side === side)?.kind ?? "logs";
        const [x0, z0, x1, z1] = sideLine(m, side);
        const lerp = (t: number): [number, number] => [X(x0 + (x1 - x0) * t), Z(z0 + (z1 - z0) * t)];
        g.lineWidth = 4;
        g.strokeStyle = "#5b3b1f";
        g.beginPath();
        if (kind === "door") {
          g.moveTo(...lerp(0));
          g.lineTo(...lerp(0.25));
          g.moveTo(...lerp(0.75));
          g.lineTo(...lerp(1));
          g.stroke();
          g.lineWidth = 1;
          g.setLineDash([3, 3]);
          g.beginPath();
          const [ax, az] = lerp(0.25);
          g.arc(ax, az, u / 2, 0, Math.PI * 2);
          g.stroke();
          g.setLineDash([]);
        } else {
          g.moveTo(...lerp(0));
          g.lineTo(...lerp(1));
          g.stroke();
          if (kind === "window") {
            g.strokeStyle = "#bfe3ff";
            g.beginPath();
            g.moveTo(...lerp(0.3));
            g.lineTo(...lerp(0.7));
            g.stroke();
          }
        }
      }
    }
    // Porches and balconies.
    for (const e of design.extras ?? []) {
      const out = e.kind === "porch" ? 0.5 : 0.375;
      const [x0, z0, x1, z1] = sideLine(e.at, e.side);
      const dx = e.side === "east" ? out : e.side === "west" ? -out : 0;
      const dz = e.side === "north" ? out : e.side === "south" ? -out : 0;
      g.globalAlpha = e.storey === storey ? 1 : 0.35;
      g.strokeStyle = "#e0c090";
      g.lineWidth = 2;
      if (e.kind === "balcony") g.setLineDash([4, 3]);
      g.beginPath();
      g.moveTo(X(x0), Z(z0));
      g.lineTo(X(x0 + dx), Z(z0 + dz));
      g.lineTo(X(x1 + dx), Z(z1 + dz));
      g.lineTo(X(x1), Z(z1));
      g.stroke();
      g.setLineDash([]);
      g.globalAlpha = 1;
    }
    // The plot's dashed outline.
    if (y) {
      g.strokeStyle = "rgba(220,220,220,0.7)";
      g.lineWidth = 1;
      g.setLineDash([5, 4]);
      g.strokeRect(X(y.at[0]), Z(y.at[1] + y.size[1]), y.size[0] * u, y.size[1] * u);
      g.setLineDash([]);
    }
    // The rubber band.
    if (band) {
      g.lineWidth = 2;
      g.strokeStyle = band.ok ? "#4aa3ff" : "#e5484d";
      g.fillStyle = band.ok ? "rgba(74,163,255,0.2)" : "rgba(229,72,77,0.2)";
      if (band.kind === "wing") {
        const w = band.wing;
        const sx = w.along === "x" ? w.length : 2, sz = w.along === "x" ? 2 : w.length;
        g.fillRect(X(w.at[0]), Z(w.at[1] + sz), sx * u, sz * u);
        g.strokeRect(X(w.at[0]), Z(w.at[1] + sz), sx * u, sz * u);
      } else {
        g.fillRect(X(band.at[0]), Z(band.at[1] + band.size[1]), band.size[0] * u, band.size[1] * u);
        g.strokeRect(X(band.at[0]), Z(band.at[1] + band.size[1]), band.size[0] * u, band.size[1] * u);
      }
    }
    if (design.wings.length === 0 && !band) {
      g.fillStyle = ink;
      g.textAlign = "center";
      g.font = "15px sans-serif";
      g.fillText("Drag to draw the first wing", X(PLAN / 2), Z(PLAN / 2) - 10);
      g.font = "12px sans-serif";
      // Broken into lines that fit the plan, so a narrow plan keeps the whole sentence.
      const lines = wrapWords("A wing is 2 modules deep and 1 to 8 long. Drag along x or z; the roof runs along its length.", Math.max(80, PLAN * u - 16), (t) => g.measureText(t).width);
      lines.forEach((line, i) => g.fillText(line, X(PLAN / 2), Z(PLAN / 2) + 12 + 15 * i));
    }
    c.dataset.drawn = String(Number(c.dataset.drawn ?? "0") + 1);
  }, [design, shape, storey, zoom, selectedWing, problems, band, size, props, pictures, ghost]);

  return (
    // The plan at its smallest module is never cut: on a short window its box scrolls.
    <div className="house-plan-scroll">
      <canvas
        ref={canvas}
        className="house-plan"
        style={{ minHeight: PLAN * MIN_MODULE + TOP + 28 }}
        aria-label={`Plan of ${storeyName(storey, design.storeys).toLowerCase()}`}
        {...planPointer(pressed, toPlan, { onDown, onDrag, onUp, onHover })}
      />
    </div>
  );
}

/** A preset card's small drawing: its modules, yard and fence, as an SVG. */
export function PlanThumb({ design }: { design: HouseDesign }) {
  const map = new ModuleMap(design);
  const y = design.yard;
  return (
    <svg className="house-thumb" viewBox={`0 0 ${PLAN} ${PLAN}`} aria-hidden>
      {y && <rect x={y.at[0]} y={PLAN - y.at[1] - y.size[1]} width={y.size[0]} height={y.size[1]} fill="rgba(96,140,70,0.45)" stroke={y.fence ? "#d8b27a" : "none"} strokeWidth={0.15} />}
      {map.modules().map(([x, z]) => (
        <rect key={`${x},${z}`} x={x} y={PLAN - z - 1} width={1} height={1} fill="#9a7048" />
      ))}
    </svg>
  );
}
