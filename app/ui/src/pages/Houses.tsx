// The House workbench: one design open at a time, edited on the page with
// whole-design undo, checked by the back end 200 ms after every change,
// drawn as a plan or in 3D, and saved to the project's house library. The
// open design and its undo position are kept as a draft after every change
// and offered back when the page opens again.

import { redoKeys, undoKeys } from "../platform";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Dialog } from "../components/Dialog";
import { Menu } from "../components/Menu";
import { PathPrompt } from "../components/PathPrompt";
import { Button, Switch } from "../components/ui";
import { invoke, listen } from "../ipc/client";
import { toCommandError } from "../ipc/errors";
import { plainError } from "../logic/plainError";
import { type Explained, furnitureWhy, houseSaveWhy, stylesWhy as explainStyles } from "../logic/missingData";
import { isDialogUnavailable, shell } from "../ipc/shell";
import type { ProjectSummary } from "../ipc/types";
import {
  applyEdit,
  blankDesign,
  centrePreset,
  clampStorey,
  costNote,
  effectiveStoreys,
  defaultPlot,
  designText,
  dragPlot,
  layPlot,
  dragWing,
  exportName,
  type History,
  type HouseCheck,
  type HouseDesign,
  type HouseListItem,
  type HousePreset,
  type HouseStyle,
  isOutsideWall,
  ModuleMap,
  moveProp,
  moveWing,
  BED_MATERIALS,
  chooseRetail,
  type ColourSlot,
  cssColour,
  shiftPalette,
  slotLabel,
  swatchEntry,
  GROUND_NAMES,
  paintable,
  paintPatches,
  PATH_MATERIALS,
  plotEdgeAt,
  toggleGate,
  gateClick,
  insidePlot,
  eraseYardAt,
  type YardTool,
  PLAN,
  placeProp,
  propPlace,
  yardBarText,
  hoverDescription,
  patchCounts,
  propRefusal,
  propAt,
  type PropEntry,
  propFootprint,
  readDraft,
  redo,
  roofLines,
  type Side,
  storeyName,
  storeysLabel,
  summarisePlan,
  toggleChimney,
  undo,
  wallAt,
  wallClick,
  wallKindLabel,
  wallKindOf,
  wallKinds,
  type WallKind,
  wallPosition,
  MAX_WING,
  wingFits,
  withStoreys,
} from "../logic/house";
import { pageToken } from "../platform";
import { navigate, setLeaveGuard, useRoute } from "../router";
import { type Notice, notify } from "../stores/notices";
import { setCurrentProject, projectsStore } from "../stores/projects";
import { useStore } from "../stores/store";
import { House3D, ORBIT_HINT } from "./Houses3D";
import { HouseCamera } from "./HousesCamera";
import { type Band, HousePlan, PlanThumb, type PropGhost } from "./HousesPlan";
import { SAMPLE_PRESETS, SAMPLE_STYLES, SAMPLE_YARD_PROPS } from "../logic/houseSamples";
import { flagsIndex, charsSources } from "../ipc/commands";
import { musicList } from "../ipc/audio";
import { freeFlagsOf, shopCatalogue } from "../logic/houseInside";
import { EMPTY_CATALOGUES, INSIDE_TOOLS, type InsideCatalogues, InsideCost, InsideMode, InsideSettings, type InsideTool } from "./HousesInside";
import { Fact, PiecePalette, type PlanPoint, ProblemList, StoreySwitch, usePictureImages, usePictures, ZoomControls } from "./HousesParts";
import "./Houses.css";

const inBrowser = pageToken === null;
const DESKTOP = "needs the desktop app";
const FIX_FIRST = "Fix the plan's errors first";
const WALK_TIP = "Play the house in the built-in emulator, the Knight at its door. Nothing is saved.";
const WALK_NO_DISC = "Walking the house needs the project's disc: open it from the project's page first.";
const FILTERS = [{ name: "House design", extensions: ["twhouse"] }];

type ToolId = "select" | "wing" | "walls" | "roof" | "extras" | "yard" | "props" | "erase";
const TOOLS: { id: ToolId; label: string; key: string }[] = [
  { id: "select", label: "Select", key: "V" },
  { id: "wing", label: "Wing", key: "W" },
  { id: "walls", label: "Walls", key: "E" },
  { id: "roof", label: "Roof · chimney", key: "R" },
  { id: "extras", label: "Porch · balcony", key: "B" },
  { id: "yard", label: "Yard", key: "Y" },
  { id: "props", label: "Props", key: "P" },
  { id: "erase", label: "Erase", key: "X" },
];
const HINTS: Record<ToolId, string> = {
  select: "Click a wall, a wing, a chimney, a prop or the plot to select it · drag a wing or a prop to move it",
  wing: "Drag along x or z to draw a wing, 2 modules deep · wings touch, they don't overlap",
  walls: "Click a wall module to give it this kind · click again for logs · ⇧-click cycles back",
  roof: "Click a roof module to put a chimney on it, again to take it off",
  extras: "",
  yard: "",
  props: "Click the plot to stand it there · R turns it · Select drags it",
  erase: "Click a prop, a path or bed tile, a gate, a window or door, a chimney or a wing to take it away",
};
const YARD_TOOLS: { id: YardTool; label: string; hint: string }[] = [
  { id: "plot", label: "Plot", hint: "Drag round the house for the plot, up to 12 modules a side" },
  { id: "fence", label: "Fence", hint: "Click the plot's edge to put the log fence up or take it down" },
  { id: "gate", label: "Gate", hint: "Click a module of the fence to leave it open for a gate, again to close it" },
  { id: "path", label: "Path", hint: "Click or drag over open ground to lay path tiles, again to lift them" },
  { id: "garden", label: "Garden", hint: "Click or drag over open ground for garden beds, again to lift them" },
];
const KIND_LABEL = wallKindLabel;

type Selection = { kind: "wing"; index: number } | { kind: "wall"; storey: number; at: [number, number]; side: Side } | { kind: "chimney"; at: [number, number] } | { kind: "extra"; index: number } | { kind: "plot" } | { kind: "prop"; index: number } | null;

interface Open {
  id: string | null;
  saved: string;
  history: History;
}

const draftKey = (project: string) => `tw.house.draft.${project}`;

// Drafts go to the project's folder on the desktop and to the page's own
// storage in a plain browser; writes run one after another in order. On the
// desktop a draft the editor hasn't taken yet is also kept in the page's own
// storage, so that a reload or a closed window before its write lands, or an
// editor that stopped, loses nothing: the next load takes it first and
// sends it again.
let draftWrites: Promise<unknown> = Promise.resolve();
const unsentKey = (project: string) => `tw.house.draft-unsent.${project}`;

function storeDraft(project: string | null, open: Open | null): void {
  if (!project) return;
  const text = !open || designText(open.history.design) === open.saved ? null : JSON.stringify(open);
  if (inBrowser) {
    try {
      if (text === null) localStorage.removeItem(draftKey(project));
      else localStorage.setItem(draftKey(project), text);
    } catch {
      // A full or closed storage keeps no draft; the design itself stays open.
    }
    return;
  }
  sendDraft(project, text);
}

function sendDraft(project: string, text: string | null): void {
  const entry = JSON.stringify({ text });
  try {
    localStorage.setItem(unsentKey(project), entry);
  } catch {
    // Without the page's storage the write to the editor still goes.
  }
  draftWrites = draftWrites
    .then(() => invoke("house_draft_put", { text }))
    .then(() => {
      try {
        if (localStorage.getItem(unsentKey(project)) === entry) localStorage.removeItem(unsentKey(project));
      } catch {
        // (Nothing was kept.)
      }
    })
    .catch((e: unknown) => tellDraftRefused(toCommandError(e)));
}

// A draft too large to keep is told once a session, not at every edit; any
// other failure (an editor that stopped) leaves the page's own copy to send
// again.
let draftRefusalTold = false;
function tellDraftRefused(error: { code: string; message: string }): void {
  const tooLarge = error.code === "HOUSE_DRAFT_LARGE" || /larger than \d+ MiB/.test(error.message);
  if (!tooLarge || draftRefusalTold) return;
  draftRefusalTold = true;
  notify({ tone: "danger", title: "The open design's draft isn't kept", body: error.message.replace(/^invalid call: /, "") });
}

// The draft the editor may not have yet (null text: the draft was let go),
// or undefined when every write landed.
function unsentDraft(project: string): { text: string | null } | undefined {
  try {
    const kept: unknown = JSON.parse(localStorage.getItem(unsentKey(project)) ?? "null");
    if (kept && typeof kept === "object" && "text" in kept) {
      const { text } = kept as { text: unknown };
      if (text === null || typeof text === "string") return { text };
    }
  } catch {
    // An unreadable entry is no draft.
  }
  return undefined;
}

async function loadDraft(project: string): Promise<string | null> {
  if (!inBrowser) {
    const unsent = unsentDraft(project);
    if (unsent) {
      sendDraft(project, unsent.text);
      return unsent.text;
    }
    return invoke<string | null>("house_draft_get").catch(() => null);
  }
  try {
    return localStorage.getItem(draftKey(project));
  } catch {
    return null;
  }
}

// The page's notices keep clear of the inspector, whose lower rows they
// would otherwise cover while they show.
function tell(n: Omit<Notice, "id">): number {
  const r = document.querySelector(".house-inspector")?.getBoundingClientRect();
  return notify(r ? { ...n, anchor: { left: r.left, top: r.top, width: r.width, height: r.height } } : n);
}

const errorText = (e: unknown) => toCommandError(e).message;

export function HousesPage() {
  const { current } = useStore(projectsStore);
  const route = useRoute();
  const project = inBrowser ? "browser" : (current?.id ?? null);
  const [designs, setDesigns] = useState<HouseListItem[]>([]);
  const [presets, setPresets] = useState<HousePreset[]>(inBrowser ? SAMPLE_PRESETS : []);
  const [styles, setStyles] = useState<HouseStyle[]>(inBrowser ? SAMPLE_STYLES : []);
  const [stylesWhy, setStylesWhy] = useState<Explained | null>(null);
  const [open, setOpen] = useState<Open | null>(null);
  const [tool, setTool] = useState<ToolId>("wing");
  const [view, setView] = useState<"plan" | "3d" | "camera">("plan");
  const [storey, setStorey] = useState(0);
  const [selection, setSelection] = useState<Selection>(null);
  const [wallKind, setWallKind] = useState<WallKind>("window");
  const [yardProps, setYardProps] = useState<PropEntry[]>(inBrowser ? SAMPLE_YARD_PROPS : []);
  const [yardTool, setYardTool] = useState<YardTool>("plot");
  const [pathMaterial, setPathMaterial] = useState(3);
  const [bedMaterial, setBedMaterial] = useState(2);
  const paint = useRef<{ modules: [number, number][]; lift: boolean } | null>(null);
  const [propItem, setPropItem] = useState("barrel");
  const [propRot, setPropRot] = useState(0);
  const [propsWhy, setPropsWhy] = useState<Explained>({ message: "The yard's props are still being read from the disc.", details: null });
  const [check, setCheck] = useState<HouseCheck | null>(null);
  const [busy, setBusy] = useState<null | "save" | "import" | "delete" | "export">(null);
  const [walking, setWalking] = useState(false);
  const [mode, setMode] = useState<"outside" | "inside">("outside");
  const [insideTool, setInsideTool] = useState<InsideTool>("rooms");
  const [catalogues, setCatalogues] = useState<InsideCatalogues>(inBrowser ? { ...EMPTY_CATALOGUES, piecesWhy: "The furniture is cut from your disc's Interiors in the desktop app." } : EMPTY_CATALOGUES);
  const cataloguesAsked = useRef(false);
  const [zoom, setZoom] = useState(1);
  const [band, setBand] = useState<Band>(null);
  const [hover, setHover] = useState<PlanPoint | null>(null);
  const [leave, setLeave] = useState<(() => void) | null>(null);
  const [askDelete, setAskDelete] = useState(false);
  const [prompt, setPrompt] = useState<null | "export" | "import">(null);
  const [draftRead, setDraftRead] = useState(false);
  const press = useRef<{ at: [number, number]; cell: [number, number]; shift: boolean } | null>(null);
  const listed = useRef(false);
  const autoOpened = useRef(false);
  const propsAsked = useRef(false);

  const pictureScope = inBrowser || !current ? null : `${current.id}\n${current.discPath ?? ""}`;
  const propPictures = usePictures("house_prop_preview", useMemo(() => yardProps.map((e) => e.id), [yardProps]), pictureScope);
  const propImages = usePictureImages(propPictures);
  const design = open?.history.design ?? null;
  const dirty = !!open && designText(open.history.design) !== open.saved;
  const item = open?.id ? (designs.find((d) => d.id === open.id) ?? null) : null;
  const placedCount = item?.placed.reduce((n, p) => n + p.count, 0) ?? 0;
  const errors = check?.problems.filter((p) => p.error) ?? [];
  const style = design ? styles.find((s) => s.key === design.style) : undefined;

  // Every change of the open design is kept as a draft at once.
  const keptText = open ? JSON.stringify(open) : "";
  useEffect(() => {
    if (draftRead) storeDraft(project, open);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [project, keptText, draftRead]);

  const refresh = useCallback(() => {
    if (inBrowser || !current) return;
    invoke<HouseListItem[]>("house_designs").then(setDesigns, () => setDesigns([]));
    if (!propsAsked.current) {
      propsAsked.current = true;
      invoke<PropEntry[]>("house_yard_props").then(
        (list) => {
          setYardProps(list);
          setPropItem((id) => (list.some((e) => e.id === id) ? id : (list[0]?.id ?? id)));
        },
        (e) => {
          propsAsked.current = false;
          setYardProps([]);
          // The back end's one sentence names the prop and its chunk; the code goes on a details line.
          setPropsWhy(plainError(toCommandError(e)));
        },
      );
    }
    if (!listed.current) {
      listed.current = true;
      invoke<HousePreset[]>("house_presets").then(setPresets, () => setPresets([]));
      invoke<HouseStyle[]>("house_styles").then(
        (list) => {
          setStyles(list);
          setStylesWhy(null);
        },
        (e) => {
          setStyles([]);
          setStylesWhy(explainStyles(toCommandError(e)));
        },
      );
    }
  }, [current]);
  useEffect(() => {
    refresh();
    return listen("houses://changed", refresh);
  }, [refresh, current?.manifestRev]);

  // Offer back a draft left by a reload, a closed window or a crash; until
  // it has been looked at, nothing is written over it.
  const offered = useRef<string | null>(null);
  useEffect(() => {
    if (!project || offered.current === project) return;
    offered.current = project;
    let live = true;
    void loadDraft(project).then((text) => {
      if (!live) return;
      const draft = readDraft(text);
      setDraftRead(true);
      if (!draft) return;
      setOpen(draft);
      setTool(draft.history.design.wings.length ? "select" : "wing");
      tell({ tone: "info", title: `Your unsaved design “${draft.history.design.name}” is back`, body: "It was kept when the page closed. Save it to the library to keep it for good.", duration: 8000 });
    });
    return () => {
      live = false;
      offered.current = null;
    };
  }, [project]);

  const openDesign = useCallback((d: HouseDesign, id: string | null, saved: boolean) => {
    setOpen({ id, saved: saved ? designText(d) : "", history: { design: d, past: [], future: [] } });
    setSelection(null);
    setStorey(0);
    setCheck(null);
    setTool(d.wings.length ? "select" : "wing");
  }, []);

  // Opening another design first asks to leave a dirty one.
  const guarded = useCallback(
    (go: () => void) => {
      if (dirty) setLeave(() => go);
      else go();
    },
    [dirty],
  );
  const discard = () => {
    const go = leave;
    setLeave(null);
    if (project) storeDraft(project, null);
    go?.();
  };

  useEffect(() => {
    if (!dirty) return;
    return setLeaveGuard((go) => {
      setLeave(() => go);
      return true;
    });
  }, [dirty]);

  const openLibrary = useCallback(
    (id: string) =>
      invoke<HouseDesign>("house_design_get", { id }).then(
        (d) => openDesign(d, id, true),
        (e) => tell({ tone: "danger", title: "Couldn't open the design", body: errorText(e) }),
      ),
    [openDesign],
  );

  // URL: `design` opens that library design, `new` the start page; else the first design when nothing is open.
  const wanted = route.query.get("design");
  const wantsNew = route.query.has("new");
  useEffect(() => {
    if (wanted && wanted !== open?.id) guarded(() => void openLibrary(wanted));
    else if (wantsNew && open) guarded(() => setOpen(null));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [wanted, wantsNew]);
  useEffect(() => {
    if (!open && !wanted && !wantsNew && designs.length > 0 && draftRead && !autoOpened.current) {
      autoOpened.current = true;
      void openLibrary(designs[0].id);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [designs, draftRead]);

  useEffect(() => {
    const title = design ? `${design.name} · house` : "House workbench";
    document.title = title;
  }, [design?.name]);

  // The check, 200 ms after the last change.
  const text = designText(design);
  useEffect(() => {
    if (!design || inBrowser) return;
    const timer = setTimeout(() => {
      invoke<HouseCheck>("house_design_check", { design: JSON.parse(text) }).then(
        (c) => setCheck(c),
        () => setCheck(null),
      );
    }, 200);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [text]);

  const edit = useCallback((next: HouseDesign | null) => {
    if (!next) return;
    setOpen((o) => {
      if (!o) return o;
      const history = applyEdit(o.history, next);
      if (history === o.history) return o;
      setStorey((s) => clampStorey(s, history.design));
      return { ...o, history };
    });
  }, []);
  const step = useCallback((how: "undo" | "redo") => {
    setOpen((o) => {
      if (!o) return o;
      const history = how === "undo" ? undo(o.history) : redo(o.history);
      setStorey((s) => clampStorey(s, history.design));
      return { ...o, history };
    });
    setSelection(null);
  }, []);

  const refuse = (title: string, body?: string) => tell({ tone: "info", title, body });

  // Inside mode reads its catalogues the first time it opens; a list that
  // can't be read stays empty.
  const enterInside = () => {
    // A tool both modes have is kept; another becomes Select.
    if (mode !== "inside") setInsideTool(tool === "erase" ? "erase" : "select");
    setMode("inside");
    setSelection(null);
    if (cataloguesAsked.current || inBrowser) return;
    cataloguesAsked.current = true;
    const add = (part: Partial<InsideCatalogues>) => setCatalogues((c) => ({ ...c, ...part }));
    invoke<PropEntry[]>("house_interiors").then(
      (pieces) => add({ pieces, piecesWhy: pieces.length ? null : "The disc's Interiors hold no furniture." }),
      (e) => add({ piecesWhy: furnitureWhy(toCommandError(e)).message }),
    );
    invoke<{ finishes: InsideCatalogues["finishes"]; templates: InsideCatalogues["templates"] }>("house_inside_catalogue").then(
      (c) => add({ finishes: c.finishes, templates: c.templates }),
      () => undefined,
    );
    musicList().then(
      (m) => add({ songs: m.tracks.map((t) => ({ bgm: t.bgm, title: t.title })) }),
      () => undefined,
    );
    charsSources().then(
      (list) => add({ characters: list.map((c) => ({ pack: c.pack, slot: c.slot, name: c.name, portable: c.portable })) }),
      () => undefined,
    );
    const items = invoke<{ items: { id: number; name: string }[] }>("data_items", {});
    items.then(
      (r) => add({ items: r.items }),
      () => undefined,
    );
    // The disc names no shops: each goes by its number with the items it sells.
    Promise.all([invoke<{ shops: { id: number; items: number[] }[] }>("data_shops", {}), items.catch(() => ({ items: [] as { id: number; name: string }[] }))]).then(
      ([t, r]) => add({ shops: shopCatalogue(t.shops, r.items) }),
      () => undefined,
    );
    flagsIndex().then(
      (index) => add({ freeFlags: freeFlagsOf(index) }),
      () => undefined,
    );
  };

  const leaveInside = (next?: ToolId) => {
    setTool(next ?? (insideTool === "erase" ? "erase" : "select"));
    setMode("outside");
  };

  // ---- Library actions ----
  const save = useCallback(async () => {
    if (!open || busy) return;
    const d = open.history.design;
    if (inBrowser) {
      setOpen({ ...open, saved: designText(d) });
      tell({ tone: "info", title: "Save to library", body: "Designs are saved into the open project in the desktop app." });
      return;
    }
    if (errors.length) return refuse("Fix the plan first", errors[0].message);
    setBusy("save");
    try {
      const r = await invoke<{ design: HouseListItem; prefab: { w: number; h: number; polygons: number }; rebuilt: number[]; project?: ProjectSummary | null }>("house_design_save", { id: open.id, design: d });
      if (r.project) setCurrentProject(r.project);
      setOpen((o) => (o ? { ...o, id: r.design.id, saved: designText(d) } : o));
      if (r.rebuilt.length)
        tell({ tone: "success", title: r.rebuilt.length === 1 ? "Updated 1 place" : `Updated ${r.rebuilt.length} places`, body: `${r.rebuilt.map((c) => `Rebuilt chunk ${c}`).join(", ").replace(/, Rebuilt /g, ", ")} · ${r.prefab.polygons} polygons.`, duration: 5000 });
      else tell({ tone: "success", title: `Saved “${d.name}” to My houses`, body: `${r.prefab.w} × ${r.prefab.h} cells · ${r.prefab.polygons} polygons. Place it from My houses in the World editor's Library.`, duration: 5000 });
      refresh();
    } catch (e) {
      const why = houseSaveWhy(toCommandError(e));
      tell({ tone: "danger", title: "Couldn't save the house", body: why.message, detail: why.details ?? undefined, duration: 7000 });
    } finally {
      setBusy(null);
    }
  }, [open, busy, errors, refresh]);

  // Walk it: the design laid over the running game, the Play page takes over.
  const walk = async () => {
    if (!design || walking) return;
    setWalking(true);
    try {
      const r = await invoke<{ walk: { name: string; areas: number[]; pack: number; problems: string[]; notes: string[] } }>("inproc_walk", { design });
      const w = r.walk;
      const detail = `Area ${w.areas[0] ?? "?"}${w.areas.length > 1 ? `, inside ${w.areas.slice(1).join(", ")}` : ""} · pack ${w.pack}`;
      if (w.problems.length)
        tell({ tone: "info", title: `Walking “${w.name}”, with ${w.problems.length} ${w.problems.length === 1 ? "problem" : "problems"}`, body: w.problems[0], detail, duration: 9000 });
      else tell({ tone: "success", title: `Walking “${w.name}”`, body: w.notes[0] ?? "Nothing is saved to the project. Leave on the Play screen takes the Knight back.", detail, duration: 6000 });
      navigate("/p/play");
    } catch (e) {
      tell({ tone: "danger", title: "Couldn’t walk the house", body: errorText(e), duration: 8000 });
    } finally {
      setWalking(false);
    }
  };

  const doExport = async (path?: string) => {
    if (!design || busy) return;
    setBusy("export");
    try {
      const to = path ?? (await shell.dialogSave(exportName(design.name), "Export design", FILTERS));
      if (!to) return;
      await invoke<string>("house_design_export", { design, path: to });
      tell({ tone: "success", title: `Exported “${design.name}”`, body: "The file holds the plan, not the disc's textures: it opens on any Tarnwick with the game.", detail: to });
    } catch (e) {
      if (isDialogUnavailable(toCommandError(e))) setPrompt("export");
      else tell({ tone: "danger", title: "Couldn't export the design", body: errorText(e) });
    } finally {
      setBusy(null);
    }
  };

  const doImport = async (path?: string) => {
    if (busy) return;
    setBusy("import");
    try {
      let from = path ?? null;
      if (!from) {
        const picked = await shell.dialogOpen({ title: "Import design", multiple: false, directory: false, filters: FILTERS });
        from = Array.isArray(picked) ? (picked[0] ?? null) : picked;
      }
      if (!from) return;
      const r = await invoke<{ design: HouseListItem; prefab: { w: number; h: number; polygons: number }; project?: ProjectSummary | null }>("house_design_import", { path: from });
      if (r.project) setCurrentProject(r.project);
      refresh();
      const d = await invoke<HouseDesign>("house_design_get", { id: r.design.id });
      openDesign(d, r.design.id, true);
      tell({ tone: "success", title: `Imported “${d.name}”`, body: "It's on My houses in the World editor's Library.", detail: `${r.prefab.w} × ${r.prefab.h} cells · ${r.prefab.polygons} polygons`, duration: 8000 });
    } catch (e) {
      if (isDialogUnavailable(toCommandError(e))) setPrompt("import");
      else tell({ tone: "danger", title: "Couldn't import the design", body: errorText(e), duration: 8000 });
    } finally {
      setBusy(null);
    }
  };

  const doDelete = async () => {
    setAskDelete(false);
    if (!open || busy) return;
    if (!open.id || inBrowser) {
      setOpen(null);
      return;
    }
    setBusy("delete");
    try {
      await invoke("house_design_delete", { id: open.id });
      setOpen(null);
      refresh();
      tell({ tone: "success", title: "Design deleted" });
    } catch (e) {
      tell({ tone: "danger", title: "Couldn't delete the design", body: errorText(e), duration: 6000 });
    } finally {
      setBusy(null);
    }
  };

  // ---- Plan editing ----
  const map = useMemo(() => (design ? new ModuleMap(design) : null), [design]);
  const cellOf = (p: PlanPoint): [number, number] => [Math.floor(p.x), Math.floor(p.z)];

  // The Props tool's prop under the pointer, where a click would stand it.
  const ghost = useMemo<PropGhost | null>(() => {
    const entry = yardProps.find((e) => e.id === propItem);
    if (!design?.yard || tool !== "props" || mode !== "outside" || !hover || !entry) return null;
    if (hover.x < 0 || hover.z < 0 || hover.x >= PLAN || hover.z >= PLAN) return null;
    const size = propFootprint(entry, propRot);
    const at = propPlace(design, [Math.floor(hover.x * 4), Math.floor(hover.z * 4)], size);
    return { at, size, item: entry.id, rot: propRot, ok: !propRefusal(design, at, size) };
  }, [design, tool, mode, hover, yardProps, propItem, propRot]);

  const onDown = (p: PlanPoint) => {
    if (!design || !map) return;
    const at = cellOf(p);
    press.current = { at, cell: [Math.floor(p.x * 4), Math.floor(p.z * 4)], shift: p.shift };
    const wall = wallAt(design, storey, p.x, p.z);
    const chimney = design.chimneys.findIndex((c) => c[0] === at[0] && c[1] === at[1]);
    if (tool === "walls" && wall) {
      const r = wallClick(design, storey, wall.at, wall.side, wallKind, p.shift);
      if ("refused" in r) refuse(...r.refused);
      else {
        edit(r.design);
        setSelection({ kind: "wall", storey, ...wall });
      }
      press.current = null;
    } else if (tool === "roof" && map.has(at)) {
      const next = toggleChimney(design, at);
      edit(next);
      setSelection(next.chimneys.length > design.chimneys.length ? { kind: "chimney", at } : null);
      press.current = null;
    } else if (tool === "extras" && wall) {
      const extras = design.extras ?? [];
      const i = extras.findIndex((e) => e.storey === storey && e.at[0] === wall.at[0] && e.at[1] === wall.at[1] && e.side === wall.side);
      if (i >= 0) {
        edit({ ...design, extras: extras.filter((_, j) => j !== i) });
        setSelection(null);
      } else if (storey === 0 && wallKindOf(design, 0, wall.at, wall.side) !== "door") {
        refuse("A porch goes over a door", "Make this wall a door first (Walls · Door), then click it for a porch.");
      } else {
        edit({ ...design, extras: [...extras, { kind: storey === 0 ? "porch" : "balcony", storey, at: wall.at, side: wall.side }] });
        setSelection({ kind: "extra", index: extras.length });
      }
      press.current = null;
    } else if ((tool === "props" || (tool === "yard" && yardTool !== "plot")) && !design.yard) {
      press.current = null;
      refuse("Draw the plot first", "Yard · Plot: drag round the house for the plot the fence, paths, beds and props stand on.");
    } else if (tool === "yard" && yardTool !== "plot") {
      press.current = null;
      const edge = plotEdgeAt(design, p.x, p.z);
      const y = design.yard;
      if (yardTool === "fence" && y && (edge || insidePlot(y, at))) edit({ ...design, yard: { ...y, fence: !y.fence } });
      else if (yardTool === "gate" && edge && design.yard) {
        const r = gateClick(design, edge);
        if ("refused" in r) refuse(...r.refused);
        else edit(r.design);
      } else if ((yardTool === "path" || yardTool === "garden") && paintable(design, at)) {
        const material = yardTool === "path" ? pathMaterial : bedMaterial;
        const lift = design.yard!.patches.some((q) => q.at[0] === at[0] && q.at[1] === at[1] && q.material === material);
        paint.current = { modules: [at], lift };
      }
    } else if (tool === "props") {
      press.current = null;
      const entry = yardProps.find((e) => e.id === propItem);
      if (!entry) return;
      const r = placeProp(design, entry, propRot, [Math.floor(p.x * 4), Math.floor(p.z * 4)]);
      if ("refused" in r) refuse(...r.refused);
      else {
        edit(r.design);
        setSelection({ kind: "prop", index: r.index });
      }
    } else if (tool === "erase") {
      press.current = null;
      const prop = propAt(design, yardProps, [Math.floor(p.x * 4), Math.floor(p.z * 4)]);
      const yardErased = eraseYardAt(design, p.x, p.z);
      if (chimney >= 0) edit({ ...design, chimneys: design.chimneys.filter((_, i) => i !== chimney) });
      else if (wall && wallKindOf(design, storey, wall.at, wall.side) !== "logs") edit({ ...design, walls: design.walls.filter((s) => !(s.storey === storey && s.at[0] === wall.at[0] && s.at[1] === wall.at[1] && s.side === wall.side)) });
      else if (prop >= 0 && design.yard) edit({ ...design, yard: { ...design.yard, props: design.yard.props.filter((_, i) => i !== prop) } });
      else if (yardErased) edit(yardErased);
      else if (map.owner(at) !== null) edit({ ...design, wings: design.wings.filter((_, i) => i !== map.owner(at)) });
      setSelection(null);
    } else if (tool === "select") {
      const prop = propAt(design, yardProps, [Math.floor(p.x * 4), Math.floor(p.z * 4)]);
      if (chimney >= 0) setSelection({ kind: "chimney", at });
      else if (wall) setSelection({ kind: "wall", storey, ...wall });
      else if (prop >= 0) setSelection({ kind: "prop", index: prop });
      else if (map.owner(at) !== null) setSelection({ kind: "wing", index: map.owner(at)! });
      else if (design.yard && at[0] >= design.yard.at[0] && at[1] >= design.yard.at[1] && at[0] < design.yard.at[0] + design.yard.size[0] && at[1] < design.yard.at[1] + design.yard.size[1]) setSelection({ kind: "plot" });
      else setSelection(null);
      if (prop < 0 && (map.owner(at) === null || chimney >= 0 || wall)) press.current = null;
    }
  };
  const onDrag = (p: PlanPoint) => {
    const brush = paint.current;
    if (brush && design) {
      const at = cellOf(p);
      if (paintable(design, at) && !brush.modules.some((m) => m[0] === at[0] && m[1] === at[1])) brush.modules.push(at);
      return;
    }
    const from = press.current;
    if (!design || !from) return;
    const at = cellOf(p);
    if (tool === "wing") {
      const w = dragWing(from.at, at);
      setBand({ kind: "wing", wing: w, ok: wingFits(design, w) });
    } else if (tool === "select" && selection?.kind === "wing") {
      const w = design.wings[selection.index];
      const moved = { ...w, at: [Math.max(0, w.at[0] + at[0] - from.at[0]), Math.max(0, w.at[1] + at[1] - from.at[1])] as [number, number] };
      setBand({ kind: "wing", wing: moved, ok: wingFits(design, moved, selection.index) });
    } else if (tool === "yard" && yardTool === "plot") {
      const r = dragPlot(from.at, at);
      const x0 = Math.min(from.at[0], at[0]), z0 = Math.min(from.at[1], at[1]);
      setBand("refused" in r ? { kind: "plot", at: [x0, z0], size: [Math.abs(at[0] - from.at[0]) + 1, Math.abs(at[1] - from.at[1]) + 1], ok: false } : { kind: "plot", ...r, ok: !("refused" in layPlot(design, yardProps, from.at, at)) });
    }
  };
  const onUp = (p: PlanPoint) => {
    const brush = paint.current;
    paint.current = null;
    if (brush && design) return edit(paintPatches(design, brush.modules, yardTool === "path" ? pathMaterial : bedMaterial, brush.lift));
    const from = press.current;
    press.current = null;
    setBand(null);
    if (!design || !from) return;
    const at = cellOf(p);
    if (tool === "wing") {
      const w = dragWing(from.at, at);
      if (!wingFits(design, w)) return;
      edit({ ...design, wings: [...design.wings, w] });
      setSelection({ kind: "wing", index: design.wings.length });
    } else if (tool === "select" && selection?.kind === "prop" && design.yard?.props[selection.index]) {
      // A prop dragged by whole cells; a refused place is told and changes nothing.
      const prop = design.yard.props[selection.index];
      const r = moveProp(design, yardProps, selection.index, [prop.at[0] + Math.floor(p.x * 4) - from.cell[0], prop.at[1] + Math.floor(p.z * 4) - from.cell[1]]);
      if (r && "refused" in r) refuse(...r.refused);
      else if (r) edit(r.design);
    } else if (tool === "select" && selection?.kind === "wing" && (at[0] !== from.at[0] || at[1] !== from.at[1])) {
      const w = design.wings[selection.index];
      edit(moveWing(design, selection.index, [w.at[0] + at[0] - from.at[0], w.at[1] + at[1] - from.at[1]]));
    } else if (tool === "yard" && yardTool === "plot") {
      const r = layPlot(design, yardProps, from.at, at);
      if ("refused" in r) return refuse(r.refused, "The plot holds the whole house, up to 12 modules a side.");
      edit(r.design);
      setSelection({ kind: "plot" });
    }
  };

  const deleteSelection = () => {
    if (!design || !selection) return;
    if (selection.kind === "wing") edit({ ...design, wings: design.wings.filter((_, i) => i !== selection.index) });
    else if (selection.kind === "chimney") edit(toggleChimney(design, selection.at));
    else if (selection.kind === "extra") edit({ ...design, extras: (design.extras ?? []).filter((_, i) => i !== selection.index) });
    else if (selection.kind === "plot") edit({ ...design, yard: null });
    else if (selection.kind === "prop" && design.yard) edit({ ...design, yard: { ...design.yard, props: design.yard.props.filter((_, i) => i !== selection.index) } });
    else if (selection.kind === "wall") edit({ ...design, walls: design.walls.filter((s) => !(s.storey === selection.storey && s.at[0] === selection.at[0] && s.at[1] === selection.at[1] && s.side === selection.side)) });
    setSelection(null);
  };

  // ---- Keyboard ----
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const t = e.target as HTMLElement | null;
      if (t && (t.closest("input, textarea, select, [role=menu], [role=dialog]") || t.isContentEditable)) return;
      if (leave || askDelete) return;
      const mod = e.ctrlKey || e.metaKey;
      const k = e.key.toLowerCase();
      if (mod && k === "z") {
        e.preventDefault();
        step(e.shiftKey ? "redo" : "undo");
        return;
      }
      if (mod && k === "s") {
        e.preventDefault();
        void save();
        return;
      }
      if (!design || mod || e.altKey || mode === "inside") return;
      if (e.key === "Escape") setSelection(null);
      else if (e.key === "Delete" || e.key === "Backspace") {
        e.preventDefault();
        deleteSelection();
      } else {
        if (k === "r" && tool === "props") return setPropRot((r) => (r + 1) % 4);
        // An inside tool's key switches to inside mode with that tool.
        const inner = INSIDE_TOOLS.find((x) => x.key.toLowerCase() === k);
        if (inner && !TOOLS.some((x) => x.key.toLowerCase() === k)) {
          enterInside();
          return setInsideTool(inner.id);
        }
        const t2 = TOOLS.find((x) => x.key.toLowerCase() === k);
        if (t2 && (t2.id !== "props" || yardProps.length > 0)) setTool(t2.id);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  // ---- Rendering ----
  if (!inBrowser && !current)
    return (
      <main className="page page-center house-page">
        <div className="house-empty">
          <h1>Open a project to design houses</h1>
          <p>Designs and the houses built from them are kept in the project.</p>
          <Button variant="primary" onClick={() => navigate("/home")}>
            Open a project
          </Button>
        </div>
      </main>
    );

  const nameMenu = [
    { kind: "item" as const, label: "Designs in this project", disabled: "The designs are listed below.", run: () => undefined },
    ...(designs.length
      ? designs.map((d) => ({ kind: "item" as const, label: `${d.name} · ${d.chip}`, run: () => guarded(() => void openLibrary(d.id)) }))
      : [{ kind: "item" as const, label: "None saved yet", disabled: "Save a design and it is listed here.", run: () => undefined }]),
    { kind: "separator" as const },
    { kind: "item" as const, label: "New design…", run: () => guarded(() => setOpen(null)) },
  ];
  const busyWhy = busy ? "Wait for the running save, import or delete to end." : undefined;
  const designMenu = [
    { kind: "item" as const, label: "Duplicate design", disabled: design ? undefined : "Open a design first.", run: () => design && openDesign({ ...design, name: `${design.name} copy` }, null, false) },
    { kind: "item" as const, label: "Export design…", disabled: inBrowser ? `Exporting ${DESKTOP}.` : (busyWhy ?? (design ? undefined : "Open a design first.")), run: () => void doExport() },
    { kind: "item" as const, label: "Import design…", disabled: inBrowser ? `Importing ${DESKTOP}.` : busyWhy, run: () => guarded(() => void doImport()) },
    { kind: "separator" as const },
    {
      kind: "item" as const,
      label: placedCount ? "Delete design (it's placed)" : "Delete design…",
      danger: true,
      disabled: placedCount ? "Take it out of the areas it stands in first." : (busyWhy ?? (design ? undefined : "Open a design first.")),
      run: () => setAskDelete(true),
    },
  ];
  const walkWhy = walking ? "The walk is starting." : errors.length ? FIX_FIRST : !current?.discPath ? WALK_NO_DISC : null;
  const saveLabel = placedCount ? (placedCount === 1 ? "Update 1 place" : `Update ${placedCount} places`) : "Save to library";
  const saveWhy = busy ? busyWhy : errors.length ? FIX_FIRST : !dirty && open?.id ? "The design is unchanged since it was saved." : undefined;

  const inspector = (first: React.ReactNode, settings: React.ReactNode) =>
    design && <Inspector design={design} styles={styles} stylesWhy={stylesWhy} yardProps={yardProps} selection={selection} check={check} item={item} onEdit={edit} onSelect={setSelection} first={first} settings={settings} insideMode={mode === "inside"} />;
  const switches = (
    <>
      <div className="house-segment" role="radiogroup" aria-label="View">
        <button type="button" role="radio" aria-checked={view === "plan"} className={view === "plan" ? "is-active" : ""} onClick={() => setView("plan")}>
          Plan
        </button>
        <button type="button" role="radio" aria-checked={view === "3d"} className={view === "3d" ? "is-active" : ""} title={inBrowser ? "Needs the desktop app" : undefined} onClick={() => setView("3d")}>
          3D
        </button>
        <button type="button" role="radio" aria-checked={view === "camera"} className={view === "camera" ? "is-active" : ""} title={inBrowser ? "Needs the desktop app" : undefined} onClick={() => setView("camera")}>
          Game camera
        </button>
      </div>
      <div className="house-segment" role="radiogroup" aria-label="Outside or inside">
        <button type="button" role="radio" aria-checked={mode === "outside"} className={mode === "outside" ? "is-active" : ""} onClick={() => mode === "inside" && leaveInside()}>
          Outside
        </button>
        <button type="button" role="radio" aria-checked={mode === "inside"} className={mode === "inside" ? "is-active" : ""} onClick={enterInside}>
          Inside
        </button>
      </div>
    </>
  );

  return (
    <main className="house-page" data-dirty={dirty ? "1" : "0"} data-mode={mode}>
      <header className="house-header">
        <nav className="house-crumb" aria-label="Breadcrumb">
          <span>House workbench</span>
          {design && (
            <>
              <span aria-hidden>/</span>
              <Menu label={`Design ${design.name}`} icon={<span className="house-name-button">{design.name} ▾</span>} items={nameMenu} />
              {dirty && <span className="house-dirty" title="Unsaved changes" aria-label="Unsaved changes" />}
              <span className="badge house-chip" data-testid="plan-chip">
                {summarisePlan(design)}
              </span>
            </>
          )}
        </nav>
        {design && (
          <>
            <div className="house-tools" role="toolbar" aria-label="Tools">
              {mode === "inside" && INSIDE_TOOLS.map((t) => (
                <button
                  key={t.id}
                  type="button"
                  className={insideTool === t.id ? "btn btn-secondary is-active" : "btn btn-ghost"}
                  aria-pressed={insideTool === t.id}
                  disabled={t.id === "furniture" && catalogues.pieces.length === 0}
                  title={t.id === "furniture" && catalogues.pieces.length === 0 ? (catalogues.piecesWhy ?? "The furniture is still being read from the disc.") : `${t.label} (${t.key})`}
                  onClick={() => setInsideTool(t.id)}
                >
                  {t.label} <kbd>{t.key}</kbd>
                </button>
              ))}
              {mode === "outside" && TOOLS.map((t) => (
                <button
                  key={t.id}
                  type="button"
                  className={tool === t.id ? "btn btn-secondary is-active" : "btn btn-ghost"}
                  aria-pressed={tool === t.id}
                  disabled={t.id === "props" && yardProps.length === 0}
                  title={t.id === "props" && yardProps.length === 0 ? propsWhy.message : `${t.label} (${t.key})`}
                  onClick={() => setTool(t.id)}
                >
                  {t.label} <kbd>{t.key}</kbd>
                </button>
              ))}
            </div>
            <div className="house-actions">
              <Button disabled={!open?.history.past.length} title={`Undo (${undoKeys})`} onClick={() => step("undo")}>
                Undo
              </Button>
              <Button disabled={!open?.history.future.length} title={`Redo (${redoKeys})`} onClick={() => step("redo")}>
                Redo
              </Button>
              {!inBrowser && (
                <Button disabled={!!walkWhy} title={walkWhy ?? WALK_TIP} aria-description={walkWhy ?? WALK_TIP} onClick={() => void walk()}>
                  {walking ? "Walking…" : "Walk it"}
                </Button>
              )}
              <Menu label="Design" icon={<span className="house-name-button">Design ▾</span>} items={designMenu} />
              <Button variant="primary" disabled={!!saveWhy} title={saveWhy} onClick={() => void save()}>
                {busy === "save" ? "Saving…" : saveLabel}
              </Button>
            </div>
          </>
        )}
      </header>

      {!design ? (
        <StartPage
          presets={presets}
          styles={styles}
          onPick={(d) => guarded(() => openDesign(d, null, false))}
          onImport={() => guarded(() => void doImport())}
          importWhy={busyWhy}
        />
      ) : mode === "inside" ? (
        <InsideMode pictureScope={pictureScope} design={design} problems={check?.problems ?? []} tool={insideTool} setTool={setInsideTool} catalogues={catalogues} inBrowser={inBrowser} onEdit={edit} refuse={refuse} view={view} switches={switches} inspector={inspector} onOutsideKey={(key) => {
          const t = TOOLS.find((x) => x.key.toLowerCase() === key);
          if (t && (t.id !== "props" || yardProps.length > 0)) leaveInside(t.id);
        }} />
      ) : (
        <>
          <div className="house-options">
            <strong>{TOOLS.find((t) => t.id === tool)?.label}</strong>
            {tool === "walls" && (
              <div className="house-segment" role="radiogroup" aria-label="Wall kind">
                {wallKinds(storey).map((k) => (
                  <button key={k} type="button" role="radio" aria-checked={wallKind === k} className={wallKind === k ? "is-active" : ""} onClick={() => setWallKind(k)}>
                    {KIND_LABEL(k, design.style)}
                  </button>
                ))}
              </div>
            )}
            {tool === "yard" && (
              <>
                <div className="house-segment" role="radiogroup" aria-label="Yard tool">
                  {YARD_TOOLS.map((t) => (
                    <button key={t.id} type="button" role="radio" aria-checked={yardTool === t.id} className={yardTool === t.id ? "is-active" : ""} onClick={() => setYardTool(t.id)}>
                      {t.label}
                    </button>
                  ))}
                </div>
                {yardTool === "fence" && (
                  <Switch
                    label="Log fence round the plot"
                    checked={!!design.yard?.fence}
                    disabledReason={design.yard ? null : "Draw the plot first (Yard · Plot)."}
                    onChange={(on) => design.yard && edit({ ...design, yard: { ...design.yard, fence: on } })}
                  />
                )}
                {(yardTool === "path" || yardTool === "garden") && (
                  <div className="house-segment" role="radiogroup" aria-label={yardTool === "path" ? "Path material" : "Bed material"}>
                    {(yardTool === "path" ? PATH_MATERIALS : BED_MATERIALS).map((m) => {
                      const chosen = (yardTool === "path" ? pathMaterial : bedMaterial) === m;
                      return (
                        <button key={m} type="button" role="radio" aria-checked={chosen} className={chosen ? "is-active" : ""} onClick={() => (yardTool === "path" ? setPathMaterial(m) : setBedMaterial(m))}>
                          {GROUND_NAMES[m]}
                        </button>
                      );
                    })}
                  </div>
                )}
              </>
            )}
            {tool === "props" && (
              <>
                <PiecePalette label="Prop" entries={yardProps} chosen={propItem} pictures={propPictures} onChoose={setPropItem} />
                {(() => {
                  const e = yardProps.find((x) => x.id === propItem);
                  const [w, h] = e ? propFootprint(e, propRot) : [0, 0];
                  return <span>{e ? `${e.name} · ${w} × ${h} cells` : ""}</span>;
                })()}
                <Button variant="ghost" onClick={() => setPropRot((r) => (r + 1) % 4)}>
                  Turn a quarter (R) · {propRot * 90}°
                </Button>
              </>
            )}
            <span className="house-hint">
              {tool === "extras"
                ? storey === 0
                  ? "Click a door for a porch over it, again to take it away · upper storeys take balconies"
                  : "Click a wall for a balcony, again to take it away · porches go over ground-floor doors"
                : tool === "yard"
                  ? YARD_TOOLS.find((t) => t.id === yardTool)?.hint
                  : HINTS[tool]}
            </span>
            {(tool === "yard" || tool === "props") && <span className="house-bar-stats">{yardBarText(design)}</span>}
          </div>
          <div className="house-body">
            <section className="house-view">
              <div className="house-overlay">
                {switches}
                {design.storeys > 1 && view === "plan" && <StoreySwitch placement="view" name={storeyName(storey, design.storeys)} index={storey} count={design.storeys} onStep={(by) => setStorey(storey + by)} />}
              </div>
              {view === "plan" ? (
                <>
                  <HousePlan design={design} shape={design.roof ?? style?.shape ?? "gable"} storey={storey} zoom={zoom} selectedWing={selection?.kind === "wing" ? selection.index : null} problems={check?.problems ?? []} band={band} props={yardProps} pictures={propImages} ghost={ghost} onDown={onDown} onDrag={onDrag} onUp={onUp} onHover={setHover} />
                  <div className="house-status">
                    <span>{hover && map ? describeHover(design, storey, hover, yardProps, tool, band) : "Hover the plan for the module and what is there."}</span>
                    <ZoomControls zoom={zoom} setZoom={setZoom} />
                    <span>1 module = 128 units = 4 cells</span>
                  </div>
                </>
              ) : inBrowser && view === "camera" ? (
                <div className="house-3d-note-page">
                  <h2>The game camera needs the desktop app</h2>
                  <p>The house is built from your disc's textures in Tarnwick.</p>
                </div>
              ) : view === "camera" ? (
                <HouseCamera design={design} />
              ) : inBrowser ? (
                <div className="house-3d-note-page">
                  <h2>3D needs the desktop app</h2>
                  <p>The house is built from your disc's textures in Tarnwick.</p>
                  <p>{ORBIT_HINT}</p>
                </div>
              ) : (
                <>
                  <House3D design={design} />
                  <div className="house-status">
                    <span>
                      Outside · {storeysLabel(design.storeys)} · ridge {128 * design.storeys + (style?.top ?? 32) + (style?.pitch ?? 64)} · eave {128 * design.storeys + (style?.top ?? 32)}
                    </span>
                  </div>
                </>
              )}
            </section>
            <div className="house-side">
              <Navigator design={design} shape={design.roof ?? style?.shape ?? "gable"} storey={storey} selection={selection} onSelect={setSelection} onStorey={setStorey} onEdit={edit} onTool={setTool} onYardTool={setYardTool} props={yardProps} propsWhy={yardProps.length === 0 && propsWhy.details ? propsWhy : null} showSwitch={design.storeys > 1 && view === "plan"} />
              {inspector(null, design.inside ? <InsideSettings design={design} catalogues={catalogues} onEdit={edit} onTool={(t) => (enterInside(), setInsideTool(t))} onPick={() => (enterInside(), setInsideTool("select"))} /> : null)}
            </div>
          </div>
        </>
      )}

      {leave && (
        <Dialog
          title="Leave this design?"
          description="It has changes that aren't saved to the library. They'll be lost."
          onClose={() => setLeave(null)}
          footer={
            <>
              <Button onClick={() => setLeave(null)}>Keep editing</Button>
              <Button variant="danger" onClick={discard}>
                Discard changes
              </Button>
            </>
          }
        />
      )}
      {askDelete && design && (
        <Dialog
          title={`Delete “${design.name}”?`}
          description="The design and its library item go. Nothing placed uses it."
          onClose={() => setAskDelete(false)}
          footer={
            <>
              <Button onClick={() => setAskDelete(false)}>Cancel</Button>
              <Button variant="danger" onClick={() => void doDelete()}>
                Delete design
              </Button>
            </>
          }
        />
      )}
      {prompt && (
        <Dialog title={prompt === "export" ? "Export design" : "Import design"} onClose={() => setPrompt(null)}>
          <PathPrompt
            label={prompt === "export" ? "Where to write the .twhouse file" : "The .twhouse file to import"}
            submitLabel={prompt === "export" ? "Export" : "Import"}
            onCancel={() => setPrompt(null)}
            onSubmit={(p) => {
              const which = prompt;
              setPrompt(null);
              if (which === "export") void doExport(p);
              else void doImport(p);
            }}
          />
        </Dialog>
      )}
    </main>
  );
}

/** A plot being dragged, in the status line: its problem, or its size. */
function plotDragText(design: HouseDesign, props: PropEntry[], band: { at: [number, number]; size: [number, number] }): string {
  const laid = layPlot(design, props, band.at, [band.at[0] + band.size[0] - 1, band.at[1] + band.size[1] - 1]);
  return "refused" in laid ? laid.refused : `plot ${band.size[0]} × ${band.size[1]} modules`;
}

function describeHover(design: HouseDesign, storey: number, p: PlanPoint, props: PropEntry[], tool: ToolId, band: Band): string {
  const m: [number, number] = [Math.floor(p.x), Math.floor(p.z)];
  if (m[0] < 0 || m[1] < 0 || m[0] >= PLAN || m[1] >= PLAN) return "Hover the plan for the module and what is there.";
  const what = hoverDescription(design, storey, p.x, p.z, props, tool, band?.kind === "plot" ? plotDragText(design, props, band) : null);
  return `module ${m[0]}, ${m[1]} · ${what}`;
}

function StartPage({ presets, styles, onPick, onImport, importWhy }: { presets: HousePreset[]; styles: HouseStyle[]; onPick: (d: HouseDesign) => void; onImport: () => void; importWhy?: string }) {
  return (
    <section className="house-start">
      <h1>Start a house</h1>
      <p>Pick a starting point, then change the plan: wings, walls, storeys, roof, style, colours and the yard. Saving puts it on My houses in the World editor's Library.</p>
      <div className="house-cards">
        {presets.map((p) => {
          const s = styles.find((x) => x.key === p.design.style);
          return (
            <button key={p.id} type="button" className="house-card" onClick={() => onPick(centrePreset(p.design))}>
              <PlanThumb design={centrePreset(p.design)} />
              <strong>{p.design.name}</strong>
              <span>{s ? `${s.name} · ${s.town}` : p.design.style}</span>
              <span className="house-card-chip">{summarisePlan(p.design)}</span>
            </button>
          );
        })}
        <button type="button" className="house-card" onClick={() => onPick(blankDesign())}>
          <PlanThumb design={blankDesign()} />
          <strong>Blank plan</strong>
          <span>Draw the wings yourself</span>
        </button>
      </div>
      {!inBrowser && (
        <p>
          Or open a design someone shared with you.{" "}
          <Button disabled={!!importWhy} title={importWhy} onClick={onImport}>
            Import design…
          </Button>
        </p>
      )}
    </section>
  );
}

function Navigator({
  design,
  shape,
  storey,
  selection,
  onSelect,
  onStorey,
  onEdit,
  onTool,
  onYardTool,
  props,
  propsWhy,
  showSwitch,
}: {
  design: HouseDesign;
  shape: "gable" | "hip";
  /** Whether the view shows the storey switch (the navigator takes it in a short window). */
  showSwitch: boolean;
  /** The yard props' catalogue, for their names. */
  props: PropEntry[];
  /** Why the disc gives no yard props, once reading them failed. */
  propsWhy: Explained | null;
  storey: number;
  selection: Selection;
  onSelect: (s: Selection) => void;
  onStorey: (s: number) => void;
  onEdit: (d: HouseDesign) => void;
  onTool: (t: ToolId) => void;
  onYardTool: (t: YardTool) => void;
}) {
  const y = design.yard;
  return (
    <nav className="house-nav" aria-label="Navigator">
      {showSwitch && <StoreySwitch placement="nav" name={storeyName(storey, design.storeys)} index={storey} count={design.storeys} onStep={(by) => onStorey(storey + by)} />}
      <h3>Plan</h3>
      {design.wings.length === 0 && <p className="muted">No wings yet: draw one with the Wing tool (W).</p>}
      {design.wings.map((w, i) => {
        const ex = w.along === "x" ? w.length : 2, ez = w.along === "x" ? 2 : w.length;
        const lower = w.storeys != null && w.storeys < design.storeys ? ` · ${w.storeys}↑` : "";
        return (
          <button key={i} type="button" className={selection?.kind === "wing" && selection.index === i ? "house-row is-active" : "house-row"} onClick={() => onSelect({ kind: "wing", index: i })}>
            Wing {i + 1} {ex} × {ez} · {w.along}
            {lower}
          </button>
        );
      })}
      {design.wings.length > 0 &&
        (() => {
          const valleys = roofLines(design, shape).filter((l) => l.kind === "valley").length;
          return <div className="house-row is-static">{`${shape === "hip" ? "Hip roof" : "Roof"} · ${valleys ? (valleys === 1 ? "1 valley" : `${valleys} valleys`) : shape === "hip" ? "hips" : "gables"}`}</div>;
        })()}
      {(design.extras ?? []).map((e, i) => (
        <button
          key={`e${i}`}
          type="button"
          className="house-row"
          onClick={() => {
            onStorey(e.storey);
            onSelect({ kind: "extra", index: i });
          }}
        >
          {e.kind === "porch" ? "Porch" : "Balcony"} {e.side} · {wallPosition(design, e.at, e.side).replace(/^.* wing (\d+), module (\d+)$/, "$1.$2")}
        </button>
      ))}
      <h3>Storeys</h3>
      {Array.from({ length: design.storeys }, (_, s) => (
        <button key={s} type="button" className={storey === s ? "house-row is-active" : "house-row"} onClick={() => onStorey(s)}>
          {s + 1} {storeyName(s, design.storeys)}
        </button>
      ))}
      {design.storeys < 3 && (
        <Button variant="ghost" onClick={() => onEdit(withStoreys(design, design.storeys + 1))}>
          Add a storey
        </Button>
      )}
      <h3>Yard</h3>
      {y ? (
        <>
          <button
            type="button"
            className="house-row"
            onClick={() => {
              onSelect({ kind: "plot" });
              onTool("yard");
              onYardTool("plot");
            }}
          >
            Plot {y.size[0]} × {y.size[1]}
          </button>
          {(
            [
              ["fence", `Fence ${y.fence ? (y.gates.length === 1 ? "1 gate" : y.gates.length ? `${y.gates.length} gates` : "none") : "none"}`],
              ["path", `Path ${tiles(y.patches.filter((q) => PATH_MATERIALS.includes(q.material)).length)}`],
              ["garden", `Beds ${tiles(y.patches.filter((q) => !PATH_MATERIALS.includes(q.material)).length)}`],
            ] as [YardTool, string][]
          ).map(([t, label]) => (
            <button
              key={t}
              type="button"
              className="house-row"
              onClick={() => {
                onSelect({ kind: "plot" });
                onTool("yard");
                onYardTool(t);
              }}
            >
              {label}
            </button>
          ))}
          {y.props.map((p, i) => (
            <button key={`p${i}`} type="button" className={selection?.kind === "prop" && selection.index === i ? "house-row is-active" : "house-row"} onClick={() => onSelect({ kind: "prop", index: i })}>
              {props.find((e) => e.id === p.item)?.name ?? p.item} {p.at[0]}, {p.at[1]}
            </button>
          ))}
          {propsWhy && <WhyNote why={propsWhy} />}
        </>
      ) : (
        <Button
          variant="ghost"
          disabled={design.wings.length === 0}
          title={design.wings.length === 0 ? "Draw a wing first: the plot goes round the house." : undefined}
          onClick={() => {
            onEdit({ ...design, yard: defaultPlot(design) });
            onSelect({ kind: "plot" });
            onTool("yard");
            onYardTool("gate");
          }}
        >
          Add a yard
        </Button>
      )}
    </nav>
  );
}

const tiles = (n: number) => (n === 1 ? "1 tile" : `${n} tiles`);

/** Why a part of the page can't be used, in a sentence, the back end's failure on the details line. */
function WhyNote({ why }: { why: Explained }) {
  return (
    <p className="muted house-why" role="note">
      {why.message}
      {why.details && <span className="error-details mono">{why.details}</span>}
    </p>
  );
}

function CustomColour({ slot, design, style, onClose, onUse }: { slot: ColourSlot; design: HouseDesign; style: HouseStyle; onClose: () => void; onUse: (palette: number[]) => void }) {
  const label = slotLabel(design.style, slot);
  const paint = design.colours[slot];
  const swatches = style.palettes[slot];
  const [from, setFrom] = useState(paint.kind === "retail" && swatches.some((s) => s.key === paint.key) ? paint.key : (swatches[0]?.key ?? ""));
  const [hue, setHue] = useState(0);
  const [sat, setSat] = useState(0);
  const [light, setLight] = useState(0);
  const base = swatches.find((s) => s.key === from)?.palette ?? [];
  const result = shiftPalette(base, hue, sat, light);
  const pct = (v: number) => `${v > 0 ? "+" : ""}${Math.round(v * 100)}%`;
  return (
    <Dialog
      title={`${label} colour of your own`}
      description="A retail palette shifted. It takes one palette slot in each chunk it's placed in."
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button
            variant="primary"
            disabled={result.length === 0}
            title={result.length === 0 ? "The style's palette isn't read from the disc." : undefined}
            onClick={() => {
              onUse(result);
              onClose();
            }}
          >
            Use this colour
          </Button>
        </>
      }
    >
      <div className="house-field" role="radiogroup" aria-label="Start from">
        Start from
        {swatches.map((sw) => {
          const e = swatchEntry(sw);
          return <button key={sw.key} type="button" role="radio" aria-checked={from === sw.key} aria-label={sw.key} title={sw.key} className={from === sw.key ? "house-swatch is-active" : "house-swatch"} style={{ background: e === null ? undefined : cssColour(e) }} onClick={() => setFrom(sw.key)} />;
        })}
      </div>
      {(
        [
          ["Hue", hue, setHue, -180, 180, 1, `${hue > 0 ? "+" : ""}${hue}°`],
          ["Saturation", sat, setSat, -1, 1, 0.05, pct(sat)],
          ["Lightness", light, setLight, -1, 1, 0.05, pct(light)],
        ] as const
      ).map(([name, value, set, min, max, stepBy, shown]) => (
        <label key={name} className="house-field">
          {name}
          <input type="range" min={min} max={max} step={stepBy} value={value} onChange={(e) => set(Number(e.target.value))} />
          <span>{shown}</span>
        </label>
      ))}
      <div className="house-field" aria-label="Palette">
        Palette
        {result.map((c, i) => (
          <span key={i} className="house-swatch is-small" style={{ background: c ? cssColour(c) : "transparent" }} />
        ))}
      </div>
    </Dialog>
  );
}


function Inspector({
  design,
  styles,
  stylesWhy,
  yardProps,
  selection,
  check,
  item,
  onEdit,
  onSelect,
  first,
  settings,
  insideMode,
}: {
  /** In inside mode, the inside selection's panel, shown first. */
  first?: React.ReactNode;
  /** The inside's settings, when there is an inside or the mode is inside. */
  settings: React.ReactNode;
  insideMode: boolean;
  design: HouseDesign;
  styles: HouseStyle[];
  stylesWhy: Explained | null;
  yardProps: PropEntry[];
  selection: Selection;
  check: HouseCheck | null;
  item: HouseListItem | null;
  onEdit: (d: HouseDesign | null) => void;
  onSelect: (s: Selection) => void;
}) {
  const [name, setName] = useState(design.name);
  const [custom, setCustom] = useState<ColourSlot | null>(null);
  // The field follows the design's name as it renders (an undo, a draft
  // back), not after it is drawn: text typed meanwhile isn't then put back.
  const [named, setNamed] = useState(design.name);
  if (named !== design.name) {
    setNamed(design.name);
    setName(design.name);
  }
  const style = styles.find((s) => s.key === design.style);
  const applyName = () => {
    const t = name.trim();
    if (t && t !== design.name) onEdit({ ...design, name: t });
    else setName(design.name);
  };
  const shape = design.roof ?? style?.shape ?? "gable";
  const map = new ModuleMap(design);
  const cost = check?.cost ?? null;
  const errorCount = check?.problems.filter((p) => p.error).length ?? 0;

  let panel: React.ReactNode = null;
  if (selection?.kind === "wing" && design.wings[selection.index]) {
    const i = selection.index;
    const w = design.wings[i];
    const change = (next: typeof w) => (wingFits(design, next, i) ? onEdit({ ...design, wings: design.wings.map((x, j) => (j === i ? next : x)) }) : undefined);
    const longer = { ...w, length: w.length + 1 };
    const stands = effectiveStoreys(design, w);
    // Why a button of the wing is off, said on hover and to assistive tools.
    const shorterOff = w.length <= 1 ? "A wing is at least one module long." : null;
    const longerOff =
      w.length >= MAX_WING ? `A wing is at most ${MAX_WING} modules long.` : wingFits(design, longer, i) ? null : "A longer wing would run off the plan or into another wing.";
    const lowerOff = stands <= 1 ? "A wing stands at least one storey high." : null;
    const tallerOff = stands >= design.storeys ? `The wing stands as high as the house, ${storeysLabel(design.storeys)}: give the house more storeys first.` : null;
    panel = (
      <section className="house-panel" aria-label={`Wing ${i + 1}`}>
        <h3>Wing {i + 1}</h3>
        <div className="house-field">
          Length
          <Button variant="ghost" disabled={shorterOff !== null} title={shorterOff ?? undefined} aria-description={shorterOff ?? undefined} onClick={() => change({ ...w, length: w.length - 1 })}>
            Shorter
          </Button>
          <span>{w.length} × 2</span>
          <Button variant="ghost" disabled={longerOff !== null} title={longerOff ?? undefined} aria-description={longerOff ?? undefined} onClick={() => change(longer)}>
            Longer
          </Button>
        </div>
        <div className="house-field">
          Runs along
          <Button variant="ghost" aria-pressed={w.along === "x"} onClick={() => change({ ...w, along: "x" })}>
            x · east
          </Button>
          <Button variant="ghost" aria-pressed={w.along === "z"} onClick={() => change({ ...w, along: "z" })}>
            z · north
          </Button>
        </div>
        {design.storeys > 1 && (
          <div className="house-field">
            Stands
            <Button variant="ghost" disabled={lowerOff !== null} title={lowerOff ?? undefined} aria-description={lowerOff ?? undefined} onClick={() => change({ ...w, storeys: stands - 1 })}>
              Lower
            </Button>
            <span>{storeysLabel(stands)}</span>
            <Button
              variant="ghost"
              disabled={tallerOff !== null}
              title={tallerOff ?? undefined}
              aria-description={tallerOff ?? undefined}
              onClick={() => {
                const n = stands + 1;
                const { storeys: _, ...rest } = w;
                change(n >= design.storeys ? rest : { ...w, storeys: n });
              }}
            >
              Taller
            </Button>
          </div>
        )}
        <Fact label="From module">{`${w.at[0]}, ${w.at[1]}`}</Fact>
        <Button
          variant="danger"
          onClick={() => {
            onEdit({ ...design, wings: design.wings.filter((_, j) => j !== i) });
            onSelect(null);
          }}
        >
          Remove wing
        </Button>
      </section>
    );
  } else if (selection?.kind === "wall" && map.has(selection.at) && isOutsideWall(design, map, selection.storey, selection.at, selection.side)) {
    const s = selection;
    const kind = wallKindOf(design, s.storey, s.at, s.side);
    panel = (
      <section className="house-panel" aria-label="Wall module">
        <h3>
          Wall module <span className="badge">{KIND_LABEL(kind, design.style)}</span>
        </h3>
        <div className="house-segment" role="radiogroup" aria-label="Wall kind of the selected wall">
          {wallKinds(s.storey).map((k) => (
            <button
              key={k}
              type="button"
              role="radio"
              aria-checked={kind === k}
              className={kind === k ? "is-active" : ""}
              onClick={() => onEdit({ ...design, walls: [...design.walls.filter((x) => !(x.storey === s.storey && x.at[0] === s.at[0] && x.at[1] === s.at[1] && x.side === s.side)), ...(k === "logs" ? [] : [{ storey: s.storey, at: s.at, side: s.side, kind: k }])] })}
            >
              {KIND_LABEL(k, design.style)}
            </button>
          ))}
        </div>
        <Fact label="Where">{wallPosition(design, s.at, s.side)}</Fact>
        <Fact label="Storey">{storeyName(s.storey, design.storeys)}</Fact>
      </section>
    );
  } else if (selection?.kind === "chimney") {
    const at = selection.at;
    panel = (
      <section className="house-panel" aria-label="Chimney">
        <h3>Chimney</h3>
        <Fact label="On module">{`${at[0]}, ${at[1]}`}</Fact>
        <Button
          variant="danger"
          onClick={() => {
            onEdit(toggleChimney(design, at));
            onSelect(null);
          }}
        >
          Remove chimney
        </Button>
      </section>
    );
  } else if (selection?.kind === "extra" && design.extras?.[selection.index]) {
    const e = design.extras[selection.index];
    const idx = selection.index;
    panel = (
      <section className="house-panel" aria-label={e.kind === "porch" ? "Porch" : "Balcony"}>
        <h3>{e.kind === "porch" ? "Porch" : "Balcony"}</h3>
        <Fact label="Wall">{wallPosition(design, e.at, e.side)}</Fact>
        <Fact label="Storey">{storeyName(e.storey, design.storeys)}</Fact>
        <p className="muted">{e.kind === "porch" ? "A lean-to roof on two posts, half a module out, over a ground-floor door." : "A plank floor with a rail, 48 out from an upper storey's wall."}</p>
        <Button
          variant="danger"
          onClick={() => {
            onEdit({ ...design, extras: design.extras!.filter((_, j) => j !== idx) });
            onSelect(null);
          }}
        >
          Remove {e.kind}
        </Button>
      </section>
    );
  } else if (selection?.kind === "prop" && design.yard?.props[selection.index]) {
    const yard = design.yard;
    const idx = selection.index;
    const prop = yard.props[idx];
    const entry = yardProps.find((e) => e.id === prop.item);
    const [w, h] = entry ? propFootprint(entry, prop.rot) : [1, 1];
    const turned = (prop.rot + 1) % 4;
    const turnWhy = entry ? propRefusal({ ...design, yard: { ...yard, props: yard.props.filter((_, j) => j !== idx) } }, prop.at, propFootprint(entry, turned)) : "The prop isn't in the disc's catalogue.";
    panel = (
      <section className="house-panel" aria-label="Prop">
        <h3>{entry?.name ?? prop.item}</h3>
        <Fact label="At cell">{`${prop.at[0]}, ${prop.at[1]}`}</Fact>
        <Fact label="Footprint">{`${w} × ${h} cells`}</Fact>
        <div className="house-field">
          Turn <span>{prop.rot * 90}°</span>
          <Button variant="ghost" disabled={!!turnWhy} title={turnWhy ?? undefined} onClick={() => onEdit({ ...design, yard: { ...yard, props: yard.props.map((x, j) => (j === idx ? { ...x, rot: turned } : x)) } })}>
            Turn a quarter
          </Button>
        </div>
        <Fact label="Polygons">{entry ? String(entry.polygons) : "—"}</Fact>
        <Button
          variant="danger"
          onClick={() => {
            onEdit({ ...design, yard: { ...yard, props: yard.props.filter((_, j) => j !== idx) } });
            onSelect(null);
          }}
        >
          Remove prop
        </Button>
      </section>
    );
  } else if (selection?.kind === "plot" && design.yard) {
    const y = design.yard;
    panel = (
      <section className="house-panel" aria-label="Plot">
        <h3>Plot</h3>
        <div className="house-field">
          Size{" "}
          <span>
            {y.size[0]} × {y.size[1]} modules · {y.size[0] * 4} × {y.size[1] * 4} cells
          </span>
        </div>
        <div className="house-field">
          From module <span>{`${y.at[0]}, ${y.at[1]}`}</span>
        </div>
        <label className="house-field">
          <input type="checkbox" role="switch" checked={y.fence} onChange={(ev) => onEdit({ ...design, yard: { ...y, fence: ev.target.checked } })} /> Log fence
        </label>
        {y.fence &&
          (y.gates.length === 0 ? (
            <p className="muted">None: the fence closes the plot</p>
          ) : (
            y.gates.map((g) => (
              <div key={`${g.side}${g.at[0]},${g.at[1]}`} className="house-field">
                Gate <span>{`${g.side} edge, module ${g.at[0]}, ${g.at[1]}`}</span>
                <Button variant="ghost" onClick={() => onEdit(toggleGate(design, g))}>
                  Close this gate
                </Button>
              </div>
            ))
          ))}
        <Fact label="Path">{patchCounts(y, PATH_MATERIALS)}</Fact>
        <Fact label="Beds">{patchCounts(y, BED_MATERIALS)}</Fact>
        <div className="house-field">
          Props <span>{y.props.length}</span>
        </div>
        <Button
          variant="danger"
          onClick={() => {
            onEdit({ ...design, yard: null });
            onSelect(null);
          }}
        >
          Remove yard
        </Button>
      </section>
    );
  }

  return (
    <aside className="house-inspector" aria-label="Inspector">
      {first}
      <section className="house-panel" aria-label="Design">
        <input className="input house-name" aria-label="Design name" value={name} onChange={(e) => setName(e.target.value)} onBlur={applyName} onKeyDown={(e) => e.key === "Enter" && applyName()} />
        <p className="muted">{[style ? style.name : design.style, ...(style ? [style.town] : []), storeysLabel(design.storeys)].join(" · ")}</p>
        <label className="house-field">
          Style
          <select
            className="input"
            value={design.style}
            disabled={styles.length === 0}
            title={styles.length === 0 ? (inBrowser ? `The styles list ${DESKTOP}.` : (stylesWhy?.message ?? "The styles are still being read from the disc.")) : undefined}
            onChange={(e) => {
              const s = styles.find((x) => x.key === e.target.value);
              if (!s) return;
              const first = (slot: "roof" | "trim" | "walls") => (s.palettes[slot][0] ? { kind: "retail" as const, key: s.palettes[slot][0].key } : design.colours[slot]);
              onEdit({ ...design, style: s.key, roof: null, colours: { roof: first("roof"), trim: first("trim"), walls: first("walls") } });
            }}
          >
            {!style && <option value={design.style}>{design.style}</option>}
            {styles.map((s) => (
              <option key={s.key} value={s.key}>
                {s.name} · {s.town}
              </option>
            ))}
          </select>
        </label>
        <label className="house-field">
          Roof
          <select className="input" value={shape} onChange={(e) => onEdit({ ...design, roof: e.target.value === (style?.shape ?? "gable") ? null : (e.target.value as "gable" | "hip") })}>
            <option value="gable">Gable</option>
            <option value="hip">Hip</option>
          </select>
        </label>
        <div className="house-colours" role="group" aria-label="Colours">
          Colours
          {(["roof", "trim", "walls"] as ColourSlot[]).map((slot) => {
            const paint = design.colours[slot];
            const label = slotLabel(design.style, slot);
            return (
              <div key={slot} className="house-field">
                <span className="house-slot">{label}</span>
                {(style?.palettes[slot] ?? []).map((sw) => {
                  const entry = swatchEntry(sw);
                  const on = paint.kind === "retail" && paint.key === sw.key;
                  return (
                    <button key={sw.key} type="button" className={on ? "house-swatch is-active" : "house-swatch"} aria-pressed={on} title={`${label}: ${sw.key}`} aria-label={`${label}: ${sw.key}`} style={{ background: entry === null ? undefined : cssColour(entry) }} onClick={() => onEdit(chooseRetail(design, style, slot, sw.key))} />
                  );
                })}
                {paint.kind === "custom" && <span className="house-swatch is-active" title={`${label}: your own`} aria-label={`${label}: your own`} style={{ background: cssColour(swatchEntry({ key: "", palette: paint.palette }) ?? 0) }} />}
                <Button
                  variant="ghost"
                  disabled={!style?.palettes[slot].some((p) => p.palette?.length)}
                  title={style?.palettes[slot].some((p) => p.palette?.length) ? `${label}: a colour of your own` : inBrowser ? `Colours of your own are made from your disc's palettes: this ${DESKTOP}.` : (stylesWhy?.message ?? "The style's palettes aren't read yet.")}
                  onClick={() => setCustom(slot)}
                >
                  Custom…
                </Button>
              </div>
            );
          })}
          {!inBrowser && stylesWhy && <WhyNote why={stylesWhy} />}
        </div>
        <div className="house-field">
          Storeys
          <Button variant="ghost" disabled={design.storeys <= 1} title={design.storeys <= 1 ? "A house has one storey at the least." : undefined} onClick={() => onEdit(withStoreys(design, design.storeys - 1))}>
            Fewer storeys
          </Button>
          <span>{design.storeys}</span>
          <Button variant="ghost" disabled={design.storeys >= 3} title={design.storeys >= 3 ? "A house has three storeys at the most." : undefined} onClick={() => onEdit(withStoreys(design, design.storeys + 1))}>
            More storeys
          </Button>
        </div>
      </section>
      {!insideMode && panel}
      {settings}
      {custom && style && <CustomColour slot={custom} design={design} style={style} onClose={() => setCustom(null)} onUse={(palette) => onEdit({ ...design, colours: { ...design.colours, [custom]: { kind: "custom", palette } } })} />}
      {check && check.problems.length > 0 && (
        <section className="house-panel" aria-label="Problems">
          <h3>
            Problems <span className="muted">{errorCount === 1 ? "1 error" : `${errorCount} errors`}</span>
          </h3>
          <ProblemList problems={check.problems} />
        </section>
      )}
      <section className="house-panel" aria-label="Cost">
        <h3>Cost</h3>
        {cost ? (
          <>
            <div className={cost.polygons > 600 ? "house-polys is-error" : cost.polygons > 300 ? "house-polys is-warning" : "house-polys"}>{cost.polygons} polys</div>
            <div className="house-bar" aria-hidden>
              <span style={{ width: `${Math.min(100, (cost.house / 650) * 100)}%` }} />
              <span className="is-yard" style={{ width: `${Math.min(100, (cost.yard / 650) * 100)}%` }} />
            </div>
            <p className="muted">
              {cost.polygons > 600
                ? "Over 600: this house alone would fill most of what the field draws at once (about 650 quads)."
                : cost.polygons > 300
                  ? "Over 300: a heavy house. The field draws about 650 quads at once."
                  : "of about 650 quads the field draws at once."}
            </p>
            <dl className="house-facts">
              {cost.yard > 0 && (
                <>
                  <dt>House</dt>
                  <dd>{cost.house} polys</dd>
                  <dt>Yard</dt>
                  <dd>{cost.yard} polys</dd>
                </>
              )}
              <dt>Vertices</dt>
              <dd>{cost.vertices}</dd>
              <dt>Texture tiles</dt>
              <dd>{cost.tiles}</dd>
              <dt>Palettes of its own</dt>
              <dd>{cost.palettes}</dd>
              <dt>Walk cells closed</dt>
              <dd>{cost.cells}</dd>
              <dt>Footprint</dt>
              <dd>
                {cost.w} × {cost.h} cells · {cost.height} high
              </dd>
            </dl>
          </>
        ) : (
          <p className="muted">{costNote(check)}</p>
        )}
      </section>
      <InsideCost check={check} />
      <section className="house-panel" aria-label="Placed in">
        <h3>Placed in</h3>
        {item?.placed.length ? (
          item.placed.map((p) => (
            <button key={p.chunk} type="button" className="house-row" onClick={() => navigate(`/p/world/edit?chunk=${p.chunk}`)}>
              chunk {p.chunk} · {p.count === 1 ? "1 placement" : `${p.count} placements`}
            </button>
          ))
        ) : (
          <p className="muted">Not placed yet. Save, then place it from My houses in the World editor's Library.</p>
        )}
      </section>
    </aside>
  );
}
