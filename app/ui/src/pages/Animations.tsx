// The Animation page: one model's battle sequences or field animations
// played on the pages' 3D renderer, pose by pose with the game's blend, a
// battle sequence edited entry by entry and saved, and the model's poses
// imported from mesh frames or exported as OBJ files.

import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { Dialog } from "../components/Dialog";
import { PathPrompt } from "../components/PathPrompt";
import { Button, ErrorAlert, Spinner, Switch } from "../components/ui";
import { animExportPoses, animField, animImportPoses, animSequences, animSetSequence, render3dPoses, render3dToy, toySequences, type FieldSet } from "../ipc/anim";
import { discSummary, fsTable } from "../ipc/commands";
import { toCommandError } from "../ipc/errors";
import { isDialogUnavailable, shell } from "../ipc/shell";
import { npcModels, render3dActor, render3dActorPoses, render3dModel, render3dModelPoses } from "../ipc/textures";
import { builtinNpcPacks, exportFileName, filterModelTree, fitCamera, modelTree, PRESETS, type ModelItem, type NpcPack } from "../logic/models";
import {
  addEntry,
  blendAt,
  canRemove,
  classifyModel,
  everyPose,
  fieldSetLabel,
  fieldTimeline,
  frameMs,
  hex2,
  isShapeKeySource,
  keptPosesText,
  LOOP_MARKER,
  missingPoseText,
  nextFrame,
  playableModels,
  poseCoverText,
  poseExportText,
  poseImportDone,
  poseImportRows,
  poseImportWarning,
  poseSourceText,
  RATES,
  removeEntry,
  samePairs,
  saveText,
  sequenceSummary,
  sequenceTimeline,
  sequenceDrafts,
  setEntry,
  stepFrame,
  toySlotName,
  type Pair,
  type PoseImportAnswer,
} from "../logic/anim";
import { READ_ONLY_REASON } from "../logic/readOnly";
import { applyPoses, decodeMesh, decodePoses, defaultOptions, limitOrbit, type Mesh, type Orbit, type PoseBlock } from "../render3d";
import { fitCanvas, useRenderer, useResized } from "./useRenderer";
import { href, navigate, useRoute } from "../router";
import { notify } from "../stores/notices";
import { projectsStore, setCurrentProject } from "../stores/projects";
import { useStore } from "../stores/store";
import { useWheelDistance } from "./worldOrbit";
import { meshEdges, projector } from "./WorldOverlays";
import "./Textures.css";
import "./World.css";
import "./Animations.css";

const DEFAULT_ID = "toy/3";
const BUILTIN_PACKS = builtinNpcPacks();

/**
 * The first of `playable` not known to fail; when every one failed, the last
 * one tried; none when the disc holds no model to play.
 */
function firstReadable(unread: ReadonlySet<string>, playable: readonly string[]): string | null {
  return playable.find((i) => !unread.has(i)) ?? playable.at(-1) ?? null;
}
const FOCAL = 512;
const DEG = Math.PI / 180;
const BATTLE_CAM = PRESETS.find((p) => p.name === "Battle cam")!;
const BACKGROUND: [number, number, number] = [17, 17, 19];
const ONION = 3;
const NO_PROJECT = "Open a project to save edits.";
const PARTY_READ_ONLY = "The field Knight and Baby's sets live in the EXE, which Tarnwick doesn't write.";
const NPC_READ_ONLY = "NPC field sets are read only in this player.";
const EVERY_POSE_NOTE = "This steps through every pose instead.";
const SCENERY = "Battle arenas don't animate";
const POSE_EXPORT_NEEDS_FILE = "Pose export writes the poses of model files; NPC pack models have none of their own.";

interface Sequence {
  slot: number;
  name: string;
  pairs: Pair[];
  field: boolean;
}

interface Loaded {
  sequences: Sequence[];
  /** Why the sequences can't be saved, when they can't. */
  readOnly: string | null;
  /** Field sets to choose between (party and npc models). */
  sets: FieldSet[];
  mesh: Mesh | null;
  poses: PoseBlock | null;
  /** Why the view draws nothing, when it doesn't. */
  note: string | null;
  meshError: string | null;
}

type Load = { state: "loading" } | { state: "failed"; message: string } | { state: "ready"; value: Loaded };

const message = (e: unknown) => (e instanceof Error && !("code" in e) ? e.message : toCommandError(e).message);

async function settle<T>(p: Promise<T>): Promise<{ ok: true; value: T } | { ok: false; message: string }> {
  try {
    return { ok: true, value: await p };
  } catch (e) {
    return { ok: false, message: message(e) };
  }
}

/** Loads what a model's class needs: its sequences, mesh and poses. */
async function loadModel(id: string, chosenSet: number): Promise<Loaded> {
  const cls = classifyModel(id);
  const empty: Loaded = { sequences: [], readOnly: null, sets: [], mesh: null, poses: null, note: null, meshError: null };
  const view = async (mesh: Promise<ArrayBuffer>, poses: Promise<ArrayBuffer>) => {
    const [m, p] = await Promise.all([settle(mesh), settle(poses)]);
    return {
      mesh: m.ok ? decodeMesh(m.value) : null,
      meshError: m.ok ? null : m.message,
      poses: p.ok ? decodePoses(p.value) : null,
    };
  };
  switch (cls.kind) {
    case "scenery":
      return { ...empty, note: SCENERY, readOnly: SCENERY };
    case "toy": {
      const [facts, drawn] = await Promise.all([toySequences(cls.index), view(render3dToy(cls.index, "main"), render3dPoses(cls.index))]);
      const sequences = Array.from({ length: 6 }, (_, slot) => ({
        slot,
        name: toySlotName(slot),
        pairs: facts.sequences.find((s) => s.index === slot)?.entries ?? [],
        field: false,
      }));
      return { ...empty, ...drawn, sequences };
    }
    case "battle": {
      const [answer, drawn] = await Promise.all([animSequences(id), view(render3dModel(id, "main"), render3dModelPoses(id))]);
      const sequences: Sequence[] = answer.table
        ? answer.table.slots.map((s) => ({ slot: s.index, name: `Sequence ${s.index}`, pairs: s.pairs, field: false }))
        : [{ slot: -1, name: "Every pose", pairs: everyPose(answer.poses), field: false }];
      const readOnly = answer.table ? answer.readOnly : [answer.readOnly, EVERY_POSE_NOTE].filter(Boolean).join(" ");
      return { ...empty, ...drawn, sequences, readOnly };
    }
    case "party": {
      const [sets, drawn] = await Promise.all([animField(id), view(render3dModel(id, "main"), render3dModelPoses(id))]);
      const set = sets[Math.min(chosenSet, sets.length - 1)];
      const sequences = (set?.animations ?? []).map((pairs, i) => ({ slot: i, name: `Animation ${i}`, pairs, field: true }));
      return { ...empty, ...drawn, sets, sequences, readOnly: PARTY_READ_ONLY };
    }
    case "npc": {
      const sets = (await animField(`npc/${cls.pack}`)).filter((s) => s.model === cls.model);
      if (sets.length === 0) return { ...empty, note: `No actor of npc/${cls.pack} uses this model, so it doesn't animate.`, readOnly: NPC_READ_ONLY };
      const set = sets[Math.min(chosenSet, sets.length - 1)];
      const sequences = set.animations.map((pairs, i) => ({ slot: i, name: `Animation ${i}`, pairs, field: true }));
      if (set.slot === null || set.chunk === null) return { ...empty, sets, sequences, note: `No chunk serves ${id}`, readOnly: NPC_READ_ONLY };
      const drawn = await view(render3dActor(set.chunk, cls.pack, set.slot, false), render3dActorPoses(cls.pack, set.slot));
      return { ...empty, ...drawn, sets, sequences, readOnly: NPC_READ_ONLY };
    }
  }
}

/** The Model page's tree of models, filtered; a typed id of a model outside it is offered too. */
function ModelPicker({ id, packs }: { id: string | null; packs: readonly NpcPack[] }) {
  const [filter, setFilter] = useState("");
  const tree = useMemo(() => modelTree(packs), [packs]);
  const shown = useMemo(() => filterModelTree(tree, filter), [tree, filter]);
  const f = filter.trim().toLowerCase();
  const typed = f && classifyModel(f).kind !== "scenery" && !shown.some((c) => [...c.items, ...c.folded].some((i) => i.id === f)) ? f : null;
  const open = (to: string) => navigate(href("/p/animations", { id: to }), { replace: true });
  const item = (i: Pick<ModelItem, "id" | "name">) => (
    <li key={i.id}>
      <button type="button" className={i.id === id ? "tex-item is-selected" : "tex-item"} aria-current={i.id === id ? "page" : undefined} title={i.id} onClick={() => open(i.id)}>
        {i.name}
        {i.name !== i.id && <span className="mono muted"> {i.id}</span>}
      </button>
    </li>
  );
  return (
    <nav className="card tex-tree" aria-label="Models">
      <input className="input" type="search" placeholder="Filter or type a model id" aria-label="Filter models" value={filter} onChange={(e) => setFilter(e.target.value)} />
      {typed && <ul>{item({ id: typed, name: typed })}</ul>}
      {shown.map((c) => {
        const items = [...c.items, ...c.folded];
        const holds = items.some((i) => i.id === id) || c.groups.some((g) => g.items.some((i) => i.id === id));
        return (
          <details key={`${c.key}-${f}`} open={c.open || holds}>
            <summary>{c.label}</summary>
            <ul>{items.map(item)}</ul>
            {c.groups.map((g) => (
              <details key={g.key} open={f !== "" || g.items.some((i) => i.id === id)}>
                <summary className="muted">{g.label}</summary>
                <ul>{g.items.map(item)}</ul>
              </details>
            ))}
          </details>
        );
      })}
    </nav>
  );
}

/** The 3D view: the posed model, the onion skin and the rest shape's ghost over it. */
function PoseView({
  id,
  mesh,
  poses,
  vertices,
  ghosts,
  psx,
  onion,
  ghost,
  frame,
  note,
  meshError,
  loading,
}: {
  id: string;
  mesh: Mesh | null;
  poses: PoseBlock | null;
  vertices: Int16Array | Float32Array | null;
  ghosts: Array<Int16Array | Float32Array>;
  psx: boolean;
  onion: boolean;
  ghost: boolean;
  frame: number;
  note: string | null;
  meshError: string | null;
  loading: boolean;
}) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const overlay = useRef<HTMLCanvasElement>(null);
  const [camera, setCamera] = useState<Orbit | null>(null);
  const [glError, setGlError] = useState<string | null>(null);
  const renderer = useRenderer(canvas, mesh, setGlError);
  const [size, setSize] = useState(0);
  useResized(canvas, () => setSize((n) => n + 1));
  const drag = useRef<{ x: number; y: number; from: Orbit } | null>(null);
  const edges = useMemo(() => (mesh ? meshEdges(mesh) : null), [mesh]);

  // A new mesh is framed as the Model page frames it, from the battle camera.
  useEffect(() => {
    if (!mesh) return;
    const f = fitCamera(mesh.bbox, FOCAL);
    setCamera({ target: f.target, yaw: BATTLE_CAM.yaw * DEG, pitch: BATTLE_CAM.pitch * DEG, distance: f.distance });
  }, [mesh]);

  useEffect(() => {
    const c = canvas.current, r = renderer.current, o = overlay.current;
    if (!c || !r || !camera || !mesh) return;
    const drawn = requestAnimationFrame(() => {
      fitCanvas(c);
      r.setOptions({ ...defaultOptions(), mode: psx ? "psx" : "full", dither: true, focal: FOCAL, background: BACKGROUND });
      r.camera = camera;
      r.setVertices(vertices);
      r.render();
      c.dataset.frame = String(frame);
      c.dataset.drawn = String(Number(c.dataset.drawn ?? "0") + 1);
      if (!o) return;
      o.width = c.clientWidth;
      o.height = c.clientHeight;
      const ctx = o.getContext("2d");
      if (!ctx || !edges) return;
      ctx.clearRect(0, 0, o.width, o.height);
      const project = projector(camera, (FOCAL * c.clientHeight) / 224, o.width, o.height);
      const stroke = (verts: Int16Array | Float32Array, colour: string) => {
        ctx.strokeStyle = colour;
        ctx.beginPath();
        for (let i = 0; i + 1 < edges.length; i += 2) {
          const at = (v: number) => project([verts[4 * v], verts[4 * v + 1], verts[4 * v + 2]]);
          const a = at(edges[i]), b = at(edges[i + 1]);
          if (!a || !b) continue;
          ctx.moveTo(a.x, a.y);
          ctx.lineTo(b.x, b.y);
        }
        ctx.stroke();
      };
      if (ghost) stroke(mesh.verts, "rgba(200, 200, 210, 0.45)");
      if (onion && ghosts.length === 2) {
        stroke(ghosts[0], "rgba(96, 165, 250, 0.7)");
        stroke(ghosts[1], "rgba(251, 146, 60, 0.7)");
      }
    });
    return () => cancelAnimationFrame(drawn);
  }, [camera, mesh, vertices, ghosts, psx, onion, ghost, edges, frame, size]);

  const onDown = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    if (e.button !== 0 || !camera) return;
    e.currentTarget.setPointerCapture(e.pointerId);
    drag.current = { x: e.clientX, y: e.clientY, from: camera };
  };
  const onMove = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    const d = drag.current;
    if (!d) return;
    setCamera(limitOrbit({ ...d.from, yaw: d.from.yaw + (e.clientX - d.x) * 0.01, pitch: d.from.pitch - (e.clientY - d.y) * 0.01 }));
  };
  useWheelDistance(canvas, setCamera, limitOrbit);

  const failed = meshError ?? glError;
  return (
    <div className="world-3d-stage anim-stage">
      <canvas ref={canvas} className={mesh ? "world-3d-canvas anim-canvas" : "world-3d-canvas anim-canvas is-empty"} role="img" aria-label={`${id} in 3D`} onPointerDown={onDown} onPointerMove={onMove} onPointerUp={() => (drag.current = null)} />
      <canvas ref={overlay} className={mesh ? "world-3d-overlay" : "world-3d-overlay is-empty"} aria-hidden="true" />
      {loading && (
        <p className="world-3d-note" role="status">
          <Spinner /> Reading {id}…
        </p>
      )}
      {!loading && note && <p className="world-3d-note">{note}</p>}
      {!loading && !note && failed && (
        <div className="world-3d-note" role="alert">
          <strong>{id} could not be drawn</strong>
          <span className="muted">{failed}</span>
        </div>
      )}
      {!loading && mesh && !poses && !failed && <p className="anim-badge muted">No pose block: the rest shape only</p>}
    </div>
  );
}

/** The pose import: the chosen files' dry run, then the import itself. */
function PoseImport({ id, paths, canSave, onClose, onDone }: { id: string; paths: string[]; canSave: string | null; onClose: () => void; onDone: (a: PoseImportAnswer) => void }) {
  const [dry, setDry] = useState<PoseImportAnswer | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    let live = true;
    animImportPoses(id, paths, true).then(
      (a) => live && setDry(a),
      (e) => live && setError(message(e)),
    );
    return () => {
      live = false;
    };
  }, [id, paths]);
  const run = async () => {
    setBusy(true);
    try {
      const done = await animImportPoses(id, paths, false);
      onDone(done);
    } catch (e) {
      setError(message(e));
    } finally {
      setBusy(false);
    }
  };
  const why = error ? "The dry run failed" : !dry ? "The dry run is still running" : canSave;
  const warning = dry && poseImportWarning(dry);
  const kept = dry && keptPosesText(dry);
  return (
    <Dialog
      title={`Import poses into ${id}`}
      description={poseSourceText(paths)}
      width={520}
      onClose={onClose}
      footer={
        <>
          <Button variant="ghost" onClick={onClose}>
            Cancel
          </Button>
          <Button variant="primary" disabled={why !== null || busy} title={why ?? undefined} onClick={() => void run()}>
            Import
          </Button>
        </>
      }
    >
      {!dry && !error && (
        <p className="muted" role="status">
          <Spinner /> Reading {isShapeKeySource(paths) ? "the shape keys" : `${paths.length} ${paths.length === 1 ? "frame" : "frames"}`}…
        </p>
      )}
      {error && <ErrorAlert title="Couldn't import the poses" message={error} />}
      {dry && (
        <div className="anim-report">
          <dl className="anim-facts">
            {poseImportRows(dry).map(([k, v], i) => (
              <div key={i}>
                <dt className="mono">{k}</dt>
                <dd>{v}</dd>
              </div>
            ))}
          </dl>
          {kept && <p className="muted">{kept}</p>}
          {dry.replaced.budgets.map((b) => (
            <div key={b.what} className="anim-budget" title={`${b.used} of ${b.cap} B`}>
              <span>{b.what}</span>
              <span className="anim-budget-bar">
                <span className={b.used > b.cap ? "is-over" : undefined} style={{ width: `${Math.min(100, b.cap > 0 ? (100 * b.used) / b.cap : 100)}%` }} />
              </span>
              <span className="mono">
                {b.used} / {b.cap} B
              </span>
            </div>
          ))}
          {warning && <p className="anim-warning">{warning}</p>}
        </div>
      )}
    </Dialog>
  );
}

type Prompt = { kind: "import" } | { kind: "export" } | null;

/** Animations: play a model's sequences, edit and save a battle sequence, bring poses in and out. */
export function AnimationsPage() {
  const { query } = useRoute();
  const { current, currentId, rev } = useStore(projectsStore);
  // What the listings know of the disc: the files its table holds and its
  // NPC packs' models (none until answered; a listing that fails holds nothing).
  const [files, setFiles] = useState<ReadonlySet<string> | null>(null);
  const [packs, setPacks] = useState<NpcPack[] | null>(null);
  useEffect(() => {
    let live = true;
    fsTable().then(
      (t) => live && setFiles(new Set(t.entries.map((e) => e.id))),
      () => live && setFiles(new Set()),
    );
    return () => {
      live = false;
    };
  }, []);
  useEffect(() => {
    let live = true;
    npcModels().then(
      (p) => live && setPacks(p),
      () => live && setPacks([]),
    );
    return () => {
      live = false;
    };
  }, [rev]);
  const playable = useMemo(() => (files && packs ? playableModels(files, packs, DEFAULT_ID) : null), [files, packs]);
  // Without a model in the address the page opens on the first one the disc
  // can play that reads, trying the next when one doesn't: none until the
  // listings are known, or when the disc holds none.
  const [unread, setUnread] = useState<ReadonlySet<string>>(() => new Set());
  const picked = query.get("id") ?? (playable ? firstReadable(unread, playable) : null);
  const id = picked ?? DEFAULT_ID;
  const cls = classifyModel(id);
  const [chosenSet, setChosenSet] = useState(0);
  const [load, setLoad] = useState<Load>({ state: "loading" });
  const [version, setVersion] = useState(0);
  const [selected, setSelected] = useState(0);
  const [entry, setEntry_] = useState<number | null>(null);
  const [frame, setFrame] = useState(0);
  const [playing, setPlaying] = useState(false);
  const [rate, setRate] = useState(1);
  const [loopOn, setLoopOn] = useState(true);
  const [psx, setPsx] = useState(true);
  const [onion, setOnion] = useState(false);
  const [ghost, setGhost] = useState(false);
  const [editable, setEditable] = useState(true);
  const [prompt, setPrompt] = useState<Prompt>(null);
  const [importing, setImporting] = useState<string[] | null>(null);
  const [saving, setSaving] = useState(false);
  const drafts = useRef(sequenceDrafts);
  drafts.current.scope(currentId);
  const [, setDraftTick] = useState(0);
  // Closing the window with a sequence edited but not saved asks first.
  const unsaved = !drafts.current.empty;
  useEffect(() => {
    if (!unsaved) return;
    const onUnload = (e: BeforeUnloadEvent) => e.preventDefault();
    window.addEventListener("beforeunload", onUnload);
    return () => window.removeEventListener("beforeunload", onUnload);
  }, [unsaved]);

  useEffect(() => {
    discSummary().then(
      (d) => setEditable(d?.release.editable ?? true),
      () => undefined,
    );
  }, []);
  useEffect(() => {
    setChosenSet(0);
    setSelected(0);
    setEntry_(null);
  }, [id]);
  useEffect(() => {
    let live = true;
    setLoad({ state: "loading" });
    setPlaying(false);
    if (picked === null) return;
    // A model the page picked itself that doesn't read or draw makes way for the next.
    const failed = () => query.get("id") === null && setUnread((u) => (u.has(id) ? u : new Set(u).add(id)));
    loadModel(id, chosenSet).then(
      (value) => {
        if (!live) return;
        setLoad({ state: "ready", value });
        if (value.mesh === null) failed();
      },
      (e) => {
        if (!live) return;
        setLoad({ state: "failed", message: message(e) });
        failed();
      },
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [picked, chosenSet, rev, version]);

  const loaded = load.state === "ready" ? load.value : null;
  // Opened without a model, and the disc holds none the page plays, or every one failed.
  const noneReads = query.get("id") === null && playable !== null && (playable.length === 0 || (load.state !== "loading" && playable.every((i) => unread.has(i))));
  // Opened without a model, the page is still going down its tree.
  const looking = query.get("id") === null && !noneReads && (load.state !== "ready" || load.value.mesh === null);
  const sequences = loaded?.sequences ?? [];
  const seq = sequences[Math.min(selected, sequences.length - 1)] ?? null;
  const saved = seq?.pairs ?? [];
  const draft = seq ? drafts.current.get(id, seq.slot) : undefined;
  const pairs = draft ?? saved;
  const changed = draft !== undefined && !samePairs(draft, saved);
  const line = useMemo(() => (seq?.field ? fieldTimeline(pairs) : sequenceTimeline(pairs)), [pairs, seq?.field]);
  const poseCount = loaded?.poses?.poses.length ?? 0;

  useEffect(() => {
    setFrame(0);
    setPlaying(false);
  }, [id, selected, chosenSet]);
  useEffect(() => setFrame((t) => Math.min(t, line.total)), [line.total]);

  // Playback: one frame every 1/30 s over the rate.
  const shownFrame = useRef(frame);
  shownFrame.current = frame;
  useEffect(() => {
    if (!playing) return;
    const timer = window.setInterval(() => {
      const next = nextFrame(line, shownFrame.current, loopOn);
      shownFrame.current = next.frame;
      setFrame(next.frame);
      if (next.stopped) setPlaying(false);
    }, frameMs(rate));
    return () => window.clearInterval(timer);
  }, [playing, rate, loopOn, line]);

  const mesh = loaded?.mesh ?? null;
  const block = loaded?.poses ?? null;
  const posedAt = useCallback(
    (t: number): Int16Array | Float32Array | null => {
      if (!mesh || !block) return null;
      const b = blendAt(line, t);
      if (b.current === null || b.target === null) return null;
      return applyPoses(mesh.verts as Int16Array, mesh.vertexCount, block, b.current, 256 - b.weight, b.target, b.weight, psx);
    },
    [mesh, block, line, psx],
  );
  const vertices = useMemo(() => posedAt(frame), [posedAt, frame]);
  const ghosts = useMemo(() => {
    if (!onion || !mesh) return [];
    const at = (t: number) => posedAt(Math.max(0, Math.min(line.total, t))) ?? mesh.verts;
    return [at(frame - ONION), at(frame + ONION)];
  }, [onion, mesh, posedAt, frame, line.total]);
  const blend = blendAt(line, frame);

  const canPlay = line.keys.length > 0 && line.total > 0 && mesh !== null;
  const togglePlay = useCallback(() => {
    if (!canPlay) return;
    setPlaying((p) => {
      if (!p && frame >= line.total) setFrame(0);
      return !p;
    });
  }, [canPlay, frame, line.total]);
  const step = useCallback(
    (by: number) => {
      setPlaying(false);
      setFrame((t) => stepFrame(line, t, by));
    },
    [line],
  );
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const t = e.target as HTMLElement | null;
      if (t && (t.closest("input, select, textarea, button, [role=dialog]") || t.isContentEditable)) return;
      if (e.key === " ") {
        e.preventDefault();
        togglePlay();
      } else if (e.key === ",") step(-1);
      else if (e.key === ".") step(1);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [togglePlay, step]);

  // What stops an edit, and what stops a save.
  const notReady = load.state === "loading" ? "The model is still loading" : load.state === "failed" ? "The model could not be read" : null;
  const editWhy = notReady ?? (!seq ? "No sequence is chosen" : loaded?.readOnly ? loaded.readOnly : !editable ? READ_ONLY_REASON : null);
  const saveWhy = editWhy ?? (current === null ? NO_PROJECT : !changed ? "Nothing changed in this sequence" : null);
  const importWhy =
    cls.kind === "scenery" ? SCENERY : (notReady ?? (cls.kind === "party" || cls.kind === "npc" || loaded?.readOnly ? (loaded?.readOnly ?? "This model is read only") : !editable ? READ_ONLY_REASON : null));
  const exportWhy = cls.kind === "scenery" ? SCENERY : cls.kind === "npc" ? POSE_EXPORT_NEEDS_FILE : (notReady ?? (!block ? "This model has no pose block" : null));

  const edit = (next: Pair[], nextEntry: number | null = entry) => {
    if (!seq) return;
    drafts.current.set(id, seq.slot, next, saved);
    setDraftTick((n) => n + 1);
    setEntry_(nextEntry);
    setPlaying(false);
  };
  const keyEntry = entry !== null && entry < pairs.length && pairs[entry][0] !== LOOP_MARKER ? entry : null;

  const save = async () => {
    if (!seq || saveWhy) return;
    setSaving(true);
    try {
      const done = await animSetSequence(id, seq.slot, pairs);
      if (done.project) setCurrentProject(done.project);
      drafts.current.drop(id, seq.slot);
      setVersion((v) => v + 1);
      const text = saveText(done.written, id);
      notify({ tone: "success", title: text.title, detail: text.detail, duration: 6000 });
    } catch (e) {
      notify({ tone: "danger", title: "Couldn't save the sequence", detail: message(e), duration: 8000 });
    } finally {
      setSaving(false);
    }
  };

  const runExport = async (path: string) => {
    try {
      const done = await animExportPoses(id, path);
      const text = poseExportText(done.files, done.poses);
      notify({ tone: "success", title: text.title, detail: text.detail, duration: 8000 });
    } catch (e) {
      notify({ tone: "danger", title: "Couldn't export the poses", detail: message(e), duration: 8000 });
    }
  };
  const startExport = async () => {
    try {
      const path = await shell.dialogSave(exportFileName(id), `Export the poses of ${id}`);
      if (path) await runExport(path);
    } catch (e) {
      if (isDialogUnavailable(toCommandError(e))) setPrompt({ kind: "export" });
      else notify({ tone: "danger", title: "Couldn't export the poses", detail: message(e), duration: 8000 });
    }
  };
  const startImport = async () => {
    try {
      const picked = await shell.dialogOpen({ title: `Import poses into ${id}`, multiple: true, directory: false, filters: [{ name: "Pose frames", extensions: ["obj", "gltf", "glb"] }] });
      const paths = picked === null ? [] : Array.isArray(picked) ? picked : [picked];
      if (paths.length > 0) setImporting(paths);
    } catch (e) {
      if (isDialogUnavailable(toCommandError(e))) setPrompt({ kind: "import" });
      else notify({ tone: "danger", title: "Couldn't import the poses", detail: message(e), duration: 8000 });
    }
  };
  const imported = (a: PoseImportAnswer & { project?: unknown }) => {
    setImporting(null);
    if (a.project) setCurrentProject(a.project as Parameters<typeof setCurrentProject>[0]);
    setVersion((v) => v + 1);
    const text = poseImportDone(a, id);
    notify({ tone: "success", title: text.title, detail: text.detail, duration: 8000 });
  };

  const missing = loaded ? missingPoseText(sequences.map((s) => s.pairs), poseCount) : null;
  const maxDelta = Math.max(1, ...(block?.poses.map((p) => p.maxDelta) ?? [1]));
  const blendMode = psx ? "Integer blend, same rounding as the game" : "Clean · float blend, no >>12 truncation";
  const isField = seq?.field ?? false;

  return (
    <main className="page anim-page">
      <header className="page-header">
        <h1>Animations</h1>
      </header>
      <div className="tex-body">
        {/* With no model the page can play, no item of the tree is the chosen one. */}
        <ModelPicker id={noneReads ? null : picked} packs={packs ?? BUILTIN_PACKS} />
        <section className="tex-main" aria-label="Animation" aria-busy={looking}>
          <div className="card anim-view-card">
            <div className="card-head">
              <h2>{noneReads ? "No model to play" : (picked ?? "Finding a model to play…")}</h2>
              {!noneReads && picked !== null && <span className="badge badge-muted">{cls.kind}</span>}
            </div>
            <div className="anim-toolbar">
              <div className="anim-seg" role="radiogroup" aria-label="Render mode">
                {([true, false] as const).map((m) => (
                  <button key={String(m)} type="button" role="radio" aria-checked={psx === m} className={psx === m ? "is-on" : undefined} onClick={() => setPsx(m)}>
                    {m ? "PSX accurate" : "Clean"}
                  </button>
                ))}
              </div>
              <Switch checked={onion} onChange={setOnion} label="Onion skin" disabledReason={mesh && block ? null : "No posed model to compare"} />
              <Switch checked={ghost} onChange={setGhost} label="Base mesh ghost" disabledReason={mesh ? null : "No model is drawn"} />
              <Button onClick={() => void startImport()} disabled={importWhy !== null} title={importWhy ?? undefined}>
                Import poses…
              </Button>
              <Button onClick={() => void startExport()} disabled={exportWhy !== null} title={exportWhy ?? undefined}>
                Export poses
              </Button>
            </div>
            {prompt && (
              <PathPrompt
                label={prompt.kind === "export" ? "Type the path of the OBJ to write" : "Type the path of a pose frame or glTF"}
                submitLabel={prompt.kind === "export" ? "Export" : "Read"}
                onCancel={() => setPrompt(null)}
                onSubmit={(path) => {
                  const p = prompt;
                  setPrompt(null);
                  if (p.kind === "export") void runExport(path);
                  else setImporting([path]);
                }}
              />
            )}
            {noneReads ? (
              <ErrorAlert
                title="None of this disc's models can be played."
                message={playable?.length === 0 ? "The disc holds no model file the page plays, and no NPC model that an actor uses in a chunk." : "The page tried every model the disc holds that it plays, and none of them reads or draws."}
                details={playable?.length === 0 ? `${files?.size ?? 0} files · ${packs?.filter((p) => !p.error).length ?? 0} NPC packs` : load.state === "failed" ? `${id} · ${load.message}` : loaded?.meshError ? `${id} · ${loaded.meshError}` : id}
              />
            ) : (
              load.state === "failed" && <ErrorAlert title={`Couldn't read ${id}`} message={load.message} />
            )}
            {/* With no model to play there is no view: the sentence above is the page's content. */}
            {!noneReads && (
              <PoseView
                id={picked ?? "the model list"}
                mesh={mesh}
                poses={block}
                vertices={vertices}
                ghosts={ghosts}
                psx={psx}
                onion={onion}
                ghost={ghost}
                frame={frame}
                note={loaded?.note ?? null}
                meshError={loaded?.meshError ?? null}
                loading={load.state === "loading"}
              />
            )}
            <div className="anim-transport">
              <Button variant="primary" onClick={togglePlay} disabled={!canPlay} title={canPlay ? "Space" : "This sequence has no frames to play"} aria-keyshortcuts="Space">
                {playing ? "Pause" : "Play"}
              </Button>
              <Button onClick={() => step(-1)} disabled={!canPlay} title={canPlay ? "Previous frame (,)" : "This sequence has no frames to play"} aria-label="Previous frame">
                ‹
              </Button>
              <Button onClick={() => step(1)} disabled={!canPlay} title={canPlay ? "Next frame (.)" : "This sequence has no frames to play"} aria-label="Next frame">
                ›
              </Button>
              <label className="anim-rate">
                Rate{" "}
                <select className="input" value={rate} aria-label="Rate" onChange={(e) => setRate(Number(e.target.value))}>
                  {RATES.map((r) => (
                    <option key={r} value={r}>
                      {r}×
                    </option>
                  ))}
                </select>
              </label>
              <Switch checked={loopOn} onChange={setLoopOn} label="Loop on" disabledReason={line.loop === null ? "This sequence doesn't loop" : null} />
              <input
                className="anim-scrub"
                type="range"
                min={0}
                max={Math.max(0, line.total)}
                value={frame}
                aria-label="Frame"
                disabled={!canPlay}
                title={canPlay ? undefined : "This sequence has no frames to play"}
                onChange={(e) => {
                  setPlaying(false);
                  setFrame(Number(e.target.value));
                }}
              />
            </div>
            <div className="anim-keys" aria-hidden="true">
              {line.keys.map((k, i) => (
                <span key={i} className={i === blend.key ? "anim-key is-current" : "anim-key"} style={{ flexGrow: Math.max(1, k.frames) }}>
                  P{k.pose}
                </span>
              ))}
            </div>
            <p className="anim-status mono" role="status">
              frame {frame} / {line.total}
              {blend.current !== null && ` · P${blend.current}${blend.target !== blend.current ? ` → P${blend.target} ${blend.weight}/256` : ""}`} · {psx ? "PSX accurate · " : ""}
              {blendMode}
            </p>
          </div>
          <div className="tex-side">
            <div className="card">
              <h3 className="section-title">{isField || cls.kind === "party" || cls.kind === "npc" ? "Field animations" : "Sequences"}</h3>
              {loaded && loaded.sets.length > 1 && (
                <label className="anim-set">
                  Set{" "}
                  <select className="input" value={chosenSet} onChange={(e) => setChosenSet(Number(e.target.value))} aria-label="Field set">
                    {loaded.sets.map((s, i) => (
                      <option key={i} value={i}>
                        {fieldSetLabel(s, cls.kind === "npc")}
                      </option>
                    ))}
                  </select>
                </label>
              )}
              {load.state === "loading" && <p className="muted">Reading the sequences…</p>}
              {loaded && sequences.length === 0 && <p className="muted">{loaded.note ?? "This model has no sequences."}</p>}
              <ul className="anim-list">
                {sequences.map((s, i) => {
                  const shown = drafts.current.get(id, s.slot) ?? s.pairs;
                  return (
                    <li key={`${s.slot}-${i}`}>
                      <button type="button" className={i === selected ? "tex-item anim-seq is-selected" : "tex-item anim-seq"} aria-pressed={i === selected} onClick={() => (setSelected(i), setEntry_(null))}>
                        <span>
                          {s.slot >= 0 && !s.field ? `${s.slot} · ` : ""}
                          {s.name}
                          {drafts.current.get(id, s.slot) ? " •" : ""}
                        </span>
                        <span className="muted">{sequenceSummary(shown, s.field)}</span>
                      </button>
                    </li>
                  );
                })}
              </ul>
              {loaded?.readOnly && cls.kind !== "scenery" && <p className="anim-readonly muted">{loaded.readOnly}</p>}
            </div>
            {seq && (
              <div className="card">
                <h3 className="section-title">{seq.field ? "Steps" : "Entries"}</h3>
                <ol className="anim-entries" start={0}>
                  {pairs.map(([pose, speed], i) => (
                    <li key={i}>
                      <button
                        type="button"
                        className={i === keyEntry ? "tex-item anim-entry is-selected" : "tex-item anim-entry"}
                        aria-pressed={i === keyEntry}
                        aria-label={pose === LOOP_MARKER ? `Entry ${i}: loop to entry ${speed}` : `Entry ${i}: P${pose} speed ${speed}`}
                        disabled={pose === LOOP_MARKER}
                        title={pose === LOOP_MARKER ? "The loop marker: playback goes on at this entry" : undefined}
                        onClick={() => {
                          setEntry_(i);
                          const k = line.keys.find((key) => key.entry === i);
                          if (k) {
                            setPlaying(false);
                            setFrame(k.start);
                          }
                        }}
                      >
                        <span className="mono">{i}</span>
                        {pose === LOOP_MARKER ? <span>loop → entry {speed}</span> : <span>P{pose}</span>}
                        {pose !== LOOP_MARKER && (
                          <span className="mono muted">
                            speed {speed} · 0x{hex2(speed)}
                          </span>
                        )}
                      </button>
                    </li>
                  ))}
                </ol>
                {!seq.field && (
                  <>
                    <div className="anim-edit">
                      <label>
                        Pose
                        <input
                          className="input"
                          type="number"
                          min={0}
                          max={poseCount}
                          value={keyEntry !== null ? pairs[keyEntry][0] : ""}
                          disabled={editWhy !== null || keyEntry === null}
                          title={editWhy ?? (keyEntry === null ? "Pick an entry first" : `0 to ${poseCount}`)}
                          onChange={(e) => keyEntry !== null && edit(setEntry(pairs, keyEntry, Number(e.target.value), pairs[keyEntry][1], poseCount))}
                        />
                      </label>
                      <label>
                        Speed
                        <input
                          className="input"
                          type="number"
                          min={0}
                          max={255}
                          value={keyEntry !== null ? pairs[keyEntry][1] : ""}
                          disabled={editWhy !== null || keyEntry === null}
                          title={editWhy ?? (keyEntry === null ? "Pick an entry first" : "0 to 255; 0 stands and ends the sequence")}
                          onChange={(e) => keyEntry !== null && edit(setEntry(pairs, keyEntry, pairs[keyEntry][0], Number(e.target.value), poseCount))}
                        />
                      </label>
                      <span className="mono muted">{keyEntry !== null ? `0x${hex2(pairs[keyEntry][1])}` : ""}</span>
                    </div>
                    <div className="anim-edit-buttons">
                      <Button
                        disabled={editWhy !== null}
                        title={editWhy ?? undefined}
                        onClick={() => {
                          const next = addEntry(pairs, keyEntry);
                          edit(next.pairs, next.selected);
                        }}
                      >
                        Add entry
                      </Button>
                      <Button
                        disabled={editWhy !== null || keyEntry === null || !canRemove(pairs)}
                        title={editWhy ?? (keyEntry === null ? "Pick an entry first" : !canRemove(pairs) ? "A sequence keeps at least one entry" : undefined)}
                        onClick={() => {
                          if (keyEntry === null) return;
                          const next = removeEntry(pairs, keyEntry);
                          edit(next.pairs, next.selected);
                        }}
                      >
                        Remove
                      </Button>
                      <Button disabled={!changed} title={changed ? undefined : "Nothing changed in this sequence"} onClick={() => edit(saved.map((p) => [p[0], p[1]] as Pair), null)}>
                        Revert
                      </Button>
                      <Button variant="primary" disabled={saveWhy !== null || saving} title={saveWhy ?? undefined} onClick={() => void save()}>
                        {saving ? "Saving…" : "Save"}
                      </Button>
                    </div>
                  </>
                )}
              </div>
            )}
            <div className="card">
              <h3 className="section-title">Poses · morph targets</h3>
              {block ? (
                <>
                  <div className="anim-poses" title="Largest vertex move per pose, model units">
                    {block.poses.map((p, i) => (
                      <span key={i} className={blend.current === i + 1 || blend.target === i + 1 ? "anim-pose is-on" : "anim-pose"} style={{ height: `${Math.max(4, (100 * p.maxDelta) / maxDelta)}%` }} title={`P${i + 1} · ${p.maxDelta} units`} />
                    ))}
                  </div>
                  <p className="muted">
                    {block.poses.length} poses · {poseCoverText(block.poses, block.vertices)}
                  </p>
                </>
              ) : (
                <p className="muted">{load.state === "loading" ? "Reading the poses…" : "No pose block."}</p>
              )}
              {missing && <p className="anim-warning">{missing}</p>}
            </div>
          </div>
        </section>
      </div>
      {importing && <PoseImport id={id} paths={importing} canSave={current === null ? NO_PROJECT : null} onClose={() => setImporting(null)} onDone={imported} />}
    </main>
  );
}
