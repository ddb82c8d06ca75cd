// The construction kit's tools on the World editor page: the Construction
// kit (place, arrange and harvest buildings, with the cost line), Pieces,
// Ground, Sculpt, Land and Island, and the Library beside the map. Every
// action is an entry of the page's edit log; the log's save pass sends the
// kit's entries through `edits_terrain` and `edits_chunk_kit`, and a kit
// edit whose save fails is undone with the reason.

import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Button, Spinner } from "../components/ui";
import { askAgain } from "../ipc/askAgain";
import { invoke, listen } from "../ipc/client";
import { CONNECTION_BACK } from "../ipc/socket";
import { toCommandError } from "../ipc/errors";
import { WAIT_MS, type EditLog, type EditLogSaver, type SaverHooks } from "../logic/editLog";
import {
  brushSquare,
  brushTiles,
  builtText,
  choosePrefab,
  clampCorner,
  clampLift,
  COST_TITLE,
  costCell,
  costKey,
  costLine,
  CUT_HINT,
  emptyLand,
  flatGround,
  footprintAt,
  GROUND_NOT_BLANK,
  GROUND_ORDER,
  groupName,
  groupText,
  guardedKit,
  harvestedText,
  isGridChunk,
  isKitTool,
  ISLAND_SETS,
  KIT_HINTS,
  KIT_START,
  KIT_WRITES,
  KitSaves,
  kitInForce,
  LAND_NOT_GRID,
  landHint,
  landRefusal,
  LIFT_MAX,
  LIFT_MIN,
  liftedLabel,
  MATERIALS,
  movedLabel,
  nearestChunks,
  newPlacementId,
  overworldStep,
  NOT_GRID,
  ownShelves,
  pickedText,
  piecesNote,
  placedAt,
  placedLabel,
  placementGhost,
  placementsInForce,
  RAMP_SIDES,
  removedLabel,
  raiseIsland,
  SCULPT_MAX,
  sculptStrokeAcross,
  strokeChunks,
  STOCK_SHELVES,
  terrainInForce,
  tileOf,
  turnPlaced,
  turnedLabel,
  typedNumber,
  variantNote,
  type Cut,
  type GroundTile,
  type KitData,
  type KitSettings,
  type KitToolId,
  type LandMap,
  type LandView,
  type LogHouse,
  type PieceListing,
  type PieceMove,
  type PlaceCost,
  type PrefabShape,
  type Placed,
  type PrefabSummary,
  type SculptView,
  type StockListing,
  type TerrainChange,
  readStoredKit,
} from "../logic/kitPanel";
import { lineCells } from "../logic/brushes";
import { type Frame, toMap } from "../logic/worldEdit";
import { pageToken } from "../platform";
import { notify } from "../stores/notices";
import { navigate } from "../router";
import { kitSaveWhy, stockWhy } from "../logic/missingData";
import { KitLibrary, usePictures } from "./WorldEditKitLibrary";
import "./WorldEditKit.css";

const inShell = pageToken !== null;
const kitSend = guardedKit((cmd, args) => invoke(cmd, args), inShell);
/** Calls a kit command; outside the desktop app the guarded ones answer their fixed values. */
const kitInvoke = <T,>(cmd: string, args: Record<string, unknown> = {}) => kitSend(cmd, args) as Promise<T>;

// ---- The link between the page's saver and the kit: what the chunk holds, and who hears of a save.

export interface KitLink {
  extra: NonNullable<SaverHooks["extra"]>;
  read: { placements: Placed[]; pieces: PieceMove[]; cuts: Cut[] };
  saved: ((what: { kit: boolean; chunks: number[] }) => void) | null;
}

export function kitLink(send: (cmd: string, args: Record<string, unknown>) => Promise<unknown>): KitLink {
  const link = { read: { placements: [], pieces: [], cuts: [] }, saved: null } as unknown as KitLink;
  const saves = new KitSaves(guardedKit(send, inShell), () => link.read, (w) => link.saved?.(w));
  link.extra = { save: (l) => saves.save(l), pending: (l) => saves.pending(l), forget: () => saves.forget(), settle: (l) => saves.settleTo(l) };
  return link;
}

export interface KitInputs {
  link: KitLink;
  chunk: number;
  tool: string;
  readOnly: boolean;
  log: EditLog;
  saver: EditLogSaver;
  /** The open project's folder. */
  project: string | null;
  /**
   * How many times the page has read the chunk: on opening it, on another
   * project or story state, and after saves that rewrote it. The kit's
   * listings of the chunk are read again with it, not after every save.
   */
  readRev: number;
  /** Reads the chunk's view again (after kit edits were saved). */
  reread: () => void;
  /** Chooses the Construction kit tool (after a kit item is saved). */
  toKit: () => void;
  /** Whether the map shows the 3D view, where Place mode draws the chosen prefab's outline. */
  view3d?: boolean;
  /** The chunk's walk heights now (128 × 128, blocked as −1): the outline stands on the ground they give. */
  heights?: ArrayLike<number> | null;
}

type Cell = [number, number];
/** What the page has read of chunks besides the open one's view: land and sculpt views, and placed buildings. */
interface ChunkViews {
  land: Map<number, LandView>;
  sculpt: Map<number, SculptView>;
  scenes: Map<number, Placed[]>;
  /** Chunks whose land view could not be read. */
  unreadable: Set<number>;
}
const noViews = (): ChunkViews => ({ land: new Map(), sculpt: new Map(), scenes: new Map(), unreadable: new Set() });
interface Drag {
  start: Cell;
  now: Cell;
  shift: boolean;
  alt: boolean;
  what: "move" | "box" | "piece" | "paint";
}

const cellBox = (a: Cell, b: Cell) => ({ c0: Math.min(a[0], b[0]), r0: Math.min(a[1], b[1]), c1: Math.max(a[0], b[0]), r1: Math.max(a[1], b[1]) });
const MATERIAL_COLOURS = ["#9ca3af", "#4ade80", "#15803d", "#a16207", "#fde68a", "#38bdf8", "#78716c", "#65a30d"];

function settle(saver: EditLogSaver): Promise<ReturnType<EditLogSaver["status"]>> {
  // The save runs on the log's own timing (2 s after the last change, 10 s at most); the wait ends after 10 s.
  return new Promise((resolve) => {
    let over = false;
    const done = () => {
      if (over) return;
      over = true;
      stop();
      clearTimeout(limit);
      resolve(saver.status());
    };
    // Each change of the status is looked at once the scheduler's step is over: a pass that ends with an edit waiting starts the next at once.
    const look = () =>
      queueMicrotask(() => {
        const st = saver.status();
        if (st.kind !== "pending" && st.kind !== "saving") done();
      });
    const stop = saver.scheduler.subscribe(look);
    const limit = setTimeout(done, WAIT_MS);
    look();
  });
}

function Seg<T extends string | number>({ label, value, options, onChange }: { label: string; value: T; options: readonly (readonly [T, string])[]; onChange: (v: T) => void }) {
  return (
    <div className="kit-seg" role="radiogroup" aria-label={label}>
      {options.map(([v, name]) => (
        <button key={String(v)} type="button" role="radio" aria-checked={value === v} className={`kit-seg-btn${value === v ? " is-on" : ""}`} onClick={() => onChange(v)}>
          {name}
        </button>
      ))}
    </div>
  );
}

function Choice({ label, title, value, options, onChange }: { label: string; title?: string; value: number; options: readonly (readonly [number, string])[]; onChange: (v: number) => void }) {
  return (
    <label className="we-check" title={title}>
      {label}
      <select value={value} onChange={(e) => onChange(Number(e.target.value))}>
        {options.map(([v, name]) => (
          <option key={v} value={v}>
            {name}
          </option>
        ))}
      </select>
    </label>
  );
}

function NumberField({ label, value, lo, hi, onChange }: { label: string; value: number; lo: number; hi: number; onChange: (v: number) => void }) {
  const [text, setText] = useState(String(value));
  useEffect(() => setText(String(value)), [value]);
  const take = () => {
    const v = typedNumber(text, value, lo, hi);
    setText(String(v));
    if (v !== value) onChange(v);
  };
  return (
    <label className="we-check">
      {label}
      <input
        className="we-number mono"
        value={text}
        inputMode="numeric"
        onChange={(e) => setText(e.target.value)}
        onBlur={take}
        onKeyDown={(e) => {
          if (e.key === "Enter") take();
          if (e.key === "ArrowUp" || e.key === "ArrowDown") {
            e.preventDefault();
            const v = Math.max(lo, Math.min(hi, value + (e.key === "ArrowUp" ? 1 : -1)));
            if (v !== value) onChange(v);
          }
        }}
      />
    </label>
  );
}

export function useKitPanel(k: KitInputs) {
  const active: KitToolId | null = isKitTool(k.tool) ? k.tool : null;
  const [s, setS] = useState<KitSettings>(KIT_START);
  const [scene, setScene] = useState<Placed[]>([]);
  const [groundView, setGroundView] = useState<{ paintable: boolean; map: { tiles: GroundTile[] } | null } | null>(null);
  const [storedMoves, setStoredMoves] = useState<PieceMove[]>([]);
  const [storedCuts, setStoredCuts] = useState<Cut[]>([]);
  const [prefabs, setPrefabs] = useState<PrefabSummary[]>([]);
  const [stock, setStock] = useState<StockListing[]>([]);
  const [busy, setBusy] = useState<string | null>(null);
  const [cost, setCost] = useState<{ key: string; answer: PlaceCost | null } | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [picked, setPicked] = useState<{ buildings: string[]; pieces: number[] }>({ buildings: [], pieces: [] });
  const [cursor, setCursor] = useState<Cell | null>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const [listing, setListing] = useState<PieceListing | null>(null);
  const [listingBusy, setListingBusy] = useState(false);
  const [piecesMode, setPiecesMode] = useState<"select" | "cut">("select");
  const [keepHeight, setKeepHeight] = useState(false);
  const [cutBand, setCutBand] = useState<[number, number] | null>(null);
  const [selPiece, setSelPiece] = useState<number | null>(null);
  const [ground, setGround] = useState({ mode: "paint" as "paint" | "raise" | "lower" | "flatten" | "ramp", material: 1, size: 1, side: 0 });
  const [swatches, setSwatches] = useState<string | null>(null);
  const [sculpt, setSculpt] = useState({ mode: "raise" as "raise" | "lower", size: 3, step: 32 });
  const [land, setLand] = useState({ mode: "paint" as "paint" | "raise" | "lower" | "ramp" | "erase" | "dock", material: 1, zone: 0, size: 2, side: 0, dock: 1 });
  const [views, setViews] = useState<ChunkViews>(noViews);
  const viewsNow = useRef<ChunkViews>(views);
  viewsNow.current = views;
  const asked = useRef(new Set<string>());
  const freshViews = () => {
    asked.current.clear();
    setViews((viewsNow.current = noViews()));
  };
  const [islandSet, setIslandSet] = useState("Pines");
  const islandPrefabs = useRef(new Map<string, PrefabSummary | null>());
  const [dialog, setDialog] = useState<{ name: string; shelf: string; newShelf: string } | null>(null);
  const [previewTick, setPreviewTick] = useState(0);
  const previews = useRef(new Map<string, ImageBitmap | "asking">());
  const shapes = useRef(new Map<string, PrefabShape | null>());
  const [shapeTick, setShapeTick] = useState(0);
  const pictures = usePictures();
  const stroke = useRef<{ kind: "ground" | "land"; before: unknown; after: GroundTile[] | LandMap; changed: boolean } | null>(null);
  /** A land stroke's maps per chunk it reached, and the first chunk that refused land. */
  const landStroke = useRef<{ maps: Map<number, { before: LandMap | null; after: LandMap }>; refused: number | null } | null>(null);
  const [strokeTick, setStrokeTick] = useState(0);

  const placed = useMemo(() => placementsInForce(k.log, scene), [k.log, scene]);
  const movesNow = useMemo(() => kitInForce(k.log, "pieces", storedMoves) ?? [], [k.log, storedMoves]);
  const cutsNow = useMemo(() => kitInForce(k.log, "cuts", storedCuts) ?? [], [k.log, storedCuts]);
  const groundNow = useMemo(() => kitInForce(k.log, "ground", groundView?.map?.tiles ?? flatGround()) ?? flatGround(), [k.log, groundView]);
  const terrainNow = useMemo(() => new Map(terrainInForce(k.log).map((w) => [w.chunk, w])), [k.log]);
  const landNow = (chunk: number): LandMap | null => terrainNow.get(chunk)?.land ?? views.land.get(chunk)?.map ?? null;
  const pointsNow = (chunk: number): number[] => terrainNow.get(chunk)?.sculpt ?? views.sculpt.get(chunk)?.points ?? Array(1089).fill(0);
  k.link.read = { placements: scene, pieces: storedMoves, cuts: storedCuts };
  const chosen = prefabs.find((p) => p.id === s.prefab) ?? null;

  // ---- Reads: the chunk's kit state with each read of the chunk (on opening, after saves that rewrote it), the Library when shown.
  // The stored placements, moves and cuts are what the kit's saves build on:
  // one that can't be read is asked again, never taken for none, and after a
  // failure the read is made again when a dropped connection comes back.
  const kitReadFailed = useRef(false);
  const readKit = () => {
    const chunk = k.chunk;
    readStoredKit(kitSend, chunk, 3, (tries) => new Promise((done) => setTimeout(done, 1000 * tries))).then(
      (got) => {
        if (chunk !== k.chunk) return;
        kitReadFailed.current = false;
        setScene(got.scene);
        setGroundView(got.ground);
        setStoredMoves(got.moves);
        setStoredCuts(got.cuts);
      },
      (e) => {
        if (chunk !== k.chunk) return;
        kitReadFailed.current = true;
        notify({ tone: "danger", title: `The kit's buildings on chunk ${chunk} couldn't be read`, body: toCommandError(e).message });
      },
    );
  };
  useEffect(() => {
    readKit();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [k.chunk, k.readRev]);
  useEffect(() =>
    listen(CONNECTION_BACK, () => {
      if (kitReadFailed.current) readKit();
    }),
  );
  // Another project: what was read of other chunks is read again.
  const projectPath = k.project;
  const projectSeen = useRef(projectPath);
  useEffect(() => {
    if (projectSeen.current === projectPath) return;
    projectSeen.current = projectPath;
    freshViews();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [projectPath]);
  useEffect(() => {
    setSelected(null);
    setSelPiece(null);
    setPicked({ buildings: [], pieces: [] });
  }, [k.chunk]);
  useEffect(() => {
    k.link.saved = (w) => {
      if (w.kit || w.chunks.includes(k.chunk)) k.reread();
      if (w.chunks.length > 0) freshViews();
    };
    return () => {
      k.link.saved = null;
    };
  });
  // A list the Library can't read (a dropped connection, say) is asked twice more before the page says so.
  const readList = <T,>(cmd: string): Promise<T[]> =>
    askAgain(() => kitInvoke<T[]>(cmd), 3, (tries) => new Promise((done) => setTimeout(done, 1000 * tries))).catch((e) => {
      notify({ tone: "danger", title: "The library couldn't be read", body: toCommandError(e).message });
      return [];
    });
  const refreshLibrary = () =>
    Promise.all([readList<PrefabSummary>("kit_prefabs"), readList<StockListing>("kit_stock")]).then(([p, st]) => {
      pictures.retry();
      setPrefabs(p);
      setStock(st);
      return p;
    });
  useEffect(() => {
    if (active === "kit" || active === "island") void refreshLibrary();
  }, [active]);

  // Previews of the placed prefabs and the chosen one, while the kit tool is open.
  useEffect(() => {
    if (active !== "kit") return;
    const ids = new Set([...placed.map((p) => p.prefab), ...(s.prefab ? [s.prefab] : [])]);
    for (const id of ids) {
      if (previews.current.has(id)) continue;
      previews.current.set(id, "asking");
      kitInvoke<ArrayBuffer>("kit_prefab_preview", { id })
        .then((buf) => createImageBitmap(new Blob([buf], { type: "image/png" })))
        .then(
          (img) => {
            previews.current.set(id, img);
            setPreviewTick((n) => n + 1);
          },
          () => previews.current.delete(id),
        );
    }
  }, [active, placed, s.prefab]);

  // The chosen prefab's shape, for its outline in the 3D view: asked once per id.
  useEffect(() => {
    const id = s.prefab;
    if (!k.view3d || active !== "kit" || id === null || shapes.current.has(id)) return;
    shapes.current.set(id, null);
    kitInvoke<PrefabShape>("kit_prefab_shape", { id }).then(
      (shape) => {
        shapes.current.set(id, shape);
        setShapeTick((n) => n + 1);
      },
      () => undefined,
    );
  }, [k.view3d, active, s.prefab]);
  const shapeNow = s.prefab !== null ? shapes.current.get(s.prefab) : undefined;
  const ghost = useMemo(
    () => (k.view3d && active === "kit" && s.mode === "place" && chosen ? placementGhost(shapeNow, cursor, s, k.heights ?? null) : null),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [k.view3d, active, s.mode, s.rot, s.lift, s.snap, chosen, shapeNow, shapeTick, cursor, k.heights],
  );

  // The cost line: asked for the footprint in the chunk's middle, once per key.
  const key = chosen ? costKey(k.chunk, chosen.id, s.rot, s.lift, k.log.cursor) : null;
  useEffect(() => {
    if (active !== "kit" || s.mode !== "place" || !chosen || key === null || cost?.key === key) return;
    const [col, row] = costCell(chosen.w, chosen.h, s.rot);
    setCost({ key, answer: null });
    kitInvoke<PlaceCost>("kit_place_cost", { chunk: k.chunk, prefab: chosen.id, col, row, rot: s.rot, lift: s.lift }).then(
      (answer) => setCost((c) => (c?.key === key ? { key, answer } : c)),
      () => undefined,
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, s.mode, key]);

  // The pieces listing, with the cuts of the log.
  const cutsKey = JSON.stringify(cutsNow);
  useEffect(() => {
    if (active !== "pieces") return;
    let live = true;
    setListingBusy(true);
    const hasCuts = k.log.ops.some((e) => e.kind === "cut");
    kitInvoke<PieceListing>("kit_pieces", { chunk: k.chunk, cuts: hasCuts ? cutsNow : null }).then(
      (l) => live && (setListing(l), setListingBusy(false)),
      () => live && (setListing(null), setListingBusy(false)),
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, k.chunk, k.readRev, cutsKey]);

  // The tool views of this chunk (land and sculpt), and the swatches.
  useEffect(() => {
    if ((active === "land" || active === "island") && !views.land.has(k.chunk) && isGridChunk(k.chunk)) void askChunks(nearestChunks(k.chunk));
    if (active === "ground" && swatches === null && groundView?.paintable) {
      kitInvoke<ArrayBuffer>("kit_ground_swatches").then(
        (buf) => setSwatches(URL.createObjectURL(new Blob([buf], { type: "image/png" }))),
        () => undefined,
      );
    }
  }, [active, k.chunk, views.land, swatches, groundView]);

  /**
   * The land views and placed buildings of chunks not asked yet. One chunk
   * that can't be read fails a whole list: then each is asked alone, and one
   * that fails stays unknown.
   */
  const askChunks = async (chunks: number[]): Promise<ChunkViews> => {
    const open = k.chunk;
    const have = viewsNow.current;
    // A chunk whose read failed is not asked again until the views are read afresh.
    const land = chunks.filter((c) => !have.land.has(c) && !asked.current.has(`land ${c}`));
    const scenes = chunks.filter((c) => c !== open && !have.scenes.has(c) && !asked.current.has(`scene ${c}`));
    if (land.length === 0 && scenes.length === 0) return have;
    for (const c of land) asked.current.add(`land ${c}`);
    for (const c of scenes) asked.current.add(`scene ${c}`);
    const [views$, scenes$] = await Promise.all([
      land.length === 0
        ? []
        : kitInvoke<LandView[]>("kit_land", { chunks: land }).catch(() => Promise.all(land.map((c) => kitInvoke<LandView[]>("kit_land", { chunks: [c] }).catch(() => [])))).then((v) => v.flat()),
      Promise.all(scenes.map((chunk) => kitInvoke<Placed[]>("kit_scene", { chunk }).catch((): Placed[] => []).then((sc): [number, Placed[]] => [chunk, sc]))),
    ]);
    if (open !== k.chunk) return viewsNow.current;
    const unread = land.filter((c) => !views$.some((v) => v.chunk === c));
    if (views$.length === 0 && scenes$.length === 0 && unread.length === 0) return viewsNow.current;
    const next: ChunkViews = {
      ...viewsNow.current,
      land: new Map([...viewsNow.current.land, ...views$.map((x) => [x.chunk, x] as const)]),
      scenes: new Map([...viewsNow.current.scenes, ...scenes$]),
      unreadable: new Set([...viewsNow.current.unreadable, ...unread]),
    };
    viewsNow.current = next;
    setViews(next);
    return next;
  };
  /** A chunk's placed buildings now: the open chunk's, or a neighbour's as read and as the log's islands left it. */
  const placedOf = (scenes: Map<number, Placed[]>) => (chunk: number) => (chunk === k.chunk ? placed : placementsInForce(k.log, scenes.get(chunk) ?? [], chunk));

  // ---- Edits.
  const add = (kind: string, label: string, data: KitData | TerrainChange[]) => {
    k.saver.add({ kind, label, target: `chunk ${k.chunk}`, data } as Parameters<EditLogSaver["add"]>[0]);
    const at = k.saver.log().cursor;
    void settle(k.saver).then((st) => {
      if (st.kind !== "error") return;
      if (k.saver.log().cursor === at) k.saver.undo();
      notify({ tone: "danger", title: kind === "ground" ? "The ground couldn't be saved" : "The construction kit couldn't save that", body: st.message });
    });
  };
  const kitOp = (kind: "place" | "arrange" | "remove", label: string, after: Placed[]) => add(kind, label, { before: placed, after });
  const replace = (p: Placed) => placed.map((q) => (q.id === p.id ? p : q));
  const sel = placed.find((p) => p.id === selected) ?? null;
  const arrange = (next: Placed, label: string) => kitOp("arrange", label, replace(next));
  const lift = (by: number) => {
    if (s.mode === "place") return setS((x) => ({ ...x, lift: clampLift(x.lift + by) }));
    if (s.mode === "arrange" && sel) {
      const v = clampLift(sel.lift + by);
      if (v !== sel.lift) arrange({ ...sel, lift: v }, liftedLabel({ ...sel, lift: v }, sel.lift));
    }
  };
  const setLiftOf = (p: Placed, v: number) => {
    if (v !== p.lift) arrange({ ...p, lift: v }, liftedLabel({ ...p, lift: v }, p.lift));
  };
  const turn = () => {
    if (s.mode === "place") return setS((x) => ({ ...x, rot: (x.rot + 1) % 4 }));
    if (s.mode === "arrange" && sel) {
      const t = turnPlaced(sel);
      arrange(t, turnedLabel(t));
    }
  };
  const remove = (p: Placed) => {
    kitOp("remove", removedLabel(p), placed.filter((q) => q.id !== p.id));
    setSelected(null);
  };
  const choose = (p: PrefabSummary) => setS((x) => choosePrefab(x, p));

  const place = (cell: Cell) => {
    if (!chosen) {
      notify({ tone: "info", title: "Nothing to place", body: KIT_HINTS.noPrefab });
      return;
    }
    const c = cost?.key === key ? cost.answer : null;
    if (c && !c.fits) {
      notify({ tone: "danger", title: `${chosen.name} won't fit in chunk ${k.chunk}`, body: c.reason || "It doesn't fit." });
      return;
    }
    const f = footprintAt(cell, chosen.w, chosen.h, s.rot, s.snap);
    const p: Placed = { id: newPlacementId(Date.now()), prefab: chosen.id, name: chosen.name, col: f.col, row: f.row, rot: s.rot, lift: s.lift, w: f.w, h: f.h, category: chosen.category, height: chosen.height, design: chosen.design };
    kitOp("place", placedLabel(p), [...placed, p]);
  };

  const afterAdd = async (title: string, p: PrefabSummary, body: string) => {
    await refreshLibrary();
    pictures.drop(p.id);
    previews.current.delete(p.id);
    choose(p);
    notify({ tone: "success", title, body, duration: 7000 });
  };
  /** Outside the desktop app the actions that need a project say so. */
  const outside = (title: string, body: string) => {
    if (inShell) return false;
    notify({ tone: "info", title, body });
    return true;
  };
  const addStock = async (st: StockListing) => {
    if (outside(st.name, "The stock library is cut from your disc in the desktop app.")) return;
    setBusy(st.id);
    try {
      const p = await kitInvoke<PrefabSummary>("kit_stock_add", { id: st.id });
      await afterAdd(`Added “${p.name}”`, p, builtText(p));
    } catch (e) {
      const why = stockWhy(toCommandError(e), st);
      notify({ tone: "danger", title: `Couldn't add ${st.name}`, body: why.message, detail: why.details ?? undefined });
    } finally {
      setBusy(null);
    }
  };
  const buildHouse = async (spec: LogHouse) => {
    if (outside("Build a house", "Houses are built from your disc's textures in the desktop app.")) return;
    setBusy("house");
    try {
      const p = await kitInvoke<PrefabSummary>("kit_build_house", { spec });
      await afterAdd(`Added “${p.name}”`, p, builtText(p));
    } catch (e) {
      notify({ tone: "danger", title: "Couldn't build the house", body: toCommandError(e).message });
    } finally {
      setBusy(null);
    }
  };
  const harvest = async (rect: { c0: number; r0: number; c1: number; r1: number }, objects: boolean) => {
    if (outside("Harvest", "Prefabs are kept in a project (desktop app).")) return;
    setBusy("harvest");
    try {
      await k.saver.waitForSaves();
      const name = s.name.trim() || "prefab";
      const p = await kitInvoke<PrefabSummary>("kit_harvest", { chunk: k.chunk, rect, name, skipGround: s.skipGround, objects, band: s.band });
      await afterAdd(`Saved prefab “${p.name}”`, p, harvestedText(p));
    } catch (e) {
      notify({ tone: "danger", title: "Harvest failed", body: toCommandError(e).message });
    } finally {
      setBusy(null);
    }
  };
  const pickProp = async (cell: Cell) => {
    if (outside("Harvest", "Prefabs are kept in a project (desktop app).")) return;
    // The prop is looked for in the chunk as saved, like the harvest after it.
    await k.saver.waitForSaves();
    const x = cell[0] * 32 - 2048 + 16;
    const z = cell[1] * 32 - 2048 + 16;
    const at = await kitInvoke<{ centre: [number, number] } | null>("kit_object_at", { chunk: k.chunk, x, z }).catch((e) => {
      notify({ tone: "danger", title: "Harvest failed", body: toCommandError(e).message });
      return undefined;
    });
    if (at === undefined) return;
    if (at === null) {
      notify({ tone: "danger", title: "Harvest failed", body: "There is no prop there (only terrain). Click a tree, a rock or a building." });
      return;
    }
    await harvest({ c0: at.centre[0], r0: at.centre[1], c1: at.centre[0], r1: at.centre[1] }, true);
  };
  const saveGroup = async () => {
    if (!dialog || outside("Save as kit item", "Kit items are kept in a project (desktop app).")) return;
    const shelf = dialog.shelf === "\u0000new" ? dialog.newShelf.trim() : dialog.shelf;
    setBusy("group");
    try {
      await k.saver.waitForSaves();
      const p = await kitInvoke<PrefabSummary>("kit_group_save", { chunk: k.chunk, placements: picked.buildings, pieces: picked.pieces, name: dialog.name.trim(), shelf });
      setDialog(null);
      setPicked({ buildings: [], pieces: [] });
      await afterAdd(`Saved “${p.name}” to ${shelf || "In this project"}`, p, groupText(p));
      setS((x) => ({ ...x, mode: "place" }));
      k.toKit();
    } catch (e) {
      const why = kitSaveWhy(toCommandError(e), k.chunk);
      notify({ tone: "danger", title: "Couldn't save the kit item", body: why.message, detail: why.details ?? undefined });
    } finally {
      setBusy(null);
    }
  };

  // Pieces: a move, copy or delete of one piece.
  const pieceAt = (cell: Cell) => {
    if (!listing?.available) return null;
    const idx = cell[1] * 128 + cell[0];
    const under = listing.pieces.filter((p) => p.cells.includes(idx));
    under.sort((a, b) => a.cells.length - b.cells.length);
    return under[0] ?? null;
  };
  const pieceOp = (kind: "piece" | "copies", label: string, next: PieceMove[]) => add(kind, label, { before: placed, after: placed, pieces: { before: movesNow, after: next } });
  const movePiece = (index: number, dc: number, dr: number, copy: boolean, del: boolean) => {
    const p = listing?.pieces.find((x) => x.index === index);
    if (!p) return;
    if (p.fixed && !copy) {
      notify({ tone: "info", title: `Piece ${index} can't move`, body: "It runs on into the next chunk; a copy of it can." });
      return;
    }
    const same = (m: PieceMove) => m.piece.hash === p.print.hash && !m.copy;
    const old = movesNow.find(same);
    const move: PieceMove = copy ? { piece: p.print, dc, dr, turns: 0, delete: false, copy: true } : { piece: p.print, dc: (old?.dc ?? 0) + dc, dr: (old?.dr ?? 0) + dr, turns: old?.turns ?? 0, delete: del, ...(keepHeight ? { hold: true } : {}) };
    const next = copy ? [...movesNow, move] : [...movesNow.filter((m) => !same(m)), move];
    pieceOp(copy ? "copies" : "piece", del ? `Piece ${index} deleted` : copy ? `Piece ${index} copied by ${dc}, ${dr} cells` : `Piece ${index} moved by ${dc}, ${dr} cells`, next);
  };
  const addCut = (a: Cell, b: Cell) => {
    const r = cellBox(a, b);
    const band = cutBand ?? [-32768, 32767];
    const cut: Cut = { min: [r.c0 * 32 - 2048, -band[1], r.r0 * 32 - 2048], max: [(r.c1 + 1) * 32 - 2049, -band[0], (r.r1 + 1) * 32 - 2049] };
    add("cut", `Cut at cells ${r.c0}, ${r.r0} to ${r.c1}, ${r.r1}`, { before: placed, after: placed, cuts: { before: cutsNow, after: [...cutsNow, cut] }, pieces: { before: movesNow, after: movesNow } });
  };

  // Ground, land and sculpt strokes.
  const groundPaint = (cell: Cell) => {
    const st = stroke.current!;
    const tiles = st.after as GroundTile[];
    for (const i of brushTiles(cell[0] >> 2, cell[1] >> 2, ground.size)) {
      const t = tiles[i];
      const first = (st.before as GroundTile[])[tileOf(drag?.start[0] ?? cell[0], drag?.start[1] ?? cell[1])];
      const next: GroundTile =
        ground.mode === "paint" ? { ...t, material: ground.material } : ground.mode === "raise" ? { ...t, level: Math.min(7, t.level + 1) } : ground.mode === "lower" ? { ...t, level: Math.max(-1, t.level - 1) } : ground.mode === "flatten" ? { ...t, level: first.level, ramp: 0 } : { ...t, ramp: t.level >= 7 ? 0 : ground.side + 1 };
      if (next.material !== t.material || next.level !== t.level || next.ramp !== t.ramp) {
        tiles[i] = next;
        st.changed = true;
      }
    }
    setStrokeTick((n) => n + 1);
  };
  const landPaint = (cell: Cell) => {
    const st = stroke.current!;
    const ls = landStroke.current!;
    // Tiles past the chunk's edge land in its neighbours.
    const mapOf = (chunk: number) => {
      if (!ls.maps.has(chunk)) {
        const before = landNow(chunk);
        ls.maps.set(chunk, { before, after: structuredClone(before ?? emptyLand()) });
      }
      return ls.maps.get(chunk)!.after;
    };
    const tc = cell[0] >> 2;
    const tr = cell[1] >> 2;
    if (land.mode === "dock") {
      if (landRefusal(views.land.get(k.chunk), views.unreadable.has(k.chunk)) !== null) return void (ls.refused ??= k.chunk);
      const map = mapOf(k.chunk);
      const docks = (map.docks ?? []).filter((d) => d.slot !== land.dock - 1);
      map.docks = [...docks, { slot: land.dock - 1, col: tc, row: tr, side: land.side }];
      st.changed = true;
      return;
    }
    for (const [c, r] of brushSquare(tc, tr, land.size)) {
      const at = overworldStep(k.chunk, c, r);
      if (!at) continue;
      const view = views.land.get(at.chunk);
      if (!view || landRefusal(view, false) !== null) {
        ls.refused ??= at.chunk;
        continue;
      }
      const i = at.row * 32 + at.col;
      const map = mapOf(at.chunk);
      const t = map.tiles[i];
      if (view.sea[i] === 0 && t.material === 0) continue;
      const next =
        land.mode === "paint" ? { ...t, material: land.material } : land.mode === "erase" ? { material: 0, level: 0, ramp: 0 } : t.material === 0 ? t : land.mode === "raise" ? { ...t, level: Math.min(7, t.level + 1) } : land.mode === "lower" ? { ...t, level: Math.max(-1, t.level - 1) } : { ...t, ramp: t.level >= 7 ? 0 : land.side + 1 };
      if (JSON.stringify(next) !== JSON.stringify(t)) {
        map.tiles[i] = next;
        if (land.mode === "paint") map.zone = land.zone;
        st.changed = true;
      }
    }
    setStrokeTick((n) => n + 1);
  };
  const sculptAt = async (cell: Cell) => {
    const [pc, pr] = [Math.round(cell[0] / 4), Math.round(cell[1] / 4)];
    const chunks = strokeChunks(k.chunk, pc, pr, sculpt.size);
    // The chunks not asked yet are asked first; one that can't be sculpted stops the stroke.
    const known = new Map(views.sculpt);
    const ask = chunks.filter((c) => !known.has(c));
    if (ask.length > 0) {
      const got = await kitInvoke<SculptView[]>("kit_sculpt", { chunks: ask }).catch(() => null);
      for (const v of got ?? []) known.set(v.chunk, v);
      setViews((old) => (viewsNow.current = { ...old, sculpt: known }));
    }
    const refused = chunks.map((c) => ({ c, v: known.get(c) })).find(({ v }) => !v || !v.editable);
    if (refused) {
      notify({ tone: "danger", title: "This stroke wasn't made", body: `Chunk ${refused.c}: ${refused.v?.why ?? "it can't be sculpted."}` });
      return;
    }
    const stored = (c: number) => terrainNow.get(c)?.sculpt ?? known.get(c)?.points ?? null;
    const after = sculptStrokeAcross(k.chunk, (c) => stored(c) ?? Array(1089).fill(0), pc, pr, sculpt.size, sculpt.mode === "raise" ? sculpt.step : -sculpt.step);
    if (after.size === 0) {
      notify({ tone: "info", title: "As far as it goes", body: `The ground moves at most ${SCULPT_MAX} units from where the game has it.` });
      return;
    }
    add(
      "sculpt",
      `Ground ${sculpt.mode === "raise" ? "raised" : "lowered"} at cell ${cell[0]}, ${cell[1]}`,
      [...after].map(([chunk, points]) => ({ chunk, sculpt: { before: stored(chunk), after: points } })),
    );
  };
  const island = async (cell: Cell) => {
    // The chunks the island may cover: their land views and placed buildings, asked once.
    const near = new Set<number>();
    for (let r = -1; r <= 1; r++) for (let c = -1; c <= 1; c++) {
      const at = overworldStep(k.chunk, (cell[0] >> 2) + c * 4, (cell[1] >> 2) + r * 4);
      if (at) near.add(at.chunk);
    }
    const known = await askChunks([...near]);
    const landOf = (c: number) => terrainNow.get(c)?.land ?? known.land.get(c)?.map ?? null;
    const world = { view: (c: number) => known.land.get(c), land: landOf, placed: placedOf(known.scenes) };
    // Where no land can be painted, no stock entry is added to the project.
    const dry = raiseIsland(k.chunk, cell, world, [], 0);
    if (dry.painted === 0) {
      if (dry.refused !== null) notify({ tone: "danger", title: "No land painted", body: `Chunk ${dry.refused}: ${landRefusal(known.land.get(dry.refused), known.unreadable.has(dry.refused))}` });
      else notify({ tone: "info", title: "No sea there", body: "Land is painted over the sea; Sculpt shapes the land that is already there." });
      return;
    }
    // The set's stock entries become prefabs once each while the page is open.
    const ids = [...new Set(ISLAND_SETS[islandSet])];
    for (const id of ids) {
      if (islandPrefabs.current.has(id)) continue;
      islandPrefabs.current.set(id, await kitInvoke<PrefabSummary>("kit_stock_add", { id }).catch(() => null));
    }
    const pool = ISLAND_SETS[islandSet].map((id) => islandPrefabs.current.get(id)).filter((p): p is PrefabSummary => !!p);
    const got = raiseIsland(k.chunk, cell, world, pool, Date.now());
    if (!got.changes.some((c) => c.placements)) notify({ tone: "info", title: "Nothing scattered", body: "Props need walkable ground with room around them." });
    add("land", `Island at cell ${cell[0]}, ${cell[1]}`, got.changes);
  };

  // ---- The pointer.
  const down = (cell: Cell, e: { shiftKey: boolean; altKey: boolean }) => {
    if (!active || k.readOnly) return;
    setDrag({ start: cell, now: cell, shift: e.shiftKey, alt: e.altKey, what: "move" });
    if (active === "kit") {
      if (s.mode === "place") {
        setDrag(null);
        place(cell);
      } else if (s.mode === "arrange") {
        const under = placedAt(placed, cell[0], cell[1]);
        if (e.shiftKey) {
          setDrag({ start: cell, now: cell, shift: true, alt: false, what: "box" });
          return;
        }
        setSelected(under?.id ?? null);
        if (!under) setDrag(null);
      } else {
        if (s.harvest === "pick") {
          setDrag(null);
          void pickProp(cell);
        } else setDrag({ start: cell, now: cell, shift: false, alt: false, what: "box" });
      }
    } else if (active === "pieces") {
      if (piecesMode === "cut" || e.shiftKey) {
        setDrag({ start: cell, now: cell, shift: e.shiftKey, alt: false, what: "box" });
        return;
      }
      const p = pieceAt(cell);
      setSelPiece(p?.index ?? null);
      setDrag(p ? { start: cell, now: cell, shift: false, alt: e.altKey, what: "piece" } : null);
    } else if (active === "ground") {
      if (!groundView?.paintable) return setDrag(null);
      stroke.current = { kind: "ground", before: groundNow, after: groundNow.map((t) => ({ ...t })), changed: false };
      setDrag({ start: cell, now: cell, shift: false, alt: false, what: "paint" });
      groundPaint(cell);
    } else if (active === "land") {
      if (!isGridChunk(k.chunk)) return setDrag(null);
      stroke.current = { kind: "land", before: null, after: emptyLand(), changed: false };
      landStroke.current = { maps: new Map(), refused: null };
      setDrag({ start: cell, now: cell, shift: false, alt: false, what: "paint" });
      landPaint(cell);
    } else if (active === "sculpt") {
      setDrag(null);
      if (isGridChunk(k.chunk)) void sculptAt(cell);
    } else if (active === "island") {
      setDrag(null);
      if (isGridChunk(k.chunk)) void island(cell);
    }
  };
  const move = (cell: Cell | null) => {
    setCursor(cell);
    if (!drag || !cell || (drag.now[0] === cell[0] && drag.now[1] === cell[1])) return;
    setDrag({ ...drag, now: cell });
    // A fast stroke paints every cell on its way, not only where the pointer was seen.
    if (drag.what === "paint" && stroke.current) for (const c of lineCells(drag.now, cell).slice(1)) (stroke.current.kind === "ground" ? groundPaint : landPaint)(c);
  };
  const up = () => {
    const d = drag;
    setDrag(null);
    if (!d || !active) return;
    const dc = d.now[0] - d.start[0];
    const dr = d.now[1] - d.start[1];
    if (active === "kit" && s.mode === "arrange") {
      if (d.what === "box") {
        const r = cellBox(d.start, d.now);
        const inside = placed.filter((p) => p.col <= r.c1 && p.col + p.w - 1 >= r.c0 && p.row <= r.r1 && p.row + p.h - 1 >= r.r0).map((p) => p.id);
        setPicked((old) => {
          const single = dc === 0 && dr === 0;
          const ids = single ? inside.slice(-1) : inside;
          const has = (id: string) => old.buildings.includes(id);
          const buildings = single && ids.length === 1 && has(ids[0]) ? old.buildings.filter((id) => id !== ids[0]) : [...old.buildings, ...ids.filter((id) => !has(id))];
          return { ...old, buildings };
        });
        return;
      }
      if (!sel || (dc === 0 && dr === 0)) return;
      const step = s.snap;
      const [col, row] = [Math.round((sel.col + dc) / step) * step, Math.round((sel.row + dr) / step) * step];
      const [c, r] = clampCorner(col, row, sel.w, sel.h);
      if (c !== sel.col || r !== sel.row) arrange({ ...sel, col: c, row: r }, movedLabel({ ...sel, col: c, row: r }));
    } else if (active === "kit" && s.mode === "harvest" && d.what === "box") {
      const r = cellBox(d.start, d.now);
      if (r.c1 > r.c0 || r.r1 > r.r0) void harvest(r, false);
    } else if (active === "pieces") {
      if (d.what === "box" && d.shift && listing?.available) {
        const r = cellBox(d.start, d.now);
        const inside = listing.pieces.filter((p) => p.cells.some((c) => c % 128 >= r.c0 && c % 128 <= r.c1 && c >> 7 >= r.r0 && c >> 7 <= r.r1)).map((p) => p.index);
        setPicked((old) => ({ ...old, pieces: dc === 0 && dr === 0 && inside.length > 0 && old.pieces.includes(inside[0]) ? old.pieces.filter((i) => i !== inside[0]) : [...new Set([...old.pieces, ...inside])] }));
      } else if (d.what === "box") {
        addCut(d.start, d.now);
      } else if (d.what === "piece" && selPiece !== null && (dc !== 0 || dr !== 0)) {
        movePiece(selPiece, dc, dr, d.alt, false);
      }
    } else if (d.what === "paint" && stroke.current) {
      const st = stroke.current;
      stroke.current = null;
      if (st.kind === "ground") {
        if (st.changed) add("ground", `Ground painted at cell ${d.start[0]}, ${d.start[1]}`, { before: placed, after: placed, ground: { before: st.before as GroundTile[], after: st.after as GroundTile[] } });
      } else {
        const ls = landStroke.current!;
        landStroke.current = null;
        const changed = [...ls.maps].filter(([, m]) => JSON.stringify(m.after) !== JSON.stringify(m.before ?? emptyLand()));
        if (st.changed && changed.length > 0) {
          add("land", `Land ${land.mode === "dock" ? `dock ${land.dock} set` : "painted"} at cell ${d.start[0]}, ${d.start[1]}`, changed.map(([chunk, m]) => ({ chunk, land: m })));
        } else if (ls.refused !== null) {
          notify({ tone: "info", title: "No land painted", body: `Chunk ${ls.refused}: ${landRefusal(views.land.get(ls.refused), views.unreadable.has(ls.refused))}` });
        } else notify({ tone: "info", title: "No sea there", body: "Land is painted over the sea; Sculpt shapes the land that is already there." });
      }
    }
  };

  // ---- Keys while a kit tool is active (not while typing).
  const key$ = (e: KeyboardEvent): boolean => {
    if (!active || e.ctrlKey || e.metaKey) return false;
    const lower = e.key.toLowerCase();
    if (active === "kit") {
      if (lower === "r") return turn(), true;
      if (lower === "g") return setS((x) => ({ ...x, grid: !x.grid })), true;
      if (e.key === "[" || e.key === "{") return lift(e.shiftKey ? -64 : -16), true;
      if (e.key === "]" || e.key === "}") return lift(e.shiftKey ? 64 : 16), true;
      if ((e.key === "Delete" || e.key === "Backspace") && s.mode === "arrange" && sel) return remove(sel), true;
      if (e.key === "Escape" && (picked.buildings.length > 0 || picked.pieces.length > 0)) return setPicked({ buildings: [], pieces: [] }), true;
    }
    if (active === "pieces") {
      if ((e.key === "Delete" || e.key === "Backspace") && selPiece !== null) return movePiece(selPiece, 0, 0, false, true), true;
      if (e.key === "Escape" && picked.pieces.length > 0) return setPicked((p) => ({ ...p, pieces: [] })), true;
    }
    if (active === "ground" && lower === "r" && ground.mode === "ramp") return setGround((g) => ({ ...g, side: (g.side + 1) % 4 })), true;
    if (active === "land" && lower === "r" && (land.mode === "ramp" || land.mode === "dock")) return setLand((g) => ({ ...g, side: (g.side + 1) % 4 })), true;
    return false;
  };

  // ---- Drawing over the map.
  const draw = (ctx: CanvasRenderingContext2D, frame: Frame) => {
    if (!active) return;
    const rect = (c0: number, r0: number, w: number, h: number) => {
      const [x0, y0] = toMap(frame, c0 * 32 - 2048, (r0 + h) * 32 - 2048);
      const [x1, y1] = toMap(frame, (c0 + w) * 32 - 2048, r0 * 32 - 2048);
      return [x0, y0, x1 - x0, y1 - y0] as const;
    };
    ctx.save();
    if (active === "kit" || active === "island") {
      if (s.grid && active === "kit") {
        ctx.strokeStyle = "rgba(255,255,255,0.08)";
        ctx.lineWidth = 1;
        const step = Math.max(4, s.snap);
        for (let c = 0; c <= 128; c += step) {
          const [x, y, , h] = rect(c, 0, 0, 128);
          ctx.beginPath();
          ctx.moveTo(x, y);
          ctx.lineTo(x, y + h);
          ctx.stroke();
          const [x2, y2, w2] = rect(0, c, 128, 0);
          ctx.beginPath();
          ctx.moveTo(x2, y2);
          ctx.lineTo(x2 + w2, y2);
          ctx.stroke();
        }
      }
      for (const p of placed) {
        const moving = drag?.what === "move" && p.id === selected && s.mode === "arrange";
        const dc = moving ? drag!.now[0] - drag!.start[0] : 0;
        const dr = moving ? drag!.now[1] - drag!.start[1] : 0;
        const [x, y, w, h] = rect(...clampCorner(p.col + dc, p.row + dr, p.w, p.h), p.w, p.h);
        const img = previews.current.get(p.prefab);
        if (img && img !== "asking") {
          ctx.save();
          ctx.translate(x + w / 2, y + h / 2);
          ctx.rotate((-p.rot * Math.PI) / 2);
          const [iw, ih] = p.rot % 2 ? [h, w] : [w, h];
          ctx.globalAlpha = 0.9;
          ctx.drawImage(img, -iw / 2, -ih / 2, iw, ih);
          ctx.restore();
        } else {
          ctx.fillStyle = "rgba(242,196,126,0.35)";
          ctx.fillRect(x, y, w, h);
        }
        const on = p.id === selected || picked.buildings.includes(p.id);
        ctx.strokeStyle = on ? "#ffffff" : "#f2c47e";
        ctx.lineWidth = on ? 2.5 : 1.5;
        ctx.strokeRect(x, y, w, h);
      }
      if (active === "kit" && s.mode === "place" && chosen && cursor) {
        const f = footprintAt(cursor, chosen.w, chosen.h, s.rot, s.snap);
        const [x, y, w, h] = rect(f.col, f.row, f.w, f.h);
        const c = cost?.key === key ? cost.answer : null;
        ctx.fillStyle = c && !c.fits ? "rgba(244,63,94,0.25)" : "rgba(74,222,128,0.25)";
        ctx.fillRect(x, y, w, h);
        ctx.setLineDash([4, 3]);
        ctx.strokeStyle = c && !c.fits ? "#f43f5e" : "#4ade80";
        ctx.strokeRect(x, y, w, h);
        ctx.setLineDash([]);
      }
    }
    if (active === "pieces" && listing?.available) {
      for (const p of listing.pieces) {
        const moving = drag?.what === "piece" && p.index === selPiece;
        const dc = moving ? drag!.now[0] - drag!.start[0] : 0;
        const dr = moving ? drag!.now[1] - drag!.start[1] : 0;
        const [x0, y0] = toMap(frame, p.min[0] + dc * 32, p.max[2] + dr * 32);
        const [x1, y1] = toMap(frame, p.max[0] + dc * 32, p.min[2] + dr * 32);
        const on = p.index === selPiece || picked.pieces.includes(p.index);
        const moved = movesNow.some((m) => m.piece.hash === p.print.hash);
        ctx.strokeStyle = on ? "#ffffff" : p.fixed ? "#9ca3af" : moved ? "#a78bfa" : "#38bdf8";
        ctx.lineWidth = on ? 2.5 : 1;
        ctx.strokeRect(x0, y0, Math.max(2, x1 - x0), Math.max(2, y1 - y0));
      }
    }
    if (active === "ground" && groundView?.paintable) {
      const tiles = stroke.current?.kind === "ground" ? (stroke.current.after as GroundTile[]) : groundNow;
      tiles.forEach((t, i) => {
        const [x, y, w, h] = rect((i % 32) * 4, (i >> 5) * 4, 4, 4);
        ctx.fillStyle = MATERIAL_COLOURS[t.material] ?? "#000";
        ctx.globalAlpha = 0.25 + 0.06 * Math.max(0, t.level);
        ctx.fillRect(x, y, w, h);
      });
      ctx.globalAlpha = 1;
    }
    if ((active === "land" || active === "island") && isGridChunk(k.chunk)) {
      const view = views.land.get(k.chunk);
      const map = landStroke.current?.maps.get(k.chunk)?.after ?? landNow(k.chunk);
      for (let i = 0; i < 1024; i++) {
        const t = map?.tiles[i];
        if (!t?.material && !view?.sea[i]) continue;
        const [x, y, w, h] = rect((i % 32) * 4, (i >> 5) * 4, 4, 4);
        ctx.fillStyle = t?.material ? MATERIAL_COLOURS[t.material] : "#1e3a8a";
        ctx.globalAlpha = t?.material ? 0.6 : 0.25;
        ctx.fillRect(x, y, w, h);
      }
      ctx.globalAlpha = 1;
      for (const d of map?.docks ?? []) {
        const [x, y, w, h] = rect(d.col * 4, d.row * 4, 4, 4);
        ctx.strokeStyle = "#a78bfa";
        ctx.lineWidth = 2;
        ctx.strokeRect(x, y, w, h);
      }
    }
    if (active === "sculpt" && isGridChunk(k.chunk)) {
      const pts = pointsNow(k.chunk);
      pts.forEach((v, i) => {
        if (v === 0) return;
        const [x, y] = toMap(frame, (i % 33) * 128 - 2048, Math.floor(i / 33) * 128 - 2048);
        ctx.fillStyle = v > 0 ? "#fbbf24" : "#38bdf8";
        ctx.beginPath();
        ctx.arc(x, y, 1.5 + Math.min(4, Math.abs(v) / 64), 0, Math.PI * 2);
        ctx.fill();
      });
    }
    if (drag?.what === "box") {
      const r = cellBox(drag.start, drag.now);
      const [x, y, w, h] = rect(r.c0, r.r0, r.c1 - r.c0 + 1, r.r1 - r.r0 + 1);
      ctx.setLineDash([5, 4]);
      ctx.strokeStyle = "#ffffff";
      ctx.lineWidth = 1.5;
      ctx.strokeRect(x, y, w, h);
      ctx.setLineDash([]);
    }
    ctx.restore();
  };
  const drawKey = `${active}|${JSON.stringify(placed.map((p) => [p.id, p.col, p.row, p.rot]))}|${previewTick}|${cursor}|${drag ? JSON.stringify(drag) : ""}|${s.prefab}|${s.rot}|${s.snap}|${s.grid}|${s.mode}|${selected}|${picked.buildings.length}|${picked.pieces.length}|${selPiece}|${listing?.pieces.length}|${strokeTick}|${k.log.cursor}|${k.log.ops.length}|${views.land.size}|${cost?.answer?.fits}`;

  // ---- The bars.
  const costNow = cost?.key === key ? cost.answer : null;
  const roWhy = k.readOnly ? "The project is read-only" : undefined;
  const writes = active ? <p className="muted kit-writes">Writes {KIT_WRITES[active]}</p> : null;
  const pickBar =
    picked.buildings.length + picked.pieces.length > 0 ? (
      <div className="kit-pick-bar" role="status">
        <strong>{picked.buildings.length + picked.pieces.length} picked</strong>
        <span className="muted">{pickedText(picked.buildings.length, picked.pieces.length)}</span>
        <Button
          variant="primary"
          disabled={k.readOnly}
          title={roWhy}
          onClick={() => {
            const names = picked.buildings.map((id) => placed.find((p) => p.id === id)?.name ?? id);
            setDialog({ name: groupName(names, picked.pieces.map((i) => `Piece ${i}`)), shelf: "", newShelf: "" });
          }}
        >
          Save as kit item…
        </Button>
        <Button onClick={() => setPicked({ buildings: [], pieces: [] })}>Clear</Button>
        <span className="muted">⇧-click adds or takes out · ⇧-drag a box · Esc lets go</span>
      </div>
    ) : null;
  const groupDialog = dialog ? (
    <div className="kit-dialog-back">
      <div className="kit-dialog" role="dialog" aria-modal="true" aria-label="Save as kit item">
        <h2>Save as kit item</h2>
        <p className="muted">One library item from what you picked, put together as it stands here. It places like any other kit item.</p>
        <label className="we-check">
          Name
          <input value={dialog.name} onChange={(e) => setDialog({ ...dialog, name: e.target.value })} />
        </label>
        <label className="we-check">
          Shelf
          <select value={dialog.shelf} onChange={(e) => setDialog({ ...dialog, shelf: e.target.value })}>
            <option value="">In this project</option>
            {[...STOCK_SHELVES.slice(0, 4), ...ownShelves(prefabs)].map((c) => (
              <option key={c} value={c}>
                {c}
              </option>
            ))}
            <option value={"\u0000new"}>New shelf…</option>
          </select>
        </label>
        {dialog.shelf === "\u0000new" && (
          <label className="we-check">
            New shelf
            <input placeholder="Farmyard" value={dialog.newShelf} onChange={(e) => setDialog({ ...dialog, newShelf: e.target.value })} />
          </label>
        )}
        <div className="kit-dialog-buttons">
          <Button onClick={() => setDialog(null)}>Cancel</Button>
          {(() => {
            const blank = dialog.name.trim() === "" || (dialog.shelf === "\u0000new" && dialog.newShelf.trim() === "");
            return (
              <Button variant="primary" disabled={blank || busy !== null} title={blank ? "Give it a name first" : busy !== null ? "Saving…" : undefined} onClick={() => void saveGroup()}>
                {busy === "group" && <Spinner size={10} />} Save to library
              </Button>
            );
          })()}
        </div>
      </div>
    </div>
  ) : null;

  let bar: ReactNode = null;
  let hint = "";
  if (active === "kit") {
    hint = s.mode === "place" ? (chosen ? KIT_HINTS.place : KIT_HINTS.noPrefab) : s.mode === "arrange" ? (sel ? KIT_HINTS.arrangeOne : KIT_HINTS.arrangeNone) : s.harvest === "box" ? KIT_HINTS.box : KIT_HINTS.pick;
    const line = costNow ? costLine(costNow) : null;
    bar = (
      <div className="kit-bar">
        <Seg label="Kit mode" value={s.mode} options={[["place", "Place"], ["arrange", "Arrange"], ["harvest", "Harvest"]] as const} onChange={(mode) => setS((x) => ({ ...x, mode }))} />
        {s.mode === "place" && (
          <>
            <span className="mono">{chosen ? chosen.name : "No prefab chosen"}</span>
            <Button disabled={!chosen} title={chosen ? "Turn (R)" : "Choose a prefab first"} onClick={turn}>
              Turn · {s.rot * 90}°
            </Button>
            <NumberField label="Lift" value={s.lift} lo={LIFT_MIN} hi={LIFT_MAX} onChange={(v) => setS((x) => ({ ...x, lift: v }))} />
          </>
        )}
        <Choice label="Snap step in cells" value={s.snap} options={[1, 2, 4, 8].map((n) => [n, String(n)] as const)} onChange={(v) => setS((x) => ({ ...x, snap: v as KitSettings["snap"], snapByPage: false }))} />
        <label className="we-check">
          <input type="checkbox" checked={s.grid} onChange={() => setS((x) => ({ ...x, grid: !x.grid }))} />
          Grid
        </label>
        {s.mode === "place" && chosen && (
          <p className={`kit-cost mono${line && !line.fits ? " is-bad" : ""}`} title={COST_TITLE} aria-label="Placement cost">
            {line ? line.text : <><Spinner size={10} /> Working out the cost…</>}
          </p>
        )}
        {/* The selection's row keeps its room, so the map doesn't move under a drag that selects. */}
        {s.mode === "arrange" && !sel && <div className="kit-selected" aria-hidden="true" />}
        {s.mode === "arrange" && sel && (
          <div className="kit-selected">
            <strong>{sel.name}</strong>
            <span className="mono muted">
              cell {sel.col}, {sel.row} · {sel.rot * 90}° · {sel.w} × {sel.h}
            </span>
            <NumberField label="Lift" value={sel.lift} lo={LIFT_MIN} hi={LIFT_MAX} onChange={(v) => setLiftOf(sel, v)} />
            <Button disabled={k.readOnly} title={roWhy} onClick={turn}>
              Turn
            </Button>
            {sel.design && <Button onClick={() => navigate(`/p/houses?design=${encodeURIComponent(sel.design!)}`)}>Edit in workbench</Button>}
            <Button disabled={k.readOnly} title={roWhy} onClick={() => remove(sel)}>
              Remove
            </Button>
          </div>
        )}
        {s.mode === "harvest" && (
          <>
            <label className="we-check">
              Harvest by
              <select value={s.harvest} onChange={(e) => setS((x) => ({ ...x, harvest: e.target.value as "box" | "pick" }))}>
                <option value="box">Box</option>
                <option value="pick">Pick a prop</option>
              </select>
            </label>
            <label className="we-check">
              Name
              <input value={s.name} onChange={(e) => setS((x) => ({ ...x, name: e.target.value }))} />
            </label>
            <label className="we-check">
              <input type="checkbox" checked={s.skipGround} onChange={() => setS((x) => ({ ...x, skipGround: !x.skipGround }))} />
              Leave out the ground
            </label>
            <label className="we-check">
              <input type="checkbox" checked={s.band !== null} onChange={() => setS((x) => ({ ...x, band: x.band ? null : [0, 1024] }))} />
              Only heights
            </label>
            {s.band && (
              <>
                <NumberField label="from" value={s.band[0]} lo={-1024} hi={2048} onChange={(v) => setS((x) => ({ ...x, band: [v, x.band![1]] }))} />
                <NumberField label="to" value={s.band[1]} lo={-1024} hi={2048} onChange={(v) => setS((x) => ({ ...x, band: [x.band![0], v] }))} />
              </>
            )}
            {busy === "harvest" && <Spinner />}
          </>
        )}
        {pickBar}
        {groupDialog}
      </div>
    );
  } else if (active === "pieces") {
    const note = listingBusy && !listing ? "" : piecesNote(listing);
    hint = piecesMode === "cut" ? CUT_HINT : note;
    const saving = k.saver.status().kind === "saving";
    bar = (
      <div className="kit-bar">
        <Seg label="Pieces mode" value={piecesMode} options={[["select", "Select"], ["cut", "Cut"]] as const} onChange={setPiecesMode} />
        <label className="we-check">
          <input type="checkbox" checked={keepHeight} onChange={() => setKeepHeight((v) => !v)} />
          Keep height
        </label>
        {piecesMode === "cut" && (
          <>
            <label className="we-check">
              <input type="checkbox" checked={cutBand !== null} onChange={() => setCutBand((b) => (b ? null : [0, 256]))} />
              Only heights
            </label>
            {cutBand && (
              <>
                <NumberField label="from" value={cutBand[0]} lo={-1024} hi={2048} onChange={(v) => setCutBand([v, cutBand[1]])} />
                <NumberField label="to" value={cutBand[1]} lo={-1024} hi={2048} onChange={(v) => setCutBand([cutBand[0], v])} />
              </>
            )}
          </>
        )}
        <label className="we-check kit-meter">
          Mesh
          <meter min={0} max={listing?.meshBudget ?? 174080} value={listing?.mesh ?? 0} />
          <span className="mono muted">{listingBusy ? "Reading…" : saving ? "Baking…" : listing ? `${listing.mesh.toLocaleString("en-US")} / ${listing.meshBudget.toLocaleString("en-US")} bytes` : ""}</span>
        </label>
        {piecesMode === "cut" && note && <p className="muted">{note}</p>}
        {listing?.variantOf != null && <p className="muted">{variantNote(listing.variantOf)}</p>}
        {!(selPiece !== null && listing?.available) && <div className="kit-selected" aria-hidden="true" />}
        {selPiece !== null && listing?.available && (
          <div className="kit-selected">
            <strong>Piece {selPiece}</strong>
            <span className="mono muted">{listing.pieces.find((p) => p.index === selPiece)?.polygons ?? 0} polygons</span>
            <Button disabled={k.readOnly} title={roWhy} onClick={() => movePiece(selPiece, 0, 0, false, true)}>
              Delete
            </Button>
          </div>
        )}
        {pickBar}
        {groupDialog}
      </div>
    );
  } else if (active === "ground") {
    if (!groundView?.paintable) {
      hint = GROUND_NOT_BLANK;
    } else {
      hint = "Drag over the area to paint its ground, tile by tile.";
      bar = (
        <div className="kit-bar">
          <Seg label="Ground mode" value={ground.mode} options={[["paint", "Paint"], ["raise", "Raise"], ["lower", "Lower"], ["flatten", "Flatten"], ["ramp", "Ramp"]] as const} onChange={(mode) => setGround((g) => ({ ...g, mode }))} />
          {ground.mode === "paint" && (
            <div className="kit-seg" role="radiogroup" aria-label="Ground material">
              {GROUND_ORDER.map((m) => (
                <button key={m} type="button" role="radio" aria-checked={ground.material === m} className={`kit-swatch${ground.material === m ? " is-on" : ""}`} title={MATERIALS[m]} onClick={() => setGround((g) => ({ ...g, material: m }))}>
                  <span className="kit-swatch-pic" style={m === 0 || !swatches ? { background: MATERIAL_COLOURS[m] } : { backgroundImage: `url(${swatches})`, backgroundSize: "192px 24px", backgroundPosition: `-${m * 24}px 0` }} />
                  {MATERIALS[m]}
                </button>
              ))}
            </div>
          )}
          <Choice label="Brush size in tiles" value={ground.size} options={[1, 2, 3, 4].map((n) => [n, `${n}×${n}`] as const)} onChange={(v) => setGround((g) => ({ ...g, size: v }))} />
          {ground.mode === "ramp" && (
            <Choice label="Rises toward" value={ground.side} options={RAMP_SIDES.map((n, i) => [i, n] as const)} onChange={(v) => setGround((g) => ({ ...g, side: v }))} />
          )}
        </div>
      );
    }
  } else if (active === "sculpt") {
    if (!isGridChunk(k.chunk)) hint = NOT_GRID;
    else {
      hint = "Click the ground to raise or lower it; the chunk's edges keep meeting their neighbours'.";
      bar = (
        <div className="kit-bar">
          <Seg label="Sculpt mode" value={sculpt.mode} options={[["raise", "Raise"], ["lower", "Lower"]] as const} onChange={(mode) => setSculpt((g) => ({ ...g, mode }))} />
          <Choice label="Size" title="Brush radius in tiles" value={sculpt.size} options={[1, 2, 3, 4, 6].map((n) => [n, String(n)] as const)} onChange={(v) => setSculpt((g) => ({ ...g, size: v }))} />
          <Choice label="Step" title="Units per stroke" value={sculpt.step} options={[16, 32, 64].map((n) => [n, String(n)] as const)} onChange={(v) => setSculpt((g) => ({ ...g, step: v }))} />
        </div>
      );
    }
  } else if (active === "land") {
    if (!isGridChunk(k.chunk)) hint = LAND_NOT_GRID;
    else {
      const view = views.land.get(k.chunk);
      hint = landHint(view, views.unreadable.has(k.chunk));
      bar = (
        <div className="kit-bar">
          <Seg label="Land mode" value={land.mode} options={[["paint", "Paint"], ["raise", "Raise"], ["lower", "Lower"], ["ramp", "Ramp"], ["erase", "Erase"], ["dock", "Dock"]] as const} onChange={(mode) => setLand((g) => ({ ...g, mode }))} />
          {land.mode === "paint" && (
            <>
              <Choice label="Material" value={land.material} options={[1, 2, 3, 4, 5, 6, 7].map((m) => [m, MATERIALS[m]] as const)} onChange={(v) => setLand((g) => ({ ...g, material: v }))} />
              <label className="we-check">
                Zone
                <select value={land.zone} onChange={(e) => setLand((g) => ({ ...g, zone: Number(e.target.value) }))}>
                  <option value={0}>Keep the zones</option>
                  {(view?.zones ?? []).map((z) => (
                    <option key={z} value={z}>
                      {z}
                    </option>
                  ))}
                </select>
              </label>
            </>
          )}
          {land.mode !== "dock" && (
            <Choice label="Size" value={land.size} options={[1, 2, 3, 4, 6].map((n) => [n, String(n)] as const)} onChange={(v) => setLand((g) => ({ ...g, size: v }))} />
          )}
          {(land.mode === "ramp" || land.mode === "dock") && (
            <Choice label={land.mode === "dock" ? "Open water to the" : "Rises toward"} value={land.side} options={RAMP_SIDES.map((n, i) => [i, n] as const)} onChange={(v) => setLand((g) => ({ ...g, side: v }))} />
          )}
          {land.mode === "dock" && (
            <Choice label="Dock" value={land.dock} options={[[1, "1"], [2, "2"]]} onChange={(v) => setLand((g) => ({ ...g, dock: v }))} />
          )}
        </div>
      );
    }
  } else if (active === "island") {
    if (!isGridChunk(k.chunk)) hint = LAND_NOT_GRID;
    else {
      hint = "Click open sea to raise an island and scatter props over it.";
      bar = (
        <div className="kit-bar">
          <Seg label="Props" value={islandSet} options={Object.keys(ISLAND_SETS).map((n) => [n, n] as const)} onChange={setIslandSet} />
        </div>
      );
    }
  }

  const library =
    active === "kit" ? (
      <KitLibrary prefabs={prefabs} stock={stock} chosen={s.prefab} busy={busy} pictures={pictures} readOnly={k.readOnly} onChoose={choose} onStock={(st) => void addStock(st)} onBuild={(spec) => void buildHouse(spec)} />
    ) : null;

  return {
    bar: active ? (
      <>
        {writes}
        {bar}
      </>
    ) : null,
    hint,
    library,
    /**
     * What the map last selected for the bar to show (a selected building or
     * piece), or null when nothing is: the page opens the folded tool column
     * when it changes, so the bar is seen. A pick isn't in it: ⇧-clicks pick
     * several in a row, and the map must stay where it is between them; the
     * folded column names how many are picked (`picks`).
     */
    shows: active && (sel || selPiece !== null) ? `${sel?.id ?? ""}|${selPiece ?? ""}` : null,
    /** How many buildings and pieces are picked. */
    picks: active ? picked.buildings.length + picked.pieces.length : 0,
    down,
    move,
    up,
    key: key$,
    draw,
    drawKey,
    /**
     * Place mode's outline of the chosen prefab under the cursor, for the 3D
     * view (null while none): the footprint, its ground and the segments in
     * chunk units, and whether the cost says it fits (null while not known).
     */
    ghost: ghost ? { ...ghost, fits: costNow ? costNow.fits : null } : null,
  };
}
