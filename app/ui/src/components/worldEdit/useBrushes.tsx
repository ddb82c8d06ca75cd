// The World editor's Height and Zone brushes: their settings bar, strokes
// painted with the pointer into a working copy of the layer, and on release
// the stroke's entry in the edit log (or the notice saying why not); and the
// re-bake of walk heights under changed geometry.

import { modifiedClick } from "../../platform";
import { useMemo, useRef, useState } from "react";
import { invoke } from "../../ipc/client";
import type { EditLogSaver, EditLog } from "../../logic/editLog";
import {
  finishStroke,
  footprint,
  HEIGHT_MODES,
  HEIGHT_START,
  heightFor,
  heightLabel,
  layerInForce,
  layerShare,
  layerSize,
  lineCells,
  rampCells,
  rebakeCells,
  SIDE,
  startingZone,
  ZEROED_TEXT,
  zeroedTitle,
  zoneChoices,
  zoneLabel,
  type HeightSettings,
} from "../../logic/brushes";
import { zoneColour } from "../../logic/worldEdit";
import { notify } from "../../stores/notices";
import { Button } from "../ui";

const ALT_CLICK = modifiedClick("alt", "click");

interface Stroke {
  layer: "A" | "B";
  before: Int16Array | Uint8Array;
  after: Int16Array | Uint8Array;
  first: [number, number];
  last: [number, number];
  firstHeight: number;
}

export interface BrushInputs {
  chunk: number | null;
  heights: Int16Array | undefined;
  zones: Uint8Array | undefined;
  log: EditLog;
  saver: EditLogSaver;
}

export function useBrushes(b: BrushInputs) {
  const [height, setHeight] = useState<HeightSettings>(HEIGHT_START);
  const [zone, setZone] = useState<number | null>(null);
  const [zoneRadius, setZoneRadius] = useState(1);
  const [stroke, setStroke] = useState<Stroke | null>(null);
  const baked = useRef<{ chunk: number; heights: Int16Array | null } | null>(null);

  const heightsNow = useMemo(() => (b.heights ? layerInForce(b.heights, b.log, "A") : undefined), [b.heights, b.log]);
  const zonesNow = useMemo(() => (b.zones ? layerInForce(b.zones, b.log, "B") : undefined), [b.zones, b.log]);
  const zoneValue = zone ?? (zonesNow ? startingZone(zonesNow) : 0);

  /** The geometry's walk heights (current, then retail), read once per chunk; null outside the desktop app. */
  const bakedHeights = async (): Promise<Int16Array | null> => {
    if (b.chunk === null) return null;
    if (baked.current?.chunk === b.chunk) return baked.current.heights;
    const bytes = await invoke<ArrayBuffer>("world_baked_heights", { id: b.chunk }).catch(() => null);
    const heights = bytes && bytes.byteLength >= 65536 ? new Int16Array(bytes.slice(0, 65536)) : null;
    baked.current = { chunk: b.chunk, heights };
    return heights;
  };

  const paint = (s: Stroke, to: [number, number], bake: Int16Array | null): Stroke => {
    const after = s.after.slice() as typeof s.after;
    if (s.layer === "B") {
      for (const [c, w] of lineCells(s.last, to)) for (const cell of footprint(c, w, zoneRadius)) after[cell] = zoneValue;
    } else if (height.mode === "ramp" && !height.block) {
      after.set(s.before);
      const end = s.before[to[1] * SIDE + to[0]];
      for (const [cell, v] of rampCells(s.first, to, s.firstHeight, end, height.radius, height.step)) after[cell] = v;
    } else {
      for (const [c, w] of lineCells(s.last, to)) {
        for (const cell of footprint(c, w, height.radius)) {
          // Each cell is changed once a stroke, from its height before the stroke.
          if (after[cell] !== s.before[cell] && (height.mode === "raise" || height.mode === "lower")) continue;
          after[cell] = heightFor(height, s.before[cell], s.firstHeight, bake ? bake[cell] : null);
        }
      }
    }
    return { ...s, after, last: to };
  };

  /** The stroke a press on `cell` starts, or null when none starts (a pick, or no baked heights to bake from). */
  const start = async (cell: [number, number], alt: boolean, layer: "A" | "B"): Promise<Stroke | null> => {
    const values = layer === "A" ? heightsNow : zonesNow;
    if (!values) return null;
    const i = cell[1] * SIDE + cell[0];
    if (alt) {
      if (layer === "A") setHeight((h) => ({ ...h, value: values[i] }));
      else setZone(values[i]);
      return null;
    }
    let bake: Int16Array | null = null;
    if (layer === "A" && height.mode === "bake" && !height.block) {
      bake = await bakedHeights();
      if (!bake) {
        notify({ tone: "info", title: "Bake", detail: "Bake reads the geometry in the desktop app.", duration: 4000 });
        return null;
      }
    }
    const s: Stroke = { layer, before: values, after: values.slice(), first: cell, last: cell, firstHeight: heightsNow?.[i] ?? 0 };
    return paint(s, cell, bake);
  };
  /** A press with a brush: Alt picks the cell's value, else a stroke starts. */
  const down = async (cell: [number, number], alt: boolean, layer: "A" | "B") => {
    const s = await start(cell, alt, layer);
    if (s) setStroke(s);
  };
  /** A press and release on one cell at once: the keyboard's Enter. */
  const dab = async (cell: [number, number], layer: "A" | "B") => {
    const s = await start(cell, false, layer);
    if (s) finish(s);
  };
  const move = (cell: [number, number]) => {
    if (!stroke || (cell[0] === stroke.last[0] && cell[1] === stroke.last[1])) return;
    setStroke(paint(stroke, cell, baked.current?.chunk === b.chunk ? baked.current.heights : null));
  };
  const up = () => {
    const s = stroke;
    setStroke(null);
    if (s) finish(s);
  };
  const finish = (s: Stroke) => {
    if (b.chunk === null) return;
    const n = (() => {
      let k = 0;
      for (let i = 0; i < s.after.length; i++) if (s.after[i] !== s.before[i]) k++;
      return k;
    })();
    const label =
      s.layer === "B"
        ? zoneLabel(n, zoneValue)
        : heightLabel(height, n, s.firstHeight, height.mode === "ramp" ? { from: s.firstHeight, to: s.before[s.last[1] * SIDE + s.last[0]] } : undefined);
    const r = finishStroke(s.layer, s.before, s.after, label, b.chunk);
    if (r.zeroed.length > 0) notify({ tone: "info", title: zeroedTitle(r.zeroed.length), body: ZEROED_TEXT, duration: 4000 });
    if (r.full) notify({ tone: "danger", title: r.full.title, body: r.full.body, duration: 6000 });
    if (r.same) notify({ tone: "info", title: r.same.title, body: r.same.body, duration: 5000 });
    if (r.entry) b.saver.add(r.entry);
  };

  const rebake = async () => {
    if (b.chunk === null || !heightsNow) return;
    const bake = await bakedHeights();
    if (!bake) {
      notify({ tone: "info", title: "Re-bake heights", detail: "Desktop app only" });
      return;
    }
    const changes = rebakeCells(heightsNow, bake);
    if (changes.length === 0) {
      notify({ tone: "info", title: "Nothing to re-bake", body: "The geometry matches retail, or the heights under it already follow it.", duration: 5000 });
      return;
    }
    b.saver.add({ kind: "paint", layer: "A", changes, label: `${changes.length} cells re-baked under changed geometry`, target: `chunk/${b.chunk}` });
  };

  const shownHeights = stroke?.layer === "A" ? (stroke.after as Int16Array) : heightsNow;
  const shownZones = stroke?.layer === "B" ? (stroke.after as Uint8Array) : zonesNow;
  const sizeA = shownHeights ? layerSize("A", shownHeights) : 0;
  const sizeB = shownZones ? layerSize("B", shownZones) : 0;

  const num = (label: string, value: number, min: number, max: number, set: (v: number) => void) => (
    <label className="we-check">
      {label}
      <input type="number" className="we-brush-num" min={min} max={max} value={value} onChange={(e) => set(Math.min(max, Math.max(min, Math.round(Number(e.target.value) || 0))))} />
    </label>
  );

  const heightBar = (
    <div className="we-door-bar" role="group" aria-label="Height brush">
      <span role="radiogroup" aria-label="Mode" className="we-door-bar">
        {HEIGHT_MODES.map((m) => (
          <Button key={m.mode} role="radio" aria-checked={height.mode === m.mode} variant={height.mode === m.mode ? "primary" : undefined} onClick={() => setHeight((h) => ({ ...h, mode: m.mode }))}>
            {m.label}
          </Button>
        ))}
      </span>
      {(height.mode === "raise" || height.mode === "lower" || height.mode === "ramp") && num("Step", height.step, 1, 4096, (step) => setHeight((h) => ({ ...h, step })))}
      {height.mode === "set" && num("Value", height.value, -32768, 32767, (value) => setHeight((h) => ({ ...h, value })))}
      {num("Radius", height.radius, 0, 16, (radius) => setHeight((h) => ({ ...h, radius })))}
      <label className="we-check">
        <input type="checkbox" checked={height.block} onChange={() => setHeight((h) => ({ ...h, block: !h.block }))} />
        −1 block
      </label>
      <span className="muted">
        {height.mode === "raise" || height.mode === "lower"
          ? `Raising subtracts (Y is down). ${ALT_CLICK} picks.`
          : height.mode === "ramp"
            ? "Drag from one height to the other."
            : height.mode === "bake"
              ? "Sets cells to the top floor under them − 1 (0 where there is none)."
              : `${ALT_CLICK} picks.`}
      </span>
      <span className="muted mono" title="Layer A's share of its room in the chunk file">
        layer A {layerShare("A", sizeA)}
      </span>
    </div>
  );

  const zoneBar = (
    <div className="we-door-bar" role="group" aria-label="Zone brush">
      <label className="we-check">
        Zone
        <select value={zoneValue} onChange={(e) => setZone(Number(e.target.value))}>
          {zoneChoices(zonesNow ?? [], zoneValue).map((v) => (
            <option key={v} value={v}>
              {zoneColour(v).name}
            </option>
          ))}
        </select>
      </label>
      {num("Radius", zoneRadius, 0, 16, setZoneRadius)}
      <span className="muted">{ALT_CLICK} picks.</span>
      <span className="muted mono" title="Layer B's share of its room in the chunk file">
        layer B {layerShare("B", sizeB)}
      </span>
    </div>
  );

  return { heightsNow: shownHeights, zonesNow: shownZones, heightsInForce: heightsNow, stroking: stroke !== null, down, move, up, dab, rebake, heightBar, zoneBar, radius: { A: height.radius, B: zoneRadius } };
}
