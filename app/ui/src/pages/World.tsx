// The World page: the overworld map or the interiors grid, a 3D view and the
// game camera, with the chunk inspector beside them; the story state decides
// which placements the views show.

import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useOpenList } from "../components/Menu";
import { Button, Spinner } from "../components/ui";
import {
  type LayerId,
  layerForKey,
  liveDot,
  liveStatusText,
  MAP_LAYERS,
  mapChoiceFor,
  presetById,
  type PresetId,
  routeChunk,
  scopeFor,
  STORY_PRESETS,
  storyNote,
  gameSource,
  VIEW_MODES,
  type ViewMode,
  warpReason,
  withLabel,
} from "../logic/worldMap";
import { navigate, useRoute } from "../router";
import { emuLinkStore, startEmuLinkStore } from "../stores/emuLink";
import { playStore, startPlayStore } from "../stores/play";
import { projectsStore, setCurrentProject } from "../stores/projects";
import { projectCurrent } from "../ipc/commands";
import { useStore } from "../stores/store";
import { createLiveReader, editChunkReason, worldGameSource, worldLoader, worldSelectionStore, worldViewStore } from "../stores/world";
import { invoke } from "../ipc/client";
import { sentence } from "../logic/errorText";
import { sampleEditReason } from "../logic/worldSamples";
import { pageToken } from "../platform";
import { GameCameraView } from "./WorldCamera";
import { ChunkInspector } from "./WorldInspector";
import { InteriorsGrid } from "./WorldInteriors";
import { OverworldMap } from "./WorldMap";
import { World3D } from "./World3D";
import "./World.css";

// The game's flags are read from the game on the Play screen while it runs,
// else from the outside emulator while one is attached.
const liveReader = createLiveReader((cmd, args) => invoke(cmd, args), worldGameSource, worldSelectionStore);

const editorPath = (id: number) => `/p/world/edit?chunk=${id}`;

/** Text inputs, editable text and open menus keep their keys. */
function keysBelongElsewhere(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.closest("input, textarea, select, [contenteditable=''], [contenteditable='true']")) return true;
  return document.querySelector(".world-popover") !== null;
}

/** A button with a list under it; Escape or a click elsewhere closes it. */
export function Popover({
  label,
  button,
  children,
  className,
  onOpen,
}: {
  label: string;
  button: ReactNode;
  children: (close: () => void) => ReactNode;
  className?: string;
  /** Runs each time the list opens. */
  onOpen?: () => void;
}) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  useOpenList(open, root, ".world-popover [role^='menuitem']:not([disabled])", () => setOpen(false));
  return (
    <div className={`world-pop-root ${className ?? ""}`} ref={root}>
      <button type="button" className="btn btn-secondary" aria-haspopup="menu" aria-expanded={open} onClick={() => {
          if (!open) onOpen?.();
          setOpen((o) => !o);
        }}
      >
        {button}
      </button>
      {open && (
        <div className="world-popover menu" role="menu" aria-label={label}>
          {children(() => setOpen(false))}
        </div>
      )}
    </div>
  );
}

export function WorldPage() {
  const route = useRoute();
  const view = useStore(worldViewStore);
  const sel = useStore(worldSelectionStore);
  const { current } = useStore(projectsStore);
  const game = useStore(playStore);
  const emu = useStore(emuLinkStore);
  const routeId = routeChunk(route.query.get("chunk"));
  const [mapChoice, setMapChoice] = useState<"overworld" | "interiors">(() => mapChoiceFor(routeId ?? worldSelectionStore.get().selected));
  const [mode, setMode] = useState<ViewMode>("map");
  const [layers, setLayers] = useState<ReadonlySet<LayerId>>(() => new Set(MAP_LAYERS.filter((l) => l.start).map((l) => l.id)));

  useEffect(() => {
    startPlayStore();
    startEmuLinkStore();
    if (routeId != null) worldSelectionStore.set((s) => ({ ...s, selected: routeId }));
    // Edits staged from elsewhere while the page was away move the manifest's
    // revision; the views are read again for it.
    projectCurrent()
      .then((p) => {
        if (p) setCurrentProject(p);
      })
      .catch(() => undefined);
    // The route's chunk is taken once, when the page opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  // Loading: on opening, on a story change, a new live flag list, or a staged edit.
  const manifestRev = current?.manifestRev ?? null;
  useEffect(() => {
    void worldLoader.load();
  }, [sel.preset, sel.live.rev, manifestRev]);
  const emuPort = emu?.port ?? null;
  const emuChunk = emu?.chunk ?? null;
  useEffect(() => {
    if (sel.preset === "live") void liveReader.read();
  }, [sel.preset, game.running, game.chunk, emuPort, emuChunk]);

  const toggleLayer = (id: LayerId) =>
    setLayers((l) => {
      const next = new Set(l);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (keysBelongElsewhere(e.target)) return;
      const layer = layerForKey(e.key, e);
      if (!layer) return;
      e.preventDefault();
      toggleLayer(layer);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const byId = useMemo(() => new Map(view.chunks.map((c) => [c.id, c])), [view.chunks]);
  const selected = sel.selected;
  const select = (id: number) => worldSelectionStore.set((s) => ({ ...s, selected: id }));
  // On sample data only the sample's own chunk opens in the editor.
  const open = (id: number) => {
    if (pageToken === null && sampleEditReason(id) !== null) return;
    navigate(editorPath(id));
  };
  const setPreset = (preset: PresetId) => worldSelectionStore.set((s) => ({ ...s, preset }));
  const editWhy = editChunkReason(view) ?? (pageToken === null ? sampleEditReason(selected) : null);
  const preset = presetById(sel.preset);
  const dot = liveDot(sel.live);
  const label = sel.labels.get(selected);
  const warpWhy = warpReason(game.running, emu !== null);

  return (
    <main className="page world-page">
      <header className="page-header world-header">
        <nav className="world-trail" aria-label="Where">
          <h1>World map</h1>
          <span aria-hidden="true">›</span>
          <Popover label="Map" button={mapChoice === "overworld" ? "Overworld" : "Interiors"}>
            {(close) => (
              <>
                {(["overworld", "interiors"] as const).map((m) => (
                  <button
                    key={m}
                    type="button"
                    role="menuitemradio"
                    aria-checked={mapChoice === m}
                    className="menu-item"
                    onClick={() => {
                      setMapChoice(m);
                      close();
                    }}
                  >
                    {m === "overworld" ? "Overworld · 324 chunks" : "Interiors · 200 chunks"}
                  </button>
                ))}
              </>
            )}
          </Popover>
          <span aria-hidden="true">›</span>
          <span className={label ? "world-trail-chunk" : "world-trail-chunk mono"}>{label ?? `chunk ${selected}`}</span>
        </nav>
        <div className="seg" role="radiogroup" aria-label="View mode">
          {VIEW_MODES.map((m) => {
            // The sample world of a plain browser has no meshes to draw.
            const why = m.id === "3d" && pageToken === null ? "The 3D view renders in the desktop app." : undefined;
            return (
              <button key={m.id} type="button" role="radio" aria-checked={mode === m.id} className={mode === m.id ? "is-on" : undefined} disabled={why !== undefined} title={why} onClick={() => setMode(m.id)}>
                {m.label}
              </button>
            );
          })}
        </div>
        <Popover
          label="Story state"
          className="world-story"
          button={
            <>
              Story: {preset.label}
              {sel.preset === "live" && <span className={`world-dot tone-${dot.tone}`} role="img" aria-label={dot.label} title={dot.label} />}
            </>
          }
        >
          {() => (
            <>
              <p className="world-pop-title">Story state</p>
              {STORY_PRESETS.map((p) => (
                <div key={p.id}>
                  {p.id === "live" && <hr className="menu-separator" />}
                  <button type="button" role="menuitemradio" aria-checked={sel.preset === p.id} className="menu-item" onClick={() => setPreset(p.id)}>
                    {p.label}
                  </button>
                </div>
              ))}
              {sel.preset === "live" && (
                <>
                  <p className="world-pop-status" role="status">
                    {liveStatusText(sel.live)}
                  </p>
                  <button type="button" role="menuitem" className="menu-item" disabled={sel.live.reading} title={sel.live.reading ? "A reading is under way" : undefined} onClick={() => void liveReader.read()}>
                    Read flags again
                  </button>
                </>
              )}
              <p className="world-pop-note muted">{storyNote(sel.preset, gameSource(game.running, emu !== null))}</p>
            </>
          )}
        </Popover>
        <Button variant="primary" disabled={editWhy !== null} title={editWhy ?? undefined} onClick={() => open(selected)}>
          Edit chunk
        </Button>
      </header>

      {view.status === "nodisc" ? (
        <div className="world-empty page-center">
          <h2>Open a disc to see the world map</h2>
          <p className="muted">The map, chunk budgets and NPC packs are read from your retail image.</p>
          <Button variant="primary" onClick={() => navigate("/welcome")}>
            Open a disc
          </Button>
        </div>
      ) : view.status === "error" ? (
        <div className="world-empty page-center" role="alert">
          <h2>The world archive could not be read</h2>
          <p className="muted">{view.message ? sentence(view.message) : "Try opening the disc again."}</p>
        </div>
      ) : (
        <div className="world-body">
          <div className="world-view">
            {view.status === "loading" && view.chunks.length === 0 ? (
              <p className="world-loading muted" role="status">
                <Spinner /> Reading the world from the disc…
              </p>
            ) : mode === "map" ? (
              mapChoice === "overworld" ? (
                <OverworldMap
                  chunks={view.chunks}
                  packs={view.packs}
                  picture={view.map}
                  status={view.status}
                  texturesComplete={view.texturesComplete}
                  selected={selected}
                  onSelect={select}
                  onOpen={open}
                  layers={layers}
                  onToggleLayer={toggleLayer}
                  focus={routeId}
                />
              ) : (
                <InteriorsGrid chunks={view.chunks} sheet={view.interiors} labels={sel.labels} selected={selected} onSelect={select} onOpen={open} />
              )
            ) : mode === "3d" ? (
              <World3D chunk={selected} startScope={scopeFor(mapChoice, selected)} picture={view.map} labels={sel.labels} onSelect={select} onOpen={open} warpWhy={warpWhy} />
            ) : (
              <GameCameraView chunk={selected} game={game} />
            )}
          </div>
          <ChunkInspector
            id={selected}
            record={byId.get(selected)}
            packs={view.packs}
            label={label}
            onRename={(name) => worldSelectionStore.set((s) => ({ ...s, labels: withLabel(s.labels, selected, name) }))}
            onOpen={open}
            game={game}
            warpWhy={warpWhy}
            reading={view.status === "loading" && view.chunks.length === 0}
          />
        </div>
      )}
    </main>
  );
}

