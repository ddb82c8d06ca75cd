// The World editor's edit log: every change to the open chunk is an entry,
// undo and redo move a cursor over them, and a save pass works out what the
// entries in force change against what was last saved and turns that into
// the area edit commands (placement and trigger writes per pack, painted
// cells of the chunk). Kit and terrain entries ride along untouched: the log
// keeps and replays them, and the pass hands them to the saves that know them.
// Timing is the pages' shared scheduler on a clock the caller can replace.

import { AutosaveScheduler, type Clock, type SaveStatus } from "./autosave";

export interface Place {
  x: number;
  h: number;
  z: number;
  dir: number;
}

export interface XZ {
  x: number;
  z: number;
}

/** One trigger record moved: its place in the pack's D section and both positions. */
export interface TriggerMove {
  at: number;
  from: XZ;
  to: XZ;
}

interface EntryText {
  label: string;
  target: string;
}

export interface MoveEntry extends EntryText {
  kind: "move";
  /** The actor's slot in the open chunk's pack. */
  actor: number;
  pack: number | null;
  /** The rung of the actor's placement ladder that the move changes. */
  branch: number | null;
  from: Place | null;
  to: Place;
  linked: TriggerMove[];
}

export interface TriggerEntry extends EntryText {
  kind: "trigger";
  pack: number | null;
  moves: TriggerMove[];
}

export interface CellChange {
  cell: number;
  from: number;
  to: number;
}

export interface PaintEntry extends EntryText {
  kind: "paint";
  /** "A" walk heights, "B" zones. */
  layer: "A" | "B";
  changes: CellChange[];
}

export const KIT_KINDS = ["place", "arrange", "remove", "ground", "piece", "copies", "cut"] as const;
export const TERRAIN_KINDS = ["sculpt", "land"] as const;
export type KitKind = (typeof KIT_KINDS)[number];
export type TerrainKind = (typeof TERRAIN_KINDS)[number];

/** A construction-kit or terrain entry: the log keeps its data as it came. */
export interface OpaqueEntry extends EntryText {
  kind: KitKind | TerrainKind;
  data: unknown;
}

/** An entry the page keeps but cannot save (an actor without a placing rung, say). */
export interface LocalEntry extends EntryText {
  kind: "local";
  data?: unknown;
}

/**
 * How the back end takes a one-shot edit back and makes it again, each time
 * only while what the edit changed is as the last step left it:
 * - `pack`: the pack's staged bytes before and after, by their SHA-256 (null:
 *   the disc's), swapped with `edits_pack_step`;
 * - `doors`: a door link's files before and after, as `edits_door_link`
 *   answered them, swapped with `edits_door_unlink`;
 * - `removal`: a retail actor taken out of the game (or put back, `restore`),
 *   put back with `edits_remove_actors` and taken out again (or the other way).
 */
export type StagedStep =
  | { by: "pack"; pack: number; before: string | null; after: string | null }
  | { by: "doors"; packs: number[]; link: unknown }
  | { by: "removal"; pack: number; slot: number; restore: boolean };

/**
 * A one-shot edit that its command staged at once (an actor added or
 * removed, a door link): undo and redo take it back and on through its
 * `step`. The entries on either side of it were made against the bytes on
 * that side, so a save pass plans only the entries since the last one in
 * force.
 */
export interface StagedEntry extends EntryText {
  kind: "staged";
  step: StagedStep;
  /** The actor the edit added (`adds`) or removed; null for a door link. */
  actor: number | null;
  adds: boolean;
}

/** The packs a staged entry's steps write. */
export const stagedPacks = (e: StagedEntry): number[] => (e.step.by === "doors" ? e.step.packs : [e.step.pack]);

export type EditEntry = MoveEntry | TriggerEntry | PaintEntry | OpaqueEntry | LocalEntry | StagedEntry;

export interface EditLog {
  /** The chunk the log belongs to; null before the first chunk opens. */
  owner: number | null;
  /** The project the log belongs to (its key; see sameProject). */
  ownerKey: string | null;
  ops: readonly EditEntry[];
  /** How many entries are in force. */
  cursor: number;
}

export const emptyLog = (owner: number | null = null, ownerKey: string | null = null): EditLog => ({ owner, ownerKey, ops: [], cursor: 0 });

/**
 * Whether a project key `next` names the project the log belongs to. The key
 * names the open project itself (its folder and identity), not one revision
 * of it: a write by any hand, to any file, keeps the log, and each step's
 * command checks its own files when it is taken back. A log without a key
 * yet belongs to any.
 */
export function sameProject(logKey: string | null, next: string | null): boolean {
  return logKey === null || (next !== null && next === logKey);
}

/** A new entry drops the undone ones past the cursor. */
export function addEntry(log: EditLog, entry: EditEntry): EditLog {
  return { ...log, ops: [...log.ops.slice(0, log.cursor), entry], cursor: log.cursor + 1 };
}

export const canUndo = (log: EditLog) => log.cursor > 0;
export const canRedo = (log: EditLog) => log.cursor < log.ops.length;
export const undo = (log: EditLog): EditLog => (canUndo(log) ? { ...log, cursor: log.cursor - 1 } : log);
export const redo = (log: EditLog): EditLog => (canRedo(log) ? { ...log, cursor: log.cursor + 1 } : log);
export const inForce = (log: EditLog): readonly EditEntry[] => log.ops.slice(0, log.cursor);

/**
 * The stretch of entries a save pass plans: from after the last staged entry
 * in force up to the next staged entry (in force or not). Crossing a staged
 * entry swaps the pack's bytes whole, so what lies beyond it isn't saved by
 * the pass.
 */
export function segment(log: EditLog): [number, number] {
  let lo = 0;
  for (let i = 0; i < log.cursor; i++) if (log.ops[i].kind === "staged") lo = i + 1;
  let hi = log.ops.length;
  for (let i = log.cursor; i < log.ops.length; i++) {
    if (log.ops[i].kind === "staged") {
      hi = i;
      break;
    }
  }
  return [lo, hi];
}

/**
 * The entries in force since the last staged one: the changes the pack's
 * bytes don't hold yet (or hold as the page's saves wrote them), which the
 * page draws over what it read from the pack.
 */
export function inSegment(log: EditLog): readonly EditEntry[] {
  const [lo] = segment(log);
  return log.ops.slice(lo, Math.max(lo, log.cursor));
}

const isKit = (kind: EditEntry["kind"]) => (KIT_KINDS as readonly string[]).includes(kind);
const isTerrain = (kind: EditEntry["kind"]) => (TERRAIN_KINDS as readonly string[]).includes(kind);

/** Whether the kit's and terrain's saves (the saver's `extra`) write the entry. */
export const savedBeside = (e: EditEntry): boolean => isKit(e.kind) || isTerrain(e.kind);

/** Whether a save pass can write the entry to the project. */
export function saveable(entry: EditEntry): boolean {
  switch (entry.kind) {
    case "move":
      return entry.branch !== null && entry.pack !== null;
    case "trigger":
      return entry.pack !== null;
    case "local":
      return false;
    default:
      return true;
  }
}

/**
 * A Move tool entry with its `from` filled in: the `to` of the last earlier
 * move of the same pack and rung, else the actor's retail place. Without a
 * placing rung the entry keeps its pack only when it carries trigger moves,
 * and then saves only those.
 */
export function moveEntry(
  log: EditLog,
  m: { actor: number; pack: number | null; branch: number | null; retail: Place | null; to: Place; linked?: TriggerMove[]; name: string },
): MoveEntry {
  const linked = m.linked ?? [];
  const hasRung = m.pack !== null && m.branch !== null;
  let from: Place | null = hasRung ? m.retail : null;
  if (hasRung) {
    for (const e of inSegment(log)) if (e.kind === "move" && e.pack === m.pack && e.branch === m.branch) from = e.to;
  }
  const label = linked.length ? `${m.name} + ${linked.length} talk trigger${linked.length === 1 ? "" : "s"} moved` : `${m.name} moved`;
  return {
    kind: "move",
    actor: m.actor,
    pack: hasRung || linked.length ? m.pack : null,
    branch: hasRung ? m.branch : null,
    from,
    to: m.to,
    linked,
    label,
    target: m.name,
  };
}

/**
 * Where the log has a trigger record now: the last move of it in force, else
 * where the segment's first move of it took it from (the read may already
 * hold a move undone since), else `pos`.
 */
export function triggerAt(log: EditLog, pack: number | null, at: number, pos: XZ): XZ {
  const [lo, hi] = segment(log);
  let start: XZ | null = null;
  let now: XZ | null = null;
  for (let i = lo; i < hi; i++) {
    const e = log.ops[i];
    if ((e.kind !== "trigger" && e.kind !== "move") || e.pack !== pack) continue;
    const moves = e.kind === "trigger" ? e.moves : e.linked;
    for (const m of moves) {
      if (m.at !== at) continue;
      start ??= m.from;
      if (i < log.cursor) now = m.to;
    }
  }
  return now ?? start ?? pos;
}

/** A trigger entry that moves one record. */
export function triggerEntry(pack: number | null, at: number, from: XZ, to: XZ, name: string): TriggerEntry {
  return { kind: "trigger", pack, moves: [{ at, from, to }], label: `${name} moved`, target: name };
}

// ---- What was last saved: kept for the page's life, forgotten on a log reset.

export interface SavedMemory {
  places: Map<string, Place>;
  triggers: Map<string, XZ>;
  cells: Map<string, number>;
}

export const emptyMemory = (): SavedMemory => ({ places: new Map(), triggers: new Map(), cells: new Map() });
const key = (a: number | string, b: number) => `${a}:${b}`;
const samePlace = (a: Place, b: Place) => a.x === b.x && a.h === b.h && a.z === b.z && a.dir === b.dir;
const sameXZ = (a: XZ, b: XZ) => a.x === b.x && a.z === b.z;

// ---- The pass's calls.

export interface PlaceWrite {
  at: number;
  place: Place;
}
export interface TriggerWrite {
  at: number;
  x: number;
  z: number;
}
export interface CellWrite {
  cell: number;
  value: number;
}

export type SaveCall =
  | { cmd: "edits_trigger_stage"; args: { pack: number; writes: TriggerWrite[]; places: PlaceWrite[] } }
  | { cmd: "edits_place_stage"; args: { pack: number; writes: PlaceWrite[] } }
  | { cmd: "edits_chunk_layers"; args: { chunk: number; heights: CellWrite[]; zones: CellWrite[] } };

export interface SavePlan {
  calls: SaveCall[];
  /** Kit and terrain entries in force, for the saves that take them. */
  kit: OpaqueEntry[];
  terrain: OpaqueEntry[];
  /** "1 edit stays in this session", or null when every entry in force is saveable. */
  note: string | null;
}

/** The starting values of the segment's places, positions and cells, and their values with its entries in force replayed. */
function replaySegment(log: EditLog) {
  const [lo, hi] = segment(log);
  const ops = log.ops.slice(lo, hi);
  const force = log.ops.slice(lo, Math.max(lo, log.cursor));
  // 1. Starting places and positions: the first entry's `from`.
  const placeStart = new Map<string, Place>();
  const placeOrder: { pack: number; at: number }[] = [];
  const triggerStart = new Map<string, XZ>();
  const triggerOrder: { pack: number; at: number }[] = [];
  const cellStart = new Map<string, number>();
  const cellOrder: { layer: "A" | "B"; cell: number }[] = [];
  const noteTrigger = (pack: number, t: TriggerMove) => {
    const k = key(pack, t.at);
    if (!triggerStart.has(k)) {
      triggerStart.set(k, t.from);
      triggerOrder.push({ pack, at: t.at });
    }
  };
  let wholeLayers = false;
  for (const e of ops) {
    if (e.kind === "move" && e.pack !== null) {
      if (e.branch !== null && e.from !== null) {
        const k = key(e.pack, e.branch);
        if (!placeStart.has(k)) {
          placeStart.set(k, e.from);
          placeOrder.push({ pack: e.pack, at: e.branch });
        }
      }
      for (const t of e.linked) noteTrigger(e.pack, t);
    } else if (e.kind === "trigger" && e.pack !== null) {
      for (const t of e.moves) noteTrigger(e.pack, t);
    } else if (e.kind === "paint") {
      for (const c of e.changes) {
        const k = key(e.layer, c.cell);
        if (!cellStart.has(k)) {
          cellStart.set(k, c.from);
          cellOrder.push({ layer: e.layer, cell: c.cell });
        }
      }
    }
    if (isKit(e.kind)) wholeLayers = true;
  }
  // 2. Replay.
  const places = new Map(placeStart);
  const triggers = new Map(triggerStart);
  const cells = new Map(cellStart);
  for (const e of force) {
    if (e.kind === "move" && e.pack !== null) {
      if (e.branch !== null && placeStart.has(key(e.pack, e.branch))) places.set(key(e.pack, e.branch), e.to);
      for (const t of e.linked) triggers.set(key(e.pack, t.at), t.to);
    } else if (e.kind === "trigger" && e.pack !== null) {
      for (const t of e.moves) triggers.set(key(e.pack, t.at), t.to);
    } else if (e.kind === "paint") {
      for (const c of e.changes) cells.set(key(e.layer, c.cell), c.to);
    }
  }
  return { placeStart, placeOrder, triggerStart, triggerOrder, cellStart, cellOrder, wholeLayers, places, triggers, cells };
}

/** What is saved once the segment's entries in force all are: after an undo across a staged entry, whose bytes came with them. */
export function settledMemory(log: EditLog): SavedMemory {
  const r = replaySegment(log);
  return { places: new Map(r.places), triggers: new Map(r.triggers), cells: new Map(r.cells) };
}

/** Works out the calls that bring the project to the entries in force. */
export function planSave(log: EditLog, saved: SavedMemory): SavePlan {
  const force = inForce(log);
  const { placeStart, placeOrder, triggerStart, triggerOrder, cellStart, cellOrder, wholeLayers, places, triggers, cells } = replaySegment(log);
  // 3. What differs from the last saved value, or from the start.
  const placeWrites = new Map<number, PlaceWrite[]>();
  const packOrder: number[] = [];
  for (const { pack, at } of placeOrder) {
    const k = key(pack, at);
    const now = places.get(k)!;
    if (samePlace(now, saved.places.get(k) ?? placeStart.get(k)!)) continue;
    if (!placeWrites.has(pack)) {
      placeWrites.set(pack, []);
      packOrder.push(pack);
    }
    placeWrites.get(pack)!.push({ at, place: { ...now } });
  }
  const triggerWrites = new Map<number, TriggerWrite[]>();
  for (const { pack, at } of triggerOrder) {
    const k = key(pack, at);
    const now = triggers.get(k)!;
    if (sameXZ(now, saved.triggers.get(k) ?? triggerStart.get(k)!)) continue;
    if (!triggerWrites.has(pack)) triggerWrites.set(pack, []);
    triggerWrites.get(pack)!.push({ at, x: now.x, z: now.z });
  }
  for (const pack of triggerWrites.keys()) if (!packOrder.includes(pack)) packOrder.push(pack);
  // 4. Painted cells.
  const heights: CellWrite[] = [];
  const zones: CellWrite[] = [];
  for (const { layer, cell } of cellOrder) {
    const k = key(layer, cell);
    const value = cells.get(k)!;
    if (!wholeLayers && value === (saved.cells.get(k) ?? cellStart.get(k))) continue;
    (layer === "A" ? heights : zones).push({ cell, value });
  }
  // 5. One call per pack, then the owner chunk's cells.
  const calls: SaveCall[] = [];
  for (const pack of packOrder) {
    const t = triggerWrites.get(pack);
    const p = placeWrites.get(pack) ?? [];
    if (t) calls.push({ cmd: "edits_trigger_stage", args: { pack, writes: t, places: p } });
    else calls.push({ cmd: "edits_place_stage", args: { pack, writes: p } });
  }
  const kit = force.filter((e): e is OpaqueEntry => isKit(e.kind));
  if (kit.length === 0 && (heights.length || zones.length) && log.owner !== null) {
    calls.push({ cmd: "edits_chunk_layers", args: { chunk: log.owner, heights, zones } });
  }
  const unsaved = force.filter((e) => !saveable(e)).length;
  return {
    calls,
    kit,
    terrain: force.filter((e): e is OpaqueEntry => isTerrain(e.kind)),
    note: unsaved === 0 ? null : unsaved === 1 ? "1 edit stays in this session" : `${unsaved} edits stay in this session`,
  };
}

/** Marks a call's values as saved (after it succeeded). */
export function remember(saved: SavedMemory, call: SaveCall): void {
  if (call.cmd === "edits_chunk_layers") {
    for (const c of call.args.heights) saved.cells.set(key("A", c.cell), c.value);
    for (const c of call.args.zones) saved.cells.set(key("B", c.cell), c.value);
    return;
  }
  const places = call.cmd === "edits_trigger_stage" ? call.args.places : call.args.writes;
  for (const p of places) saved.places.set(key(call.args.pack, p.at), p.place);
  if (call.cmd === "edits_trigger_stage") for (const t of call.args.writes) saved.triggers.set(key(call.args.pack, t.at), { x: t.x, z: t.z });
}

export type Send = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

export interface PassResult {
  /** The project of the last reply that carried one (undefined: none did). */
  project?: unknown;
  note: string | null;
  sent: number;
}

/**
 * One save pass: the calls in order, each remembered once it lands. A failing
 * call ends the pass with its error; what landed before it stays remembered
 * and the rest is tried again on the next pass.
 */
export async function runSavePass(log: EditLog, saved: SavedMemory, send: Send): Promise<PassResult> {
  const started = performance.now();
  const plan = planSave(log, saved);
  // The planning time, for the editor's frame benchmark.
  performance.measure?.("tw save pass plan", { start: started, end: performance.now() });
  const out: PassResult = { note: plan.note, sent: 0 };
  for (const call of plan.calls) {
    const reply = await send(call.cmd, call.args as unknown as Record<string, unknown>);
    remember(saved, call);
    out.sent += 1;
    if (reply && typeof reply === "object" && "project" in reply && (reply as { project: unknown }).project != null) out.project = (reply as { project: unknown }).project;
  }
  return out;
}

// ---- The saver: the log, its memory and the scheduler together.

export const RETRY_MS = 5000;
export const WAIT_MS = 10_000;
export const WAIT_STEP_MS = 50;

export interface SaverHooks {
  send: Send;
  /**
   * A reply's project becomes the current one; answers its key, which a log
   * without a key yet takes (`sameProject`).
   */
  onProject?: (project: unknown) => string | null;
  /** Every change of the log (entries, cursor, reset). */
  onChange?: (log: EditLog) => void;
  /**
   * The journal in the project folder: each change of the entries or the
   * cursor is appended before it is saved, and the journal is emptied once a
   * pass leaves nothing unsaved.
   */
  journal?: { append: (log: EditLog) => Promise<unknown>; clear: () => Promise<unknown> };
  /**
   * The saves of the kit and terrain entries, after the pass's own calls:
   * `save` answers the project of its last reply (undefined when none came),
   * `pending` whether entries in force differ from what it last saved,
   * `forget` drops what it remembers when the log is reset, and `settle`
   * takes a log kept as the project holds it (a reload brought it back) as
   * saved. `save` throws the command's error: an Undo or Redo over a kit or
   * terrain entry whose save is refused stays where it was (`stepped`).
   */
  extra?: { save: (log: EditLog) => Promise<unknown>; pending: (log: EditLog) => boolean; forget: () => void; settle?: (log: EditLog) => void };
  /**
   * Takes a staged entry's pack back (`back`) or on again, answering the
   * reply's project; throws the command's error. Undo and redo across the
   * entry wait for it.
   */
  step?: (entry: StagedEntry, back: boolean) => Promise<unknown>;
  /** After a step across a staged entry: done, or failed with the error. */
  stepped?: (entry: StagedEntry, back: boolean, error: unknown | null) => void;
  /** An Undo (`back`) or Redo over a kit or terrain entry whose save was refused: the log stays as it was. */
  refused?: (entry: EditEntry, back: boolean, error: unknown) => void;
  /**
   * The log as the project holds it: every entry in force saved. A reload of
   * the page may bring such a log back.
   */
  settled?: (log: EditLog) => void;
}

/** The project a command's reply carries, if any. */
const replyProject = (reply: unknown): unknown =>
  reply && typeof reply === "object" && "project" in reply ? ((reply as { project: unknown }).project ?? undefined) : undefined;

/** Why a step across a staged entry waits: the page's other edits haven't saved. */
export const STEP_UNSAVED = "The page's later edits aren't saved yet, so the pack can't be taken back over them. Try again once they are.";

export class EditLogSaver {
  private logNow: EditLog = emptyLog();
  private saved = emptyMemory();
  private retry: unknown = null;
  private steppingNow = false;
  readonly scheduler: AutosaveScheduler;

  constructor(
    private readonly hooks: SaverHooks,
    private readonly clock?: Clock,
  ) {
    this.scheduler = new AutosaveScheduler(() => this.pass(), clock);
    // After a failed pass the unsaved edits are tried again a little later.
    this.scheduler.subscribe(() => {
      const s = this.scheduler.status();
      if (s.kind !== "error" || this.retry !== null) return;
      const c = this.clock ?? { setTimeout: (run: () => void, ms: number) => globalThis.setTimeout(run, ms) };
      this.retry = c.setTimeout(() => {
        this.retry = null;
        if (this.scheduler.status().kind === "error") this.scheduler.schedule();
      }, RETRY_MS);
    });
  }

  log(): EditLog {
    return this.logNow;
  }

  status(): SaveStatus {
    return this.scheduler.status();
  }

  private set(log: EditLog, changed: boolean): void {
    this.logNow = log;
    this.hooks.onChange?.(log);
    if (!changed) {
      this.hooks.settled?.(log);
      return;
    }
    // A journal that can't be written leaves the save to carry the edit.
    this.hooks.journal?.append(log).catch(() => undefined);
    this.scheduler.schedule();
  }

  /**
   * A reply of the page's own edit: its project becomes current, and a log
   * without a key yet takes its key. A reply of another project leaves the
   * key, and the next read of the chunk starts the log for that project.
   */
  follow(project: unknown): void {
    if (project == null || !this.hooks.onProject) return;
    const next = this.hooks.onProject(project);
    if (this.logNow.ownerKey === null && next !== null) this.logNow = { ...this.logNow, ownerKey: next };
  }

  /** `follow` for a one-shot edit of the page that isn't a step of the log (a ladder, a variant, a walk). */
  adopt(project: unknown): void {
    this.follow(project);
    if (!this.scheduler.busy() && !this.steppingNow && !this.unsaved()) this.hooks.settled?.(this.logNow);
  }

  /** The reply's project followed, for the save pass's calls and the saves beside it. */
  private readonly ownSend: Send = async (cmd, args) => {
    const reply = await this.hooks.send(cmd, args);
    this.follow(replyProject(reply));
    return reply;
  };

  /**
   * A log kept as the project held it (a reload brought it back): it stands
   * again with every entry in force counted as saved.
   */
  resume(log: EditLog): void {
    this.saved = settledMemory(log);
    if (this.hooks.extra?.settle) this.hooks.extra.settle(log);
    else this.hooks.extra?.forget();
    this.set({ ...log, ops: [...log.ops], cursor: Math.max(0, Math.min(log.cursor, log.ops.length)) }, false);
  }

  /** Entries found in the journal come back into the log and are saved. */
  restore(ops: readonly EditEntry[], cursor: number): void {
    this.set({ ...this.logNow, ops: [...ops], cursor: Math.max(0, Math.min(cursor, ops.length)) }, true);
  }

  add(entry: EditEntry): void {
    this.set(addEntry(this.logNow, entry), true);
  }

  /**
   * An entry whose command staged it already: the memory starts again
   * (nothing after it is in force), and a log without a key yet takes the
   * reply's. When the reply names another project than the log's, the log
   * starts again with this entry alone, for that project.
   */
  async addStaged(entry: StagedEntry, project: unknown): Promise<void> {
    const next = project != null && this.hooks.onProject ? this.hooks.onProject(project) : null;
    const follows = next === null || sameProject(this.logNow.ownerKey, next);
    if (next !== null && follows) this.logNow = { ...this.logNow, ownerKey: next };
    // An edit made while the command ran is saved first, as a reset would save it; while it
    // can't be, the log stays as it is (that edit is kept and tried again) and this one isn't undone here.
    if (this.unsaved()) {
      await this.saveNow();
      if (this.unsaved()) return;
    }
    this.saved = emptyMemory();
    if (!follows) {
      this.hooks.extra?.forget();
      this.logNow = emptyLog(this.logNow.owner, next);
    }
    // Nothing of the new stretch is in force, so there is nothing to save.
    this.set(addEntry(this.logNow, entry), false);
  }

  /** Whether an undo or redo across a staged entry is under way. */
  stepping(): boolean {
    return this.steppingNow;
  }

  undo(): void {
    if (!canUndo(this.logNow) || this.steppingNow) return;
    const e = this.logNow.ops[this.logNow.cursor - 1];
    if (e.kind === "staged") void this.cross(e, true);
    else if (savedBeside(e) && this.hooks.extra) void this.stepBeside(e, true);
    else this.set(undo(this.logNow), true);
  }

  redo(): void {
    if (!canRedo(this.logNow) || this.steppingNow) return;
    const e = this.logNow.ops[this.logNow.cursor];
    if (e.kind === "staged") void this.cross(e, false);
    else if (savedBeside(e) && this.hooks.extra) void this.stepBeside(e, false);
    else this.set(redo(this.logNow), true);
  }

  /**
   * Undo (`back`) or redo over a kit or terrain entry: the saves already
   * under way finish, then the log moves over it and its save is sent at
   * once. When that save is refused (another hand changed the chunk's part
   * since: TERRAIN_CHANGED, KIT_CHANGED; or the back end can't be reached)
   * the log moves back, the entry stays where it was and `refused` says why.
   */
  private async stepBeside(e: EditEntry, back: boolean): Promise<void> {
    const extra = this.hooks.extra!;
    this.steppingNow = true;
    this.hooks.onChange?.({ ...this.logNow });
    let error: unknown = null;
    try {
      await this.scheduler.flush();
      const moved = back ? undo(this.logNow) : redo(this.logNow);
      const r = await runSavePass(moved, this.saved, this.ownSend);
      this.follow((await extra.save(moved)) ?? r.project);
      this.steppingNow = false;
      this.set(moved, true);
    } catch (err) {
      error = err;
    } finally {
      this.steppingNow = false;
      this.hooks.onChange?.({ ...this.logNow });
    }
    if (error !== null) this.hooks.refused?.(e, back, error);
  }

  /**
   * Undo (`back`) or redo across a staged entry: the entries on this side of
   * it are saved first, then its command takes the pack to the other bytes,
   * and the log moves over it only when that landed.
   */
  private async cross(e: StagedEntry, back: boolean): Promise<void> {
    if (!this.hooks.step) return;
    this.steppingNow = true;
    this.hooks.onChange?.({ ...this.logNow });
    let error: unknown = null;
    try {
      // A save that failed before is tried again now.
      await this.saveNow();
      await this.waitForSaves();
      if (this.unsaved() || this.scheduler.busy()) throw new Error(STEP_UNSAVED);
      const project = await this.hooks.step(e, back);
      this.follow(project);
      const moved = back ? undo(this.logNow) : redo(this.logNow);
      this.saved = back ? settledMemory(moved) : emptyMemory();
      this.steppingNow = false;
      // The stretch now in force is saved as it stands: the step brought its bytes.
      this.set(moved, false);
    } catch (err) {
      error = err;
    } finally {
      this.steppingNow = false;
      this.hooks.onChange?.({ ...this.logNow });
    }
    this.hooks.stepped?.(e, back, error);
  }

  /** Runs a waiting save now (page closing, "Save now"). */
  saveNow(): Promise<void> {
    if (!this.scheduler.busy() && (this.status().kind === "error" || this.status().kind === "noProject")) this.scheduler.schedule();
    return this.scheduler.flush();
  }

  /**
   * Before a one-shot edit: a scheduled save runs now, then the wait checks
   * every 50 ms until no save is pending or running, 10 seconds at most.
   */
  async waitForSaves(sleep: (ms: number) => Promise<void> = (ms) => new Promise((r) => setTimeout(r, ms))): Promise<SaveStatus> {
    const done = this.scheduler.flush();
    let waited = 0;
    let over = false;
    void done.then(() => (over = true));
    while (!over && waited < WAIT_MS) {
      await sleep(WAIT_STEP_MS);
      waited += WAIT_STEP_MS;
    }
    return this.status();
  }

  /**
   * The log moves to another chunk or project: a waiting save runs
   * first, and when it fails the log is kept (answers false) so that no
   * edit is dropped; else the log starts empty and the memory is forgotten.
   */
  async reset(owner: number, ownerKey: string | null): Promise<boolean> {
    if (this.logNow.owner === owner && this.logNow.ownerKey === ownerKey) return true;
    if (this.logNow.ops.length > 0) {
      await this.saveNow();
      const s = this.status().kind;
      if (s === "error" || s === "noProject" || s === "readOnly" || this.scheduler.busy()) return false;
    }
    this.saved = emptyMemory();
    this.hooks.extra?.forget();
    this.set(emptyLog(owner, ownerKey), false);
    return true;
  }

  /** Whether entries in force differ from what was last saved. */
  unsaved(): boolean {
    return planSave(this.logNow, this.saved).calls.length > 0 || (this.hooks.extra?.pending(this.logNow) ?? false);
  }

  private async pass(): Promise<string | void> {
    const r = await runSavePass(this.logNow, this.saved, this.ownSend);
    // The saves beside the pass may send through the page's own client: their last project is followed too.
    const extra = this.hooks.extra ? await this.hooks.extra.save(this.logNow) : undefined;
    this.follow(extra ?? r.project);
    if (!this.unsaved()) {
      if (this.hooks.journal) await this.hooks.journal.clear().catch(() => undefined);
      this.hooks.settled?.(this.logNow);
    }
    return r.note ?? undefined;
  }
}
