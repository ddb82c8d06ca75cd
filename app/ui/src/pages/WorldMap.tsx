// The overworld map: the disc's picture of the 324 chunks repeating without
// end, the layers over it, the selection, the hover box with its tooltip and
// the readout. Drawn on one 2D canvas, once per display frame that has a
// change.

import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
import type { Picture } from "../ipc/textures";
import {
  type ChunkRecord,
  chunkSquare,
  CHUNK_UNITS,
  firstVisibleSquare,
  fitView,
  focusView,
  FIRST_INTERIOR,
  heightShade,
  isDrag,
  isEncounterZone,
  type LayerId,
  MAP_LAYERS,
  MAP_SIZE,
  mapTooltip,
  markColour,
  markPoint,
  type MapView,
  MAX_ZOOM,
  MIN_ZOOM,
  panByKey,
  readoutParts,
  repeatStarts,
  squareAt,
  START_VIEW,
  tooltipLeft,
  wheelZoom,
  zoomAround,
  zoomStep,
} from "../logic/worldMap";
import type { PackRecord } from "../stores/world";

/** The start size of the view until it is measured. */
const START_SIZE = { w: 862, h: 794 };
const DARK_VIEW = "#111113";
const WATER = "#528fdc";
const HOVER_START = 42;
/** A map narrower than this starts with its layer list folded. */
const LAYERS_OPEN_WIDTH = 720;

/** The picture reply as a bitmap the canvas can draw; null while it is made or without a picture. */
export function usePictureBitmap(picture: Picture | null): ImageBitmap | null {
  const [bitmap, setBitmap] = useState<ImageBitmap | null>(null);
  useEffect(() => {
    setBitmap(null);
    if (!picture || picture.width === 0 || picture.height === 0) return;
    let live = true;
    let made: ImageBitmap | null = null;
    void createImageBitmap(new ImageData(picture.rgba as Uint8ClampedArray<ArrayBuffer>, picture.width, picture.height)).then((b) => {
      made = b;
      if (live) setBitmap(b);
      else b.close();
    });
    return () => {
      live = false;
      made?.close();
    };
  }, [picture]);
  return bitmap;
}

function cssColour(name: string, fallback: string): string {
  const v = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  return v || fallback;
}

interface Hover {
  id: number;
  u: number;
  v: number;
}

interface DrawInput {
  view: MapView;
  w: number;
  h: number;
  bitmap: ImageBitmap | null;
  layers: ReadonlySet<LayerId>;
  chunks: readonly ChunkRecord[];
  selected: number;
  hover: Hover | null;
}

function drawMap(ctx: CanvasRenderingContext2D, d: DrawInput): void {
  const { view, w, h, layers, chunks } = d;
  const z = view.z;
  const step = MAP_SIZE * z;
  const xs = repeatStarts(view.ox, step, w);
  const ys = repeatStarts(view.oy, step, h);
  ctx.imageSmoothingEnabled = false;
  if (layers.has("terrain")) {
    ctx.fillStyle = WATER;
    ctx.fillRect(0, 0, w, h);
    // A picture given up is closed (its width 0) until the next render drops it.
    if (d.bitmap && d.bitmap.width > 0) {
      for (const y of ys) for (const x of xs) ctx.drawImage(d.bitmap, x, y, step, step);
    }
  } else {
    ctx.fillStyle = DARK_VIEW;
    ctx.fillRect(0, 0, w, h);
  }
  const square = 64 * z;
  // Each chunk square's screen corners at every repeat that reaches the view.
  const visible = (fn: (c: ChunkRecord, x: number, y: number) => void) => {
    for (const c of chunks) {
      if (c.id >= FIRST_INTERIOR) continue;
      const { u, v } = chunkSquare(c.id);
      for (const ry of ys) {
        const y = ry + v * z;
        if (y > h || y + square < 0) continue;
        for (const rx of xs) {
          const x = rx + u * z;
          if (x > w || x + square < 0) continue;
          fn(c, x, y);
        }
      }
    }
  };
  if (layers.has("heights")) {
    ctx.fillStyle = "#000";
    visible((c, x, y) => {
      const a = heightShade(c.heights);
      if (a <= 0) return;
      ctx.globalAlpha = a;
      ctx.fillRect(x, y, square, square);
    });
    ctx.globalAlpha = 1;
  }
  if (layers.has("zones")) {
    ctx.fillStyle = cssColour("--warning", "#f0b455");
    ctx.globalAlpha = 0.35;
    visible((c, x, y) => {
      if (c.attrs.some(isEncounterZone)) ctx.fillRect(x, y, square, square);
    });
    ctx.globalAlpha = 1;
  }
  if (layers.has("doors")) {
    ctx.strokeStyle = "#111113";
    visible((c, x, y) => {
      for (const [code, mx, mz] of c.marks) {
        const [pu, pv] = markPoint(0, 0, mx, mz);
        const px = x + pu * z, py = y + pv * z;
        ctx.fillStyle = markColour(code);
        ctx.beginPath();
        if (code === 0) {
          ctx.lineWidth = 0.4 * z;
          ctx.rect(px - 1.1 * z, py - 1.1 * z, 2.2 * z, 2.2 * z);
        } else {
          ctx.lineWidth = 0.3 * z;
          ctx.arc(px, py, 0.9 * z, 0, 2 * Math.PI);
        }
        ctx.fill();
        ctx.stroke();
      }
    });
  }
  if (layers.has("grid")) {
    ctx.strokeStyle = "rgba(255,255,255,0.45)";
    ctx.lineWidth = 1;
    ctx.beginPath();
    visible((_c, x, y) => ctx.rect(Math.round(x + 0.5 * z) + 0.5, Math.round(y + 0.5 * z) + 0.5, 63 * z, 63 * z));
    ctx.stroke();
    if (z >= 0.5) {
      ctx.fillStyle = "rgba(255,255,255,0.85)";
      ctx.font = `${10 * z}px ${cssColour("--mono", "monospace")}`;
      ctx.textAlign = "center";
      ctx.textBaseline = "middle";
      visible((c, x, y) => ctx.fillText(String(c.id), x + 32 * z, y + 32 * z));
    }
  }
  // The selected chunk at every repeat that can be seen.
  if (d.selected < FIRST_INTERIOR) {
    const { u, v } = chunkSquare(d.selected);
    const primary = cssColour("--accent", "#5b4ee0");
    for (const ry of ys) {
      for (const rx of xs) {
        const x = rx + u * z, y = ry + v * z;
        if (x > w || x + square < 0 || y > h || y + square < 0) continue;
        ctx.globalAlpha = 0.18;
        ctx.fillStyle = primary;
        ctx.fillRect(x, y, square, square);
        ctx.globalAlpha = 1;
        ctx.strokeStyle = primary;
        ctx.lineWidth = 2;
        ctx.strokeRect(x + 1, y + 1, square - 2, square - 2);
        ctx.strokeStyle = "rgba(255,255,255,0.9)";
        ctx.lineWidth = 1;
        ctx.strokeRect(x + 2.5, y + 2.5, square - 5, square - 5);
        const tag = String(d.selected);
        ctx.font = `500 11px ${cssColour("--mono", "monospace")}`;
        const tw = ctx.measureText(tag).width + 8;
        ctx.fillStyle = primary;
        ctx.fillRect(x + square / 2 - tw / 2, y - 24, tw, 16);
        ctx.fillStyle = "#fff";
        ctx.textAlign = "center";
        ctx.textBaseline = "middle";
        ctx.fillText(tag, x + square / 2, y - 16);
      }
    }
  }
  if (d.hover && d.hover.id !== d.selected) {
    const x = view.ox + d.hover.u * z, y = view.oy + d.hover.v * z;
    ctx.setLineDash([4, 3]);
    ctx.strokeStyle = "#fff";
    ctx.lineWidth = 1;
    ctx.strokeRect(Math.round(x) + 0.5, Math.round(y) + 0.5, square - 1, square - 1);
    ctx.setLineDash([]);
  }
}

export interface OverworldMapProps {
  chunks: readonly ChunkRecord[];
  packs: readonly PackRecord[];
  picture: Picture | null;
  status: string;
  texturesComplete: boolean;
  selected: number;
  onSelect: (id: number) => void;
  onOpen: (id: number) => void;
  layers: ReadonlySet<LayerId>;
  onToggleLayer: (id: LayerId) => void;
  focus: number | null;
  /** Called once the map has been drawn with the picture in it. */
  onPainted?: () => void;
}

export function OverworldMap(p: OverworldMapProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState(START_SIZE);
  const [view, setView] = useState<MapView>(START_VIEW);
  const [hover, setHover] = useState<Hover | null>(null);
  /** The layer list, folded or open; on a narrow map it starts folded. */
  const [layersOpen, setLayersOpen] = useState<boolean | null>(null);
  const [moved, setMoved] = useState(false);
  const [shiftPoint, setShiftPoint] = useState<{ u: number; v: number } | null>(null);
  const [dragging, setDragging] = useState(false);
  const drag = useRef<{ x: number; y: number; ox: number; oy: number; panning: boolean; id: number } | null>(null);
  const bitmap = usePictureBitmap(p.picture);
  const chunkById = useMemo(() => new Map(p.chunks.map((c) => [c.id, c])), [p.chunks]);

  // The view's size, measured as it changes.
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => setSize({ w: Math.max(1, el.clientWidth), h: Math.max(1, el.clientHeight) });
    measure();
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  // The focus chunk centred at the current zoom, once measured.
  const focused = useRef<number | null>(null);
  useLayoutEffect(() => {
    if (p.focus == null || focused.current === p.focus || size === START_SIZE) return;
    focused.current = p.focus;
    setView((v) => focusView(p.focus!, v.z, size.w, size.h));
  }, [p.focus, size]);

  // Before the pointer first moves, and without a focus chunk, the hover stands on chunk 42.
  const shownHover: Hover | null =
    hover ?? (moved || p.focus != null || dragging ? null : { id: HOVER_START, ...firstVisibleSquare(HOVER_START, view, size.w, size.h) });

  const painted = useRef(false);
  useEffect(() => {
    const c = canvas.current;
    if (!c) return;
    const frame = requestAnimationFrame(() => {
      const dpr = window.devicePixelRatio || 1;
      if (c.width !== Math.round(size.w * dpr) || c.height !== Math.round(size.h * dpr)) {
        c.width = Math.round(size.w * dpr);
        c.height = Math.round(size.h * dpr);
      }
      const ctx = c.getContext("2d");
      if (!ctx) return;
      ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
      drawMap(ctx, { view, w: size.w, h: size.h, bitmap, layers: p.layers, chunks: p.chunks, selected: p.selected, hover: shownHover });
      c.dataset.drawn = String(Number(c.dataset.drawn ?? "0") + 1);
      if (bitmap && !painted.current) {
        painted.current = true;
        c.dataset.painted = "1";
        p.onPainted?.();
      }
    });
    return () => cancelAnimationFrame(frame);
    // shownHover is derived from the other inputs.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [view, size, bitmap, p.layers, p.chunks, p.selected, hover, moved, dragging, p.focus]);

  const local = (e: { clientX: number; clientY: number }) => {
    const r = canvas.current!.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  };
  const mapPoint = (x: number, y: number) => ({ u: (x - view.ox) / view.z, v: (y - view.oy) / view.z });

  // The wheel pans, or zooms with Ctrl or Meta; the page itself does not scroll.
  useEffect(() => {
    const c = canvas.current;
    if (!c) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const r = c.getBoundingClientRect();
      const x = e.clientX - r.left, y = e.clientY - r.top;
      if (e.ctrlKey || e.metaKey) setView((v) => zoomAround(v, wheelZoom(v.z, e.deltaY), x, y));
      else setView((v) => ({ ...v, ox: v.ox - e.deltaX, oy: v.oy - e.deltaY }));
    };
    c.addEventListener("wheel", onWheel, { passive: false });
    return () => c.removeEventListener("wheel", onWheel);
  }, []);

  const onDown = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    if (e.button !== 0) return;
    e.currentTarget.setPointerCapture(e.pointerId);
    drag.current = { x: e.clientX, y: e.clientY, ox: view.ox, oy: view.oy, panning: false, id: e.pointerId };
  };
  const onMove = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    setMoved(true);
    const d = drag.current;
    if (d && d.id === e.pointerId) {
      const dx = e.clientX - d.x, dy = e.clientY - d.y;
      if (d.panning || isDrag(dx, dy)) {
        if (!d.panning) {
          d.panning = true;
          setDragging(true);
          setHover(null);
        }
        setView((v) => ({ ...v, ox: d.ox + dx, oy: d.oy + dy }));
        return;
      }
    }
    const { x, y } = local(e);
    const m = mapPoint(x, y);
    const sq = squareAt(m.u, m.v);
    setHover((h) => (h && h.id === sq.id && h.u === sq.u && h.v === sq.v ? h : sq));
    setShiftPoint(e.shiftKey ? m : null);
  };
  const onUp = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    const d = drag.current;
    if (!d || d.id !== e.pointerId) return;
    drag.current = null;
    setDragging(false);
    if (d.panning) return;
    const { x, y } = local(e);
    const m = mapPoint(x, y);
    p.onSelect(squareAt(m.u, m.v).id);
  };
  const onDouble = (e: React.MouseEvent<HTMLCanvasElement>) => {
    const { x, y } = local(e);
    const m = mapPoint(x, y);
    p.onOpen(squareAt(m.u, m.v).id);
  };

  const zoomTo = (z: number) => setView((v) => zoomAround(v, z, size.w / 2, size.h / 2));
  const onKey = (e: ReactKeyboardEvent) => {
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    if (e.key === "+" || e.key === "=") zoomTo(zoomStep(view.z, "in"));
    else if (e.key === "-" || e.key === "−") zoomTo(zoomStep(view.z, "out"));
    else if (e.key === "Enter") p.onOpen(p.selected);
    else {
      const next = panByKey(view, e.key, size.w, size.h);
      if (!next) return;
      setView(next);
    }
    e.preventDefault();
  };

  const layersShown = layersOpen ?? size.w >= LAYERS_OPEN_WIDTH;
  const readoutId = shownHover?.id ?? p.selected;
  const readout = readoutParts(readoutId, shiftPoint && hover ? shiftPoint : null);
  const tip = shownHover ? mapTooltip(chunkById.get(shownHover.id), shownHover.id, p.packs, p.layers) : null;
  const tipBox = shownHover
    ? (() => {
        const x = view.ox + shownHover.u * view.z, y = view.oy + shownHover.v * view.z;
        return { left: tooltipLeft(x, x + CHUNK_UNITS * view.z, size.w), top: y };
      })()
    : null;

  return (
    <div className="world-map" ref={box}>
      <canvas
        ref={canvas}
        className={dragging ? "world-map-canvas is-grabbing" : "world-map-canvas"}
        style={{ width: size.w, height: size.h }}
        tabIndex={0}
        role="application"
        aria-label="Overworld map"
        aria-describedby="world-map-keys"
        onPointerDown={onDown}
        onPointerMove={onMove}
        onPointerUp={onUp}
        onPointerLeave={() => {
          if (!drag.current) setHover(null);
        }}
        onDoubleClick={onDouble}
        onKeyDown={onKey}
        data-zoom={view.z}
        data-ox={view.ox}
        data-oy={view.oy}
      />
      <p id="world-map-keys" className="world-sr">
        Plus and minus zoom, the arrow keys pan, Enter opens the selected chunk.
      </p>
      {tip && tipBox && (
        <div className="world-tooltip" role="tooltip" style={{ left: tipBox.left, top: tipBox.top }}>
          <div className="mono">{tip[0]}</div>
          {tip[1] && <div className="muted">{tip[1]}</div>}
        </div>
      )}
      <div className="world-map-notices">
        {!p.picture && p.status !== "nodisc" && p.status !== "error" && (
          <p className="world-chip" role="status">
            Rendering the overworld from the disc…
          </p>
        )}
        {!p.texturesComplete && <p className="world-chip is-warning">sys/7 or fe/0 is unreadable: tiles use each chunk's own page only</p>}
      </div>
      <div className="world-zoom" role="group" aria-label="Zoom">
        <button type="button" className="btn btn-secondary" onClick={() => zoomTo(zoomStep(view.z, "out"))} disabled={view.z <= MIN_ZOOM + 1e-6} title={view.z <= MIN_ZOOM + 1e-6 ? "The map is as small as it goes" : "Zoom out (−)"} aria-label="Zoom out">
          −
        </button>
        <span className="world-zoom-value mono" aria-live="polite">
          {Math.round(view.z * 100)}%
        </span>
        <button type="button" className="btn btn-secondary" onClick={() => zoomTo(zoomStep(view.z, "in"))} disabled={view.z >= MAX_ZOOM - 1e-6} title={view.z >= MAX_ZOOM - 1e-6 ? "The map is as large as it goes" : "Zoom in (+)"} aria-label="Zoom in">
          +
        </button>
        <button type="button" className="btn btn-secondary" onClick={() => setView(fitView(size.w, size.h))}>
          Fit
        </button>
      </div>
      <fieldset className="world-layers">
        <legend>
          <button type="button" className="world-layers-fold" aria-expanded={layersShown} title={layersShown ? "Fold the layer list" : "Show the layer list"} onClick={() => setLayersOpen(!layersShown)}>
            Layers <span aria-hidden="true">{layersShown ? "▾" : "▸"}</span>
          </button>
        </legend>
        {layersShown && MAP_LAYERS.map((l) => (
          <label key={l.id} className="world-layer">
            <input type="checkbox" checked={p.layers.has(l.id)} onChange={() => p.onToggleLayer(l.id)} />
            <span>{l.label}</span>
            {l.key && <kbd>{l.key}</kbd>}
          </label>
        ))}
      </fieldset>
      <div className="world-readout mono" aria-label="Readout">
        {readout.map((r) => (
          <span key={r}>{r}</span>
        ))}
      </div>
    </div>
  );
}
