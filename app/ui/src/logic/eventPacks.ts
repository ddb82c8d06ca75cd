// The Events page's reading of the event pack commands' replies.

export interface PackSummary {
  actors: number;
  lines: number;
  orphans: number;
  speakers: number;
  chunks: number;
  triggers: number;
  doors: number;
  scenes: number;
}

export interface PackEntry {
  index: number;
  id: string;
  global: number;
  sectors: number;
  aliasOf: string | null;
  summary: PackSummary | null;
  error: string | null;
  staged: boolean;
}

export interface ActorRow {
  slot: number;
  script: number;
  placement: number;
  chunk: number;
  speaker: string | null;
  tags: string[];
  scene: boolean;
  ops: number;
  bytes: number;
  error: string | null;
}

export interface PackText {
  offset: number;
  kind: "name" | "say" | "objective" | "choice" | "orphan";
  markup: string;
  /** Bytes with the ending zero. */
  len: number;
  /** Bytes the line occupies. */
  slot: number;
}

export type TriggerRow =
  | { kind: "door"; at: number; x: number; z: number; facing: number; to: number; tx: number; tz: number; flags: number; pack: number; music: number }
  | { kind: "set" | "clear"; at: number; x: number; z: number; flag: number }
  | { kind: "talk"; at: number; x: number; z: number; actor: number }
  | { kind: "other"; at: number; x: number; z: number; typ: number; arg: number };

export interface TriggerPass {
  /** 0: the first table, 1: the second. */
  pass: number;
  at: number;
  chunk: number;
  rungs: { at: number; flag: number; records: TriggerRow[] }[];
}

export interface WalkRow {
  at: number;
  x: number;
  h: number;
  z: number;
  dir: number;
  words: number[];
}

export interface DoorView {
  at: number;
  now: number;
  /** The disc's destination of a door the project sent elsewhere. */
  retail: { to: number; tx: number; tz: number; facing: number; pack: number } | null;
}

/** What the project changed in a pack against its retail copy. */
export interface PackEdited {
  lines: number[];
  relocated: number;
  actors: number[];
  moved: number[];
  triggers: number[];
  scripts: number[];
  /** Added trigger records, a scene's talk records left out. */
  doors: number;
  /** The directors' slots of the scenes the project added. */
  scenes: number[];
  retailActors: number;
  retailSize: number;
  other: boolean;
  /** False when a comparison could not read the packs: the lists may be short. */
  compared: boolean;
}

export interface PackLayout {
  index: number;
  id: string;
  sectors: number;
  capSectors: number;
  size: number;
  actors: ActorRow[];
  pool: PackText[];
  codeStart: number;
  codeEnd: number;
  triggers: TriggerPass[];
  gaps: { at: number; len: number; padding: boolean }[];
  aliases: string[];
  edited: PackEdited | null;
  walks: WalkRow[];
  doors: DoorView[];
}

/** One trigger record in words. */
export function triggerText(r: TriggerRow): string {
  const where = `at (${r.x}, ${r.z})`;
  switch (r.kind) {
    case "door":
      return `Door ${where} to chunk ${r.to} (${r.tx}, ${r.tz})`;
    case "set":
      return `Sets flag 0x${r.flag.toString(16).toUpperCase().padStart(3, "0")} ${where}`;
    case "clear":
      return `Clears flag 0x${r.flag.toString(16).toUpperCase().padStart(3, "0")} ${where}`;
    case "talk":
      return `Starts actor ${r.actor}'s scene ${where}`;
    default:
      return `Type ${r.typ} (${r.arg}) ${where}`;
  }
}

/** What an edited pack's record says was changed, one phrase a kind; empty when nothing is named. */
export function editedParts(e: PackEdited): string[] {
  const parts: string[] = [];
  if (e.scripts.length) parts.push(countOf(e.scripts.length, "program"));
  if (e.lines.length) parts.push(`${countOf(e.lines.length, "text line")}${e.relocated ? ` (${e.relocated} moved)` : ""}`);
  if (e.moved.length) parts.push(countOf(e.moved.length, "placement"));
  if (e.triggers.length) parts.push(countOf(e.triggers.length, "trigger record"));
  if (e.doors) parts.push(countOf(e.doors, "door"));
  if (e.other) parts.push("other bytes");
  return parts;
}

/** How many of the actors the changes touch the project added: the slots past the retail records, a scene's director counted as its scene. */
export const addedActors = (e: PackEdited) => e.actors.filter((s) => s >= e.retailActors && !e.scenes.includes(s)).length;

/** The pack detail's sentence on an edited pack; a pack the comparisons can't read never reads as unchanged. */
export function editedSentence(e: PackEdited): string {
  const parts = editedParts(e);
  const added = [addedActors(e) > 0 ? countOf(addedActors(e), "actor") : "", e.scenes.length > 0 ? countOf(e.scenes.length, "scene") : ""].filter(Boolean);
  const did = [parts.length > 0 ? `changed ${parts.join(", ")}` : "", added.length > 0 ? `added ${added.join(" and ")}` : ""].filter(Boolean);
  const changed = did.length > 0 ? `The project ${did.join(" and ")}.` : "";
  if (!e.compared) {
    return changed ? `${changed} Parts of the pack can't compare with retail, so there may be more.` : "The project stages this pack, but it can't compare with retail.";
  }
  return changed || "The project stages this pack with no change found against retail.";
}

/** "1 actor", "2 actors". */
export const countOf = (n: number, one: string, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;

/** The list's second line of a pack: what it holds, or why it can't be read. */
export function packLine(p: PackEntry): string {
  if (p.aliasOf) return `Same file as ${p.aliasOf}`;
  if (p.error) return p.error === "NPC_BAD_HEADER" ? "Not an event pack" : p.error;
  if (!p.summary) return "";
  const s = p.summary;
  return [countOf(s.actors, "actor"), countOf(s.lines, "line"), countOf(s.triggers, "trigger"), countOf(s.doors, "door")].join(" · ");
}

/**
 * Why a listed pack can't be opened, or null when it can: a file of the pack
 * table that isn't an event pack (no pack header) has nothing to show.
 */
export function packShut(p: Pick<PackEntry, "error">): string | null {
  return p.error === "NPC_BAD_HEADER" ? "Not an event pack: the file has no pack header, so it holds no actors, text or tables." : null;
}

/** How full a pack is against its sector cap, 0 to 1 (more than 1 when over). */
export const packFill = (l: Pick<PackLayout, "sectors" | "capSectors">) => (l.capSectors > 0 ? l.sectors / l.capSectors : 0);
