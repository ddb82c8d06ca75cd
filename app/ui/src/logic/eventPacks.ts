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

export interface PackLayout {
  index: number;
  id: string;
  sectors: number;
  capSectors: number;
  size: number;
  actors: ActorRow[];
  pool: PackText[];
  triggers: { pass: number; at: number; chunk: number; rungs: unknown[] }[];
  gaps: { at: number; len: number; padding: boolean }[];
  aliases: string[];
  edited: Record<string, unknown> | null;
  walks: unknown[];
  doors: unknown[];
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

/** How full a pack is against its sector cap, 0 to 1 (more than 1 when over). */
export const packFill = (l: Pick<PackLayout, "sectors" | "capSectors">) => (l.capSectors > 0 ? l.sectors / l.capSectors : 0);
