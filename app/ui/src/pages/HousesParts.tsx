// Small pieces the House workbench's outside and inside modes share: the
// pictures the back end cuts for props, furniture and finishes, the piece
// palette, a labelled fact, the zoom buttons and the plan canvases' pointer
// wiring.

import { type MutableRefObject, type PointerEvent as ReactPointerEvent, type ReactNode, useEffect, useRef, useState } from "react";
import { Button } from "../components/ui";
import { invoke } from "../ipc/client";
import { type PropEntry, storeyStepWhy } from "../logic/house";
import { useMatches } from "../components/useMatches";
import { fitCanvas, useResized } from "./useRenderer";

export interface PlanPoint {
  /** Fractional modules, x to the east, z to the north. */
  x: number;
  z: number;
  shift: boolean;
}

const pictures = new Map<string, Promise<string | null>>();

/**
 * The pictures `command` answers for each id (a PNG each), as object URLs,
 * asked one after another and kept for the page's life under `scope` (the
 * project and its disc); an id whose picture fails has none.
 */
export function usePictures(command: string, ids: readonly string[], scope: string | null): Record<string, string> {
  const [urls, setUrls] = useState<Record<string, string>>({});
  const key = ids.join("\n");
  useEffect(() => {
    if (scope === null) return;
    let live = true;
    void (async () => {
      for (const id of key ? key.split("\n") : []) {
        const k = `${scope}\n${command}\n${id}`;
        let p = pictures.get(k);
        if (!p) {
          p = invoke<ArrayBuffer>(command, { id }).then(
            (bytes) => URL.createObjectURL(new Blob([bytes], { type: "image/png" })),
            () => null,
          );
          pictures.set(k, p);
        }
        const url = await p;
        if (!live) return;
        if (url) setUrls((u) => (u[id] === url ? u : { ...u, [id]: url }));
      }
    })();
    return () => {
      live = false;
    };
  }, [command, key, scope]);
  return urls;
}

/** A row of pieces to choose from, each its picture (or its name until the picture comes). */
export function PiecePalette({ label, entries, chosen, pictures: urls, onChoose }: { label: string; entries: readonly PropEntry[]; chosen: string; pictures: Record<string, string>; onChoose: (id: string) => void }) {
  return (
    <div className="house-pieces" role="radiogroup" aria-label={label} data-pans-sideways>
      {entries.map((e) => (
        <button key={e.id} type="button" role="radio" aria-checked={chosen === e.id} aria-label={e.name} className={chosen === e.id ? "house-piece is-active" : "house-piece"} title={`${e.name} · ${e.w} × ${e.h} cells · ${e.polygons} polys`} onClick={() => onChoose(e.id)}>
          {urls[e.id] ? <img src={urls[e.id]} alt="" /> : <span>{e.name.slice(0, 4)}</span>}
        </button>
      ))}
    </div>
  );
}

export function Fact({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="house-field">
      {label} <span>{children}</span>
    </div>
  );
}

export function ZoomControls({ zoom, setZoom }: { zoom: number; setZoom: (z: number) => void }) {
  return (
    <span className="house-zoom">
      <Button variant="ghost" disabled={zoom <= 0.5} onClick={() => setZoom(Math.max(0.5, zoom / 1.25))}>
        Zoom out
      </Button>
      {Math.round(zoom * 100)}%
      <Button variant="ghost" disabled={zoom >= 2.5} onClick={() => setZoom(Math.min(2.5, zoom * 1.25))}>
        Zoom in
      </Button>
    </span>
  );
}

/** What a plan canvas hands the page: a press, the drag while it is held, its release, and the hover. */
export interface PlanHandlers {
  onDown: (p: PlanPoint) => void;
  onDrag: (p: PlanPoint) => void;
  onUp: (p: PlanPoint) => void;
  onHover: (p: PlanPoint | null) => void;
}

/** A plan canvas, a count that changes when it is resized, and whether the button is held on it. */
export function usePlanCanvas() {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [size, setSize] = useState(0);
  useResized(canvas, () => setSize((s) => s + 1));
  const pressed = useRef(false);
  return { canvas, size, pressed };
}

/** A danger button that takes the selected thing away and clears the selection. */
export function RemoveButton({ label, onRemove, onSelect }: { label: string; onRemove: () => void; onSelect: (s: null) => void }) {
  return (
    <Button
      variant="danger"
      onClick={() => {
        onRemove();
        onSelect(null);
      }}
    >
      {label}
    </Button>
  );
}

/** A plan canvas's pointer handlers. */
export function planPointer(pressed: MutableRefObject<boolean>, toPlan: (e: ReactPointerEvent<HTMLCanvasElement>) => PlanPoint, on: PlanHandlers) {
  return {
    onPointerDown: (e: ReactPointerEvent<HTMLCanvasElement>) => {
      if (e.button !== 0) return;
      e.currentTarget.setPointerCapture?.(e.pointerId);
      pressed.current = true;
      on.onDown(toPlan(e));
    },
    onPointerMove: (e: ReactPointerEvent<HTMLCanvasElement>) => {
      const p = toPlan(e);
      if (pressed.current) on.onDrag(p);
      on.onHover(p);
    },
    onPointerUp: (e: ReactPointerEvent<HTMLCanvasElement>) => {
      if (!pressed.current) return;
      pressed.current = false;
      on.onUp(toPlan(e));
    },
    onPointerLeave: () => on.onHover(null),
  };
}

/** A plan canvas sized to its box and cleared, drawn on in CSS pixels; null without a 2D context. */
export function clearedContext(c: HTMLCanvasElement): CanvasRenderingContext2D | null {
  const [w, h] = fitCanvas(c);
  const g = c.getContext("2d");
  if (!g) return null;
  const dpr = w / Math.max(1, c.clientWidth);
  g.setTransform(dpr, 0, 0, dpr, 0, 0);
  g.clearRect(0, 0, w, h);
  return g;
}

/** The design check's problems, errors first as the check lists them. */
export function ProblemList({ problems }: { problems: readonly { error: boolean; message: string }[] }) {
  return (
    <ul className="house-problems">
      {problems.map((p, i) => (
        <li key={i} className={p.error ? "is-error" : "is-warning"}>
          <span aria-label={p.error ? "Error" : "Warning"}>{p.error ? "✕" : "!"}</span> {p.message}
        </li>
      ))}
    </ul>
  );
}

/** The pictures as images, each once it has loaded. */
export function usePictureImages(urls: Record<string, string>): Record<string, HTMLImageElement> {
  const [images, setImages] = useState<Record<string, HTMLImageElement>>({});
  useEffect(() => {
    let live = true;
    for (const [id, url] of Object.entries(urls)) {
      if (images[id]?.src === url) continue;
      const img = new Image();
      img.onload = () => live && setImages((m) => ({ ...m, [id]: img }));
      img.src = url;
    }
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [urls]);
  return images;
}

/** A picture drawn over the box (x, y, w, h) of a footprint turned `rot` quarter turns. */
export function drawTurned(g: CanvasRenderingContext2D, img: HTMLImageElement, x: number, y: number, w: number, h: number, rot: number): void {
  const [bw, bh] = rot % 2 ? [h, w] : [w, h];
  g.save();
  g.translate(x + w / 2, y + h / 2);
  g.rotate((rot * Math.PI) / 2);
  g.drawImage(img, -bw / 2, -bh / 2, bw, bh);
  g.restore();
}

/** A window this short gives the storey switch to the navigator's top, so the plan under the view's switches stays whole. */
const SHORT_WINDOW = "(max-height: 700px)";

/**
 * The storey switch: the shown storey's name, its place and the count, "Storey
 * above" and "Storey below", and why a button is off, in words beside it. The
 * page offers it over the view and at the top of the navigator; it stands in
 * the navigator in a short window, over the view otherwise.
 */
export function StoreySwitch({ name, index, count, onStep, placement }: { name: string; index: number; count: number; onStep: (by: 1 | -1) => void; placement: "view" | "nav" }) {
  const short = useMatches(SHORT_WINDOW);
  if ((placement === "nav") !== short) return null;
  const why = storeyStepWhy(name, index < count - 1, index > 0);
  const off = why.above ?? why.below;
  const id = "house-storeys-why";
  return (
    <div className={`house-storeys is-${placement}`} role="group" aria-label="Storey shown">
      <span className="house-storeys-name">
        {name} {index + 1}/{count}
      </span>
      <Button variant="ghost" disabled={why.above !== null} title={why.above ?? undefined} aria-describedby={why.above ? id : undefined} onClick={() => onStep(1)}>
        Storey above
      </Button>
      <Button variant="ghost" disabled={why.below !== null} title={why.below ?? undefined} aria-describedby={why.below ? id : undefined} onClick={() => onStep(-1)}>
        Storey below
      </Button>
      {off && (
        <span className="house-storeys-why muted" id={id}>
          {off}
        </span>
      )}
    </div>
  );
}
