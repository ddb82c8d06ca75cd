// The World editor: one chunk seen from above with its walk heights, zones
// and actors, the tools that change it, undo and redo over the edit log, and
// a save status; every change saves itself through the area edit commands a
// short while after it is made, and at once when the page closes.

import { redoKeys, undoKeys } from "../platform";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { BlankSlateDialog, restoreStory } from "../components/BlankSlate";
import { SaveState } from "../components/SaveState";
import { FacingOptions } from "../components/FacingOptions";
import { useBrushes } from "../components/worldEdit/useBrushes";
import { useGeometry } from "../components/worldEdit/useGeometry";
import { useWalks } from "../components/worldEdit/useWalks";
import { Button, Spinner } from "../components/ui";
import { invoke, listen } from "../ipc/client";
import { CONNECTION_BACK } from "../ipc/socket";
import { toCommandError } from "../ipc/errors";
import { readPicture } from "../ipc/textures";
import type { ProjectSummary } from "../ipc/types";
import { pictureCanvas } from "../components/pictureCanvas";
import { actorEntries, crowd, crowdChipTip } from "../logic/actorPanels";
import { canRedo, canUndo, inSegment, segment, type StagedEntry, type EditEntry, type EditLog, moveEntry, type Place, saveable, triggerAt, triggerEntry, type TriggerMove } from "../logic/editLog";
import { actorModels3d, boxLines, crowdRings3d, doorEnd3d, facingLine, ghostLines3d, groundAt, triggerBoxes3d, walkLines3d, withAlpha, type Line3, type V3 } from "../logic/worldEdit3d";
import { backMoves, bringHere, followMoves, talkTriggers } from "../logic/worldEditTalk";
import { layerBefore } from "../logic/brushes";
import { buildWalkFloor, cellOf, cellReach, doorCells, dropRefusal, NARROW_TEXT, standText, type StandTone, type WalkFloor } from "../logic/walkFloor";
import {
  actorName,
  actorPlace,
  cellAt,
  cellCentre,
  chunkTrail,
  collisionLegend,
  emptyMapNote,
  FEW_OUTLINES,
  outlineShare,
  levelChunk,
  countOf,
  isTakenOut,
  TRIGGER_COLOURS,
  type TriggerItem,
  triggerItems,
  type TriggersReply,
  doorEnd,
  doorCellsLegend,
  doorHint,
  doorRefusedOn,
  mapRoom,
  type DoorStart,
  packsText,
  reachText,
  retailEdits,
  type ChunkChange,
  type RetailEdit,
  retailPlace,
  collisionGreys,
  editChunk,
  editsBadge,
  type EditorActor,
  type EditorRoster,
  FACINGS,
  type Frame,
  frameFor,
  groupLabels,
  type MeshGroup,
  fromMap,
  MAP_LEFT,
  MAP_SHOWN_ROWS,
  MAP_SHOWN_TOP,
  MAP_SIZE,
  MAP_TOP,
  SELECT_HINT_READ_ONLY,
  signed,
  startingActor,
  stepZoom,
  wheelZoom,
  zoomFrame,
  toMap,
  TOOL_HINTS,
  toolForKey,
  toolReason,
  TOOLS,
  type ToolId,
  turnFacing,
  turnReason,
  zoneColour,
  dragLabel,
  type Hotspot,
} from "../logic/worldEdit";
import { presetById, presetFlags } from "../logic/worldMap";
import { setCloseGuard } from "../stores/closeGuard";
import { notify } from "../stores/notices";
import { projectsStore } from "../stores/projects";
import { adoptWorldEdit, logKey, projectKey } from "../stores/worldEditLog";
import { useStore } from "../stores/store";
import { playStore, startPlayStore } from "../stores/play";
import { pageToken } from "../platform";
import { sampleWorldCall } from "../logic/worldSamples";
import { worldSelectionStore } from "../stores/world";
import { navigate, useRoute } from "../router";
import { Popover } from "./World";
import { KeptInWindow, useVariants } from "./WorldEditVariants";
import { noPackNote, toolOnVariant, trailTarget } from "../logic/worldEditVariants";
import { ActorInspector, ActorList, Budgets } from "./WorldEditActor";
import { type Click3D, type Scene3D, WorldEdit3D } from "./WorldEdit3D";
import { TalkSection } from "./WorldEditTalk";
import { EditorCameraBox, EditorCameraView } from "./WorldEditCamera";
import { editorCamera, editsNotPushed, pushIds, pushReason } from "../logic/worldEditCamera";
import { pushNotice } from "../logic/overviewEmulator";
import { plainText } from "../logic/plainError";
import { captureStore, pushToRedux } from "../stores/emuCaptures";
import { emuLinkStore, startEmuLinkStore } from "../stores/emuLink";
import { usePlaceTool } from "./WorldEditPlace";
import { HotspotInspector, TriggerInspector } from "./WorldEditTrigger";
import { HOTSPOT_COLOUR, hotspotCard, hotspotName, hoverCard, recordLabel, recordPlace, triggerCount } from "../logic/worldEditTriggers";
import { type ActorMark, drawActorMarks, drawCellMark, drawHotspots, drawTriggerBoxes, drawTriggerIcons, drawTriggerLabels, drawTriggerLinks, dashedToRing, markReach, triggerLabels } from "./WorldEditMarks";
import { useWidth } from "./useWidth";
import { useKitPanel } from "./WorldEditKit";
import { resumeKept, stepNotice, worldLogFor } from "./WorldEditLog";
import { isKitTool } from "../logic/kitPanel";
import "./WorldEdit.css";
import { LivePreview } from "./LivePreview";

const CANVAS_W = MAP_LEFT * 2 + MAP_SIZE;
const CANVAS_H = MAP_SHOWN_TOP + MAP_SHOWN_ROWS + 10;
/** Below this width of the page the tool and inspector columns start folded, leaving the map the room. */
const PANELS_OPEN = 230 + 400 + 300 + 32;

type Layers = { mesh: boolean; collision: boolean; zones: boolean; actors: boolean; walks: boolean; triggers: boolean; neighbours: boolean };

interface ChunkRead {
  status: "loading" | "ready" | "nodisc" | "error";
  message?: string;
  heights?: Int16Array;
  zones?: Uint8Array;
  floor?: WalkFloor;
  roster?: EditorRoster;
  triggers?: TriggerItem[];
  triggerPack?: number | null;
  triggerGroups?: TriggersReply["groups"];
  hotspots?: Hotspot[];
  frame?: Frame;
  /** The frame of the whole read, which the top-down picture covers; `frame` is the zoomed part shown. */
  baseFrame?: Frame;
  picture?: HTMLCanvasElement | null;
  /** The style the picture was drawn in. */
  pictureStyle?: "groups" | "textured";
  /** The draw groups' index labels of the Groups picture (chunks read from the disc). */
  groupLabels?: ReturnType<typeof groupLabels>;
  /** The chunk's mesh has polygons to draw. */
  hasGeometry?: boolean;
  /** The Groups picture lights next to no pixel: the chunk is a few big flat polygons. */
  fewOutlines?: boolean;
  chunkBytes?: { meshBytes: number; textureBytes: number } | null;
  /** The disc's own layers of the chunk, for the edits list; null for a new area or when they can't be read. */
  retail?: { heights: Int16Array; zones: Uint8Array } | null;
  /** What else the project's chunk file and kit scene hold against the disc's, for the edits list. */
  changes?: ChunkChange[];
}

/** A top-down picture reply as the read keeps it: the picture, its style, and whether a Groups picture has next to no outline to show. */
function topPicture(pic: ArrayBuffer | null, style: "groups" | "textured"): Pick<ChunkRead, "picture" | "pictureStyle" | "fewOutlines"> {
  if (!pic) return { picture: null, pictureStyle: style, fewOutlines: false };
  const p = readPicture(pic);
  return { picture: pictureCanvas(p), pictureStyle: style, fewOutlines: style === "groups" && outlineShare(p.rgba) < FEW_OUTLINES };
}

/** A row of buttons of which one is chosen. */
/** A side column folded to a strip: one button, named for the column and what it holds now, opens it again. */
function FoldedColumn({ label, holds, onOpen }: { label: string; holds: string | null; onOpen: () => void }) {
  return (
    <button type="button" className="we-folded" aria-expanded={false} aria-label={holds ? `${label}: ${holds}` : label} title={`Show the ${label.toLowerCase()}${holds ? ` (${holds})` : ""}`} onClick={onOpen}>
      {label}
      {holds && <span className="we-folded-holds"> · {holds}</span>}
    </button>
  );
}

/** The status line's words for a cell: where it is, its height, whether he stands there, its zone. */
function CellLine({ cell, height, stand, zone }: { cell: readonly [number, number]; height: number; stand: { text: string; tone: StandTone }; zone: number }) {
  return (
    <>
      <span className="mono">cell {cell[0]}, {cell[1]}</span> · <span className="mono">height {signed(height)}</span> · <span className={`we-dot tone-${stand.tone}`} aria-hidden="true" /> {stand.text} ·{" "}
      <span className="mono">zone {zone}</span>
    </>
  );
}

function FoldButton({ label, onFold }: { label: string; onFold: () => void }) {
  return (
    <button type="button" className="btn btn-ghost we-fold" aria-expanded={true} aria-label={`Hide ${label.toLowerCase()}`} title={`Hide ${label.toLowerCase()}`} onClick={onFold}>
      {label === "Tools" ? "⇤" : "⇥"}
    </button>
  );
}

function Choice<T extends string>({ label, value, onChange, options }: { label: string; value: T; onChange: (v: T) => void; options: readonly (readonly [T, string])[] }) {
  return (
    <div className="seg" role="radiogroup" aria-label={label}>
      {options.map(([id, text]) => (
        <button key={id} type="button" role="radio" aria-checked={value === id} className={value === id ? "is-on" : undefined} onClick={() => onChange(id)}>
          {text}
        </button>
      ))}
    </div>
  );
}

/** Text inputs, editable text and open menus keep their keys. */
function keysBelongElsewhere(target: EventTarget | null): boolean {
  if (target instanceof HTMLElement && target.closest("input, textarea, select, [contenteditable=''], [contenteditable='true']")) return true;
  return document.querySelector(".world-popover, [role='dialog']") !== null;
}

/** The place an actor shows at: the log's last move of its rung in force, else its start, else the roster's. */
function shownPlace(log: EditLog, pack: number | null, a: EditorActor, flags: readonly number[]): Place | null {
  const p = actorPlace(a, flags);
  if (!p) return null;
  let start: Place | null = null;
  let now: Place | null = null;
  // Entries before a staged edit in force are in the pack the roster was read from.
  const [lo, hi] = segment(log);
  log.ops.slice(lo, hi).forEach((e, i) => {
    if (e.kind !== "move" || e.pack !== pack || e.branch !== p.rung.at) return;
    start ??= e.from;
    if (lo + i < log.cursor) now = e.to;
  });
  return now ?? start ?? p.place;
}

interface DoorMarks {
  first: { x: number; z: number; facing: number } | null;
  hover: { x: number; z: number; facing: number } | null;
  /** While the Door tool is chosen, the cells a door can go on (1). */
  cells: Uint8Array | null;
}

function drawDoorEnd(ctx: CanvasRenderingContext2D, frame: Frame, end: { x: number; z: number; facing: number }, solid: boolean) {
  const k = frame.span / MAP_SIZE;
  const [px, py] = toMap(frame, end.x, end.z);
  const half = 33 / k;
  ctx.save();
  ctx.setLineDash(solid ? [] : [4, 3]);
  ctx.fillStyle = solid ? "rgba(56,189,248,0.24)" : "rgba(56,189,248,0.10)";
  ctx.strokeStyle = "#38bdf8";
  ctx.lineWidth = 1.5;
  ctx.fillRect(px - half, py - half, 2 * half, 2 * half);
  ctx.strokeRect(px - half, py - half, 2 * half, 2 * half);
  const a = (end.facing * Math.PI) / 4;
  const [lx, ly] = toMap(frame, Math.round(end.x + 96 * Math.sin(a)), Math.round(end.z + 96 * Math.cos(a)));
  dashedToRing(ctx, [px, py], [lx, ly], 4);
  ctx.restore();
}

function drawMap(
  ctx: CanvasRenderingContext2D,
  read: ChunkRead,
  layers: Layers,
  log: EditLog,
  hover: [number, number] | null,
  opacity: number,
  doors: DoorMarks,
  dragAt: { x: number; z: number } | null,
  trig: { chosen: number | null; dragging: number | null; hovered: number | null },
  crowdSquare: [number, number][] | null = null,
  walks?: (ctx: CanvasRenderingContext2D, frame: Frame) => void,
  actorMarks?: Parameters<typeof drawActorMarks> extends [unknown, unknown, infer O, infer C] ? { others: O; chosen: C } : never,
  brushRadius = 0,
) {
  ctx.clearRect(0, 0, CANVAS_W, CANVAS_H);
  ctx.fillStyle = "#111113";
  ctx.fillRect(0, 0, CANVAS_W, CANVAS_H);
  ctx.save();
  ctx.beginPath();
  ctx.rect(MAP_LEFT, MAP_SHOWN_TOP, MAP_SIZE, MAP_SHOWN_ROWS);
  ctx.clip();
  const frame = read.frame!;
  // The group colours pixel-sharp; the textured picture smoothed.
  ctx.imageSmoothingEnabled = read.pictureStyle === "textured";
  if (layers.mesh && read.picture) {
    const base = read.baseFrame ?? frame;
    const [px0, py0] = toMap(frame, base.left, base.top);
    const [px1, py1] = toMap(frame, base.left + base.span, base.top - base.span);
    if (read.pictureStyle === "groups") {
      // A polygon edge on the chunk's west or north edge lands in the picture's first column or row
      // (the east and south edges fall just past its last): a lone line along one side of the map that
      // says nothing, since the map's edge is the chunk's. Those strips are left out.
      const pic = read.picture;
      const sx = base.left <= -2048 ? 1 : 0;
      const sy = base.top >= 2048 ? 1 : 0;
      const kx = (px1 - px0) / pic.width, ky = (py1 - py0) / pic.height;
      ctx.drawImage(pic, sx, sy, pic.width - sx, pic.height - sy, px0 + sx * kx, py0 + sy * ky, px1 - px0 - sx * kx, py1 - py0 - sy * ky);
    } else ctx.drawImage(read.picture, px0, py0, px1 - px0, py1 - py0);
    if (read.pictureStyle === "groups" && read.groupLabels) {
      ctx.font = "10px ui-monospace, monospace";
      ctx.textAlign = "center";
      ctx.textBaseline = "middle";
      ctx.fillStyle = "rgba(255,255,255,0.8)";
      for (const g of read.groupLabels) {
        const [gx, gy] = toMap(frame, g.x, g.z);
        ctx.fillText(g.text, gx, gy);
      }
      ctx.textAlign = "start";
    }
  }
  // The cell layers stay pixel-sharp.
  ctx.imageSmoothingEnabled = false;
  // The layers cover the whole chunk: where its corners fall in this frame.
  const [cx0, cy0] = toMap(frame, -2048, 2048);
  const [cx1, cy1] = toMap(frame, 2048, -2048);
  const cellLayer = (paint: (img: ImageData) => void, alpha: number) => {
    const c = document.createElement("canvas");
    c.width = 128;
    c.height = 128;
    const g = c.getContext("2d")!;
    const img = g.createImageData(128, 128);
    paint(img);
    g.putImageData(img, 0, 0);
    ctx.globalAlpha = alpha;
    ctx.drawImage(c, cx0, cy0, cx1 - cx0, cy1 - cy0);
    ctx.globalAlpha = 1;
  };
  // Row 127 at the top.
  const pixelOf = (cell: number) => (127 - Math.floor(cell / 128)) * 128 + (cell % 128);
  if (layers.collision && read.heights) {
    const greys = collisionGreys(read.heights);
    cellLayer((img) => {
      for (let cell = 0; cell < 16384; cell++) {
        const o = pixelOf(cell) * 4;
        img.data[o] = img.data[o + 1] = img.data[o + 2] = greys[cell];
        img.data[o + 3] = 255;
      }
    }, opacity);
    if (read.floor) {
      // Wall tops: a dark fill edged in white.
      cellLayer((img) => {
        for (let cell = 0; cell < 16384; cell++) {
          if (read.floor!.kinds[cell] !== 1) continue;
          const o = pixelOf(cell) * 4;
          const line = (cell % 128) % 4 === (Math.floor(cell / 128) % 4);
          img.data[o] = img.data[o + 1] = img.data[o + 2] = line ? 255 : 0;
          img.data[o + 3] = line ? 184 : 128;
        }
      }, Math.min(1, 0.4 + opacity));
    }
  }
  if (layers.zones && read.zones) {
    cellLayer((img) => {
      for (let cell = 0; cell < 16384; cell++) {
        const { colour } = zoneColour(read.zones![cell]);
        if (!colour) continue;
        const o = pixelOf(cell) * 4;
        img.data[o] = parseInt(colour.slice(1, 3), 16);
        img.data[o + 1] = parseInt(colour.slice(3, 5), 16);
        img.data[o + 2] = parseInt(colour.slice(5, 7), 16);
        img.data[o + 3] = 255;
      }
    }, 0.6);
  }
  if (doors.cells) {
    // Where a door can go: the door colour over every cell the Knight reaches.
    const cells = doors.cells;
    cellLayer((img) => {
      for (let cell = 0; cell < 16384; cell++) {
        if (!cells[cell]) continue;
        const o = pixelOf(cell) * 4;
        img.data[o] = 0x38;
        img.data[o + 1] = 0xbd;
        img.data[o + 2] = 0xf8;
        img.data[o + 3] = 255;
      }
    }, 0.28);
  }
  if (layers.triggers && read.triggers) {
    const items = read.triggers.map((t) => ({ item: t, at: trig.dragging === t.at && dragAt ? dragAt : triggerAt(log, read.triggerPack ?? null, t.at, t.pos) }));
    drawTriggerBoxes(ctx, frame, items, (at) => at === trig.chosen || at === trig.hovered, trig.chosen);
  }
  walks?.(ctx, frame);
  if (layers.actors && actorMarks) drawActorMarks(ctx, frame, actorMarks.others, actorMarks.chosen);
  if (layers.actors && crowdSquare) {
    // The camera view holding more characters than the game draws.
    ctx.save();
    ctx.beginPath();
    crowdSquare.forEach(([x, z], i) => {
      const [px, py] = toMap(frame, x, z);
      if (i === 0) ctx.moveTo(px, py);
      else ctx.lineTo(px, py);
    });
    ctx.closePath();
    ctx.fillStyle = "rgba(242,196,126,0.10)";
    ctx.fill();
    ctx.setLineDash([5, 4]);
    ctx.lineWidth = 1.5;
    ctx.strokeStyle = "#f2c47e";
    ctx.stroke();
    ctx.restore();
  }
  if (doors.first) drawDoorEnd(ctx, frame, doors.first, true);
  if (doors.hover) drawDoorEnd(ctx, frame, doors.hover, false);
  if (hover) {
    // With a brush, its square of 2r + 1 cells.
    const r = brushRadius;
    const [x0, y0] = toMap(frame, (hover[0] - r) * 32 - 2048, (hover[1] + r) * 32 - 2048 + 32);
    const [x1, y1] = toMap(frame, (hover[0] + r) * 32 - 2048 + 32, (hover[1] - r) * 32 - 2048);
    ctx.strokeStyle = "rgba(255,255,255,0.8)";
    ctx.lineWidth = 1;
    ctx.strokeRect(x0 + 0.5, y0 + 0.5, Math.max(1, x1 - x0 - 1), Math.max(1, y1 - y0 - 1));
  }
  ctx.restore();
}

export function WorldEditPage() {
  const route = useRoute();
  const chunk = editChunk(route.query.get("chunk"));
  const { current } = useStore(projectsStore);
  const sel = useStore(worldSelectionStore);
  const flags = useMemo(() => presetFlags(sel.preset, sel.preset === "live" && sel.live.status === "ready" ? sel.live.flags : null), [sel.preset, sel.live]);
  const preset = presetById(sel.preset);
  const [read, setRead] = useState<ChunkRead>({ status: "loading" });
  const [tool, setTool] = useState<ToolId>("select");
  const [selected, setSelected] = useState<number | null>(null);
  const [layers, setLayers] = useState<Layers>({ mesh: true, collision: true, zones: false, actors: true, walks: false, triggers: true, neighbours: true });
  const [chosenTrigger, setChosenTrigger] = useState<number | null>(null);
  // ---- Hotspots of the executable and the mark under the pointer.
  const [chosenHotspot, setChosenHotspot] = useState<number | null>(null);
  const [hoverMark, setHoverMark] = useState<{ trigger: number } | { hotspot: number } | null>(null);
  // The name of the walk leg handle under the pointer, shown as the map's tip.
  const [hoverLeg, setHoverLeg] = useState<string | null>(null);
  const [opacity, setOpacity] = useState(0.35);
  const [snap, setSnap] = useState(true);
  const [keepOnGround, setKeepOnGround] = useState(true);
  // ---- The views: Top, 3D and the game camera.
  const [viewMode, setViewMode] = useState<"top" | "3d" | "camera">("top");
  /** The 3D view's actors: their models, or markers. */
  const [actorLook3d, setActorLook3d] = useState<"models" | "markers">("models");
  /** Which top-down picture the Top view draws. */
  const [topStyle, setTopStyle] = useState<"groups" | "textured">("groups");
  const topStyleRef = useRef(topStyle);
  /** The 3D view stays once opened, keeping its camera. */
  const [opened3d, setOpened3d] = useState(false);
  useEffect(() => {
    if (viewMode === "3d") setOpened3d(true);
  }, [viewMode]);
  /** Raised on every read of the chunk, so the 3D view reads its mesh again. */
  const [rev, setRev] = useState(0);
  const [follow, setFollow] = useState(true);
  const game = useStore(playStore);
  useEffect(() => startPlayStore(), []);
  const [hover, setHover] = useState<[number, number] | null>(null);
  const [drag, setDrag] = useState<{ x: number; z: number } | null>(null);
  /** The trigger record being dragged with the Move tool. */
  const [dragTrigger, setDragTrigger] = useState<number | null>(null);
  const [facing, setFacing] = useState(4);
  const [doorFirst, setDoorFirst] = useState<DoorStart | null>(null);
  const [doorBusy, setDoorBusy] = useState(false);
  const [newAreas, setNewAreas] = useState<number[]>([]);
  const [clearing, setClearing] = useState(false);
  /** Edits the journal kept from a page that closed before saving them. */
  const [journalled, setJournalled] = useState<{ ops: EditEntry[]; cursor: number; count: number } | null>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const body = useWidth<HTMLDivElement>();
  /** The room the map is drawn in: the canvas is scaled to fit it whole. */
  const stage = useWidth<HTMLDivElement>();
  /** The game camera box, which stands beside the map's lower right corner or under it, where the map keeps more room. */
  const cameraBox = useWidth<HTMLDivElement>();
  const [cameraOpen, setCameraOpen] = useState(false);
  /** The side columns, each folded to a strip or open; a narrow page starts with both folded. */
  const [folded, setFolded] = useState<{ tools: boolean; inspector: boolean } | null>(null);

  // The log and its saver live as long as the project is open, above the page (WorldEditLog).
  const held = worldLogFor(current);
  const saver = held.saver;
  const { log, stepping } = useSyncExternalStore(held.subscribe, held.snapshot);
  /** After an undo or redo across a staged edit: the notice, the actor chosen, the chunk read again. */
  const afterStep = useRef<(e: StagedEntry, back: boolean, error: unknown) => void>(() => undefined);
  useEffect(() => {
    held.view.stepped = (e, back, error) => afterStep.current(e, back, error);
    return () => {
      held.view.stepped = null;
    };
  }, [held]);
  const status = useSyncExternalStore(saver.scheduler.subscribe, () => saver.status());
  const readOnly = status.kind === "readOnly";

  // A waiting save runs when the page goes away or the window closes.
  useEffect(() => {
    const leaving = () => void saver.saveNow();
    window.addEventListener("pagehide", leaving);
    window.addEventListener("beforeunload", leaving);
    const unguard = setCloseGuard(async () => {
      await saver.saveNow();
      return !saver.unsaved();
    });
    return () => {
      unguard();
      window.removeEventListener("pagehide", leaving);
      window.removeEventListener("beforeunload", leaving);
      void saver.saveNow();
    };
  }, [saver]);

  // The chunk read: keyed by the chunk, the story's flags and the project.
  const readKey = `${chunk}|${flags.join(",")}|${current?.path ?? ""}`;
  const readSeq = useRef(0);
  /** Whether the latest read failed or found no picture. */
  const readMissing = useRef(false);
  const readChunk = useCallback(async () => {
    if (chunk === null) return;
    const seq = ++readSeq.current;
    readMissing.current = false;
    setRev((n) => n + 1);
    setRead((r) => ({ ...r, status: r.status === "ready" ? "ready" : "loading" }));
    try {
      // Without the desktop shell the chunk is read from the sample world.
      const ask = pageToken === null ? sampleWorldCall : invoke;
      const [layerBytes, roster, mesh, trig, summary, retailBytes, changes] = await Promise.all([
        ask<ArrayBuffer>("world_layers", { id: chunk }),
        ask<EditorRoster>("world_roster", { id: chunk, flags }),
        ask<{ bbox: [number, number, number, number] | null; groups: MeshGroup[] }>("world_mesh", { id: chunk }),
        // A failing trigger view counts as none.
        ask<TriggersReply>("world_triggers", { id: chunk, flags }).catch(() => null),
        ask<{ meshBytes: number; textureBytes: number }>("world_chunk", { id: chunk }).catch(() => null),
        // The disc's layers, which the edits list holds the project's to; a new area has none.
        chunk < 1328 ? ask<ArrayBuffer>("world_layers", { id: chunk, retail: true }).catch(() => null) : Promise.resolve(null),
        // The rest of the chunk against the disc's: geometry, texels, palettes, the kit's scene.
        ask<ChunkChange[]>("world_chunk_changes", { id: chunk }).catch((): ChunkChange[] => []),
      ]);
      if (seq !== readSeq.current) return;
      const heights = new Int16Array(layerBytes.slice(0, 32768));
      const zones = new Uint8Array(layerBytes.slice(32768, 49152));
      const frame = frameFor(chunk, mesh.bbox);
      const floor = buildWalkFloor(chunk, heights);
      setRead((r) => ({
        status: "ready",
        heights,
        zones,
        floor,
        roster,
        frame,
        triggers: triggerItems(trig),
        triggerPack: trig?.pack ?? null,
        triggerGroups: trig?.groups ?? [],
        hotspots: trig?.hotspots ?? [],
        groupLabels: chunk < 1328 ? groupLabels(mesh.groups ?? []) : [],
        hasGeometry: mesh.bbox !== null && (mesh.groups ?? []).some((g) => g.count > 0),
        chunkBytes: summary ? { meshBytes: summary.meshBytes, textureBytes: summary.textureBytes } : null,
        retail: retailBytes && retailBytes.byteLength >= 49152 ? { heights: new Int16Array(retailBytes.slice(0, 32768)), zones: new Uint8Array(retailBytes.slice(32768, 49152)) } : null,
        changes,
        picture: r.picture ?? null,
      }));
      const key = logKey(projectsStore.get().current);
      // The log a reload of the page left comes back first when it belongs to the project open now.
      const resumed = resumeKept(held, chunk, key);
      const ok = await saver.reset(chunk, key);
      // The layers the map draws the log's strokes over: as they were before the strokes in force, which the read already holds.
      const logNow = saver.log();
      const before = logNow.owner === chunk ? layerBefore(heights, logNow, "A") : heights;
      const zonesBefore = logNow.owner === chunk ? layerBefore(zones, logNow, "B") : zones;
      if (before !== heights || zonesBefore !== zones) {
        setRead((r) => (r.heights === heights && r.zones === zones ? { ...r, heights: before, zones: zonesBefore, floor: before === heights ? r.floor : buildWalkFloor(chunk, before) } : r));
      }
      if (ok && (resumed || saver.log().ops.length === 0)) {
        const rec = await invoke<{ chunk: number; rev: number; log: { ops: EditEntry[]; cursor: number } } | null>("edit_journal_pending").catch(() => null);
        const rev = projectsStore.get().current?.manifestRev;
        if (seq === readSeq.current && rec && rec.chunk === chunk && rec.rev === rev && Array.isArray(rec.log?.ops)) {
          // A staged entry's command saved it already.
          const count = rec.log.ops.slice(0, rec.log.cursor).filter((e) => e.kind !== "staged" && saveable(e)).length;
          setJournalled(count > 0 ? { ops: rec.log.ops, cursor: rec.log.cursor, count } : null);
        }
      }
      if (ok || saver.log().owner === chunk) setSelected((prev) => startingActor(chunk, roster, flags, saver.log().owner === chunk ? prev : null));
      const pic = await ask<ArrayBuffer>("world_topdown", { id: chunk, size: 1024, style: topStyleRef.current, frame }).catch(() => null);
      if (seq !== readSeq.current) return;
      readMissing.current = !pic;
      setRead((r) => ({ ...r, ...topPicture(pic, topStyleRef.current) }));
    } catch (e) {
      if (seq !== readSeq.current) return;
      readMissing.current = true;
      const err = toCommandError(e);
      setRead(err.code === "NO_DISC" ? { status: "nodisc" } : { status: "error", message: err.message });
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [readKey]);
  useEffect(() => {
    void readChunk();
  }, [readChunk]);
  // A read that failed, or ended without its picture, is made again once a dropped connection is back.
  useEffect(
    () =>
      listen(CONNECTION_BACK, () => {
        if (readMissing.current) void readChunk();
      }),
    [readChunk],
  );
  // A change of picture asks for that picture alone.
  useEffect(() => {
    if (topStyleRef.current === topStyle) return;
    topStyleRef.current = topStyle;
    const frame = read.frame;
    if (chunk === null || !frame) return;
    const seq = readSeq.current;
    void invoke<ArrayBuffer>("world_topdown", { id: chunk, size: 1024, style: topStyle, frame })
      .catch(() => null)
      .then((pic) => {
        if (seq === readSeq.current) setRead((r) => ({ ...r, ...topPicture(pic, topStyle) }));
      });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [topStyle]);

  const newArea = async (from: number | null) => {
    await saver.waitForSaves();
    try {
      const reply = await invoke<{ chunk: number; project: ProjectSummary | null }>("edits_new_area", { from });
      adoptWorldEdit(reply.project);
      notify({
        tone: "success",
        title: `Made chunk ${reply.chunk}`,
        body: `${from === null ? "Flat ground with walled edges." : `A copy of chunk ${from}.`} Building the disc adds it past the end of the retail image; warp there from the game to walk it.`,
        duration: 7000,
      });
      navigate(`/p/world/edit?chunk=${reply.chunk}`);
    } catch (e) {
      notify({ tone: "danger", title: "Couldn't make the area", body: toCommandError(e).message });
    }
  };
  const putStoryBack = async () => {
    if (chunk === null) return;
    await saver.waitForSaves();
    if (await restoreStory({ kind: "chunk", chunk }, adoptWorldEdit)) void readChunk();
  };

  const roster = read.roster;
  const actor = roster?.actors.find((a) => a.slot === selected) ?? null;
  const actorAt = actor ? shownPlace(log, roster!.pack, actor, flags) : null;
  const variants = useVariants({ chunk, readOnly, pack: roster?.pack ?? null, project: projectKey(current), waitForSaves: () => saver.waitForSaves() });
  const variantOf = variants.variantOf;
  const ctx = { readOnly, variantOf };
  // On a variant only the ground's tools stay.
  useEffect(() => setTool((t) => toolOnVariant(t, variantOf)), [variantOf]);

  // The game camera: a capture from PCSX-Redux after a push of this chunk, and the edits it lacks.
  const link = useStore(emuLinkStore);
  useEffect(() => startEmuLinkStore(), []);
  const captures = useStore(captureStore);
  const [pushed, setPushed] = useState<{ chunk: number; ops: readonly EditEntry[] } | null>(null);
  const [pushing, setPushing] = useState(false);
  const camera = editorCamera(chunk ?? -1, game, chunk === null ? null : (captures.get(chunk) ?? null), editsNotPushed(log, pushed?.chunk === chunk ? pushed.ops : null));
  const pushChunk = async () => {
    if (chunk === null) return;
    setPushing(true);
    try {
      await saver.waitForSaves();
      const now = saver.log();
      const carried = now.ops.slice(0, now.cursor);
      const report = await pushToRedux(pushIds(chunk, roster?.pack ?? null));
      notify(pushNotice(report));
      if (report.reloaded === chunk) setPushed({ chunk, ops: carried });
    } catch (e) {
      notify({ tone: "danger", title: "Push failed", body: plainText(e) });
    } finally {
      setPushing(false);
    }
  };
  const cameraPush = { why: pushReason({ attached: link !== null, readOnly, pushing }), pushing, run: () => void pushChunk() };
  const actorRows = useMemo(() => (roster && chunk !== null ? actorEntries(roster, chunk, flags) : []), [roster, chunk, flags]);
  const entry = actorRows.find((e) => e.index === selected) ?? null;
  const editedSlots = useMemo(() => new Set(inSegment(log).flatMap((e) => (e.kind === "move" ? [e.actor] : []))), [log]);
  /** The spot an actor's place is measured from: the retail place of a rung the project moved, else its own. */
  const reference = (() => {
    if (!entry || !roster) return null;
    const rung = actor ? actorPlace(actor, flags)?.rung : null;
    return (rung && retailPlace(roster, entry.index, rung)) ?? entry.retail;
  })();
  const crowdNow = useMemo(() => {
    if (!roster) return null;
    const cands = actorRows.flatMap((e) => {
      if (e.slots <= 0 || !e.present || e.removed || e.tag === "party") return [];
      const p = shownPlace(log, roster.pack, e.actor, flags);
      return p ? [{ slot: e.index, name: e.name, slots: e.slots, x: p.x, z: p.z }] : [];
    });
    return crowd(cands);
  }, [actorRows, log, roster, flags]);
  const addMove = (to: Place, label: string, linked: TriggerMove[] = []) => {
    if (!actor || !roster) return;
    const p = actorPlace(actor, flags);
    if (!p) return;
    saver.add({ ...moveEntry(saver.log(), { actor: actor.slot, pack: roster.pack, branch: p.rung.at, retail: p.place, to, linked, name: actorName(actor) }), label });
  };
  // ---- The selected actor's talk triggers.
  const trigAt = useCallback((t: TriggerItem) => triggerAt(log, read.triggerPack ?? null, t.at, t.pos), [log, read.triggerPack]);
  const talkNow = entry && reference && actorAt && !entry.removed ? talkTriggers(read.triggers ?? [], entry.index, reference, actorAt, trigAt) : null;
  const revertActor = () => {
    if (actor && reference) addMove(reference, `${actorName(actor)} back to retail`, follow && talkNow ? backMoves(talkNow, trigAt) : []);
  };
  const bringTalk = () => {
    if (!talkNow || !entry) return;
    const moves = bringHere(talkNow);
    if (moves.length > 0) saver.add({ kind: "trigger", pack: read.triggerPack ?? null, moves, label: `${countOf(moves.length, "talk trigger")} moved to ${entry.name}`, target: entry.name });
  };
  const faceActor = (f: number) => {
    if (!actor || !actorAt || actorAt.dir === f * 512) return;
    addMove({ ...actorAt, dir: f * 512 }, `${actorName(actor)} turned to face ${FACINGS[f][1]}`);
  };
  const place = usePlaceTool({
    active: tool === "place",
    chunk: chunk ?? 0,
    pack: roster?.pack ?? null,
    budget: roster?.budget ?? null,
    flags,
    copyOf: actor ? { slot: actor.slot, name: actorName(actor), party: actor.party } : null,
    waitForSaves: () => saver.waitForSaves(),
    onStaged: (entry, project) => saver.addStaged(entry, project),
    onAdded: (slot) => {
      setSelected(slot);
      setChosenTrigger(null);
      void readChunk();
    },
  });
  afterStep.current = (e, back, error) => {
    stepNotice(e, back, error);
    if (error) return;
    // The actor the edit added comes back with a redo, the one it removed with an undo.
    if (back !== e.adds && e.actor !== null) setSelected(e.actor);
    setChosenTrigger(null);
    void readChunk();
  };
  const placeOf = useCallback((a: EditorActor) => (roster ? shownPlace(log, roster.pack, a, flags) : null), [log, roster, flags]);
  const walks = useWalks({
    chunk,
    roster,
    flags,
    projectKey: projectKey(current),
    selected,
    actorsOn: layers.actors,
    allOn: layers.walks,
    readOnly,
    placeOf,
    saver,
    reread: () => void readChunk(),
  });
  const choose = (slot: number) => walks.guard(() => setSelected(slot));
  const brushes = useBrushes({ chunk, heights: read.heights, zones: read.zones, log, saver });
  // The layers as the log's strokes leave them; the walk floor follows once a stroke ends.
  const settled = brushes.heightsInForce;
  const floorNow = useMemo(() => (chunk !== null && settled && settled !== read.heights ? buildWalkFloor(chunk, settled) : read.floor), [chunk, settled, read.heights, read.floor]);
  // Whether a moved actor stands on walkable ground, by the status bar's rule on the heights in force.
  const ground = (() => {
    if (!actorAt || !reference || !floorNow || !editedSlots.has(selected ?? -1)) return null;
    if (actorAt.x === reference.x && actorAt.z === reference.z) return null;
    return standText(floorNow, cellOf(actorAt.x, actorAt.z)).tone === "blocked" ? "blocked" : "walkable";
  })();
  // Where a door can go, worked out while the Door tool is chosen.
  const doorSpots = useMemo(() => (tool === "door" && floorNow ? doorCells(floorNow) : null), [tool, floorNow]);
  const geometry = useGeometry({ chunk, readOnly, saver, rebake: () => void brushes.rebake(), reread: () => void readChunk() });
  // ---- Zoom of the top-down view: span / level about a centre, inside the read's frame.
  const [zoom, setZoom] = useState<{ level: number; cx: number; cz: number }>({ level: 1, cx: 0, cz: 0 });
  const frameKey = read.frame ? `${chunk}|${read.frame.left}|${read.frame.top}|${read.frame.span}` : "";
  useEffect(() => setZoom({ level: 1, cx: 0, cz: 0 }), [frameKey]);
  const mapFrame = read.frame && zoom.level !== 1 ? zoomFrame(read.frame, zoom.level, zoom.cx, zoom.cz) : read.frame;
  const zoomTo = (level: number, about?: { x: number; z: number; fx: number; fz: number }) => {
    if (!read.frame || !mapFrame) return;
    const base = read.frame;
    const next = Math.min(8, Math.max(1, level));
    if (next === 1) return setZoom({ level: 1, cx: 0, cz: 0 });
    const span = base.span / next;
    // The world point under the pointer stays under it; else the middle stays.
    const p = about ?? { x: mapFrame.left + mapFrame.span / 2, z: mapFrame.top - mapFrame.span / 2, fx: 0.5, fz: 0.5 };
    const f = zoomFrame(base, next, p.x - p.fx * span + span / 2, p.z + p.fz * span - span / 2);
    setZoom({ level: next, cx: f.left + span / 2, cz: f.top - span / 2 });
  };
  useEffect(() => {
    const c = canvas.current;
    if (!c) return;
    const onWheel = (e: WheelEvent) => {
      if (!read.frame || !mapFrame || chunk === null || chunk >= 1328) return;
      const r = c.getBoundingClientRect();
      const px = ((e.clientX - r.left) * CANVAS_W) / r.width;
      const py = ((e.clientY - r.top) * CANVAS_H) / r.height;
      if (e.ctrlKey || e.metaKey) {
        e.preventDefault();
        const fx = (px - MAP_LEFT) / MAP_SIZE;
        const fz = (py - MAP_TOP) / MAP_SIZE;
        zoomTo(wheelZoom(zoom.level, e.deltaY), { x: mapFrame.left + fx * mapFrame.span, z: mapFrame.top - fz * mapFrame.span, fx, fz });
      } else if (zoom.level > 1) {
        e.preventDefault();
        const k = mapFrame.span / MAP_SIZE;
        const f = zoomFrame(read.frame, zoom.level, zoom.cx + e.deltaX * k, zoom.cz - e.deltaY * k);
        setZoom({ level: zoom.level, cx: f.left + f.span / 2, cz: f.top - f.span / 2 });
      }
    };
    c.addEventListener("wheel", onWheel, { passive: false });
    return () => c.removeEventListener("wheel", onWheel);
  });
  // ---- Address parameters: `x` and `z` mark a cell and zoom to it; `pack` and `actor` select an actor.
  const [marked, setMarked] = useState<[number, number] | null>(null);
  const addressKey = ["x", "z", "pack", "actor"].map((k) => route.query.get(k) ?? "").join("|");
  const addressDone = useRef<string | null>(null);
  useEffect(() => {
    if (read.status !== "ready" || !read.frame || !roster || chunk === null) return;
    const key = `${chunk}|${addressKey}`;
    if (addressDone.current === key) return;
    addressDone.current = key;
    const num = (k: string) => {
      const v = route.query.get(k);
      return v !== null && v !== "" && Number.isFinite(Number(v)) ? Math.round(Number(v)) : null;
    };
    const x = num("x");
    const z = num("z");
    const pack = num("pack");
    const slot = num("actor");
    const base = read.frame;
    const focus = (px: number, pz: number) => {
      if (chunk >= 1328) return;
      const span = Math.min(base.span, Math.max(1024, base.span / 3));
      const level = base.span / span;
      const f = zoomFrame(base, level, px, pz);
      setZoom(level === 1 ? { level: 1, cx: 0, cz: 0 } : { level, cx: f.left + f.span / 2, cz: f.top - f.span / 2 });
    };
    if (x !== null && z !== null) {
      setViewMode("top");
      setMarked(cellAt(x, z));
      focus(x, z);
    }
    if (pack !== null && slot !== null) {
      const a = roster.pack === pack ? roster.actors.find((r) => r.slot === slot) : undefined;
      if (a) {
        setSelected(slot);
        setChosenTrigger(null);
        if (x === null || z === null) {
          const p = shownPlace(log, roster.pack, a, flags);
          if (p) focus(p.x, p.z);
        }
      } else {
        notify({
          tone: "info",
          title: `Actor ${slot} of npc/${pack} isn't on chunk ${chunk}`,
          body:
            roster.pack === null
              ? `No NPC pack is listed for chunk ${chunk}.`
              : roster.pack === pack
                ? `npc/${pack} homes no actor ${slot} here.`
                : `For ${preset.short} placements the chunk runs on npc/${roster.pack}; another story preset (World map) may show npc/${pack}.`,
          duration: 6000,
        });
      }
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [read.status, read.frame, roster, chunk, addressKey]);
  const view: ChunkRead = { ...read, frame: mapFrame, baseFrame: read.frame, heights: brushes.heightsNow ?? read.heights, zones: brushes.zonesNow ?? read.zones, floor: floorNow };

  // ---- The actors' marks, on the map and in 3D: those standing on the chunk, and any the log moved.
  const actorMarks = useMemo<ActorMark[]>(() => {
    if (!roster) return [];
    return actorRows.flatMap((e) => {
      if (e.removed) return [];
      const at = shownPlace(log, roster.pack, e.actor, flags);
      if (!at || !((e.present && e.tag !== "party") || editedSlots.has(e.index))) return [];
      return [{ slot: e.index, name: e.name, at, object: e.tag === "object", spot: e.spot }];
    });
  }, [actorRows, log, roster, flags, editedSlots]);
  const models3d = useMemo(() => {
    if (!roster || viewMode !== "3d" || !layers.actors || actorLook3d !== "models") return null;
    return actorModels3d(
      actorRows.flatMap((e) => {
        if (e.removed || !(e.present || editedSlots.has(e.index))) return [];
        const at = shownPlace(log, roster.pack, e.actor, flags);
        return at ? [{ actor: e.actor, at }] : [];
      }),
    );
  }, [actorRows, log, roster, flags, editedSlots, viewMode, layers.actors, actorLook3d]);
  const chosenMark: ActorMark | null = entry && actorAt && !entry.removed ? { slot: entry.index, name: entry.name, at: actorAt, object: entry.tag === "object", spot: entry.spot } : null;
  const fromDisc = chunk !== null && chunk < 1328;
  /** The cell the pointer is over in the 3D view. */
  const [hover3d, setHover3d] = useState<V3 | null>(null);
  const scene3d = useMemo<Scene3D>(() => {
    const heights = view.heights;
    const lines: Line3[] = [];
    const labels: Scene3D["labels"] = [];
    const none: Scene3D = { lines, labels, actors: [], triggers: [] };
    if (!heights || chunk === null) return none;
    let triggers: Scene3D["triggers"] = [];
    if (layers.triggers && fromDisc && read.triggers) {
      const names = (slot: number) => actorRows.find((e) => e.index === slot)?.name ?? null;
      const boxes = triggerBoxes3d(heights, read.triggers.map((t) => ({ item: t, at: trigAt(t), selected: t.at === chosenTrigger })), names, TRIGGER_COLOURS);
      lines.push(...boxes.lines);
      labels.push(...boxes.labels);
      triggers = boxes.picks;
      for (const h of read.hotspots ?? []) {
        const g = groundAt(heights, h.x, h.z) ?? 0;
        lines.push(...boxLines(h.x, h.z, g, 64, 64, withAlpha(HOTSPOT_COLOUR, h.addr === chosenHotspot ? 1 : 0.7), h.addr === chosenHotspot ? 3 : 1.5));
        labels.push({ at: [h.x, g - 72, h.z], text: h.kind === "warp" ? `warp → ${h.to}` : `script ${h.code & 0xffff}`, colour: HOTSPOT_COLOUR });
      }
    }
    if (layers.actors && fromDisc) {
      for (const { path, selected: mine } of walks.shownPaths) lines.push(...walkLines3d(heights, path, mine));
      if (crowdNow && crowdNow.undrawn.length > 0) {
        const hs = crowdNow.drawn.flatMap((m) => {
          const a = actorMarks.find((x) => x.slot === m.slot);
          return a ? [a.at.h] : [];
        });
        lines.push(...crowdRings3d(heights, crowdNow.corners, hs.length ? hs.reduce((a, b) => a + b, 0) / hs.length : 0));
      }
    }
    if (doorFirst && doorFirst.chunk === chunk) lines.push(...doorEnd3d(heights, doorFirst, false));
    if (tool === "door" && hover3d) {
      const cell = cellAt(hover3d[0], hover3d[2]);
      if (cell) lines.push(...doorEnd3d(heights, { ...doorEnd(cell[0], cell[1], facing), facing }, true));
    }
    const actors: Scene3D["actors"] = [];
    if (layers.actors) {
      const all = chosenMark ? [...actorMarks.filter((m) => m.slot !== chosenMark.slot), chosenMark] : actorMarks;
      for (const m of all) {
        const chosen = m.slot === chosenMark?.slot;
        const at: V3 = [m.at.x, m.at.h - 12, m.at.z];
        actors.push({ key: m.slot, at, colour: chosen ? "#f43f5e" : m.object ? "#c9c9cf" : "#ffffff", label: m.name === "object" ? undefined : m.name, selected: chosen });
        if (!m.spot) lines.push(facingLine(at, m.at.dir, withAlpha(chosen ? "#f43f5e" : "#ffffff", chosen ? 1 : 0.7)));
      }
    }
    return { lines, labels, actors, triggers };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [view.heights, chunk, layers, fromDisc, read.triggers, trigAt, chosenTrigger, walks.drawKey, crowdNow, actorMarks, chosenMark?.slot, chosenMark?.at.x, chosenMark?.at.z, chosenMark?.at.h, chosenMark?.at.dir, doorFirst, tool, hover3d, facing, actorRows, read.hotspots, chosenHotspot]);
  const kit = useKitPanel({ link: held.kit, chunk: chunk ?? 0, tool, readOnly, log, saver, project: current?.path ?? null, readRev: rev, reread: () => void readChunk(), toKit: () => setTool("kit"), view3d: viewMode === "3d", heights: view.heights ?? null });
  // The kit's placement ghost stands in the 3D view over the rest of its lines.
  const shownScene3d = useMemo<Scene3D>(() => (kit.ghost ? { ...scene3d, lines: [...scene3d.lines, ...ghostLines3d(kit.ghost.segments, kit.ghost.fits)] } : scene3d), [scene3d, kit.ghost]);

  useEffect(() => {
    const c = canvas.current?.getContext("2d");
    if (!c || read.status !== "ready") return;
    const doors: DoorMarks = {
      first: doorFirst && doorFirst.chunk === chunk ? doorFirst : null,
      hover: tool === "door" && hover ? { ...doorEnd(hover[0], hover[1], facing), facing } : null,
      cells: tool === "door" ? doorSpots : null,
    };
    let dragAt = drag;
    if (drag && snap) {
      const cell = cellAt(drag.x, drag.z);
      if (cell) {
        const [x, z] = cellCentre(cell[0], cell[1]);
        dragAt = { x, z };
      }
    }
    const draggingActor = drag !== null && dragTrigger === null;
    const chosen = chosenMark ? { mark: draggingActor && dragAt ? { ...chosenMark, at: { ...chosenMark.at, x: Math.round(dragAt.x), z: Math.round(dragAt.z) } } : chosenMark, reference, dragging: draggingActor, following: follow && talkNow ? talkNow.near.length : 0 } : null;
    drawMap(c, view, layers, log, hover, opacity, doors, dragAt, { chosen: chosenTrigger, dragging: dragTrigger, hovered: hoverMark !== null && "trigger" in hoverMark ? hoverMark.trigger : null }, crowdNow && crowdNow.undrawn.length > 0 ? crowdNow.corners : null, (g, f) => {
      if (layers.triggers && fromDisc) {
        drawHotspots(g, f, read.hotspots ?? [], (addr) => addr === chosenHotspot || (hoverMark !== null && "hotspot" in hoverMark && hoverMark.hotspot === addr), chosenHotspot);
        const shown = (read.triggers ?? []).map((t) => ({ item: t, at: trigAt(t) })).filter(({ item, at }) => !isTakenOut(at) || item.at === chosenTrigger || (hoverMark !== null && "trigger" in hoverMark && hoverMark.trigger === item.at));
        drawTriggerLinks(
          g,
          f,
          shown,
          (slot) => (slot === chosenMark?.slot ? chosenMark.at : (actorMarks.find((m) => m.slot === slot)?.at ?? null)),
          (at) => at === chosenTrigger || (hoverMark !== null && "trigger" in hoverMark && hoverMark.trigger === at),
          chunk ?? -1,
        );
        drawTriggerIcons(g, f, shown, chosenTrigger);
        drawTriggerLabels(g, triggerLabels(f, shown));
      }
      walks.draw(g, f, draggingActor);
      if (marked) drawCellMark(g, f, marked);
      kit.draw(g, f);
    }, {
      others: actorMarks.filter((m) => m.slot !== chosenMark?.slot),
      chosen,
    }, tool === "height" ? brushes.radius.A : tool === "zone" ? brushes.radius.B : 0);
    // Where each actor's mark was drawn, as fractions of the canvas's box, so
    // a script driving the page can point at one whatever size the map has.
    const drawnMarks = view.frame && layers.actors ? [...(chosen ? [chosen.mark] : []), ...actorMarks.filter((m) => m.slot !== chosen?.mark.slot)] : [];
    canvas.current!.dataset.actorMarks = JSON.stringify(
      Object.fromEntries(drawnMarks.map((m) => {
        const [px, py] = toMap(view.frame!, m.at.x, m.at.z);
        return [m.slot, [px / CANVAS_W, py / CANVAS_H]];
      })),
    );
    canvas.current!.dataset.drawn = String(Number(canvas.current!.dataset.drawn ?? "0") + 1);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [read, layers, log, flags, selected, hover, opacity, tool, doorFirst, facing, chunk, drag, snap, chosenTrigger, dragTrigger, crowdNow, walks.drawKey, brushes.heightsNow, brushes.zonesNow, floorNow, doorSpots, actorMarks, follow, viewMode, chosenHotspot, hoverMark, trigAt, zoom, marked, brushes.radius.A, brushes.radius.B, kit.drawKey]);

  // The Door tool: the first click keeps one end, the second links the two.
  const doorClick = async (cell: [number, number]) => {
    // The floor the status bar reads: the heights as the log's strokes leave them.
    if (doorBusy || chunk === null || !floorNow || !roster) return;
    // A chunk that can't keep a door takes no end of one: a first end stays unset, a waiting one stays as it was.
    const packless = roster.doorRefusal ?? null;
    if (packless) {
      notify({ tone: "danger", title: "No door on this chunk", body: packless, duration: 8000 });
      return;
    }
    const end = doorEnd(cell[0], cell[1], facing);
    const reach = cellReach(floorNow, cell[1] * 128 + cell[0]);
    const why = reachText(reach, end.x, end.z);
    if (why) {
      notify({ tone: "danger", title: "Out of the Knight's reach", body: why, duration: 7000 });
      return;
    }
    if (!doorFirst) {
      setDoorFirst({ chunk, x: end.x, z: end.z, facing, cell });
      notify({ tone: "info", title: `Door at chunk ${chunk}, cell ${cell[0]}, ${cell[1]}`, body: "Now open the chunk it leads to (⋯ menu or World map) and click where its other door goes.", duration: 6000 });
      return;
    }
    if (doorFirst.chunk === chunk && doorFirst.cell[0] === cell[0] && doorFirst.cell[1] === cell[1]) {
      setDoorFirst(null);
      return;
    }
    setDoorBusy(true);
    try {
      await saver.waitForSaves();
      const reply = await invoke<{ project: ProjectSummary | null; packs: number[]; undo: unknown }>("edits_door_link", {
        from: { chunk: doorFirst.chunk, x: doorFirst.x, z: doorFirst.z, facing: doorFirst.facing },
        to: { chunk, x: end.x, z: end.z, facing },
        flags,
      });
      const title = `Linked chunk ${doorFirst.chunk} and chunk ${chunk}`;
      // The link is a step of the log: Undo takes both doors out again.
      void saver.addStaged({ kind: "staged", step: { by: "doors", packs: reply.packs, link: reply.undo }, actor: null, adds: false, label: title, target: `chunk ${chunk}` }, reply.project);
      notify({ tone: "success", title, body: `A door at each end, saved in ${packsText(reply.packs)}. Build the disc (or push) to walk through them. Undo takes both out again.`, duration: 7000 });
      setDoorFirst(null);
      void readChunk();
    } catch (e) {
      const err = toCommandError(e);
      notify({ tone: "danger", title: "Couldn't link the doors", body: err.message, duration: 8000 });
      // A first end the command finds on a chunk that can't keep a door is no end to link from.
      if (err.code === "DOOR_NO_PACK" && doorRefusedOn(err.message, doorFirst.chunk)) setDoorFirst(null);
    } finally {
      setDoorBusy(false);
    }
  };

  const moveActor = (a: EditorActor, to: { x: number; z: number }, dir?: number): boolean => {
    if (!roster || !floorNow) return false;
    const p = actorPlace(a, flags);
    const from = shownPlace(log, roster.pack, a, flags);
    if (!p || !from) return false;
    let x = Math.round(to.x);
    let z = Math.round(to.z);
    if (snap) {
      const cell = cellAt(x, z);
      if (cell) [x, z] = cellCentre(cell[0], cell[1]);
    }
    let h = from.h;
    if (keepOnGround) {
      const why = dropRefusal(floorNow, x, z);
      if (why) {
        const cell = cellAt(x, z);
        notify({ tone: "danger", title: `${actorName(a)} can't stand there`, body: `${cell ? `cell ${cell[0]}, ${cell[1]} · ` : ""}${why}`, duration: 4000 });
        return false;
      }
      h = floorNow.heights[cellOf(x, z)!];
    }
    const next: Place = { x, h, z, dir: dir ?? from.dir };
    if (next.x === from.x && next.z === from.z && next.h === from.h && next.dir === from.dir) return false;
    const linked = follow && a.slot === selected && talkNow ? followMoves(talkNow, trigAt, next.x - from.x, next.z - from.z) : [];
    saver.add(moveEntry(saver.log(), { actor: a.slot, pack: roster.pack, branch: p.rung.at, retail: p.place, to: next, linked, name: actorName(a) }));
    return true;
  };

  const turn = (by: 1 | -1) => {
    if (!actor || !roster) return;
    const why = turnReason(actor, roster, flags, preset.short);
    if (why) {
      notify({ tone: "info", title: `Can't turn ${actorName(actor)}`, body: why, duration: 5000 });
      return;
    }
    const at = shownPlace(log, roster.pack, actor, flags)!;
    const p = actorPlace(actor, flags)!;
    saver.add(moveEntry(saver.log(), { actor: actor.slot, pack: roster.pack, branch: p.rung.at, retail: p.place, to: { ...at, dir: turnFacing(at.dir, by) }, name: actorName(actor) }));
  };

  // Keys: undo and redo, R turns, arrows nudge with the Move tool, letters choose tools.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (keysBelongElsewhere(e.target)) return;
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "z") {
        e.preventDefault();
        if (e.shiftKey) saver.redo();
        else saver.undo();
        return;
      }
      if (isKitTool(tool) && kit.key(e)) {
        e.preventDefault();
        return;
      }
      if (tool === "door" && e.key.toLowerCase() === "r" && !e.ctrlKey && !e.metaKey && !e.altKey) {
        e.preventDefault();
        setFacing((f) => (((f + (e.shiftKey ? -1 : 1)) % 8) + 8) % 8);
        return;
      }
      if (tool === "door" && e.key === "Escape" && doorFirst) {
        e.preventDefault();
        setDoorFirst(null);
        return;
      }
      if (tool === "place" && e.key === "Enter" && hover && document.activeElement === canvas.current) {
        e.preventDefault();
        void place.click(hover);
        return;
      }
      if (tool === "door" && e.key === "Enter" && hover && document.activeElement === canvas.current) {
        e.preventDefault();
        void doorClick(hover);
        return;
      }
      if ((tool === "select" || tool === "move") && e.key.toLowerCase() === "r" && !e.ctrlKey && !e.metaKey && !e.altKey) {
        e.preventDefault();
        if (!readOnly) turn(e.shiftKey ? -1 : 1);
        return;
      }
      // ---- The keyboard's cell cursor on the map: arrows move it (Shift: 8 cells), Enter uses the tool there.
      const onMap = document.activeElement === canvas.current;
      if (onMap && tool !== "move" && e.key.startsWith("Arrow") && !e.ctrlKey && !e.metaKey && !e.altKey) {
        const d = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, 1], ArrowDown: [0, -1] }[e.key];
        if (d) {
          e.preventDefault();
          const by = e.shiftKey ? 8 : 1;
          const clamp = (n: number) => Math.min(127, Math.max(0, n));
          setHover((h) => {
            const from = h ?? (actorAt ? cellAt(actorAt.x, actorAt.z) : null) ?? [64, 64];
            return [clamp(from[0] + d[0] * by), clamp(from[1] + d[1] * by)];
          });
          return;
        }
      }
      if (onMap && e.key === "Enter" && hover && (tool === "height" || tool === "zone")) {
        e.preventDefault();
        if (!readOnly) void brushes.dab(hover, tool === "height" ? "A" : "B");
        return;
      }
      if (onMap && e.key === "Enter" && hover && (tool === "walk" || walks.walkDraw)) {
        e.preventDefault();
        const [x, z] = cellCentre(hover[0], hover[1]);
        walks.clickGround({ x, z });
        return;
      }
      if (tool === "move" && actor && actorAt && e.key.startsWith("Arrow") && document.activeElement === canvas.current) {
        e.preventDefault();
        const d = { ArrowLeft: [-32, 0], ArrowRight: [32, 0], ArrowUp: [0, 32], ArrowDown: [0, -32] }[e.key];
        if (d) moveActor(actor, { x: actorAt.x + d[0], z: actorAt.z + d[1] });
        return;
      }
      const t = toolForKey(e);
      if (t && toolReason(t, ctx) === null) {
        e.preventDefault();
        setTool(t);
        // A tool chosen by its key shows with its settings, also when its column was folded.
        if (fold.tools) toggle("tools");
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  const pointerWorld = (e: React.PointerEvent<HTMLCanvasElement>) => {
    const r = e.currentTarget.getBoundingClientRect();
    return fromMap(mapFrame!, ((e.clientX - r.left) * CANVAS_W) / r.width, ((e.clientY - r.top) * CANVAS_H) / r.height);
  };
  const actorUnder = (w: { x: number; z: number }) => {
    // Hidden actors can't be picked.
    if (!roster || !mapFrame || !layers.actors) return null;
    const k = mapFrame.span / MAP_SIZE;
    let best: { slot: number; d: number } | null = null;
    for (const m of chosenMark ? [chosenMark, ...actorMarks] : actorMarks) {
      const p = m.at;
      const d = Math.hypot(p.x - w.x, p.z - w.z) / k;
      if (d <= 8 && (!best || d < best.d)) best = { slot: m.slot, d };
    }
    return best?.slot ?? null;
  };
  const triggerUnder = (w: { x: number; z: number }) => {
    if (!layers.triggers || !read.triggers) return null;
    for (const t of read.triggers) {
      const p = triggerAt(log, read.triggerPack ?? null, t.at, t.pos);
      const reach = mapFrame ? markReach(mapFrame, 33, t.kind === "door" ? 12 : 16) : 33;
      if (!isTakenOut(p) && Math.abs(p.x - w.x) <= reach && Math.abs(p.z - w.z) <= reach) return t;
    }
    return null;
  };
  const hotspotUnder = (w: { x: number; z: number }) => {
    const reach = mapFrame ? markReach(mapFrame, 64, 16) : 64;
    return layers.triggers ? ((read.hotspots ?? []).find((h) => Math.abs(h.x - w.x) <= reach && Math.abs(h.z - w.z) <= reach) ?? null) : null;
  };
  /** A drag snaps to cell centres (with snapping on); `exact` places go where they say. */
  const moveTrigger = (t: TriggerItem, to: { x: number; z: number }, exact = false, label?: string) => {
    const from = triggerAt(log, read.triggerPack ?? null, t.at, t.pos);
    let x = Math.round(to.x);
    let z = Math.round(to.z);
    if (snap && !exact) {
      const cell = cellAt(x, z);
      if (cell) [x, z] = cellCentre(cell[0], cell[1]);
    }
    if (x === from.x && z === from.z) return;
    const entry = triggerEntry(read.triggerPack ?? null, t.at, from, { x, z }, dragLabel(t));
    saver.add(label ? { ...entry, label } : entry);
  };
  const downAt = useRef<{ px: number; py: number; grab: boolean; trigger?: TriggerItem; leg?: { leg: Parameters<typeof walks.dragLeg>[0]; base: number[] } } | null>(null);
  const canvasPoint = (e: React.PointerEvent<HTMLCanvasElement>) => {
    const r = e.currentTarget.getBoundingClientRect();
    return [((e.clientX - r.left) * CANVAS_W) / r.width, ((e.clientY - r.top) * CANVAS_H) / r.height] as const;
  };
  const onPointerDown = (e: React.PointerEvent<HTMLCanvasElement>) => {
    if (e.button !== 0 || read.status !== "ready") return;
    const w = pointerWorld(e);
    if (!w) return;
    if (isKitTool(tool)) {
      const cell = cellAt(w.x, w.z);
      if (cell) {
        e.currentTarget.setPointerCapture(e.pointerId);
        kit.down(cell, e);
      }
      return;
    }
    if (tool === "door") {
      const cell = cellAt(w.x, w.z);
      if (cell) void doorClick(cell);
      return;
    }
    if (tool === "place") {
      const cell = cellAt(w.x, w.z);
      if (cell) void place.click(cell);
      return;
    }
    if (tool === "height" || tool === "zone") {
      const cell = cellAt(w.x, w.z);
      if (cell) {
        e.currentTarget.setPointerCapture(e.pointerId);
        void brushes.down(cell, e.altKey, tool === "height" ? "A" : "B");
      }
      return;
    }
    const under = actorUnder(w);
    if (tool === "walk" || walks.walkDraw) {
      const leg = walks.handleAt(mapFrame!, ...canvasPoint(e));
      if (leg) {
        downAt.current = { px: e.clientX, py: e.clientY, grab: false, leg: { leg, base: walks.words ?? [] } };
        e.currentTarget.setPointerCapture(e.pointerId);
        return;
      }
      if (under !== null && under !== selected) choose(under);
      else walks.clickGround(w);
      return;
    }
    if (under === null) {
      const t = triggerUnder(w);
      const h = t ? null : hotspotUnder(w);
      if (h) {
        setChosenHotspot(h.addr);
        setChosenTrigger(null);
        return;
      }
      if (t) {
        setChosenTrigger(t.at);
        setChosenHotspot(null);
        const grabT = tool === "move" && t.record.added === null && !readOnly;
        downAt.current = { px: e.clientX, py: e.clientY, grab: grabT, trigger: t };
        if (grabT) e.currentTarget.setPointerCapture(e.pointerId);
        return;
      }
    }
    if (under !== null && under !== selected) choose(under);
    if (under !== null) {
      setChosenTrigger(null);
      setChosenHotspot(null);
    }
    const grab = tool === "move" && under !== null && (under === selected || selected === null);
    downAt.current = { px: e.clientX, py: e.clientY, grab };
    if (grab) e.currentTarget.setPointerCapture(e.pointerId);
  };
  const onPointerMove = (e: React.PointerEvent<HTMLCanvasElement>) => {
    const w = read.frame ? pointerWorld(e) : null;
    setHover(w ? cellAt(w.x, w.z) : null);
    if (isKitTool(tool)) kit.move(w ? cellAt(w.x, w.z) : null);
    {
      const t = w && !downAt.current ? triggerUnder(w) : null;
      const h = w && !t && !downAt.current ? hotspotUnder(w) : null;
      const next = t ? { trigger: t.at } : h ? { hotspot: h.addr } : null;
      setHoverMark((m) => (JSON.stringify(m) === JSON.stringify(next) ? m : next));
    }
    {
      const leg = (tool === "walk" || walks.walkDraw) && mapFrame && !downAt.current ? walks.handleAt(mapFrame, ...canvasPoint(e)) : null;
      setHoverLeg(leg ? (walks.handleNames.find((h) => h.leg.word === leg.word)?.name ?? null) : null);
    }
    const brushCell = brushes.stroking && w ? cellAt(w.x, w.z) : null;
    if (brushCell) brushes.move(brushCell);
    const d = downAt.current;
    if (d?.leg && w && Math.hypot(e.clientX - d.px, e.clientY - d.py) >= 2) walks.dragLeg(d.leg.leg, d.leg.base, w);
    if (d?.grab && w && Math.hypot(e.clientX - d.px, e.clientY - d.py) >= 2) {
      setDrag(w);
      if (d.trigger) setDragTrigger(d.trigger.at);
    }
  };
  const onPointerUp = (e: React.PointerEvent<HTMLCanvasElement>) => {
    if (isKitTool(tool)) {
      kit.up();
      return;
    }
    if (brushes.stroking) {
      brushes.up();
      return;
    }
    const d = downAt.current;
    downAt.current = null;
    const w = read.frame ? pointerWorld(e) : null;
    setDrag(null);
    setDragTrigger(null);
    if (d?.leg) {
      if (w && Math.hypot(e.clientX - d.px, e.clientY - d.py) >= 2) walks.dragLeg(d.leg.leg, d.leg.base, w);
      return;
    }
    if (d?.grab && d.trigger && w && Math.hypot(e.clientX - d.px, e.clientY - d.py) >= 2) {
      moveTrigger(d.trigger, w);
      return;
    }
    if (!d?.grab || d.trigger || !actor || Math.hypot(e.clientX - d.px, e.clientY - d.py) < 2) return;
    if (w) moveActor(actor, w);
    else notify({ tone: "danger", title: `${actorName(actor)} can't stand there`, body: "outside the chunk", duration: 4000 });
  };

  // ---- The 3D view's clicks: the tools that take a cell take the ground's; others pick marks.
  const onClick3D = (c: Click3D) => {
    const cell = c.ground ? cellAt(c.ground[0], c.ground[2]) : null;
    if (tool === "door") {
      if (cell) void doorClick(cell);
      return;
    }
    if (tool === "place") {
      if (cell) void place.click(cell);
      return;
    }
    if (tool === "kit") {
      // A click in 3D drops the chosen prefab where its ghost stands, as a click on the map does.
      if (cell) {
        kit.down(cell, { shiftKey: false, altKey: false });
        kit.up();
      }
      return;
    }
    if (tool === "walk" || walks.walkDraw) {
      if (c.actor !== null && c.actor !== selected) choose(c.actor);
      else if (c.ground) walks.clickGround({ x: c.ground[0], z: c.ground[2] });
      return;
    }
    if (c.actor !== null) {
      choose(c.actor);
      setChosenTrigger(null);
      setChosenHotspot(null);
    } else if (c.trigger !== null) {
      setChosenTrigger(c.trigger);
      setChosenHotspot(null);
    }
  };
  const walkItem = (g: V3, close: () => void) => {
    const why = walks.refusal;
    return (
      <button
        type="button"
        role="menuitem"
        className="menu-item"
        disabled={why !== null}
        title={why?.long}
        onClick={() => {
          close();
          walks.clickGround({ x: g[0], z: g[2] });
        }}
      >
        {actor ? `Add waypoint for ${actorName(actor)} here` : "Add waypoint here"}
        {why && <span className="muted we-menu-note">{why.short}</span>}
      </button>
    );
  };

  const narrow = body.width > 0 && body.width < PANELS_OPEN;
  const fold = folded ?? { tools: narrow, inspector: narrow };
  // On a narrow page one column opens at a time, so that the map keeps its room.
  const toggle = (side: "tools" | "inspector") =>
    setFolded(narrow && fold[side] ? { tools: side !== "tools", inspector: side !== "inspector" } : { ...fold, [side]: !fold[side] });
  // What the map picks or selects for the kit shows in the tool column: a folded one opens for it.
  const kitShows = kit.shows;
  const foldToolsOpen = useRef(fold.tools);
  foldToolsOpen.current = fold.tools;
  useEffect(() => {
    if (kitShows !== null && foldToolsOpen.current) toggle("tools");
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [kitShows]);
  // A column folded or opened moves the map's room: measured before the change is drawn, the map
  // shows at its new size in the same frame, so a click just after lands where the map was seen.
  const measureStage = stage.measure;
  useLayoutEffect(() => measureStage(), [fold.tools, fold.inspector, measureStage]);
  const cameraShown = viewMode !== "camera";
  const room = mapRoom({ width: stage.width, height: stage.height }, { width: CANVAS_W, height: CANVAS_H }, cameraShown ? { width: cameraBox.width || 150, height: cameraBox.height } : null, cameraOpen, camera.kind === "none");
  const { scale, costly: cameraCostly, folded: cameraFolded, cameraAt } = room;
  const shownW = Math.floor(CANVAS_W * scale);
  const shownH = Math.floor(CANVAS_H * scale);
  const hoverCell = drag ? cellAt(drag.x, drag.z) : hover;
  const statusCell = hoverCell ?? (actorAt ? cellAt(actorAt.x, actorAt.z) : null);
  const entries = useMemo(
    () =>
      retailEdits(roster ?? null, inSegment(log).filter((e) => e.kind !== "staged"), {
        layers: read.heights && read.zones && read.retail ? { heights: read.heights, zones: read.zones, retailHeights: read.retail.heights, retailZones: read.retail.zones } : null,
        triggers: read.triggers ?? [],
        changes: read.changes ?? [],
      }),
    [roster, log, read.heights, read.zones, read.retail, read.triggers, read.changes],
  );
  const selectEntry = (e: RetailEdit) => {
    if (e.actor !== null) setSelected(e.actor);
    else if (e.trigger !== null) {
      setChosenTrigger(e.trigger);
      setChosenHotspot(null);
    }
  };

  if (chunk === null) {
    return (
      <main className="page world-edit page-center">
        <h2>No chunk to edit</h2>
        <p className="muted">The address names no chunk between 0 and 523 or a new area.</p>
        <Button variant="primary" onClick={() => navigate("/p/world")}>
          World map
        </Button>
      </main>
    );
  }

  return (
    <main className="page world-edit">
      <header className="page-header world-header">
        <nav className="world-trail" aria-label="Where">
          <button
            type="button"
            className="btn btn-ghost we-trail-back"
            onClick={() => {
              const to = trailTarget(chunk, variantOf);
              if (to !== null) worldSelectionStore.set((s) => ({ ...s, selected: to }));
              navigate(`/p/world?chunk=${to ?? ""}`);
            }}
          >
            World map
          </button>
          <span aria-hidden="true">›</span>
          <h1 className="world-trail-chunk mono">{chunkTrail(chunk, variantOf)}</h1>
        </nav>
        <Button disabled={!canUndo(log) || stepping} title={stepping ? "Waiting for the last undo or redo to finish." : canUndo(log) ? `Undo (${undoKeys}): ${log.ops[log.cursor - 1].label}` : "Nothing to undo"} onClick={() => saver.undo()}>
          Undo <kbd>{undoKeys}</kbd>
        </Button>
        <Button disabled={!canRedo(log) || stepping} title={stepping ? "Waiting for the last undo or redo to finish." : canRedo(log) ? `Redo (${redoKeys}): ${log.ops[log.cursor].label}` : "Nothing to redo"} onClick={() => saver.redo()}>
          Redo <kbd>{redoKeys}</kbd>
        </Button>
        <Popover label="Edits vs retail" button={editsBadge(entries.length)}>
          {(close) => (
            <>
              <p className="world-pop-title">Edits vs retail</p>
              {entries.length === 0 && <p className="world-pop-note muted">Nothing differs from the retail chunk.</p>}
              {entries.map((e, i) => (
                <button
                  key={i}
                  type="button"
                  role="menuitem"
                  className="menu-item"
                  onClick={() => {
                    selectEntry(e);
                    close();
                  }}
                >
                  {e.label} <span className="muted">· {e.target}</span>
                </button>
              ))}
            </>
          )}
        </Popover>
        <KeptInWindow>
        <Popover label="Chunk geometry" button="Chunk geometry" onOpen={() => void invoke<number[]>("world_new_areas").then(setNewAreas, () => setNewAreas([]))}>
          {(close) => {
            const roWhy = readOnly ? "The project is read-only" : undefined;
            return (
              <>
                <p className="world-pop-title">Story variants · Brimvale</p>
                {variants.menuEntry(close)}
                <hr className="menu-separator" />
                <p className="world-pop-title">New areas · past the retail disc</p>
                <button type="button" role="menuitem" className="menu-item" disabled={readOnly} title={roWhy} onClick={() => (close(), void newArea(chunk))}>
                  New area from this chunk
                </button>
                <button type="button" role="menuitem" className="menu-item" disabled={readOnly} title={roWhy} onClick={() => (close(), void newArea(null))}>
                  New blank area
                </button>
                {newAreas.map((id) => (
                  <button key={id} type="button" role="menuitem" className="menu-item" disabled={id === chunk} title={id === chunk ? "This chunk is open" : undefined} onClick={() => (close(), navigate(`/p/world/edit?chunk=${id}`))}>
                    Open chunk {id}
                    {id === chunk && <span className="muted we-menu-note">open</span>}
                  </button>
                ))}
                <hr className="menu-separator" />
                {geometry.items(close)}
                <hr className="menu-separator" />
                <p className="world-pop-title">Story · blank slate</p>
                <button type="button" role="menuitem" className="menu-item" disabled={readOnly} title={roWhy} onClick={() => (close(), setClearing(true))}>
                  Clear this chunk's story…
                </button>
                <button type="button" role="menuitem" className="menu-item" disabled={readOnly} title={roWhy} onClick={() => (close(), void putStoryBack())}>
                  Put this chunk's story back
                </button>
              </>
            );
          }}
        </Popover>
        </KeptInWindow>
        {variants.chip}
        <SaveState scheduler={saver.scheduler} />
        {status.kind === "error" && (
          <Button onClick={() => void saver.saveNow()} title="Try the save again now">
            Save now
          </Button>
        )}
        <span className="muted we-story">Showing {preset.short} placements</span>
      </header>

      {geometry.prompt}
      {variants.dialogs}
      {clearing && <BlankSlateDialog scope={{ kind: "chunk", chunk }} onClose={() => setClearing(false)} onDone={() => void readChunk()} onProject={adoptWorldEdit} />}
      {journalled && (
        <div className="we-journal" role="alert">
          <span>
            {journalled.count === 1 ? "1 edit of this chunk wasn't saved" : `${journalled.count} edits of this chunk weren't saved`} when the editor last closed.
          </span>
          <Button
            variant="primary"
            onClick={() => {
              saver.restore(journalled.ops, journalled.cursor);
              setJournalled(null);
            }}
          >
            {journalled.count === 1 ? "Restore 1 unsaved edit" : `Restore ${journalled.count} unsaved edits`}
          </Button>
          <Button
            onClick={() => {
              setJournalled(null);
              void invoke("edit_journal_clear").catch(() => undefined);
            }}
          >
            Discard
          </Button>
        </div>
      )}
      {read.status === "nodisc" ? (
        <div className="world-empty page-center">
          <h2>Open a disc to edit chunks</h2>
          <p className="muted">The editor reads the chunk and its NPC pack from your retail image.</p>
          <Button variant="primary" onClick={() => navigate("/welcome")}>
            Open a disc
          </Button>
        </div>
      ) : read.status === "error" ? (
        <div className="world-empty page-center" role="alert">
          <h2>chunk/{chunk} could not be read</h2>
          <p className="muted">{read.message}</p>
        </div>
      ) : (
        <div ref={body.attach} className="we-body">
          {fold.tools ? (
            <FoldedColumn label="Tools" holds={`${TOOLS.find((t) => t.id === tool)!.label}${kit.picks > 0 ? ` · ${kit.picks} picked` : ""}`} onOpen={() => toggle("tools")} />
          ) : (
          <aside className="we-tools" aria-label="Tools">
            <div className="we-column-head">
              <h2 className="we-heading">Tools</h2>
              <FoldButton label="Tools" onFold={() => toggle("tools")} />
            </div>
            <div className="we-tool-list" role="radiogroup" aria-label="Tools">
              {TOOLS.map((t) => {
                const why = toolReason(t.id, ctx);
                return (
                  <button
                    key={t.id}
                    type="button"
                    role="radio"
                    aria-checked={tool === t.id}
                    className={`we-tool${tool === t.id ? " is-on" : ""}`}
                    disabled={why !== null}
                    title={why ?? `${t.label} (${t.key})`}
                    onClick={() => setTool(t.id)}
                  >
                    <span>{t.label}</span>
                    <kbd>{t.key}</kbd>
                  </button>
                );
              })}
            </div>
            <div className="we-tool-bar">
              <p className="we-hint">
                <strong>{TOOLS.find((t) => t.id === tool)!.label}</strong> · {tool === "select" && readOnly ? SELECT_HINT_READ_ONLY : tool === "door" ? (roster?.doorRefusal ?? doorHint(doorFirst, chunk)) : tool === "place" ? place.hint : tool === "walk" ? walks.hint : isKitTool(tool) ? kit.hint : TOOL_HINTS[tool]}
              </p>
              {kit.bar}
              {tool === "place" && place.bar}
              {tool === "walk" && walks.toolBar}
              {tool === "height" && brushes.heightBar}
              {tool === "zone" && brushes.zoneBar}
              {tool === "door" && (
                <div className="we-door-bar">
                  <label className="we-check">
                    Arrive facing
                    <select value={facing} onChange={(e) => setFacing(Number(e.target.value))}>
                      <FacingOptions />
                    </select>
                  </label>
                  {doorFirst && (
                    <Button onClick={() => setDoorFirst(null)} disabled={doorBusy} title={doorBusy ? "The doors are being linked" : undefined}>
                      Cancel
                    </Button>
                  )}
                  {doorBusy && <Spinner />}
                  {doorSpots && (
                    <span className="muted we-door-legend">
                      <span className="we-door-swatch" aria-hidden="true" /> {doorCellsLegend(doorSpots)}
                    </span>
                  )}
                </div>
              )}
            </div>
            <h2 className="we-heading">Layers</h2>
            {(
              [
                ["mesh", "Mesh"],
                ["collision", "Collision"],
                ["zones", "Zones"],
                ["actors", "Actors"],
                ["walks", "All walk paths"],
                ["triggers", "Triggers"],
                ["neighbours", "Neighbours"],
              ] as const
            )
              .filter(([id]) => id !== "neighbours" || chunk < 324)
              .map(([id, label]) => (
              <label key={id} className="we-check">
                <input type="checkbox" checked={layers[id]} onChange={() => setLayers((l) => ({ ...l, [id]: !l[id] }))} />
                {label}
                <span className="muted">{id === "collision" ? "layer A" : id === "zones" ? "layer B" : id === "actors" ? String(actorRows.length) : id === "walks" ? String(walks.walkerCount) : id === "triggers" ? triggerCount((read.triggers ?? []).map((t) => ({ item: t, at: trigAt(t) })), read.hotspots?.length ?? 0) : id === "neighbours" ? "3D" : ""}</span>
              </label>
            ))}
            {layers.collision && <p className="muted we-legend">{collisionLegend(brushes.heightsNow ?? read.heights)}</p>}
            <label className="we-range">
              Collision overlay opacity <span className="muted">{Math.round(opacity * 100)}%</span>
              <input type="range" min={0} max={1} step={0.05} value={opacity} onChange={(e) => setOpacity(Math.min(1, Math.max(0, Number(e.target.value))))} />
            </label>
            <label className="we-check">
              <input type="checkbox" checked={snap} onChange={() => setSnap((s) => !s)} />
              Snap to cells <span className="muted">32 units</span>
            </label>
            <label className="we-check">
              <input type="checkbox" checked={keepOnGround} onChange={() => setKeepOnGround((s) => !s)} />
              Keep on walkable ground
            </label>
            <label className="we-check">
              <input type="checkbox" checked={follow} onChange={() => setFollow((s) => !s)} />
              Move talk triggers with the actor
            </label>
            {roster && <ActorList entries={actorRows} roster={roster} pack={roster.pack} chunk={chunk} variantOf={variantOf} selected={selected} edited={editedSlots} onSelect={(slot) => walks.guard(() => (setSelected(slot), setChosenTrigger(null), setChosenHotspot(null)))} />}
          </aside>
          )}

          <section className="we-view" aria-label="Chunk map">
            <div className="we-view-bar">
              <Choice label="View" value={viewMode} onChange={setViewMode} options={[["top", "Top"], ["3d", "3D"], ["camera", "Game camera"]]} />
              {viewMode === "3d" && layers.actors && (
                <Choice label="Actors in 3D" value={actorLook3d} onChange={setActorLook3d} options={[["models", "Models"], ["markers", "Markers"]]} />
              )}
              {viewMode === "top" && chunk < 1328 && (
                <Choice label="Top-down picture" value={topStyle} onChange={setTopStyle} options={[["groups", "Groups"], ["textured", "Textured"]]} />
              )}
              {viewMode === "top" && chunk < 1328 && (
                <div className="seg" role="group" aria-label="Zoom">
                  <button type="button" aria-label="Zoom out" title={zoom.level <= 1 ? "The whole chunk is shown" : "Zoom out"} disabled={zoom.level <= 1} onClick={() => zoomTo(stepZoom(zoom.level, -1))}>
                    −
                  </button>
                  <button type="button" title="Fit the chunk" onClick={() => zoomTo(1)}>
                    {Math.round(zoom.level * 100)}%
                  </button>
                  <button type="button" aria-label="Zoom in" title={zoom.level >= 8 ? "Zoomed in as far as it goes" : "Zoom in"} disabled={zoom.level >= 8} onClick={() => zoomTo(stepZoom(zoom.level, 1))}>
                    +
                  </button>
                </div>
              )}
            </div>
            <div ref={stage.attach} className="we-stage">
            {(viewMode === "3d" || opened3d) &&
              (pageToken === null ? (
                viewMode === "3d" && 
                <div className="we-canvas-box world-empty" data-keep-clear style={{ width: shownW, height: shownH }}>
                  <h3>3D · chunk {chunk}</h3>
                  <p className="muted">The orbit editor renders in the desktop app.</p>
                </div>
              ) : (
                <WorldEdit3D
                  shown={viewMode === "3d"}
                  chunk={chunk}
                  rev={rev}
                  heights={view.heights}
                  scene={shownScene3d}
                  width={shownW}
                  height={shownH}
                  warpWhy={game.running ? null : "Start the game on the Play screen to warp it"}
                  onClick={onClick3D}
                  onHover={(g) => {
                    setHover3d(g);
                    setHover(g ? cellAt(g[0], g[2]) : null);
                    if (isKitTool(tool)) kit.move(g ? cellAt(g[0], g[2]) : null);
                  }}
                  menuItems={walkItem}
                  neighbours={layers.neighbours && chunk < 324}
                  onOpenChunk={(id) => navigate(`/p/world/edit?chunk=${id}`)}
                  models={models3d}
                  pack={roster?.pack ?? null}
                  selected={selected}
                />
              ))}
            {viewMode === "camera" && (
              <div className="we-camera-view" data-keep-clear style={{ width: shownW, height: shownH }}>
                <EditorCameraView chunk={chunk} camera={camera} game={game} push={cameraPush} />
              </div>
            )}
            {/* The map, where the user clicks: notices keep clear of it. */}
            <div className="we-canvas-box" data-keep-clear style={{ width: shownW, height: shownH, display: viewMode === "top" ? undefined : "none" }}>
              <canvas
                ref={canvas}
                className="we-canvas"
                width={CANVAS_W}
                height={CANVAS_H}
                tabIndex={0}
                aria-label={`Chunk ${chunk} from above`}
                title={hoverLeg ?? undefined}
                onPointerDown={onPointerDown}
                onPointerMove={onPointerMove}
                onPointerUp={onPointerUp}
                onPointerLeave={() => {
                  setHover(null);
                  setHoverMark(null);
                  setHoverLeg(null);
                }}
              />
              {(() => {
                if (!hoverMark || !mapFrame || !layers.triggers) return null;
                const t = "trigger" in hoverMark ? read.triggers?.find((x) => x.at === hoverMark.trigger) : undefined;
                const h = "hotspot" in hoverMark ? read.hotspots?.find((x) => x.addr === hoverMark.hotspot) : undefined;
                const at = t ? trigAt(t) : h;
                if (!at || (!t && !h)) return null;
                const card = t ? hoverCard(t, at, preset.short, read.triggerGroups?.find((g) => g.at === t.group)?.rungs.length ?? 1) : hotspotCard(h!);
                const [px, py] = toMap(mapFrame, at.x, at.z);
                // Placed in the map's own pixels, then scaled with it.
                const [sx, sy] = [px * scale, py * scale];
                const left = sx > shownW - 260 ? undefined : sx + 14;
                const right = sx > shownW - 260 ? shownW - sx + 14 : undefined;
                const top = sy > shownH - 90 ? undefined : sy + 12;
                const bottom = sy > shownH - 90 ? shownH - sy + 12 : undefined;
                return (
                  <div className="we-hover-card" role="tooltip" style={{ left, right, top, bottom }}>
                    <strong>{card.title}</strong>
                    <span className="mono">{card.place}</span>
                    <span className="muted">{card.line}</span>
                  </div>
                );
              })()}
              {layers.triggers && fromDisc && read.status === "ready" && (
                // The map's trigger and hotspot icons by name, for keyboards and screen readers: each selects its record.
                <ul className="world-sr we-sr" aria-label="Trigger marks">
                  {(read.hotspots ?? []).map((h) => (
                    <li key={`hotspot ${h.addr}`}>
                      <button type="button" aria-pressed={h.addr === chosenHotspot} onClick={() => { setChosenHotspot(h.addr); setChosenTrigger(null); }}>
                        {hotspotName(h)}
                      </button>
                    </li>
                  ))}
                  {(read.triggers ?? []).map((t) => (
                    <li key={`trigger ${t.at}`}>
                      <button type="button" aria-pressed={t.at === chosenTrigger} onClick={() => { setChosenTrigger(t.at); setChosenHotspot(null); }}>
                        {`${recordLabel(t)} at ${recordPlace(t.at)}`}
                      </button>
                    </li>
                  ))}
                </ul>
              )}
              {walks.handleNames.length > 0 && (
                // The walk's leg handles by name, for keyboards and screen readers: an arrow key moves a leg's end one cell.
                <ul className="world-sr we-sr" aria-label="Walk leg handles">
                  {walks.handleNames.map((h) => (
                    <li key={`leg ${h.leg.word}`}>
                      <button
                        type="button"
                        aria-keyshortcuts="ArrowLeft ArrowRight ArrowUp ArrowDown"
                        onKeyDown={(e) => {
                          if (walks.nudgeLeg(h.leg, e.key)) e.preventDefault();
                        }}
                      >
                        {h.name}
                      </button>
                    </li>
                  ))}
                </ul>
              )}
              {read.status === "loading" && (
                <p className="we-overlay muted" role="status">
                  <Spinner /> Reading chunk {chunk}…
                </p>
              )}
              {read.status === "ready" && layers.mesh && read.picture === undefined && (
                <p className="we-overlay muted" role="status">
                  Rendering chunk {chunk}…
                </p>
              )}
              {(() => {
                if (read.status !== "ready" || read.picture === undefined && layers.mesh) return null;
                const mesh = !layers.mesh ? "off" : !read.picture || !read.hasGeometry ? "none" : read.pictureStyle === "groups" && read.fewOutlines ? "outlines" : "drawn";
                const note = emptyMapNote(mesh, !layers.collision || !read.heights ? "off" : levelChunk(brushes.heightsNow ?? read.heights) ? "level" : "drawn");
                return (
                  note && (
                    <p className="we-map-note" role="note" aria-label="Why the map is black">
                      {note}
                      {mesh === "outlines" && (
                        <>
                          {" "}
                          <Button onClick={() => setTopStyle("textured")}>Show it textured</Button>
                        </>
                      )}
                    </p>
                  )
                );
              })()}
            </div>
            {cameraShown && !cameraFolded && (
              <div ref={cameraBox.attach} className="we-camera-corner" style={cameraAt}>
                <EditorCameraBox chunk={chunk} camera={camera} push={cameraPush} />
              </div>
            )}
            </div>
            <div className="we-under">
            {/* The line keeps the room its longest text takes at this width, so the map never moves under the pointer. */}
            <div className="we-status-box">
              <p className="we-status-room" aria-hidden="true">
                <CellLine cell={[127, 127]} height={-32768} stand={{ text: NARROW_TEXT, tone: "blocked" }} zone={255} />
                {layers.actors && crowdNow && crowdChipTip(crowdNow) && <span className="we-crowd-chip">{crowdNow.sum} / 5 in one view</span>}
              </p>
              <p className="we-status" role="status" aria-label="Cell under the pointer">
                {statusCell && view.floor && view.heights && view.zones ? (
                  (() => {
                    const cell = statusCell[1] * 128 + statusCell[0];
                    return <CellLine cell={statusCell} height={view.heights[cell]} stand={standText(view.floor, cell)} zone={view.zones[cell]} />;
                  })()
                ) : (
                  "Hover the chunk for its cell, height and zone."
                )}
                {layers.actors && crowdNow && crowdChipTip(crowdNow) && (
                  <button type="button" className="we-crowd-chip" title={crowdChipTip(crowdNow)!} onClick={() => choose(crowdNow.undrawn[0].slot)}>
                    {crowdNow.sum} / 5 in one view
                  </button>
                )}
              </p>
            </div>
            {cameraCostly && (
              <button type="button" className="btn we-camera-chip" aria-expanded={!cameraFolded} title={cameraFolded ? "Show the game camera beside the map (the map gives it room)" : "Fold the game camera so the map has the room"} onClick={() => setCameraOpen((o) => !o)}>
                Game camera {cameraFolded ? "▸" : "▾"}
              </button>
            )}
            </div>
          </section>

          {fold.inspector ? (
            // The kit's library is in this column: the strip names it while a kit tool is on.
            <FoldedColumn label={isKitTool(tool) ? "Library" : "Inspector"} holds={isKitTool(tool) ? "kit items to place" : actor ? actorName(actor) : null} onOpen={() => toggle("inspector")} />
          ) : (
          <aside className="we-inspector" aria-label="Actor inspector">
            {/* The kit's library heads the column while it is in it: one heading, not the inspector's above its own. */}
            <div className="we-column-head">
              <h2 className="we-heading">{kit.library ? "Library" : "Inspector"}</h2>
              <FoldButton label={kit.library ? "Library" : "Inspector"} onFold={() => toggle("inspector")} />
            </div>
            <LivePreview chunk={chunk} small />
            {kit.library}
            {(() => {
              const t = read.triggers?.find((i) => i.at === chosenTrigger);
              if (!t) return null;
              return (
                <TriggerInspector
                  item={t}
                  now={triggerAt(log, read.triggerPack ?? null, t.at, t.pos)}
                  pack={read.triggerPack ?? null}
                  chunk={chunk}
                  readOnly={readOnly}
                  fromDisc={fromDisc}
                  story={preset.short}
                  group={read.triggerGroups?.find((g) => g.at === t.group) ?? null}
                  onMove={(to, label) => moveTrigger(t, to, true, label)}
                  onSelectActor={
                    t.record.actor !== undefined && actorMarks.some((m) => m.slot === t.record.actor)
                      ? (slot) =>
                          choose(slot)
                      : null
                  }
                  waitForSaves={() => saver.waitForSaves()}
                  onReload={() => void readChunk()}
                />
              );
            })()}
            {(() => {
              const h = read.hotspots?.find((x) => x.addr === chosenHotspot);
              return h ? <HotspotInspector spot={h} chunk={chunk} /> : null;
            })()}
            {entry && roster && (
              <ActorInspector
                key={entry.index}
                entry={entry}
                roster={roster}
                chunk={chunk}
                story={preset.short}
                now={actorAt}
                reference={reference!}
                ground={ground}
                readOnly={readOnly}
                turnWhy={actor ? turnReason(actor, roster, flags, preset.short) : null}
                onRevert={revertActor}
                onFace={faceActor}
                waitForSaves={() => saver.waitForSaves()}
                onReload={() => void readChunk()}
                onStaged={(e, project) => saver.addStaged(e, project)}
                flags={flags}
                walk={walks.panel}
                talk={
                  talkNow && fromDisc && talkNow.near.length + talkNow.far.length > 0 ? (
                    <TalkSection
                      talk={talkNow}
                      name={entry.name}
                      reference={reference!}
                      follow={follow}
                      readOnly={readOnly}
                      at={trigAt}
                      onBring={bringTalk}
                      onSelect={(at) => setChosenTrigger(at)}
                    />
                  ) : null
                }
              />
            )}
            {roster && actorRows.length === 0 && (
              <>
                <h3>No actors</h3>
                <p className="muted">{noPackNote(chunk, roster.pack, variantOf, "inspector") ?? `npc/${roster.pack} places no actor on chunk ${chunk}.`}</p>
              </>
            )}
            <Budgets roster={roster} chunkBytes={read.chunkBytes ?? null} crowd={crowdNow} onSelect={choose} />
          </aside>
          )}
          {walks.dialog}
        </div>
      )}
    </main>
  );
}
