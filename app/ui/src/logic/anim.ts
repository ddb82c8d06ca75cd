import { allItems, baseName, modelTree, type NpcPack } from "./models";

// The Animation page's logic: which kind of model an id names and which
// models a disc can play, the timeline
// of a battle sequence or a field animation and the blend at each frame,
// playback steps, sequence edits, and the texts of the lists, the pose
// panel, the pose import report and the save answer.

export type Pair = [number, number];

export type AnimClass =
  | { kind: "toy"; index: number }
  | { kind: "battle" }
  | { kind: "party" }
  | { kind: "npc"; pack: number; model: number }
  | { kind: "scenery" };

export function classifyModel(id: string): AnimClass {
  const toy = /^toy\/(\d+)$/.exec(id);
  if (toy) return { kind: "toy", index: Number(toy[1]) };
  if (/^(enemy|knight|pb)\/\d+$/.test(id)) return { kind: "battle" };
  if (id === "sys/6#knight" || id === "sys/6#baby") return { kind: "party" };
  const npc = /^npc\/(\d+)#(\d+)$/.exec(id);
  if (npc) return { kind: "npc", pack: Number(npc[1]), model: Number(npc[2]) };
  return { kind: "scenery" };
}

/**
 * The models the page can play on a disc, in the tree's order with `first`
 * ahead, from what the listings say without reading a model: a model file
 * the disc holds (`files`, the ids of its file table), or an NPC pack's
 * model that an actor uses, in a chunk that serves it (`packs`, the NPC
 * model list).
 */
export function playableModels(files: ReadonlySet<string>, packs: readonly NpcPack[], first: string): string[] {
  const byPack = new Map(packs.map((p) => [p.pack, p]));
  const plays = (id: string) => {
    const cls = classifyModel(id);
    if (cls.kind === "scenery") return false;
    if (cls.kind !== "npc") return files.has(id.split("#")[0]);
    const pack = byPack.get(cls.pack);
    const model = pack && !pack.error ? pack.models.find((m) => m.index === cls.model) : undefined;
    return model !== undefined && model.actors.length > 0 && model.chunk !== null;
  };
  const ids = allItems(modelTree(packs)).map((i) => i.id);
  return [first, ...ids.filter((i) => i !== first)].filter(plays);
}

export const LOOP_MARKER = 255;

export interface Key {
  /** The entry of the sequence (or the step of a field animation) this key stands for. */
  entry: number;
  pose: number;
  speed: number;
  start: number;
  frames: number;
}

export interface Timeline {
  keys: Key[];
  total: number;
  /** The key playback goes back to after the end, or null when it stops there. */
  loop: number | null;
}

/** Frames a key of this speed lasts: none at 0 (it stands), one above 128, else 256 / speed rounded up. */
export function keyFrames(speed: number): number {
  if (speed === 0) return 0;
  if (speed > 128) return 1;
  return Math.ceil(256 / speed);
}

/** A battle or toy sequence: keys up to its loop marker or its first standing key. */
export function sequenceTimeline(pairs: readonly Pair[]): Timeline {
  const keys: Key[] = [];
  let start = 0;
  let loopEntry: number | null = null;
  for (let entry = 0; entry < pairs.length; entry++) {
    const [pose, speed] = pairs[entry];
    if (pose === LOOP_MARKER) {
      loopEntry = speed;
      break;
    }
    const frames = keyFrames(speed);
    keys.push({ entry, pose, speed, start, frames });
    start += frames;
    if (speed === 0) break;
  }
  const at = loopEntry === null ? -1 : keys.findIndex((k) => k.entry === loopEntry);
  return { keys, total: start, loop: at >= 0 ? at : null };
}

/** A field animation: every step blends toward the next one's pose, the last back to the first. */
export function fieldTimeline(pairs: readonly Pair[]): Timeline {
  const keys: Key[] = [];
  let start = 0;
  pairs.forEach(([pose], i) => {
    const [nextPose, nextSpeed] = pairs[(i + 1) % pairs.length];
    const still = nextPose === pose || nextSpeed === 0;
    const frames = still ? 1 : Math.ceil(256 / nextSpeed);
    keys.push({ entry: i, pose, speed: still ? 0 : nextSpeed, start, frames });
    start += frames;
  });
  return { keys, total: start, loop: keys.length > 0 ? 0 : null };
}

export interface Blend {
  /** The pose shown (0 the rest shape), or null without keys. */
  current: number | null;
  target: number | null;
  /** How far toward the target, in 1/256. */
  weight: number;
  /** The index of the key frame t falls in. */
  key: number;
}

function nextPose(line: Timeline, k: number): number {
  if (k + 1 < line.keys.length) return line.keys[k + 1].pose;
  return line.loop !== null ? line.keys[line.loop].pose : line.keys[k].pose;
}

/** The two poses and the weight between them at frame t. */
export function blendAt(line: Timeline, t: number): Blend {
  const { keys } = line;
  if (keys.length === 0) return { current: null, target: null, weight: 0, key: -1 };
  if (t >= line.total) {
    const k = keys.length - 1;
    const last = keys[k];
    return { current: last.pose, target: nextPose(line, k), weight: last.speed === 0 ? 0 : 256, key: k };
  }
  let k = keys.findIndex((key) => t >= key.start && t < key.start + key.frames);
  if (k < 0) k = 0;
  const key = keys[k];
  return { current: key.pose, target: nextPose(line, k), weight: Math.min(256, Math.max(0, t - key.start) * key.speed), key: k };
}

/** The frame after t while playing: back to the loop's key from the end when looping, else held at the end. */
export function nextFrame(line: Timeline, t: number, loopOn: boolean): { frame: number; stopped: boolean } {
  if (t + 1 < line.total) return { frame: t + 1, stopped: false };
  if (loopOn && line.loop !== null && line.total > 0) return { frame: line.keys[line.loop].start, stopped: false };
  return { frame: line.total, stopped: true };
}

/** One frame back or forward by hand, inside [0, total]. */
export function stepFrame(line: Timeline, t: number, by: number): number {
  return Math.min(line.total, Math.max(0, t + by));
}

export const RATES = [0.25, 0.5, 1, 2] as const;

/** Milliseconds between frames at a playback rate (30 frames a second at 1×). */
export function frameMs(rate: number): number {
  return 1000 / 30 / rate;
}

/** The pseudo-sequence of a battle model without a table: every pose in turn, then standing. */
export function everyPose(poses: number): Pair[] {
  if (poses === 0) return [];
  const out: Pair[] = [];
  for (let p = 1; p <= poses; p++) out.push([p, 32]);
  out.push([LOOP_MARKER, 0]);
  return out;
}

const TOY_SLOT_NAMES: Record<number, string> = { 0: "Idle", 3: "Ability" };

/** A toy's slot name: "Idle", "Ability", or a dash. */
export function toySlotName(slot: number): string {
  return TOY_SLOT_NAMES[slot] ?? "—";
}

/** The list row's summary of a sequence or field animation. */
export function sequenceSummary(pairs: readonly Pair[], field: boolean): string {
  if (pairs.length === 0) return "empty";
  if (field) return `${pairs.length} ${pairs.length === 1 ? "step" : "steps"} · loops`;
  const line = sequenceTimeline(pairs);
  const n = line.keys.length;
  const keys = `${n} ${n === 1 ? "key" : "keys"}`;
  if (n === 1 && line.keys[0].pose === 0 && line.keys[0].speed === 0) return `${keys} · base`;
  return `${keys} · ${line.loop !== null ? "loops" : "ends"}`;
}

function loopIndex(pairs: readonly Pair[]): number {
  return pairs.findIndex(([pose]) => pose === LOOP_MARKER);
}

function lastPoseEntry(pairs: readonly Pair[]): number {
  const loop = loopIndex(pairs);
  return (loop >= 0 ? loop : pairs.length) - 1;
}

/** Sets one entry's pose and speed, each kept in its range. */
export function setEntry(pairs: readonly Pair[], entry: number, pose: number, speed: number, poses: number): Pair[] {
  const clamp = (v: number, hi: number) => Math.min(hi, Math.max(0, Math.round(Number.isFinite(v) ? v : 0)));
  return pairs.map((p, i) => (i === entry ? [clamp(pose, poses), clamp(speed, 255)] : [p[0], p[1]]));
}

/**
 * Inserts a copy of the selected pose entry (or the last one) behind it at
 * speed 64; the answer's `selected` is the new entry.
 */
export function addEntry(pairs: readonly Pair[], selected: number | null): { pairs: Pair[]; selected: number } {
  if (pairs.length === 0) return { pairs: [[0, 0]], selected: 0 };
  const last = lastPoseEntry(pairs);
  if (last < 0) {
    // Only a loop marker: a standing rest pose goes in front of it.
    return { pairs: [[0, 0], [LOOP_MARKER, 0]], selected: 0 };
  }
  const at = selected !== null && selected >= 0 && selected <= last ? selected : last;
  const looped = loopIndex(pairs) >= 0;
  const out: Pair[] = pairs.map((p) => [p[0], p[1]]);
  let added: Pair = [out[at][0], 64];
  if (at === last && !looped) {
    added = [out[at][0], 0];
    out[at] = [out[at][0], 64];
  }
  out.splice(at + 1, 0, added);
  const marker = loopIndex(out);
  if (marker >= 0 && out[marker][1] > at) out[marker] = [LOOP_MARKER, out[marker][1] + 1];
  return { pairs: out, selected: at + 1 };
}

/** Deletes the selected pose entry while more than one is left; the answer's `selected` is the entry now in its place. */
export function removeEntry(pairs: readonly Pair[], selected: number): { pairs: Pair[]; selected: number } {
  const last = lastPoseEntry(pairs);
  const copy = pairs.map((p) => [p[0], p[1]] as Pair);
  if (last < 1 || selected < 0 || selected > last) return { pairs: copy, selected };
  const looped = loopIndex(pairs) >= 0;
  copy.splice(selected, 1);
  const newLast = last - 1;
  if (selected === last && !looped) copy[newLast] = [copy[newLast][0], 0];
  const marker = loopIndex(copy);
  if (marker >= 0) {
    const target = copy[marker][1];
    copy[marker] = [LOOP_MARKER, Math.min(newLast, target > selected ? target - 1 : target)];
  }
  return { pairs: copy, selected: Math.min(selected, newLast) };
}

/** Whether removing is allowed: more than one pose entry. */
export function canRemove(pairs: readonly Pair[]): boolean {
  return lastPoseEntry(pairs) >= 1;
}

export const samePairs = (a: readonly Pair[], b: readonly Pair[]) => a.length === b.length && a.every((p, i) => p[0] === b[i][0] && p[1] === b[i][1]);

/** Two hexadecimal digits of a speed. */
export const hex2 = (n: number) => n.toString(16).toUpperCase().padStart(2, "0");

/** "Exported {} poses" and the names of the rest file and of the numbered pose files. */
export function poseExportText(files: readonly string[], poses: number): { title: string; detail: string } {
  const names = files.map(baseName);
  const rest = names.find((n) => n.toLowerCase().endsWith(".obj")) ?? "";
  const frames = names.filter((n) => /_pose\d+\.obj$/i.test(n));
  const shown = frames.length > 2 ? `${frames[0]} … ${frames[frames.length - 1]}` : frames.join(", ");
  return {
    title: `Exported ${poses} poses`,
    detail: [rest, shown].filter(Boolean).join(" · ") + ". Edit them with the vertex order kept and import them back.",
  };
}

export interface Budget {
  what: string;
  used: number;
  cap: number;
}

export interface PoseImportAnswer {
  project: unknown;
  frames: { poses: number; maxDelta: number; clamped: number; still: number };
  replaced: { poses: number; posesBefore: number; highestUsed: number; blockBytes: number; fileBytes: number; budgets: Budget[] };
  order: string[];
  unmatched: number;
  saved: boolean;
}

/** One glTF or GLB file is read as shape keys; anything else as OBJ frames. */
export function isShapeKeySource(paths: readonly string[]): boolean {
  return paths.length === 1 && /\.(gltf|glb)$/i.test(paths[0]);
}

export function poseSourceText(paths: readonly string[]): string {
  return isShapeKeySource(paths)
    ? "The glTF's shape keys become poses 1, 2, … on the model's own vertices, matched by rest position."
    : "Each OBJ frame becomes a pose, in name order. Frames must come from the exported model, with its vertices in the same order.";
}

/** The rows of a pose import's report: label and value. */
export function poseImportRows(a: PoseImportAnswer): Array<[string, string]> {
  const rows: Array<[string, string]> = isShapeKeySource(a.order)
    ? [[baseName(a.order[0]), `${a.frames.poses} shape keys → P1–P${a.frames.poses}`]]
    : a.order.map((p, i) => [baseName(p), `P${i + 1}`]);
  rows.push(["Poses", `${a.replaced.posesBefore} → ${a.replaced.poses}`]);
  rows.push(["Largest move", `${a.frames.maxDelta} units`]);
  rows.push(["Pose block", `${a.replaced.blockBytes} B`]);
  if (a.replaced.highestUsed > 0) rows.push(["Sequences stand on", `P1–P${a.replaced.highestUsed}`]);
  return rows;
}

/** "Poses {}–{} stay as they are." when the import keeps old poses behind its own. */
export function keptPosesText(a: PoseImportAnswer): string | null {
  return a.frames.poses < a.replaced.posesBefore ? `Poses ${a.frames.poses + 1}–${a.replaced.posesBefore} stay as they are.` : null;
}

/** The warning of still frames, cut moves and unmatched vertices, each sentence led by its count. */
export function poseImportWarning(a: PoseImportAnswer): string | null {
  const parts: string[] = [];
  if (a.frames.still > 0) parts.push(`${a.frames.still} ${a.frames.still === 1 ? "frame" : "frames"} match the rest pose and move nothing.`);
  if (a.frames.clamped > 0) parts.push(`${a.frames.clamped} moves passed ±32,767 and were cut short.`);
  if (a.unmatched > 0) parts.push(`${a.unmatched} model vertices found no glTF vertex at their rest position and stay still.`);
  return parts.length > 0 ? parts.join(" ") : null;
}

export function poseImportDone(a: PoseImportAnswer, id: string): { title: string; detail: string } {
  return {
    title: `Imported ${a.frames.poses} pose(s) into ${id}`,
    detail: `Largest move ${a.frames.maxDelta} units · pose block ${a.replaced.blockBytes} B.`,
  };
}

export interface SequenceWrite {
  slot: number;
  inPlace: boolean;
  offset: number;
  used: number;
  cap: number;
  fileBytes: number;
}

export function saveText(w: SequenceWrite, id: string): { title: string; detail: string } {
  const where = w.inPlace ? "Written in place" : `Moved to offset 0x${w.offset.toString(16).toUpperCase()}`;
  return { title: `Saved sequence ${w.slot} of ${id}`, detail: `${where} · ${w.used} of ${w.cap} B used.` };
}

export interface PoseOutline {
  first: number;
  count: number;
  maxDelta: number;
}

/** "all {n} vertices" when every pose starts at vertex 0 and covers every vertex, else "sparse ranges". */
export function poseCoverText(poses: readonly PoseOutline[], vertices: number): string {
  return poses.every((p) => p.first === 0 && p.count >= vertices) ? `all ${vertices} vertices` : "sparse ranges";
}

/** The highest pose the animations name, and the warning when it passes the block. */
export function missingPoseText(lists: ReadonlyArray<readonly Pair[]>, poses: number): string | null {
  let high = 0;
  for (const pairs of lists) for (const [pose] of pairs) if (pose !== LOOP_MARKER) high = Math.max(high, pose);
  return high > poses ? `These animations name pose ${high}, but the pose block has ${poses}: those steps show the base mesh.` : null;
}

/**
 * Edits kept until saved or reverted, per model id and slot, for one project
 * at a time.
 */
export class SequenceDrafts {
  private drafts = new Map<string, Pair[]>();
  private project: string | null = null;
  private key = (id: string, slot: number) => `${id}#${slot}`;
  /** No project (none open yet, or the back end restarting) keeps the drafts; another project drops them. */
  scope(project: string | null): void {
    if (project === null || project === this.project) return;
    if (this.project !== null) this.drafts.clear();
    this.project = project;
  }
  get empty(): boolean {
    return this.drafts.size === 0;
  }
  get(id: string, slot: number): Pair[] | undefined {
    return this.drafts.get(this.key(id, slot));
  }
  set(id: string, slot: number, pairs: Pair[], saved: readonly Pair[]): void {
    if (samePairs(pairs, saved)) this.drafts.delete(this.key(id, slot));
    else this.drafts.set(this.key(id, slot), pairs);
  }
  drop(id: string, slot: number): void {
    this.drafts.delete(this.key(id, slot));
  }
}

/** The label of a field set in the chooser: for npc models " · set {n}" and the actor count when more than one. */
export function fieldSetLabel(set: { label: string; set: number | null; actors: readonly number[] }, npc: boolean): string {
  if (!npc) return set.label;
  let text = `${set.label} · set ${set.set ?? "?"}`;
  if (set.actors.length > 1) text += ` · ${set.actors.length} actors`;
  return text;
}

/** The page's drafts, outliving the page: closing it and coming back finds them again. */
export const sequenceDrafts = new SequenceDrafts();
