import { useEffect, useMemo, useRef, useState } from "react";
import { sceneCatalog, sceneCreate, sceneDelete, scenePlay, sceneProjectList, sceneRetrigger, sceneUiImage, worldLayers, type ProjectScene } from "../ipc/commands";
import { render3dActor, render3dActorPoses, type Picture } from "../ipc/textures";
import { toCommandError } from "../ipc/errors";
import { countOf } from "../logic/eventPacks";
import { formatFlag } from "../logic/flagList";
import { cueText, DEFAULT_NAMES, endingText, flagChanges, flagListText, parseAnswerList, parseFlagList, poseText, readPlayback, sceneTitle, type Frame, type PackScene, type PackScenes, type Playback, type PlayReport } from "../logic/scenePlayback";
import { cameraView, facingTurn, poseMix, seenActors, stickNote, type ActorLook, type SeenActor } from "../logic/sceneActors";
import { applyPoses, decodeMesh, decodePoses, defaultOptions, Renderer, type Instance, type Mesh, type PoseBlock } from "../render3d";
import {
  cameraWedge,
  clampToView,
  facingStep,
  fadeVeil,
  frameGround,
  groundBox,
  groundGrid,
  labelY,
  menuPlace,
  pillarColumn,
  placeOnView,
  plateShift,
  projectPoint,
  showsLine,
  textGlyphs as glyphsOfText,
  typedGlyphs,
  VIEW_HEIGHT,
  VIEW_WIDTH,
  walkHeights,
  windowPicturePlace,
  type Framing,
} from "../logic/sceneView";
import { textGlyphs } from "../ipc/text";
import { pictureCanvas } from "../components/pictureCanvas";
import { href, navigate, useRoute } from "../router";
import { projectsStore, setCurrentProject } from "../stores/projects";
import { useStore } from "../stores/store";
import { Button, ErrorAlert, Spinner, Switch } from "../components/ui";
import { sharedAudioContext } from "../logic/cueAudio";
import { PLAYBACK_LABEL } from "../logic/cuePlayback";
import { readSceneSounds, SceneSoundPlayer, type CueOutcome, type SceneSounds } from "../logic/sceneAudio";
import { frameAt, FRAMES_PER_SECOND, planLine, SceneCueSchedule, type CuePlan } from "../logic/sceneSound";
import "./Build.css";
import "./Scenes.css";

interface Failure {
  message: string;
  code: string;
}

const failure = (e: unknown): Failure => {
  const err = toCommandError(e);
  return { message: err.message, code: err.code };
};

function SceneRow({ pack, scene, selected }: { pack: number; scene: PackScene; selected: boolean }) {
  return (
    <li>
      <button
        type="button"
        className={`scene-row${selected ? " is-selected" : ""}`}
        aria-pressed={selected}
        onClick={() => navigate(href("/p/scenes", { pack: String(pack), slot: String(scene.slot) }))}
      >
        <span className="scene-row-title">{sceneTitle(scene)}</span>
        <span className="muted">
          npc/{pack} · actor {scene.slot} · chunk {scene.chunk} · {scene.kind === "talk" ? "talk" : `spot (${scene.x}, ${scene.z})`}
          {scene.added && " · added"}
          {scene.removed && " · taken out"}
        </span>
      </button>
    </li>
  );
}

// The box pictures are the same for the whole session: one per style and
// speaker, and the system font's glyph sheet once.
const boxCache = new Map<string, Promise<Picture>>();
function boxPicture(style: number, speaker: string | null): Promise<Picture> {
  const key = `${style}:${speaker ?? ""}`;
  let p = boxCache.get(key);
  if (!p) {
    p = sceneUiImage(style, speaker);
    boxCache.set(key, p);
    p.catch(() => boxCache.delete(key));
  }
  return p;
}
let sheetCache: Promise<Picture> | null = null;
function glyphSheet(): Promise<Picture> {
  if (!sheetCache) {
    const p = textGlyphs();
    sheetCache = p;
    p.catch(() => {
      if (sheetCache === p) sheetCache = null;
    });
  }
  return sheetCache;
}

/** Mark colours: the Knight, Baby, then every other actor. */
const MARK_COLOURS = ["#4f8ff7", "#f0a030", "#3fbf6f"];
const markColour = (i: number) => MARK_COLOURS[Math.min(i, 2)];
const PILLAR_COLOUR = "#fff3b0";
/** The camera view's ground grid. */
const GRID_COLOUR = "#3a4a66";

interface ScreenPictures {
  key: string;
  frame: HTMLCanvasElement | null;
  plate: HTMLCanvasElement | null;
  sheet: HTMLCanvasElement | null;
}

function drawSceneFrame(ctx: CanvasRenderingContext2D, framing: Framing, frame: Frame, names: string[]) {
  ctx.imageSmoothingEnabled = false;
  ctx.font = "9px sans-serif";
  ctx.fillStyle = "#1b2230";
  ctx.fillRect(0, 0, VIEW_WIDTH, VIEW_HEIGHT);
  // A ground grid every 128 units, so distances read at a glance.
  const step = 128 * framing.scale;
  if (step >= 6) {
    ctx.strokeStyle = "#2a3344";
    ctx.lineWidth = 1;
    const o = placeOnView(framing, 0, 0);
    ctx.beginPath();
    for (let x = ((o.px % step) + step) % step; x < VIEW_WIDTH; x += step) {
      ctx.moveTo(Math.round(x) + 0.5, 0);
      ctx.lineTo(Math.round(x) + 0.5, VIEW_HEIGHT);
    }
    for (let y = ((o.py % step) + step) % step; y < VIEW_HEIGHT; y += step) {
      ctx.moveTo(0, Math.round(y) + 0.5);
      ctx.lineTo(VIEW_WIDTH, Math.round(y) + 0.5);
    }
    ctx.stroke();
  }
  // What the camera sees: two edges from its eye, long enough to cross the view.
  const wedge = cameraWedge(frame.camera);
  if (wedge) {
    const eye = placeOnView(framing, wedge.x, wedge.z);
    const reach = 8192;
    ctx.strokeStyle = "#8a94a8";
    ctx.setLineDash([4, 3]);
    ctx.lineWidth = 1;
    ctx.beginPath();
    for (const d of [wedge.left, wedge.ahead, wedge.right]) {
      const far = placeOnView(framing, wedge.x + d.x * reach, wedge.z + d.z * reach);
      ctx.moveTo(eye.px, eye.py);
      ctx.lineTo(far.px, far.py);
    }
    ctx.stroke();
    ctx.setLineDash([]);
    // The eye itself, held at the view's edge when it stands outside.
    const mark = clampToView(eye.px, eye.py, 5);
    ctx.fillStyle = "#8a94a8";
    ctx.fillRect(mark.px - 4, mark.py - 4, 8, 8);
    ctx.fillStyle = "#cbd5e1";
    const word = mark.inside ? "camera" : "camera (farther)";
    const w = ctx.measureText(word).width;
    ctx.fillText(word, mark.px + 7 + w <= VIEW_WIDTH - 2 ? mark.px + 7 : mark.px - 7 - w, Math.max(10, mark.py - 4));
  }
  if (frame.pillar) {
    const p = frame.pillarAt;
    const c = placeOnView(framing, p.x, p.z);
    ctx.strokeStyle = PILLAR_COLOUR;
    ctx.lineWidth = 2;
    ctx.beginPath();
    ctx.arc(c.px, c.py, Math.max(3, p.radius * framing.scale), 0, 2 * Math.PI);
    ctx.stroke();
  }
  const marks: { actor: number; px: number; py: number }[] = [];
  // Name labels already drawn: a label that would cover one moves down a line.
  const labels: { x: number; y: number; w: number }[] = [];
  ctx.font = "9px sans-serif";
  // Others first, so the Knight and Baby stay on top.
  const order = frame.actors.map((_, i) => i).reverse();
  for (const i of order) {
    const a = frame.actors[i];
    if (!a.visible) continue;
    const { px, py } = placeOnView(framing, a.x, a.z);
    const { dx, dy } = facingStep(a.facing);
    ctx.strokeStyle = "#e2e8f0";
    ctx.lineWidth = 2;
    ctx.beginPath();
    ctx.moveTo(px, py);
    ctx.lineTo(px + dx * 10, py + dy * 10);
    ctx.stroke();
    ctx.fillStyle = markColour(i);
    ctx.beginPath();
    ctx.arc(px, py, 5, 0, 2 * Math.PI);
    ctx.fill();
    marks.push({ actor: i, px, py });
  }
  // Names go on after every mark, so no mark covers one; the Knight and Baby pick their lines first.
  ctx.fillStyle = "#cbd5e1";
  for (const { actor, px, py } of [...marks].reverse()) {
    const text = names[actor] ?? `Actor ${actor}`;
    const w = ctx.measureText(text).width;
    const y = labelY(labels, px + 7, py - 4, w);
    labels.push({ x: px + 7, y, w });
    ctx.fillText(text, px + 7, y);
  }
  return marks;
}

/** An actor's model with its pose frames. */
interface ActorModel {
  mesh: Mesh;
  poses: PoseBlock;
}

/** The actors' models of one playback: how each actor is drawn, and the models that read. */
interface ActorModels {
  key: string;
  looks: ActorLook[];
  models: (ActorModel | null)[];
}

const readError = (e: unknown) => (e instanceof Error && !("code" in e) ? e.message : toCommandError(e).message);

/** Reads the model and pose frames of every actor that has a model; one that can't be read stays a stick. */
function useActorModels(pack: number, report: PlayReport): ActorModels {
  const key = `${pack}:${report.chunk}:${report.actors.map((a) => `${a.record}${a.model ? "" : "-"}`).join(",")}`;
  const waiting = (): ActorModels => ({
    key,
    looks: report.actors.map((a) => (a.model ? { kind: "stick", why: "loading" } : { kind: "stick", why: "none" })),
    models: report.actors.map(() => null),
  });
  const [got, setGot] = useState<ActorModels>(waiting);
  useEffect(() => {
    let live = true;
    const next = waiting();
    setGot(next);
    Promise.all(
      report.actors.map(async (a, i) => {
        if (!a.model) return;
        try {
          const [mesh, poses] = await Promise.all([render3dActor(report.chunk, pack, a.record, false), render3dActorPoses(pack, a.record)]);
          next.models[i] = { mesh: decodeMesh(mesh), poses: decodePoses(poses) };
          next.looks[i] = { kind: "model" };
        } catch (e) {
          next.looks[i] = { kind: "stick", why: "unread", message: readError(e) };
        }
      }),
    ).then(() => live && setGot({ ...next }));
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  return got.key === key ? got : waiting();
}

/** The offscreen canvas the page renderer draws the posed models on, at the 320 × 224 the game projects to. */
interface ModelLayer {
  canvas: HTMLCanvasElement;
  renderer: Renderer;
  /** The instances shown, one per modelled actor, and which actors and models they are. */
  instances: Instance[];
  shown: string;
  models: (ActorModel | null)[] | null;
}

const LAYER_HEIGHT = 224;

function makeModelLayer(): ModelLayer | string {
  const canvas = document.createElement("canvas");
  canvas.width = VIEW_WIDTH;
  canvas.height = LAYER_HEIGHT;
  try {
    return { canvas, renderer: new Renderer(canvas), instances: [], shown: "", models: null };
  } catch (e) {
    return e instanceof Error ? e.message : String(e);
  }
}

/** Draws the modelled actors posed as the frame records them, through its camera; false when its camera can't be used. */
function drawModels(layer: ModelLayer, frame: Frame, seen: SeenActor[], models: (ActorModel | null)[]): boolean {
  const view = cameraView(frame.camera);
  if (!view) return false;
  const r = layer.renderer;
  const shown = seen.map((s) => s.i).join(",");
  if (shown !== layer.shown || models !== layer.models) {
    layer.instances = seen.map((s) => ({ mesh: models[s.i]!.mesh, position: [0, 0, 0], rotY: 0 }));
    r.setInstances(layer.instances);
    layer.shown = shown;
    layer.models = models;
  }
  seen.forEach((s, k) => {
    const { mesh, poses } = models[s.i]!;
    layer.instances[k].position = [s.actor.x, s.actor.y, s.actor.z];
    layer.instances[k].rotY = facingTurn(s.actor.facing);
    const m = poseMix(s.actor);
    r.setVertices(applyPoses(mesh.verts as Int16Array, mesh.vertexCount, poses, m.a, m.wa, m.b, m.wb, true), k);
  });
  r.view = view;
  r.setOptions({ ...defaultOptions(), mode: "psx", dither: true, focal: frame.camera.projection, clear: "transparent" });
  r.render();
  return true;
}

/** The world through the frame's camera, then the screen's own layers where the game draws them. */
function drawCameraFrame(
  ctx: CanvasRenderingContext2D,
  frame: Frame,
  report: Playback["report"],
  pics: ScreenPictures | null,
  heights: Int16Array | null,
  actors: { looks: ActorLook[]; models: (ActorModel | null)[]; layer: ModelLayer | null },
) {
  const cam = frame.camera;
  ctx.imageSmoothingEnabled = false;
  ctx.globalAlpha = 1;
  ctx.fillStyle = "#141a24";
  ctx.fillRect(0, 0, VIEW_WIDTH, VIEW_HEIGHT);
  ctx.save();
  ctx.translate(frame.shakeX, frame.shakeY);
  // The ground around the Knight every 128 units, on the ground's heights, in
  // pieces of one cell so the parts behind the camera drop out.
  const knight = frame.actors[0];
  let pieces = 0;
  if (knight) {
    ctx.strokeStyle = GRID_COLOUR;
    ctx.lineWidth = 1;
    ctx.beginPath();
    for (const [x0, y0, z0, x1, y1, z1] of groundGrid(heights, knight.x, knight.z, knight.y)) {
      const a = projectPoint(cam, x0, y0, z0);
      const b = projectPoint(cam, x1, y1, z1);
      if (!a || !b) continue;
      ctx.moveTo(a.x, a.y);
      ctx.lineTo(b.x, b.y);
      pieces++;
    }
    ctx.stroke();
  }
  if (frame.pillar) {
    const col = pillarColumn(cam, frame.pillarAt);
    if (col) {
      ctx.globalAlpha = Math.min(0.8, 0.3 + frame.pillarAt.dim / 512);
      ctx.fillStyle = PILLAR_COLOUR;
      ctx.fillRect(col.x - col.half, col.top, 2 * col.half, col.bottom - col.top);
      ctx.globalAlpha = 1;
    }
  }
  // Actors with a model: posed, drawn by the page renderer in the game's depth order, laid over the ground.
  const seen = seenActors(frame, actors.looks);
  const modelled = actors.layer ? seen.filter((s) => s.model && actors.models[s.i]) : [];
  const posed = modelled.length > 0 && actors.layer !== null && drawModels(actors.layer, frame, modelled, actors.models);
  const asModel = new Set(posed ? modelled.map((s) => s.i) : []);
  // The models go on in one layer: sticks behind the nearest model go under it, the others over it.
  const nearestModel = posed ? modelled[modelled.length - 1].feet.depth : -Infinity;
  ctx.font = "9px sans-serif";
  ctx.lineCap = "round";
  // The others as sticks, farthest first, so nearer ones cover them. Names go
  // on after every actor is drawn, beside its column, so no nearer actor covers them.
  const names: { name: string; x: number; y: number }[] = [];
  let layered = !posed;
  for (const { actor: a, i, feet } of seen) {
    if (!layered && feet.depth <= nearestModel) {
      ctx.drawImage(actors.layer!.canvas, 0, 0);
      layered = true;
    }
    const head = projectPoint(cam, a.x, a.y - 96, a.z) ?? feet;
    const width = Math.max(2, (40 * cam.projection) / feet.depth);
    if (!asModel.has(i)) {
      ctx.strokeStyle = markColour(i);
      ctx.lineWidth = width;
      ctx.beginPath();
      ctx.moveTo(feet.x, feet.y);
      ctx.lineTo(head.x, head.y);
      ctx.stroke();
    }
    names.push({ name: report.actors[i]?.name ?? `Actor ${i}`, x: head.x + width / 2 + 3, y: head.y - 2 });
  }
  if (!layered) ctx.drawImage(actors.layer!.canvas, 0, 0);
  const labels: { x: number; y: number; w: number }[] = [];
  ctx.fillStyle = "#cbd5e1";
  for (const n of names.reverse()) {
    const w = ctx.measureText(n.name).width;
    const y = labelY(labels, n.x, n.y, w);
    labels.push({ x: n.x, y, w });
    ctx.fillText(n.name, n.x, y);
  }
  ctx.restore();

  // The screen's layers: box, name plate, typed text, menu, cursor.
  const place = windowPicturePlace(frame);
  if (place && pics?.frame) ctx.drawImage(pics.frame, place.x, place.y, place.w, place.h);
  const shift = plateShift(frame);
  if (shift && pics?.plate) ctx.drawImage(pics.plate, shift.dx, shift.dy);
  const sheet = pics?.sheet ?? null;
  const glyphs = frame.page >= 0 ? typedGlyphs(report.pages[frame.page], frame.glyphs) : [];
  if (sheet) for (const g of glyphs) ctx.drawImage(sheet, g.sx, g.sy, g.w, 12, g.x, g.y, g.w, 12);
  const entries = frame.menu >= 0 ? report.menus[frame.menu] : undefined;
  if (entries) {
    const m = menuPlace(entries, frame.style);
    ctx.fillStyle = "rgba(16, 24, 64, 0.85)";
    ctx.fillRect(m.x, m.y, m.w, m.h);
    ctx.strokeStyle = "#d8dcf0";
    ctx.lineWidth = 1;
    ctx.strokeRect(m.x + 0.5, m.y + 0.5, m.w - 1, m.h - 1);
    entries.forEach((e, k) => {
      if (sheet) for (const g of glyphsOfText(e, m.rows[k].x, m.rows[k].y)) ctx.drawImage(sheet, g.sx, g.sy, g.w, 12, g.x, g.y, g.w, 12);
    });
    const row = m.rows[Math.min(frame.menuCursor, entries.length - 1)];
    if (row) pointer(ctx, row.x - 12, row.y + 2, "right");
  }
  if (frame.cursor) pointer(ctx, frame.cursorAt.x, frame.cursorAt.y, "down");
  const veil = fadeVeil(frame.fade);
  if (veil) {
    ctx.globalAlpha = veil.alpha;
    ctx.fillStyle = veil.colour;
    ctx.fillRect(0, 0, VIEW_WIDTH, VIEW_HEIGHT);
    ctx.globalAlpha = 1;
  }
  return {
    glyphs: sheet ? glyphs.length : 0,
    menu: entries ? entries.length : 0,
    pieces,
    models: seen.filter((s) => asModel.has(s.i)).map((s) => s.i),
    sticks: seen.filter((s) => !asModel.has(s.i)).map((s) => s.i),
  };
}

/** A small white triangle: the menu's pointer or the box's "press on" cursor. */
function pointer(ctx: CanvasRenderingContext2D, x: number, y: number, way: "right" | "down") {
  ctx.fillStyle = "#ffffff";
  ctx.beginPath();
  if (way === "right") {
    ctx.moveTo(x, y);
    ctx.lineTo(x + 7, y + 4);
    ctx.lineTo(x, y + 8);
  } else {
    ctx.moveTo(x, y);
    ctx.lineTo(x + 8, y);
    ctx.lineTo(x + 4, y + 6);
  }
  ctx.closePath();
  ctx.fill();
}

/** The frame twice: from above, with each seen actor's mark and the camera's field of view; and as the game's camera sees it, with the screen's layers. */
function SceneCanvas({ pack, playback, at, frame }: { pack: number; playback: Playback; at: number; frame: Frame }) {
  const ref = useRef<HTMLCanvasElement>(null);
  const camRef = useRef<HTMLCanvasElement>(null);
  const r = playback.report;
  const framing = useMemo(() => {
    const frames = { *[Symbol.iterator]() { for (let i = 0; i < playback.frameCount; i++) yield playback.frame(i); } };
    return frameGround(groundBox(frames));
  }, [playback]);
  const line = showsLine(frame);
  const speaker = frame.bubble && frame.speaker >= 0 ? (r.speakers[frame.speaker] ?? null) : null;
  const text = frame.page >= 0 || frame.menu >= 0;
  const wanted = `${line ? frame.style : "-"}:${speaker ?? ""}:${text}`;
  const [pics, setPics] = useState<ScreenPictures | null>(null);
  const [boxError, setBoxError] = useState<Failure | null>(null);
  useEffect(() => {
    if (!line && speaker === null && !text) {
      setPics({ key: wanted, frame: null, plate: null, sheet: null });
      return;
    }
    let live = true;
    Promise.all([line ? boxPicture(frame.style, null) : null, speaker === null ? null : boxPicture(frame.style, speaker), text ? glyphSheet() : null]).then(
      ([f, p, g]) => {
        if (!live) return;
        setBoxError(null);
        setPics({ key: wanted, frame: f ? pictureCanvas(f) : null, plate: p ? pictureCanvas(p) : null, sheet: g ? pictureCanvas(g) : null });
      },
      (e) => live && setBoxError(failure(e)),
    );
    return () => {
      live = false;
    };
  }, [line, frame.style, speaker, text, wanted]);
  const shown = pics && pics.key === wanted ? pics : null;
  // The chunk's walk heights, for the ground grid; without them it lies flat at the Knight's height.
  const [ground, setGround] = useState<{ chunk: number; heights: Int16Array | null; error: Failure | null } | null>(null);
  useEffect(() => {
    let live = true;
    worldLayers(r.chunk).then(
      (b) => live && setGround({ chunk: r.chunk, heights: walkHeights(b), error: null }),
      (e) => live && setGround({ chunk: r.chunk, heights: null, error: failure(e) }),
    );
    return () => {
      live = false;
    };
  }, [r.chunk]);
  const heights = ground && ground.chunk === r.chunk ? ground.heights : null;
  // The actors' models, drawn on a layer of their own made when the first one reads.
  const actorModels = useActorModels(pack, r);
  const layerRef = useRef<ModelLayer | null>(null);
  const [glError, setGlError] = useState<string | null>(null);
  const anyModel = actorModels.looks.some((l) => l.kind === "model");
  const looks: ActorLook[] = glError ? actorModels.looks.map((l) => (l.kind === "model" ? { kind: "stick", why: "unread", message: glError } : l)) : actorModels.looks;
  useEffect(
    () => () => {
      const held = layerRef.current;
      layerRef.current = null;
      if (held) held.renderer.gl.getExtension("WEBGL_lose_context")?.loseContext();
    },
    [],
  );
  const note = stickNote(
    r.actors.map((a) => a.name),
    looks,
  );
  useEffect(() => {
    const c = ref.current;
    if (!c) return;
    const marks = drawSceneFrame(c.getContext("2d")!, framing, frame, r.actors.map((a) => a.name));
    c.dataset.frame = String(at);
    c.dataset.marks = JSON.stringify(marks);
  }, [framing, frame, at, r]);
  useEffect(() => {
    const c = camRef.current;
    if (!c) return;
    if (anyModel && !glError && layerRef.current === null) {
      const made = makeModelLayer();
      if (typeof made === "string") {
        setGlError(made);
        return;
      }
      layerRef.current = made;
    }
    const drawn = drawCameraFrame(c.getContext("2d")!, frame, r, shown, heights, { looks, models: actorModels.models, layer: layerRef.current });
    c.dataset.ground = heights ? "heights" : "flat";
    c.dataset.pieces = String(drawn.pieces);
    c.dataset.box = shown?.frame ? (shown.plate ? "plate" : "frame") : "none";
    c.dataset.glyphs = String(drawn.glyphs);
    c.dataset.menu = String(drawn.menu);
    c.dataset.models = drawn.models.join(",");
    c.dataset.sticks = drawn.sticks.join(",");
    c.dataset.looks = looks.some((l) => l.kind === "stick" && l.why === "loading") ? "loading" : "read";
    c.dataset.frame = String(at);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [frame, at, r, shown, heights, actorModels, glError]);
  return (
    <div className="scene-view">
      <div className="scene-canvases">
        <figure>
          <canvas ref={ref} width={VIEW_WIDTH} height={VIEW_HEIGHT} aria-label="Frame seen from above" />
          <figcaption className="muted">Seen from above, +x to the right and +z up; the Knight is blue, Baby orange, other actors green; dashed lines run from the camera along the middle and the sides of what it sees.</figcaption>
        </figure>
        <figure>
          <canvas ref={camRef} width={VIEW_WIDTH} height={VIEW_HEIGHT} aria-label="Frame as the camera sees it" />
          <figcaption className="muted">Through the game’s camera, the grid on the ground’s heights, with the text box, name plate, typed text, menu, cursor and fade where the game draws them. Actors are drawn with their models in the frame’s pose; the menu’s place is the page’s own, as the playback doesn’t record it.</figcaption>
        </figure>
      </div>
      {ground?.error && (
        <p className="muted" role="status">
          The ground grid lies flat at the Knight’s height: the chunk’s heights couldn’t be read. <span className="error-details mono">{[ground.error.message, ground.error.code].join(" · ")}</span>
        </p>
      )}
      {note && (
        <p className="muted scene-stick-note" role="status">
          {note}
        </p>
      )}
      {boxError && <ErrorAlert title="Couldn’t draw the text box" message="The text box needs the game’s system font." details={[boxError.message, boxError.code].join(" · ")} />}
    </div>
  );
}

/** The cues of a playback with the banks and samples they play, read once the playback is shown. */
function useSceneSounds(pack: number, playback: Playback): SceneSounds | null {
  const [got, setGot] = useState<{ of: Playback; sounds: SceneSounds } | null>(null);
  useEffect(() => {
    let live = true;
    void readSceneSounds(playback.report, pack).then((sounds) => live && setGot({ of: playback, sounds }));
    return () => {
      live = false;
    };
  }, [pack, playback]);
  return got && got.of === playback ? got.sounds : null;
}

/** One cue the run acted on, for the page's record: the cue's frame, the frames shown before and when it started, and what was done. */
type Acted = [number, number, number, string, CueOutcome];

function FrameView({ pack, playback, sounds }: { pack: number; playback: Playback; sounds: SceneSounds | null }) {
  const [at, setAt] = useState(0);
  const [running, setRunning] = useState(false);
  const [muted, setMuted] = useState(false);
  const [acted, setActed] = useState<Acted[]>([]);
  const playerRef = useRef<SceneSoundPlayer | null>(null);
  const runningRef = useRef(running);
  runningRef.current = running;
  const last = Math.max(0, playback.frameCount - 1);
  const frame = playback.frameCount > 0 ? playback.frame(Math.min(at, last)) : null;
  const r = playback.report;
  // One player for the shown playback's sounds, made when the frames first run.
  useEffect(
    () => () => {
      playerRef.current?.dispose();
      playerRef.current = null;
    },
    [sounds],
  );
  const player = () => {
    if (!sounds || sounds.plans.length === 0) return null;
    if (!playerRef.current) {
      const ctx = sharedAudioContext();
      playerRef.current = new SceneSoundPlayer(ctx, sounds, muted);
    }
    void sharedAudioContext().resume();
    return playerRef.current;
  };
  // While running, the frame follows the clock from where it started, ending
  // on the last; each cue is acted on when the frame shown reaches it.
  useEffect(() => {
    if (!running) return;
    const from = at >= last ? 0 : at;
    const t0 = performance.now();
    const schedule = sounds ? new SceneCueSchedule(sounds.plans) : null;
    const out = player();
    let shown = from - 1;
    let ended = false;
    const act = (due: CuePlan[], frame: number) => {
      if (due.length > 0) {
        const done = due.map((p): Acted => [p.cue.frame, shown, frame, planLine(p), out?.run(p, () => runningRef.current) ?? "nothing"]);
        setActed((a) => [...a, ...done]);
      }
      shown = frame;
    };
    setActed([]);
    setAt(from);
    act(schedule?.start(from) ?? [], from);
    const tick = window.setInterval(() => {
      const next = Math.min(frameAt(from, t0, performance.now()), last);
      setAt(next);
      act(schedule?.advance(next) ?? [], next);
      if (next >= last) {
        ended = true;
        setRunning(false);
      }
    }, 1000 / FRAMES_PER_SECOND);
    return () => {
      window.clearInterval(tick);
      // A pause silences the scene; at its end what sounds plays out, songs without going round again.
      if (!ended) out?.stopAll();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [running, last, sounds]);
  useEffect(() => setRunning(false), [playback]);
  if (!frame) return <p className="muted">No frames were recorded.</p>;
  const shownAt = Math.min(at, last);
  const plans = sounds?.plans ?? null;
  const lastPlan = plans ? [...plans].reverse().find((p) => p.cue.frame <= shownAt) : undefined;
  const cue = [...r.cues].reverse().find((c) => c.frame <= shownAt);
  const cueLine = lastPlan ? planLine(lastPlan) : cue ? `${cueText(cue)}${plans ? "" : " (finding its sound…)"}` : null;
  const shown = [
    frame.window && "text window",
    frame.bubble && "speech bubble",
    frame.menu >= 0 && "menu",
    frame.pillar && "light pillar",
    frame.fade > 0 && `fade ${frame.fade}`,
  ].filter(Boolean);
  return (
    <div className="scene-frames">
      <label className="field-label" htmlFor="scene-frame">
        Frame {Math.min(at, last)} of {last}
      </label>
      <input
        id="scene-frame"
        type="range"
        min={0}
        max={last}
        value={shownAt}
        onChange={(e) => {
          setRunning(false);
          setAt(Number(e.target.value));
        }}
      />
      <div className="scene-run">
        <Button onClick={() => setRunning(!running)} disabled={last === 0} title={last === 0 ? "The scene has one frame only." : undefined}>
          {running ? "Pause" : shownAt >= last ? "Play again" : "Play frames"}
        </Button>
        <Switch
          checked={muted}
          onChange={(m) => {
            setMuted(m);
            playerRef.current?.setMuted(m);
          }}
          label="Mute"
          disabledReason={r.cues.length === 0 ? "The scene has no sound cues." : null}
        />
        <span className="muted" role="status" aria-label="Sound cue" data-acted={JSON.stringify(acted)}>
          {cueLine ? `Last cue: ${cueLine}` : r.cues.length > 0 ? "No sound cue yet." : "The scene has no sound cues."}
        </span>
      </div>
      <SceneCanvas pack={pack} playback={playback} at={Math.min(at, last)} frame={frame} />
      <p>
        {shown.length > 0 ? `Shows the ${shown.join(", ")}.` : "Nothing on screen but the area."}
        {frame.speaker >= 0 && ` ${r.speakers[frame.speaker]} speaks.`}
        {frame.page >= 0 && ` ${frame.glyphs} letters of text page ${frame.page + 1}.`}
        {frame.menu >= 0 && ` Menu: ${r.menus[frame.menu].join(" / ")}.`}
      </p>
      <table className="scene-actors">
        <thead>
          <tr>
            <th>Actor</th>
            <th>x</th>
            <th>y</th>
            <th>z</th>
            <th>Facing</th>
            <th>Pose</th>
            <th>Seen</th>
          </tr>
        </thead>
        <tbody>
          {frame.actors.map((a, i) => (
            <tr key={i}>
              <td>{r.actors[i]?.name ?? `Actor ${i}`}</td>
              <td className="mono">{a.x}</td>
              <td className="mono">{a.y}</td>
              <td className="mono">{a.z}</td>
              <td className="mono">{a.facing}</td>
              <td className="mono">{poseText(a)}</td>
              <td>{a.visible ? "yes" : "no"}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function Report({ pack, playback }: { pack: number; playback: Playback }) {
  const r = playback.report;
  const sounds = useSceneSounds(pack, playback);
  const { set, cleared } = flagChanges(r);
  const lines = r.events.filter((e) => e.name === "SAY" || e.name.startsWith("SAY")).map((e) => e.note);
  return (
    <section className="card scene-report" aria-label="Playback">
      <h3 className="section-title">How it ended</h3>
      <p role="status">{endingText(r)}</p>
      {r.notes.map((n, i) => (
        <p key={i} className="muted">
          {n}
        </p>
      ))}
      {r.removed && <p className="muted">The project took this scene out; it played from the disc’s own copy.</p>}
      <p className="muted">
        {countOf(r.frames, "frame")} · {countOf(r.speakers.length, "speaker")} · {countOf(r.presses.length, "press", "presses")} ·{" "}
        {countOf(r.cues.length, "sound cue")}
        {r.areaBgm !== null && ` · area music ${r.areaBgm}`}
        {r.objective && ` · objective “${r.objective}”`}
      </p>
      <h3 className="section-title">Lines</h3>
      {lines.length === 0 ? <p className="muted">The scene shows no text.</p> : <ol className="scene-lines">{lines.map((l, i) => <li key={i}>{l}</li>)}</ol>}
      {r.choices.length > 0 && (
        <>
          <h3 className="section-title">Questions</h3>
          <ul className="scene-lines">
            {r.choices.map((c, i) => (
              <li key={i}>
                {c.entries.join(" / ")} → answered {c.entries[c.answer - 1] ?? c.answer}
              </li>
            ))}
          </ul>
        </>
      )}
      {r.cues.length > 0 && (
        <>
          <h3 className="section-title">Sound</h3>
          {!sounds && (
            <p className="muted" role="status">
              <Spinner /> Finding the banks the cues play…
            </p>
          )}
          <ul className="scene-lines" aria-label="Cue list">
            {sounds ? sounds.plans.map((p, i) => <li key={i}>{planLine(p)}</li>) : r.cues.map((c, i) => <li key={i}>{cueText(c)}</li>)}
          </ul>
          <p className="muted">Playback is {PLAYBACK_LABEL}.</p>
        </>
      )}
      <h3 className="section-title">Flags</h3>
      <p className="scene-flag-line">
        <strong>Sets</strong> <span className="mono">{set.length ? flagListText(set) : "none"}</span>
      </p>
      <p className="scene-flag-line">
        <strong>Clears</strong> <span className="mono">{cleared.length ? flagListText(cleared) : "none"}</span>
      </p>
      {r.inferred.length > 0 && (
        <p className="scene-flag-line">
          <strong>Taken as set</strong>{" "}
          {r.inferred.map((f) => `${formatFlag(f.flag)} (${f.why})`).join(", ")}
        </p>
      )}
      <h3 className="section-title">Frames</h3>
      <FrameView pack={pack} playback={playback} sounds={sounds} />
    </section>
  );
}

function EditScene({ pack, scene, projectOpen }: { pack: number; scene: PackScene; projectOpen: boolean }) {
  const [x, setX] = useState(String(scene.x));
  const [z, setZ] = useState(String(scene.z));
  const [cue, setCue] = useState(scene.flag ? formatFlag(scene.flag) : "");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<Failure | null>(null);
  const [done, setDone] = useState<string | null>(null);
  // A move answers with the project, which reloads this scene with its new spot: the fields take
  // it, but the word that the move landed stays until another scene is shown.
  useEffect(() => {
    setX(String(scene.x));
    setZ(String(scene.z));
  }, [pack, scene.slot, scene.x, scene.z]);
  useEffect(() => {
    setError(null);
    setDone(null);
  }, [pack, scene.slot]);
  // The pack's own record of the scene: its trigger's spot and cue as a move
  // writes them. A scene the pack doesn't list as the project's can't be changed.
  const [own, setOwn] = useState<ProjectScene | null | undefined>(undefined);
  useEffect(() => {
    let live = true;
    setOwn(undefined);
    sceneProjectList(pack).then(
      (list) => {
        if (!live) return;
        const found = list.find((s) => s.slot === scene.slot) ?? null;
        setOwn(found);
        if (found) {
          setX(String(found.x));
          setZ(String(found.z));
          setCue(found.cue ? formatFlag(found.cue) : "");
        }
      },
      () => live && setOwn(undefined),
    );
    return () => {
      live = false;
    };
  }, [pack, scene.slot, scene.x, scene.z, scene.flag]);
  const nx = Number(x), nz = Number(z);
  const cueFlags = parseFlagList(cue);
  const notOurs = own === null ? `Actor ${scene.slot} isn't a scene the project added.` : null;
  const why = !projectOpen
    ? "Open or create a project to change scenes."
    : notOurs
      ? notOurs
      : !Number.isInteger(nx) || !Number.isInteger(nz) || x.trim() === "" || z.trim() === ""
      ? "Type whole numbers for x and z."
      : cueFlags === null || cueFlags.length > 1
        ? "Type one flag for the cue, or leave it empty."
        : null;
  const run = (what: () => Promise<{ project: unknown }>, said: string, after?: () => void) => {
    setBusy(true);
    setError(null);
    setDone(null);
    what().then(
      (r) => {
        setBusy(false);
        setDone(said);
        if (r.project) setCurrentProject(r.project as Parameters<typeof setCurrentProject>[0]);
        after?.();
      },
      (e) => {
        setBusy(false);
        setError(failure(e));
      },
    );
  };
  return (
    <section className="card" aria-label="Change the scene">
      <h3 className="section-title">Spot and cue</h3>
      <div className="scene-form">
        <label>
          x <input className="input" value={x} onChange={(e) => setX(e.target.value)} inputMode="numeric" />
        </label>
        <label>
          z <input className="input" value={z} onChange={(e) => setZ(e.target.value)} inputMode="numeric" />
        </label>
        <label>
          Cue flag <input className="input mono" value={cue} onChange={(e) => setCue(e.target.value)} placeholder="none" />
        </label>
      </div>
      <div className="scene-actions">
        <Button
          disabled={busy || why !== null}
          title={why ?? undefined}
          onClick={() => run(() => sceneRetrigger(pack, scene.slot, nx, nz, cueFlags?.[0] ?? 0), "Moved the scene.")}
        >
          Move and re-cue
        </Button>
        <Button
          variant="danger"
          disabled={busy || !projectOpen || notOurs !== null}
          title={projectOpen ? (notOurs ?? undefined) : "Open or create a project to change scenes."}
          onClick={() => run(() => sceneDelete(pack, scene.slot), "Deleted the scene.", () => navigate(href("/p/scenes"), { replace: true }))}
        >
          Delete scene
        </Button>
        {busy && <Spinner />}
      </div>
      {why && <p className="muted">{why}</p>}
      {done && <p role="status">{done}</p>}
      {error && <ErrorAlert title="Couldn’t change the scene" message={error.message} details={error.code} />}
    </section>
  );
}

const wholeNumber = (text: string) => (text.trim() !== "" && Number.isInteger(Number(text)) ? Number(text) : null);

/** Adds a scene at a spot of a chunk; its program starts empty and is written on the Events page. */
function AddScene({ projectOpen }: { projectOpen: boolean }) {
  const [chunk, setChunk] = useState("");
  const [x, setX] = useState("0");
  const [z, setZ] = useState("0");
  const [cue, setCue] = useState("");
  const [flagsText, setFlagsText] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<Failure | null>(null);
  const nc = wholeNumber(chunk), nx = wholeNumber(x), nz = wholeNumber(z);
  const cueFlags = parseFlagList(cue);
  const flags = parseFlagList(flagsText);
  const why = !projectOpen
    ? "Open or create a project to add scenes."
    : nc === null || nc < 0
      ? "Type the chunk's number."
      : nx === null || nz === null
        ? "Type whole numbers for x and z."
        : cueFlags === null || cueFlags.length > 1
          ? "Type one flag for the cue, or leave it empty."
          : flags === null
            ? "Type the story's flags as hexadecimal numbers, like 0x041."
            : null;
  const add = () => {
    if (why !== null || nc === null || nx === null || nz === null || flags === null) return;
    setBusy(true);
    setError(null);
    sceneCreate({ chunk: nc, x: nx, z: nz, tree: [], flags, cue: cueFlags?.[0] ?? 0 }).then(
      (r) => {
        setBusy(false);
        if (r.project) setCurrentProject(r.project);
        navigate(href("/p/scenes", { pack: String(r.pack), slot: String(r.slot) }));
      },
      (e) => {
        setBusy(false);
        setError(failure(e));
      },
    );
  };
  return (
    <section className="card" aria-label="Add a scene">
      <h3 className="section-title">Add a scene</h3>
      <div className="scene-form">
        <label>
          Chunk <input className="input" value={chunk} onChange={(e) => setChunk(e.target.value)} inputMode="numeric" placeholder="e.g. 12" />
        </label>
        <label>
          x <input className="input" value={x} onChange={(e) => setX(e.target.value)} inputMode="numeric" />
        </label>
        <label>
          z <input className="input" value={z} onChange={(e) => setZ(e.target.value)} inputMode="numeric" />
        </label>
        <label>
          Cue flag <input className="input mono" value={cue} onChange={(e) => setCue(e.target.value)} placeholder="none" />
        </label>
        <label>
          Flags set in the story <input className="input mono" value={flagsText} onChange={(e) => setFlagsText(e.target.value)} placeholder="none" />
        </label>
      </div>
      <div className="scene-actions">
        <Button variant="primary" disabled={busy || why !== null} title={why ?? undefined} onClick={add}>
          Add scene
        </Button>
        {busy && <Spinner />}
      </div>
      <p className="muted">{why ?? "The Knight starts the scene when he walks onto the spot. Write its program on the Events page."}</p>
      {error && <ErrorAlert title="Couldn’t add the scene" message={error.message} details={error.code} />}
    </section>
  );
}

function SceneDetail({ pack, scene }: { pack: number; scene: PackScene }) {
  const { current } = useStore(projectsStore);
  const [flagsText, setFlagsText] = useState("");
  const [answersText, setAnswersText] = useState("");
  const [excludeText, setExcludeText] = useState("");
  const [names, setNames] = useState<string[]>([...DEFAULT_NAMES]);
  const [baby, setBaby] = useState(true);
  const [infer, setInfer] = useState(true);
  const [playing, setPlaying] = useState(false);
  const [playback, setPlayback] = useState<Playback | null>(null);
  const [error, setError] = useState<Failure | null>(null);
  // Each play is numbered; only the newest one's answer is shown.
  const latest = useRef(0);
  const flags = parseFlagList(flagsText);
  const answers = parseAnswerList(answersText);
  const exclude = parseFlagList(excludeText);
  const why =
    flags === null
      ? "Type flags as hexadecimal numbers, like 0x041."
      : answers === null
        ? "Type answers as numbers from 1, like 1 2."
        : exclude === null
          ? "Type the flags to leave out as hexadecimal numbers, like 0x041."
          : null;
  useEffect(() => {
    latest.current += 1;
    setPlaying(false);
    setPlayback(null);
    setError(null);
  }, [pack, scene.slot]);
  const play = () => {
    if (flags === null || answers === null || exclude === null) return;
    const own = ++latest.current;
    setPlaying(true);
    setError(null);
    const sameNames = names.every((n, i) => n === DEFAULT_NAMES[i]);
    scenePlay({ pack, slot: scene.slot, flags, baby, infer, answers, exclude: infer ? exclude : [], names: sameNames ? null : names }).then(
      (bytes) => {
        if (own !== latest.current) return;
        setPlaying(false);
        try {
          setPlayback(readPlayback(bytes));
        } catch (e) {
          setError({ message: (e as Error).message, code: "TWSC" });
        }
      },
      (e) => {
        if (own !== latest.current) return;
        setPlaying(false);
        setError(failure(e));
      },
    );
  };
  // Once a playback is shown, a change of what the scene is played with plays it again.
  const shown = playback !== null;
  const asked = JSON.stringify([flagsText, answersText, excludeText, names, baby, infer]);
  const lastAsked = useRef(asked);
  useEffect(() => {
    if (asked === lastAsked.current) return;
    lastAsked.current = asked;
    if (!shown || why !== null) return;
    const t = window.setTimeout(play, 300);
    return () => window.clearTimeout(t);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [asked]);
  return (
    <div className="scene-detail">
      <section className="card" aria-label="Scene">
        <div className="card-head">
          <h2>{sceneTitle(scene)}</h2>
          <span className="spacer" />
          <Button onClick={() => navigate(href("/p/events", { pack: String(pack), actor: String(scene.slot) }))}>Open in Events</Button>
          <Button onClick={() => navigate(href("/p/scenes"))}>Close</Button>
        </div>
        <p className="muted">
          npc/{pack} · actor {scene.slot} · chunk {scene.chunk} · {countOf(scene.lines, "text box", "text boxes")}{scene.tags.length > 0 && ` · uses ${scene.tags.join(", ")}`}
        </p>
        <div className="scene-form">
          <label>
            Flags set before it <input className="input mono scene-flags" value={flagsText} onChange={(e) => setFlagsText(e.target.value)} placeholder="e.g. 0x041 0x081" />
          </label>
          <label>
            Answers <input className="input mono" value={answersText} onChange={(e) => setAnswersText(e.target.value)} placeholder="e.g. 1 2" title="The answer to each question in the order they are asked; a question past the list takes the game's default." />
          </label>
          <label className="scene-check">
            <input type="checkbox" checked={baby} onChange={(e) => setBaby(e.target.checked)} /> Baby follows
          </label>
          <label className="scene-check">
            <input type="checkbox" checked={infer} onChange={(e) => setInfer(e.target.checked)} /> Add the flags it needs
          </label>
          <label>
            Never add{" "}
            <input
              className="input mono"
              value={excludeText}
              disabled={!infer}
              title={infer ? "Flags the preview must not take as set." : "Turn on Add the flags it needs first."}
              onChange={(e) => setExcludeText(e.target.value)}
              placeholder="e.g. 0x040"
            />
          </label>
        </div>
        <details className="scene-names">
          <summary>Name texts</summary>
          <div className="scene-form">
            {names.map((n, i) => (
              <label key={i}>
                {`$${String.fromCharCode(65 + i)}`}{" "}
                <input className="input" value={n} aria-label={`Name ${String.fromCharCode(65 + i)}`} onChange={(e) => setNames(names.map((m, k) => (k === i ? e.target.value : m)))} />
              </label>
            ))}
            <Button disabled={names.every((n, i) => n === DEFAULT_NAMES[i])} title={names.every((n, i) => n === DEFAULT_NAMES[i]) ? "These are the game's own names." : undefined} onClick={() => setNames([...DEFAULT_NAMES])}>
              Game's names
            </Button>
          </div>
        </details>
        <div className="scene-actions">
          <Button variant="primary" disabled={playing || why !== null} title={why ?? (playing ? "The scene is playing." : undefined)} onClick={play}>
            Play
          </Button>
          {playing && (
            <span className="muted" role="status">
              <Spinner /> Playing the scene…
            </span>
          )}
        </div>
        {why !== null && <p className="muted">{why}</p>}
        {error && <ErrorAlert title="Couldn’t play the scene" message={error.message} details={error.code} />}
      </section>
      {playback && <Report pack={pack} playback={playback} />}
      {scene.added && <EditScene pack={pack} scene={scene} projectOpen={current !== null} />}
    </div>
  );
}

/** Every scene of the event packs, one played in the preview with its lines, flags and ending, and the project's own scenes moved or deleted. */
export function ScenesPage() {
  const { query } = useRoute();
  const { rev, current } = useStore(projectsStore);
  const [catalogue, setCatalogue] = useState<PackScenes[] | null>(null);
  const [error, setError] = useState<Failure | null>(null);
  const [filter, setFilter] = useState("");
  useEffect(() => {
    let live = true;
    setError(null);
    sceneCatalog().then(
      (c) => live && setCatalogue(c),
      (e) => live && setError(failure(e)),
    );
    return () => {
      live = false;
    };
  }, [rev]);
  const pack = query.get("pack") === null ? null : Number(query.get("pack"));
  const slot = query.get("slot") === null ? null : Number(query.get("slot"));
  const rows = useMemo(() => {
    const needle = filter.trim().toLowerCase();
    return (catalogue ?? []).flatMap((p) =>
      p.scenes
        .filter((s) => !needle || `${sceneTitle(s)} npc/${p.pack} ${s.chunk}`.toLowerCase().includes(needle))
        .map((s) => ({ pack: p.pack, scene: s })),
    );
  }, [catalogue, filter]);
  const chosen = catalogue?.find((p) => p.pack === pack)?.scenes.find((s) => s.slot === slot) ?? null;
  const total = catalogue?.reduce((n, p) => n + p.scenes.length, 0) ?? 0;
  // Every pack that reads is listed, also one without a scene; only those holding one are counted.
  const holding = catalogue?.filter((p) => p.scenes.length > 0).length ?? 0;

  return (
    <main className="page scenes-page">
      <header className="page-header">
        <h1>Scenes</h1>
        <input className="input scene-filter" type="search" aria-label="Find a scene" placeholder="Find a scene" value={filter} onChange={(e) => setFilter(e.target.value)} />
      </header>
      {error && <ErrorAlert title="Couldn’t list the scenes" message={error.message} details={error.code} />}
      {!catalogue && !error && (
        <p className="muted" role="status">
          <Spinner /> Reading the scenes of every event pack…
        </p>
      )}
      {catalogue && (
        <div className={chosen ? "scenes-body has-detail" : "scenes-body"}>
          <section className="card" aria-label="Scene list">
            <p className="muted" role="status">
              {total === 1 ? "1 scene" : `${total} scenes`} in {holding === 1 ? "1 pack" : `${holding} packs`}.
            </p>
            {rows.length === 0 ? (
              <p className="muted">{total === 0 ? "No event pack holds a scene." : "No scene matches."}</p>
            ) : (
              <ul className="scene-list">
                {rows.map(({ pack: p, scene: s }) => (
                  <SceneRow key={`${p}:${s.slot}`} pack={p} scene={s} selected={p === pack && s.slot === slot} />
                ))}
              </ul>
            )}
          </section>
          {!chosen && <AddScene projectOpen={current !== null} />}
          {chosen && pack !== null && <SceneDetail pack={pack} scene={chosen} />}
        </div>
      )}
      {catalogue && pack !== null && !chosen && <p className="error-text">npc/{pack} has no scene for actor {slot}.</p>}
    </main>
  );
}
