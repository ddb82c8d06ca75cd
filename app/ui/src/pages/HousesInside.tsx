// The House workbench's inside mode: the storeys and rooms of the open
// design, the Rooms, Stairs, Furniture and People tools on the inside plan,
// and the panels for a room, a piece, stairs, the cellar hatch, a resident
// and the inside's own settings. Every change goes through the page's one
// edit path, so it is undone and kept as a draft like any other.

import { useEffect, useMemo, useRef, useState } from "react";
import { Menu } from "../components/Menu";
import { Button, Switch } from "../components/ui";
import { invoke } from "../ipc/client";
import { toCommandError } from "../ipc/errors";
import { type Cell, type HouseCheck, type HouseDesign, type HouseProblem, outsideDoors, type PropEntry, propFootprint, type Side } from "../logic/house";
import {
  ACTION_LABELS,
  type Action,
  cellHalf,
  FACINGS,
  FIRE_PIECES,
  type Furniture,
  freeFlag,
  fullInside,
  hatchClick,
  type Inside,
  insideStep,
  insideStoreyName,
  insideStoreys,
  type Lock,
  type LockedDoor,
  newAction,
  pieceAt,
  pieceCorner,
  pieceRefusal,
  rescaleInside,
  residentRefusal,
  roomAt,
  roomDefaults,
  roomName,
  roomSize,
  routeRefusal,
  SCALES,
  scaleLabel,
  type Stair,
  stairAt,
  stairRefusal,
  stepToward,
  storeyArea,
  storeyRooms,
  TINTS,
  type Tint,
  wallAllowed,
  wallsBetween,
  withCellar,
} from "../logic/houseInside";
import { House3D } from "./Houses3D";
import { Fact, PiecePalette, type PlanPoint, RemoveButton, StoreySwitch, usePictureImages, usePictures, ZoomControls } from "./HousesParts";
import { type CharacterChoice, CharacterPicker } from "./HousesWho";
import { HouseCamera } from "./HousesCamera";
import { InsidePlan, type InsideBand, type InsideSelection } from "./HousesInsidePlan";

export type InsideTool = "select" | "rooms" | "stairs" | "furniture" | "people" | "erase";
export const INSIDE_TOOLS: { id: InsideTool; label: string; key: string }[] = [
  { id: "select", label: "Select", key: "V" },
  { id: "rooms", label: "Rooms", key: "I" },
  { id: "stairs", label: "Stairs", key: "S" },
  { id: "furniture", label: "Furniture", key: "F" },
  { id: "people", label: "People", key: "N" },
  { id: "erase", label: "Erase", key: "X" },
];
const HINTS: Record<InsideTool, string> = {
  select: "Click a room, a piece, a stair or a resident to select it · drag a piece or a resident to move it",
  rooms: "Drag along grid lines to draw an inner wall · click a wall for a doorway, again to close it",
  stairs: "Click for a stair block, 1 × 2 half-modules · R turns which way it rises",
  furniture: "Click a room to stand the piece there · R turns it · Select drags it",
  people: "Click the floor to put someone there · their line, facing and route are in the inspector · Select drags them",
  erase: "Click a resident, a piece, a stair, an inner wall or a cellar rectangle to take it away",
};
const OUTLINE_HINT = "Drag over modules to add to the cellar's outline, up to 8 × 8 · Erase takes a rectangle away";
const HATCH_HINT = "Click a module of the plot, over the cellar, for the hatch down · click it again to turn the side it's stepped onto from";
const ROUTE_HINT = "Click the floor for each stop, in order · they walk there and back the same way, over and over";
const RISES: { side: Side; label: string }[] = [
  { side: "north", label: "↑ north" },
  { side: "east", label: "→ east" },
  { side: "south", label: "↓ south" },
  { side: "west", label: "← west" },
];
const SIDE_LETTERS: [Side, string][] = [
  ["north", "N"],
  ["east", "E"],
  ["south", "S"],
  ["west", "W"],
];
export const TEMPLATE_BROWSER: [string, string] = ["Templates furnish the room in the desktop app", "They're fitted to the room from your disc's Interiors."];

export interface Finish {
  id: string;
  name: string;
  surface: "floor" | "wall";
  style: string;
  chunk: number;
}
export interface RoomTemplate {
  id: string;
  name: string;
  furniture: [string, string][];
}
/** What inside mode reads from the back end once: each list null until read, with the sentence of why it is empty. */
export interface InsideCatalogues {
  pieces: PropEntry[];
  piecesWhy: string | null;
  finishes: Finish[];
  templates: RoomTemplate[];
  songs: { bgm: number; title: string | null }[];
  characters: CharacterChoice[];
  items: { id: number; name: string }[];
  shops: { id: number; items: string[] }[];
  freeFlags: number[] | null;
}
export const EMPTY_CATALOGUES: InsideCatalogues = { pieces: [], piecesWhy: null, finishes: [], templates: [], songs: [], characters: [], items: [], shops: [], freeFlags: null };

type Refuse = (title: string, body?: string) => void;
const same = (a: Cell, b: Cell) => a[0] === b[0] && a[1] === b[1];
const hex = (n: number) => `0x${n.toString(16).toUpperCase().padStart(3, "0")}`;
const residentName = (r: { name?: string }, i: number) => r.name || `Resident ${i + 1}`;

export function InsideMode({
  design,
  problems,
  tool,
  setTool,
  catalogues,
  inBrowser,
  onEdit,
  refuse,
  view,
  switches,
  pictureScope,
  inspector,
  onOutsideKey,
}: {
  /** A key that is no inside tool's: an outside tool's switches the mode. */
  onOutsideKey: (key: string) => void;
  /** The page's inspector with the inside selection's panel first and the inside settings. */
  inspector: (first: React.ReactNode, settings: React.ReactNode) => React.ReactNode;
  pictureScope: string | null;
  view: "plan" | "3d" | "camera";
  switches: React.ReactNode;
  design: HouseDesign;
  /** The last check's problems, marked on the plan. */
  problems: HouseProblem[];
  tool: InsideTool;
  setTool: (t: InsideTool) => void;
  catalogues: InsideCatalogues;
  inBrowser: boolean;
  onEdit: (d: HouseDesign) => void;
  refuse: Refuse;
}) {
  const storeys = insideStoreys(design);
  const [storey, setStorey] = useState(0);
  const shown = storeys.includes(storey) ? storey : Math.max(storeys[0], Math.min(storeys[storeys.length - 1], storey));
  const [roomsTool, setRoomsTool] = useState<"walls" | "outline" | "hatch">("walls");
  const [wallSnap, setWallSnap] = useState<"module" | "half">("half");
  const [stairDown, setStairDown] = useState(false);
  const [stairRises, setStairRises] = useState<Side>("north");
  const [pieceItem, setPieceItem] = useState("bed-quilt");
  const [pieceRot, setPieceRot] = useState(0);
  const [pieceAction, setPieceAction] = useState<Action["kind"] | "none">("none");
  const [who, setWho] = useState<{ pack: number; slot: number; name: string }>({ pack: 6, slot: 5, name: "Meg" });
  const [routeFor, setRouteFor] = useState<number | null>(null);
  const [selection, setSelection] = useState<InsideSelection>(null);
  const [band, setBand] = useState<InsideBand>(null);
  const [hover, setHover] = useState<PlanPoint | null>(null);
  const [zoom, setZoom] = useState(1);
  const press = useRef<{ p: PlanPoint; x: number; z: number } | null>(null);

  const inside = fullInside(design.inside);
  const n = insideStep(inside.scale);
  const pieces = catalogues.pieces;
  const piecePictures = usePictures("house_prop_preview", useMemo(() => pieces.map((p) => p.id), [pieces]), pictureScope);
  const pieceImages = usePictureImages(piecePictures);
  const finishPictures = usePictures("house_finish_preview", useMemo(() => catalogues.finishes.map((f) => f.id), [catalogues.finishes]), pictureScope);
  const rooms = useMemo(() => storeyRooms(design, shown), [design, shown]);
  const roomsTool2 = shown < 0 ? roomsTool : "walls";
  const put = (next: Inside) => onEdit({ ...design, inside: next });
  const flag = () => freeFlag(design, catalogues.freeFlags);

  useEffect(() => {
    if (pieces.length && !pieces.some((p) => p.id === pieceItem)) setPieceItem(pieces[0].id);
  }, [pieces, pieceItem]);

  const half = (p: PlanPoint): Cell => [Math.floor(p.x * 2), Math.floor(p.z * 2)];
  const cellOf = (p: PlanPoint): Cell => [Math.floor(p.x * 2 * n), Math.floor(p.z * 2 * n)];
  const moduleOf = (p: PlanPoint): Cell => [Math.floor(p.x), Math.floor(p.z)];
  const snap = (p: PlanPoint): Cell => (wallSnap === "module" ? [Math.round(p.x) * 2, Math.round(p.z) * 2] : [Math.round(p.x * 2), Math.round(p.z * 2)]);
  const segmentAt = (p: PlanPoint): { at: Cell; along: "x" | "z" } | null => {
    const hx = p.x * 2, hz = p.z * 2;
    const dz = Math.abs(hz - Math.round(hz)), dx = Math.abs(hx - Math.round(hx));
    if (dz <= dx && dz < 0.3) return { at: [Math.floor(hx), Math.round(hz)], along: "x" };
    if (dx < 0.3) return { at: [Math.round(hx), Math.floor(hz)], along: "z" };
    return null;
  };
  const wallIndex = (w: { at: Cell; along: "x" | "z" }) => inside.walls.findIndex((x) => x.storey === shown && x.along === w.along && same(x.at, w.at));
  const residentAt = (c: Cell) => inside.residents.findIndex((r) => r.storey === shown && same(r.at, c));
  const newStair = (h: Cell): Stair => ({ storey: stairDown || shown === design.storeys - 1 ? shown - 1 : shown, at: h, rises: stairRises });
  const entryOf = (id: string) => pieces.find((p) => p.id === id);
  const outlineRect = (m: Cell) => (inside.cellar?.outline ?? []).findIndex(([x, z, w, d]) => m[0] >= x && m[1] >= z && m[0] < x + w && m[1] < z + d);

  const onDown = (p: PlanPoint) => {
    press.current = { p, x: p.x, z: p.z };
    const c = cellOf(p), h = half(p);
    // Adding route stops comes before any tool.
    if (routeFor !== null && inside.residents[routeFor]?.storey === shown) {
      press.current = null;
      const r = inside.residents[routeFor];
      const why = routeRefusal(design, pieces, r, c);
      if (why) return refuse(...why);
      put({ ...inside, residents: inside.residents.map((x, i) => (i === routeFor ? { ...x, route: [...(x.route ?? []), c] } : x)) });
      return;
    }
    if (tool === "people") {
      press.current = null;
      const why = residentRefusal(design, pieces, shown, c);
      if (why) return refuse("They won't stand there", `${why}.`);
      put({ ...inside, residents: [...inside.residents, { storey: shown, at: c, facing: 4, pack: who.pack, slot: who.slot, name: who.name, line: "Hello there!" }] });
      setSelection({ kind: "resident", index: inside.residents.length });
    } else if (tool === "rooms" && roomsTool2 === "hatch") {
      press.current = null;
      const r = hatchClick(design, moduleOf(p));
      if ("refused" in r) return refuse(...r.refused);
      onEdit(r.design);
      setSelection({ kind: "hatch" });
    } else if (tool === "stairs") {
      press.current = null;
      const s = newStair(h);
      const why = stairRefusal(design, s);
      if (why) return refuse("The stairs won't go there", `${why}.`);
      put({ ...inside, stairs: [...inside.stairs, s] });
      setSelection({ kind: "stair", index: inside.stairs.length });
    } else if (tool === "furniture") {
      press.current = null;
      const e = entryOf(pieceItem);
      if (!e) return;
      const size = propFootprint(e, pieceRot);
      const at = pieceCorner(c, size);
      const why = pieceRefusal(design, shown, at, size);
      if (why) return refuse(`The ${e.name.toLowerCase()} won't stand there`, `${why}.`);
      const piece: Furniture = { storey: shown, item: e.id, at, rot: pieceRot, ...(pieceAction === "none" ? {} : { action: newAction(pieceAction, e.name, flag()) }) };
      put({ ...inside, furniture: [...inside.furniture, piece] });
      setSelection({ kind: "piece", index: inside.furniture.length });
    } else if (tool === "erase") {
      press.current = null;
      const r = residentAt(c), piece = pieceAt(design, pieces, shown, c), stair = stairAt(design, shown, h);
      const seg = segmentAt(p), wall = seg ? wallIndex(seg) : -1;
      const rect = shown < 0 ? outlineRect(moduleOf(p)) : -1;
      if (r >= 0) put({ ...inside, residents: inside.residents.filter((_, i) => i !== r) });
      else if (piece >= 0) put({ ...inside, furniture: inside.furniture.filter((_, i) => i !== piece) });
      else if (stair >= 0) put({ ...inside, stairs: inside.stairs.filter((_, i) => i !== stair) });
      else if (wall >= 0) put({ ...inside, walls: inside.walls.filter((_, i) => i !== wall) });
      else if (rect >= 0 && inside.cellar) put({ ...inside, cellar: { ...inside.cellar, outline: inside.cellar.outline.filter((_, i) => i !== rect) } });
      setSelection(null);
    } else if (tool === "select") {
      const r = residentAt(c), piece = pieceAt(design, pieces, shown, c), stair = stairAt(design, shown, h);
      const hatch = inside.cellar?.hatch;
      if (r >= 0) setSelection({ kind: "resident", index: r });
      else if (piece >= 0) setSelection({ kind: "piece", index: piece });
      else {
        press.current = null;
        if (stair >= 0) setSelection({ kind: "stair", index: stair });
        else if (shown < 0 && hatch && same(hatch.at, moduleOf(p))) setSelection({ kind: "hatch" });
        else {
          const room = roomAt(rooms, h);
          setSelection(room ? { kind: "room", storey: shown, key: room.key } : null);
        }
      }
    }
  };

  const wallBand = (from: Cell, to: Cell) => {
    const area = storeyArea(design, shown);
    return wallsBetween(from, to).map((w) => ({ ...w, ok: wallAllowed(design, area, shown, w) && wallIndex(w) < 0 }));
  };
  const outlineOf = (a: Cell, b: Cell): { at: Cell; size: Cell } => {
    const x0 = Math.min(a[0], b[0]), z0 = Math.min(a[1], b[1]);
    return { at: [x0, z0], size: [Math.min(8, Math.abs(a[0] - b[0]) + 1), Math.min(8, Math.abs(a[1] - b[1]) + 1)] };
  };

  const onDrag = (p: PlanPoint) => {
    const from = press.current;
    if (!from) return;
    if (tool === "rooms" && roomsTool2 === "walls") setBand({ kind: "walls", walls: wallBand(snap(from.p), snap(p)) });
    else if (tool === "rooms" && roomsTool2 === "outline") setBand({ kind: "outline", ...outlineOf(moduleOf(from.p), moduleOf(p)) });
  };

  const onUp = (p: PlanPoint) => {
    const from = press.current;
    press.current = null;
    setBand(null);
    if (!from) return;
    const moved = Math.hypot(p.x - from.x, p.z - from.z);
    if (tool === "rooms" && roomsTool2 === "walls") {
      const px = Number(document.querySelector<HTMLCanvasElement>("canvas.house-inside-plan")?.dataset.module ?? "48");
      if (moved * px <= 4) {
        const seg = segmentAt(p);
        if (!seg) return;
        const i = wallIndex(seg);
        if (i >= 0) put({ ...inside, walls: inside.walls.map((w, j) => (j === i ? { ...w, door: !w.door } : w)) });
        else if (wallAllowed(design, storeyArea(design, shown), shown, seg)) put({ ...inside, walls: [...inside.walls, { storey: shown, at: seg.at, along: seg.along }] });
        return;
      }
      const add = wallBand(snap(from.p), snap(p)).filter((w) => w.ok);
      if (add.length) put({ ...inside, walls: [...inside.walls, ...add.map((w) => ({ storey: shown, at: w.at, along: w.along }))] });
    } else if (tool === "rooms" && roomsTool2 === "outline" && inside.cellar) {
      const r = outlineOf(moduleOf(from.p), moduleOf(p));
      if (r.at[0] < 0 || r.at[1] < 0) return;
      put({ ...inside, cellar: { ...inside.cellar, outline: [...inside.cellar.outline, [r.at[0], r.at[1], r.size[0], r.size[1]]] } });
    } else if (tool === "select" && selection?.kind === "resident" && moved > 0) {
      const c = cellOf(p);
      const r = inside.residents[selection.index];
      if (!r || same(c, r.at)) return;
      const why = residentRefusal(design, pieces, shown, c, selection.index);
      if (why) return refuse(`${r.name || "They"} won't stand there`, `${why}.`);
      put({ ...inside, residents: inside.residents.map((x, i) => (i === selection.index ? { ...x, at: c } : x)) });
    } else if (tool === "select" && selection?.kind === "piece" && moved > 0) {
      const piece = inside.furniture[selection.index];
      const e = piece && entryOf(piece.item);
      if (!piece || !e) return;
      const d0 = cellOf(from.p), d1 = cellOf(p);
      const at: Cell = [piece.at[0] + d1[0] - d0[0], piece.at[1] + d1[1] - d0[1]];
      if (same(at, piece.at) || at[0] < 0 || at[1] < 0) return;
      const without = { ...design, inside: { ...inside, furniture: inside.furniture.filter((_, i) => i !== selection.index) } };
      const why = pieceRefusal(without, shown, at, propFootprint(e, piece.rot ?? 0));
      if (why) return refuse(`The ${e.name.toLowerCase()} won't stand there`, `${why}.`);
      put({ ...inside, furniture: inside.furniture.map((x, i) => (i === selection.index ? { ...x, at } : x)) });
    }
  };

  const deleteSelection = () => {
    if (!selection) return;
    if (selection.kind === "piece") put({ ...inside, furniture: inside.furniture.filter((_, i) => i !== selection.index) });
    else if (selection.kind === "stair") put({ ...inside, stairs: inside.stairs.filter((_, i) => i !== selection.index) });
    else if (selection.kind === "resident") put({ ...inside, residents: inside.residents.filter((_, i) => i !== selection.index) });
    else if (selection.kind === "hatch" && inside.cellar) {
      const { hatch: _, ...cellar } = inside.cellar;
      put({ ...inside, cellar });
    } else return;
    setSelection(null);
    setRouteFor(null);
  };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const t = e.target as HTMLElement | null;
      if (t && (t.closest("input, textarea, select, [role=menu], [role=listbox], [role=dialog]") || t.isContentEditable)) return;
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      const k = e.key.toLowerCase();
      if (e.key === "Escape") {
        if (routeFor !== null) setRouteFor(null);
        else setSelection(null);
      } else if (e.key === "Delete" || e.key === "Backspace") {
        e.preventDefault();
        deleteSelection();
      } else if (k === "r" && tool === "furniture") setPieceRot((r) => (r + 1) % 4);
      else if (k === "r" && tool === "stairs") setStairRises((s) => RISES[(RISES.findIndex((x) => x.side === s) + 1) % 4].side);
      else {
        const next = INSIDE_TOOLS.find((x) => x.key.toLowerCase() === k);
        if (next && (next.id !== "furniture" || pieces.length > 0)) setTool(next.id);
        else if (!next && k.length === 1) onOutsideKey(k);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  // ---- The tool options bar ----
  const nameLower = (s: number) => insideStoreyName(s).replace(/^The /, "").toLowerCase();
  const canUp = shown + 1 < design.storeys, canDown = shown - 1 >= (inside.cellar ? -1 : 0);
  const doorways = inside.walls.filter((w) => w.storey === shown && w.door).length;
  const piece = entryOf(pieceItem);
  const hint = routeFor !== null ? ROUTE_HINT : tool === "rooms" && roomsTool2 === "outline" ? OUTLINE_HINT : tool === "rooms" && roomsTool2 === "hatch" ? HATCH_HINT : HINTS[tool];
  const options = (
    <div className="house-options">
      <strong>{INSIDE_TOOLS.find((t) => t.id === tool)?.label}</strong>
      {tool === "rooms" && shown < 0 && (
        <div className="house-segment" role="radiogroup" aria-label="Rooms tool">
          {(
            [
              ["walls", "Walls"],
              ["outline", "Outline"],
              ["hatch", "Hatch"],
            ] as const
          ).map(([id, label]) => (
            <button key={id} type="button" role="radio" aria-checked={roomsTool === id} className={roomsTool === id ? "is-active" : ""} onClick={() => setRoomsTool(id)}>
              {label}
            </button>
          ))}
        </div>
      )}
      {tool === "rooms" && roomsTool2 === "walls" && (
        <div className="house-segment" role="radiogroup" aria-label="Wall snap">
          {(
            [
              ["module", "Module"],
              ["half", "½ module"],
            ] as const
          ).map(([id, label]) => (
            <button key={id} type="button" role="radio" aria-checked={wallSnap === id} className={wallSnap === id ? "is-active" : ""} onClick={() => setWallSnap(id)}>
              {label}
            </button>
          ))}
        </div>
      )}
      {tool === "stairs" && (
        <>
          {canUp && canDown ? (
            <div className="house-segment" role="radiogroup" aria-label="Stairs go">
              <button type="button" role="radio" aria-checked={!stairDown} className={!stairDown ? "is-active" : ""} onClick={() => setStairDown(false)}>
                Up to the {nameLower(shown + 1)}
              </button>
              <button type="button" role="radio" aria-checked={stairDown} className={stairDown ? "is-active" : ""} onClick={() => setStairDown(true)}>
                Down to the {nameLower(shown - 1)}
              </button>
            </div>
          ) : (
            <span>{canUp ? `Up to the ${nameLower(shown + 1)}` : canDown ? `Down to the ${nameLower(shown - 1)}` : "No storey above or below"}</span>
          )}
          <Button variant="ghost" title="Turn which way they rise (R)" onClick={() => setStairRises((s) => RISES[(RISES.findIndex((x) => x.side === s) + 1) % 4].side)}>
            Rises {RISES.find((x) => x.side === stairRises)?.label}
          </Button>
        </>
      )}
      {tool === "furniture" && (
        <>
          <PiecePalette label="Piece" entries={pieces} chosen={pieceItem} pictures={piecePictures} onChoose={setPieceItem} />
          {piece && <span title={`${n} inside cells a half-module`}>{propFootprint(piece, pieceRot).join(" × ")} cells</span>}
          <Button variant="ghost" onClick={() => setPieceRot((r) => (r + 1) % 4)}>
            Turn a quarter (R) · {pieceRot * 90}°
          </Button>
          <select className="input" aria-label="Action" value={pieceAction} onChange={(e) => setPieceAction(e.target.value as Action["kind"] | "none")}>
            <option value="none">No action</option>
            <option value="rest">Rest</option>
            <option value="chest">Chest</option>
            <option value="examine">Examine</option>
            <option value="shop">Shop</option>
          </select>
        </>
      )}
      {tool === "people" && <CharacterPicker label="Who the tool puts down" who={who} characters={catalogues.characters} scope={pictureScope} onPick={(c) => setWho({ pack: c.pack, slot: c.slot, name: c.name ?? who.name })} />}
      <span className="house-hint">{hint}</span>
      <span className="house-hint house-bar-stats">
        {[insideStoreyName(shown), rooms.length === 1 ? "1 room" : `${rooms.length} rooms`, doorways === 1 ? "1 doorway" : `${doorways} doorways`, scaleLabel(inside.scale)].join(" · ")}
      </span>
    </div>
  );

  // ---- The status line ----
  const status = (() => {
    if (!hover) return "Hover the plan for the room and what is there.";
    const m = moduleOf(hover), h = half(hover), c = cellOf(hover);
    const room = roomAt(rooms, h);
    let s = `module ${m[0]}, ${m[1]} · ${insideStoreyName(shown)} · ${room ? roomName(design, rooms, room) : "outside"}`;
    const r = residentAt(c), pc = pieceAt(design, pieces, shown, c), seg = segmentAt(hover), w = seg ? wallIndex(seg) : -1;
    if (r >= 0) {
      const x = inside.residents[r];
      s += ` · ${residentName(x, r)} · npc/${x.pack} actor ${x.slot}`;
      if (x.route?.length) s += ` · walks ${x.route.length} ${x.route.length === 1 ? "stop" : "stops"}`;
    } else if (pc >= 0) {
      const p = inside.furniture[pc];
      s += ` · ${entryOf(p.item)?.name ?? p.item}${p.action ? ` · ${p.action.kind}` : ""}`;
    } else if (w >= 0 && (tool === "rooms" || tool === "erase")) s += ` · inner wall${inside.walls[w].door ? " · doorway" : ""}`;
    else s += ` · built at ${scaleLabel(inside.scale)}`;
    return s;
  })();

  // A faint stair follows the pointer on the Stairs tool, red where it is refused.
  const stairGhost: InsideBand = (() => {
    if (tool !== "stairs" || !hover || routeFor !== null) return null;
    const st = newStair(half(hover));
    return { kind: "stair", cells: [st.at, stepToward(st.at, st.rises)], ok: stairRefusal(design, st) === null };
  })();

  const switchShown = storeys.length > 1 && view === "plan";
  const storeySwitch = (placement: "view" | "nav") => (
    <StoreySwitch placement={placement} name={insideStoreyName(shown)} index={storeys.indexOf(shown)} count={storeys.length} onStep={(by) => setStorey(storeys[storeys.indexOf(shown) + by])} />
  );
  return (
    <>
      {options}
      <div className="house-body">
        <section className="house-view">
          <div className="house-overlay">
            {switches}
            {switchShown && storeySwitch("view")}
          </div>
          {view === "plan" ? (
            <>
              <InsidePlan design={design} storey={shown} zoom={zoom} pieces={pieces} pictures={pieceImages} selected={selection} band={band ?? stairGhost} problems={problems} onDown={onDown} onDrag={onDrag} onUp={onUp} onHover={setHover} />
              <div className="house-status">
                <span>{status}</span>
                <ZoomControls zoom={zoom} setZoom={setZoom} />
                <span>
                  1 module = {2 * n} inside cells at {scaleLabel(inside.scale)}
                </span>
              </div>
            </>
          ) : inBrowser ? (
            <div className="house-3d-note-page">
              <h2>{view === "3d" ? "3D needs the desktop app" : "The game camera needs the desktop app"}</h2>
              <p>The inside is built from your disc's Interiors in Tarnwick.</p>
            </div>
          ) : view === "3d" ? (
            <House3D design={design} storey={shown} />
          ) : (
            <HouseCamera design={design} storey={shown} />
          )}
        </section>
        <div className="house-side">
          <nav className="house-nav" aria-label="Navigator">
            {switchShown && storeySwitch("nav")}
            <h3>Storeys</h3>
            {[...storeys].reverse().map((s) => {
              const count = storeyRooms(design, s).length;
              return (
                <div key={s}>
                  <button type="button" className={s === shown ? "house-row is-active" : "house-row"} onClick={() => setStorey(s)}>
                    {s < 0 ? "−1" : s + 1} {insideStoreyName(s)} · {count === 1 ? "1 room" : `${count} rooms`}
                  </button>
                  {s === shown &&
                    rooms.map((room) => (
                      <button key={`${room.key[0]},${room.key[1]}`} type="button" className="house-row house-subrow" onClick={() => setSelection({ kind: "room", storey: s, key: room.key })}>
                        {roomName(design, rooms, room)} · {roomSize(room, inside.scale)}
                      </button>
                    ))}
                </div>
              );
            })}
          </nav>
          {inspector(
            <SelectionPanel
              design={design}
              selection={selection}
              rooms={rooms}
              shown={shown}
              catalogues={catalogues}
              finishPictures={finishPictures}
              pictureScope={pictureScope}
              inBrowser={inBrowser}
              routeFor={routeFor}
              setRouteFor={setRouteFor}
              onSelect={setSelection}
              onStorey={setStorey}
              put={put}
              onEdit={onEdit}
              refuse={refuse}
            />,
            <InsideSettings design={design} catalogues={catalogues} onEdit={onEdit} onTool={setTool} onPick={(s, i) => (setStorey(s), setSelection({ kind: "resident", index: i }))} />,
          )}
        </div>
      </div>
    </>
  );
}

function TextField({ label, value, placeholder, onApply, multiline }: { label: string; value: string; placeholder?: string; onApply: (v: string) => void; multiline?: boolean }) {
  const [text, setText] = useState(value);
  useEffect(() => setText(value), [value]);
  const apply = () => {
    if (text.trim() !== value) onApply(text.trim());
  };
  return (
    <label className="house-field">
      {label}
      {multiline ? (
        <textarea className="input" aria-label={label} value={text} placeholder={placeholder} rows={2} onChange={(e) => setText(e.target.value)} onBlur={apply} />
      ) : (
        <input className="input" aria-label={label} value={text} placeholder={placeholder} onChange={(e) => setText(e.target.value)} onBlur={apply} onKeyDown={(e) => e.key === "Enter" && apply()} />
      )}
    </label>
  );
}

/** The lock of a ground-floor door or a stair: on, its flag and its key. */
function LockControls({ design, door, what, catalogues, onEdit }: { design: HouseDesign; door: LockedDoor; what: string; catalogues: InsideCatalogues; onEdit: (d: HouseDesign) => void }) {
  const inside = fullInside(design.inside);
  const matches = (l: Lock) => (l.door.kind === "front" && door.kind === "front" ? same(l.door.at, door.at) && l.door.side === door.side : l.door.kind === "stair" && door.kind === "stair" ? l.door.storey === door.storey && same(l.door.at, door.at) : false);
  const i = inside.locks.findIndex(matches);
  const lock = i >= 0 ? inside.locks[i] : null;
  const put = (locks: Lock[]) => onEdit({ ...design, inside: { ...inside, locks } });
  return (
    <div className="house-lock">
      <Switch label={`Lock ${what}`} checked={!!lock} onChange={(on) => put(on ? [...inside.locks, { door, flag: freeFlag(design, catalogues.freeFlags) }] : inside.locks.filter((_, j) => j !== i))} />
      {lock && (
        <>
          <FlagField label="Opens with flag" value={lock.flag} onApply={(flag) => put(inside.locks.map((l, j) => (j === i ? { ...l, flag } : l)))} />
          <label className="house-field">
            Key
            <select className="input" value={lock.key ?? ""} onChange={(e) => put(inside.locks.map((l, j) => (j === i ? (e.target.value === "" ? { door: l.door, flag: l.flag } : { ...l, key: Number(e.target.value) }) : l)))}>
              <option value="">None: the story opens it</option>
              {catalogues.items.map((it) => (
                <option key={it.id} value={it.id}>
                  {it.name}
                </option>
              ))}
              {lock.key !== undefined && !catalogues.items.some((it) => it.id === lock.key) && <option value={lock.key}>Item {lock.key}</option>}
            </select>
          </label>
          <p className="muted">
            {lock.key !== undefined
              ? `Stepping into ${what}, the Knight is told it's locked; holding the key, he unlocks it (the key is used up, the flag set) and goes through. It stays open.`
              : `Stepping into ${what}, the Knight is told it's locked until the story sets the flag; then it works as any door. Leaving is never locked.`}
          </p>
        </>
      )}
    </div>
  );
}

function FlagField({ label, value, onApply }: { label: string; value: number; onApply: (v: number) => void }) {
  const [text, setText] = useState(hex(value));
  useEffect(() => setText(hex(value)), [value]);
  const apply = () => {
    const v = /^(0x)?[0-9a-f]{1,3}$/i.test(text.trim()) ? parseInt(text.trim().replace(/^0x/i, ""), 16) : NaN;
    if (v >= 1 && v <= 0xfff) onApply(v);
    else setText(hex(value));
  };
  return (
    <label className="house-field">
      {label}
      <input className="input" aria-label={label} value={text} onChange={(e) => setText(e.target.value)} onBlur={apply} onKeyDown={(e) => e.key === "Enter" && apply()} />
    </label>
  );
}

function SelectionPanel({
  pictureScope,
  design,
  selection,
  rooms,
  shown,
  catalogues,
  finishPictures,
  inBrowser,
  routeFor,
  setRouteFor,
  onSelect,
  onStorey,
  put,
  onEdit,
  refuse,
}: {
  /** The project and disc the characters' pictures are drawn for; null without the desktop app. */
  pictureScope: string | null;
  finishPictures: Record<string, string>;
  design: HouseDesign;
  selection: InsideSelection;
  rooms: ReturnType<typeof storeyRooms>;
  shown: number;
  catalogues: InsideCatalogues;
  inBrowser: boolean;
  routeFor: number | null;
  setRouteFor: (i: number | null) => void;
  onSelect: (s: InsideSelection) => void;
  onStorey: (s: number) => void;
  put: (i: Inside) => void;
  onEdit: (d: HouseDesign) => void;
  refuse: Refuse;
}) {
  const inside = fullInside(design.inside);
  const n = insideStep(inside.scale);
  const [templating, setTemplating] = useState(false);
  const entry = (id: string) => catalogues.pieces.find((p) => p.id === id);
  const roomLabel = (storey: number, h: Cell) => {
    const list = storeyRooms(design, storey);
    const r = roomAt(list, h);
    return `${insideStoreyName(storey)}, ${r ? roomName(design, list, r) : "outside"}`;
  };

  if (selection?.kind === "room") {
    const room = selection.storey === shown ? rooms.find((r) => same(r.key, selection.key)) : undefined;
    if (!room) return null;
    const defaults = roomDefaults(room.storey);
    const set = room.set >= 0 ? inside.rooms[room.set] : null;
    const settings = { storey: room.storey, at: room.key, floor: defaults.floor, walls: defaults.walls, tint: defaults.tint as Tint, ...(set ?? {}) };
    const change = (next: Partial<typeof settings>) => {
      const merged = { ...settings, ...next };
      put({ ...inside, rooms: room.set >= 0 ? inside.rooms.map((r, i) => (i === room.set ? merged : r)) : [...inside.rooms, merged] });
    };
    const pieceRows = inside.furniture.map((p, i) => ({ p, i })).filter(({ p }) => p.storey === room.storey && p.action && room.cells.some((c) => same(c, cellHalf(p.at, n))));
    const useTemplate = async (t: RoomTemplate) => {
      if (inBrowser) return refuse(...TEMPLATE_BROWSER);
      setTemplating(true);
      try {
        const r = await invoke<{ inside: Inside; left: string[] }>("house_room_template", { design: { ...design, inside }, storey: room.storey, key: room.key, template: t.id, flags: catalogues.freeFlags ?? [] });
        put(r.inside);
        if (r.left.length) refuse(`${t.name || "The template"}: ${r.left.length} left out`, `No place against a wall clear of the ways through for ${r.left.map((id) => (entry(id)?.name ?? id).toLowerCase()).join(", ")}.`);
      } catch (e) {
        refuse("Couldn't use the template", toCommandError(e).message);
      } finally {
        setTemplating(false);
      }
    };
    const finishes = (surface: "floor" | "wall") => (
      <div className="house-field" role="group" aria-label={surface === "floor" ? "Floor" : "Walls"}>
        {surface === "floor" ? "Floor" : "Walls"}
        {catalogues.finishes.length === 0 && <span className="muted">{inBrowser ? "The finishes are cut from your disc in the desktop app." : "The inside catalogue couldn't be read."}</span>}
        <div className="house-palette">
          {catalogues.finishes
            .filter((f) => f.surface === surface)
            .map((f) => {
              const on = (surface === "floor" ? settings.floor : settings.walls) === f.id;
              return (
                <button
                  key={f.id}
                  type="button"
                  className={on ? "house-finish is-active" : "house-finish"}
                  aria-pressed={on}
                  aria-label={f.name}
                  title={`${f.name} · ${f.style === "plaster" ? "Plaster style" : "Village style"} (chunk ${f.chunk})`}
                  style={finishPictures[f.id] ? { backgroundImage: `url(${finishPictures[f.id]})` } : undefined}
                  onClick={() => change(surface === "floor" ? { floor: f.id } : { walls: f.id })}
                >
                  {finishPictures[f.id] ? null : f.name.slice(0, 2)}
                </button>
              );
            })}
        </div>
      </div>
    );
    return (
      <section className="house-panel" aria-label="Room">
        <h3>Room</h3>
        <p className="muted">{roomSize(room, inside.scale)} inside</p>
        <TextField label="Name" value={set?.name ?? ""} placeholder={roomName(design, rooms, { ...room, set: -1 })} onApply={(name) => change({ name })} />
        <div className="house-field">
          Template
          <Menu
            label="Furnishes the room, largest piece first"
            icon={<span className="house-name-button">{templating ? "Furnishing…" : "Template ▾"}</span>}
            items={
              inBrowser
                ? [{ kind: "item" as const, label: "Room templates", run: () => refuse(...TEMPLATE_BROWSER) }]
                : catalogues.templates.length
                ? catalogues.templates.map((t) => ({ kind: "item" as const, label: `${t.name} · ${t.furniture.length} pieces`, run: () => void useTemplate(t) }))
                : [{ kind: "item" as const, label: "No templates", disabled: "The inside catalogue couldn't be read.", run: () => undefined }]
            }
          />
        </div>
        <p className="muted">Applying one replaces the room's furniture</p>
        {finishes("floor")}
        {finishes("wall")}
        <div className="house-segment" role="radiogroup" aria-label="Tint">
          {TINTS.map((t) => (
            <button key={t.kind} type="button" role="radio" aria-checked={settings.tint.kind === t.kind} className={settings.tint.kind === t.kind ? "is-active" : ""} onClick={() => change({ tint: { kind: t.kind } as Tint })}>
              {t.label}
            </button>
          ))}
        </div>
        <Switch label="Light from windows" checked={!!settings.windowLight} onChange={(on) => change({ windowLight: on })} />
        <p className="muted">+12 B a quad</p>
        {pieceRows.length > 0 && (
          <div className="house-field" role="group" aria-label="Actions">
            Actions
            {pieceRows.map(({ p, i }) => (
              <button key={i} type="button" className="house-row" onClick={() => onSelect({ kind: "piece", index: i })}>
                {entry(p.item)?.name ?? p.item} · {ACTION_LABELS[p.action!.kind]}
                {p.action!.kind === "chest" ? ` · flag ${hex(p.action!.flag)}` : ""}
              </button>
            ))}
          </div>
        )}
      </section>
    );
  }

  if (selection?.kind === "piece" && inside.furniture[selection.index]) {
    const idx = selection.index;
    const p = inside.furniture[idx];
    const e = entry(p.item);
    const name = e?.name ?? p.item;
    const change = (next: Partial<Furniture>) => put({ ...inside, furniture: inside.furniture.map((x, i) => (i === idx ? { ...x, ...next } : x)) });
    const without = { ...design, inside: { ...inside, furniture: inside.furniture.filter((_, i) => i !== idx) } };
    const turned = ((p.rot ?? 0) + 1) % 4;
    const turnWhy = e ? pieceRefusal(without, p.storey, p.at, propFootprint(e, turned)) : "The piece isn't in the disc's catalogue.";
    const a = p.action;
    return (
      <section className="house-panel" aria-label="Piece">
        <h3>{name}</h3>
        <Fact label="In">{roomLabel(p.storey, cellHalf(p.at, n))}</Fact>
        <Fact label="At inside cell">{`${p.at[0]}, ${p.at[1]}`}</Fact>
        <div className="house-field">
          Turn <span>{(p.rot ?? 0) * 90}°</span>
          <Button variant="ghost" disabled={!!turnWhy} title={turnWhy ?? undefined} onClick={() => change({ rot: turned })}>
            Turn a quarter
          </Button>
        </div>
        <label className="house-field">
          Action
          <select
            className="input"
            value={a?.kind ?? "none"}
            onChange={(ev) => {
              const k = ev.target.value as Action["kind"] | "none";
              if (k === "none") {
                const { action: _, ...rest } = p;
                put({ ...inside, furniture: inside.furniture.map((x, i) => (i === idx ? rest : x)) });
              } else change({ action: newAction(k, name, freeFlag(design, catalogues.freeFlags)) });
            }}
          >
            <option value="none">None</option>
            <option value="rest">Rest</option>
            <option value="chest">Chest</option>
            <option value="examine">Examine line</option>
            <option value="shop">Shop</option>
          </select>
        </label>
        {a?.kind === "rest" && (
          <div className="house-segment" role="radiogroup" aria-label="Wakes on the">
            {SIDE_LETTERS.map(([s, l]) => (
              <button key={s} type="button" role="radio" aria-checked={a.wake === s} className={a.wake === s ? "is-active" : ""} onClick={() => change({ action: { ...a, wake: s } })}>
                {l}
              </button>
            ))}
          </div>
        )}
        {a?.kind === "chest" && (
          <>
            <label className="house-field">
              Item
              <select className="input" value={a.item} onChange={(ev) => change({ action: { ...a, item: Number(ev.target.value) } })}>
                {!catalogues.items.some((it) => it.id === a.item) && <option value={a.item}>Item {a.item}</option>}
                {catalogues.items.map((it) => (
                  <option key={it.id} value={it.id}>
                    {it.name}
                  </option>
                ))}
              </select>
            </label>
            <FlagField label="Flag" value={a.flag} onApply={(flag) => change({ action: { ...a, flag } })} />
          </>
        )}
        {a?.kind === "examine" && <TextField label="Line" value={a.line} multiline onApply={(line) => change({ action: { ...a, line } })} />}
        {a?.kind === "shop" && (
          <>
            <TextField label="Greeting" value={a.line} onApply={(line) => change({ action: { ...a, line } })} />
            <label className="house-field">
              Shop
              <select className="input" value={a.shop} onChange={(ev) => change({ action: { ...a, shop: Number(ev.target.value) } })}>
                {(catalogues.shops.length ? catalogues.shops : Array.from({ length: 23 }, (_, id) => ({ id, items: [] as string[] }))).map((s) => (
                  <option key={s.id} value={s.id}>
                    Shop {s.id}
                    {s.items.length ? ` · ${s.items.slice(0, 3).join(", ")}${s.items.length > 3 ? `, +${s.items.length - 3}` : ""}` : ""}
                  </option>
                ))}
              </select>
            </label>
            <p className="muted">The disc names no shops, so each goes by its number{catalogues.shops.length ? " and the first items it sells" : ""}.</p>
          </>
        )}
        {FIRE_PIECES.includes(p.item) && (
          <>
            <Switch label="Fire lit" checked={!!p.lit} onChange={(lit) => change({ lit })} />
            <p className="muted">Firelight warms the room near it, and smoke rises from the chimney over it outside (on its module or one beside it). The game draws no flames, only the smoke.</p>
          </>
        )}
        {a && (
          <p className="muted">
            An examine spot on the piece: ✕ in front of it {a.kind === "rest" ? "rests and offers the save" : a.kind === "chest" ? "gives the item once" : a.kind === "shop" ? "greets, then opens the shop" : "shows the line"}.
          </p>
        )}
        <RemoveButton label="Remove piece" onSelect={onSelect} onRemove={() => {
          put({ ...inside, furniture: inside.furniture.filter((_, i) => i !== idx) });
        }} />
      </section>
    );
  }

  if (selection?.kind === "stair" && inside.stairs[selection.index]) {
    const idx = selection.index;
    const s = inside.stairs[idx];
    const head = stepToward(s.at, s.rises);
    return (
      <section className="house-panel" aria-label="Stairs">
        <h3>Stairs</h3>
        <Fact label="From">{roomLabel(s.storey, s.at)}</Fact>
        <Fact label="Up to">{roomLabel(s.storey + 1, head)}</Fact>
        <Fact label="Rises toward">{s.rises}</Fact>
        <p className="muted">A door pair in the game: the foot's box in the storey below, the head's in the one above, each storey an area of its own.</p>
        <LockControls design={design} door={{ kind: "stair", storey: s.storey, at: s.at }} what="the stairs" catalogues={catalogues} onEdit={onEdit} />
        <RemoveButton label="Remove stairs" onSelect={onSelect} onRemove={() => {
          put({ ...inside, stairs: inside.stairs.filter((_, i) => i !== idx) });
        }} />
      </section>
    );
  }

  if (selection?.kind === "hatch" && inside.cellar?.hatch) {
    const cellar = inside.cellar;
    const hatch = cellar.hatch!;
    return (
      <section className="house-panel" aria-label="Cellar hatch">
        <h3>Cellar hatch</h3>
        <Fact label="On yard module">{`${hatch.at[0]}, ${hatch.at[1]}`}</Fact>
        <div className="house-segment" role="radiogroup" aria-label="Stepped onto from">
          {SIDE_LETTERS.map(([side, l]) => (
            <button key={side} type="button" role="radio" aria-checked={hatch.side === side} className={hatch.side === side ? "is-active" : ""} onClick={() => put({ ...inside, cellar: { ...cellar, hatch: { ...hatch, side } } })}>
              {l}
            </button>
          ))}
        </div>
        <p className="muted">A plank hatch on the plot; the Knight comes up beside it on that side.</p>
        <RemoveButton label="Remove hatch" onSelect={onSelect} onRemove={() => {
          const { hatch: _, ...rest } = cellar;
            put({ ...inside, cellar: rest });
        }} />
      </section>
    );
  }

  if (selection?.kind === "resident" && inside.residents[selection.index]) {
    const idx = selection.index;
    const r = inside.residents[idx];
    const change = (next: Partial<typeof r>) => put({ ...inside, residents: inside.residents.map((x, i) => (i === idx ? { ...x, ...next } : x)) });
    const adding = routeFor === idx;
    const here = inside.residents.filter((x) => x.storey === r.storey).length;
    return (
      <section className="house-panel" aria-label="Resident">
        <h3>{residentName(r, idx)}</h3>
        <div className="house-field">
          Who
          <CharacterPicker label="Who" who={r} characters={catalogues.characters} scope={pictureScope} onPick={(c) => change({ pack: c.pack, slot: c.slot, ...(r.name ? {} : c.name ? { name: c.name } : {}) })} />
        </div>
        <TextField label="Name" value={r.name ?? ""} onApply={(name) => change({ name })} />
        <TextField label="Line" value={r.line} multiline onApply={(line) => change({ line })} />
        <Fact label="In">{roomLabel(r.storey, cellHalf(r.at, n))}</Fact>
        <div className="house-field">
          Faces <span>{FACINGS[(r.facing ?? 0) % 8]}</span>
          <Button variant="ghost" onClick={() => change({ facing: ((r.facing ?? 0) + 1) % 8 })}>
            Turn an eighth
          </Button>
        </div>
        <div className="house-field">
          Route stops <span>{(r.route ?? []).length}/6</span>
          <Button
            variant="ghost"
            aria-pressed={adding}
            onClick={() => {
              if (!adding) onStorey(r.storey);
              setRouteFor(adding ? null : idx);
            }}
          >
            {adding ? "Done" : "Add stops"}
          </Button>
          <Button
            variant="ghost"
            disabled={!(r.route ?? []).length}
            title={(r.route ?? []).length ? undefined : "There are no stops to clear."}
            onClick={() => {
              const { route: _, ...rest } = r;
              put({ ...inside, residents: inside.residents.map((x, i) => (i === idx ? rest : x)) });
            }}
          >
            Clear
          </Button>
        </div>
        <p className="muted">
          {adding
            ? "Click the floor for each stop. They walk to each in turn, diagonally first, pause, and come back the same way, over and over; they stop for the Knight."
            : "Spoken to, they turn to the Knight and say the line under their name."}
        </p>
        {here > 5 && <p className="muted">The game draws 5 people at once: with {here} on this storey, some stand there unseen until one leaves the screen.</p>}
        <Button
          variant="danger"
          onClick={() => {
            put({ ...inside, residents: inside.residents.filter((_, i) => i !== idx) });
            setRouteFor(null);
            onSelect(null);
          }}
        >
          Remove resident
        </Button>
      </section>
    );
  }
  // A front door's lock, on the ground floor.
  const doors = shown === 0 && design.inside ? outsideDoors(design) : [];
  return doors.length ? (
    <section className="house-panel" aria-label="Front doors">
      <h3>Front doors</h3>
      {doors.map((d) => (
        <LockControls key={`${d.at[0]},${d.at[1]},${d.side}`} design={design} door={{ kind: "front", at: d.at, side: d.side }} what={`the ${d.side} door at ${d.at[0]}, ${d.at[1]}`} catalogues={catalogues} onEdit={onEdit} />
      ))}
    </section>
  ) : null;
}

export function InsideSettings({ design, catalogues, onEdit, onTool, onPick }: { design: HouseDesign; catalogues: InsideCatalogues; onEdit: (d: HouseDesign) => void; onTool: (t: InsideTool) => void; onPick: (storey: number, index: number) => void }) {
  const inside = fullInside(design.inside);
  const has = !!design.inside;
  const songs = Array.from({ length: 59 }, (_, i) => i + 2).filter((b) => b !== 57);
  const title = (b: number) => catalogues.songs.find((s) => s.bgm === b)?.title ?? null;
  return (
    <section className="house-panel" aria-label="Inside">
      <h3>Inside</h3>
      <label className="house-field">
        Inside scale
        <select
          className="input"
          value={inside.scale}
          onChange={(e) => onEdit(rescaleInside({ ...design, inside }, Number(e.target.value)))}
          title={`${insideStep(inside.scale)} inside cells a half-module`}
        >
          {SCALES.map((s) => (
            <option key={s} value={s}>
              {scaleLabel(s)} · {insideStep(s)} cells a half-module
            </option>
          ))}
        </select>
      </label>
      <Switch label="Cellar" checked={!!inside.cellar} onChange={(on) => onEdit(withCellar({ ...design, inside }, on))} />
      {has && (
        <>
          <label className="house-field">
            Music
            <select
              className="input"
              value={inside.music ?? 1}
              onChange={(e) => {
                const v = Number(e.target.value);
                const { music: _, ...rest } = inside;
                onEdit({ ...design, inside: v === 1 ? rest : { ...inside, music: v } });
              }}
            >
              <option value={1}>House tune · bgm/1</option>
              {songs.map((b) => (
                <option key={b} value={b}>
                  {title(b) ? `${title(b)} · bgm/${b}` : `bgm/${b}`}
                </option>
              ))}
            </select>
          </label>
          <div className="house-field" role="group" aria-label="Residents">
            Residents
            {inside.residents.length ? (
              inside.residents.map((r, i) => (
                <button key={i} type="button" className="house-row" onClick={() => onPick(r.storey, i)}>
                  {residentName(r, i)} · {insideStoreyName(r.storey)}
                  {r.route?.length ? <span aria-label="Walks a route"> ↻</span> : null}
                </button>
              ))
            ) : (
              <button type="button" className="house-row" onClick={() => onTool("people")}>
                No one lives here yet: the People tool (N) puts someone in a room.
              </button>
            )}
          </div>
          <Button
            variant="danger"
            onClick={() => {
              const { inside: _, ...rest } = design;
              onEdit(rest);
            }}
          >
            Remove the inside
          </Button>
        </>
      )}
    </section>
  );
}

interface StoreyStats {
  storey: number;
  polygons: number;
  mesh: number;
  meshBudget: number;
}

export function InsideCost({ check }: { check: HouseCheck | null }) {
  const rows = (check?.inside ?? []) as StoreyStats[];
  if (!rows.length) return null;
  return (
    <section className="house-panel" aria-label="Inside cost">
      <h3>Inside · an area a storey</h3>
      <dl className="house-facts">
        {rows.map((r) => (
          <div key={r.storey} style={{ display: "contents" }}>
            <dt>{insideStoreyName(r.storey)}</dt>
            <dd>
              {r.polygons} polys · mesh {((r.mesh / Math.max(1, r.meshBudget)) * 100).toFixed(1)}%
            </dd>
          </div>
        ))}
      </dl>
    </section>
  );
}
