// The Actors page's reading of one pack: its actors, which of them can be
// taken out or put back, its brought characters and what may still be brought.

export interface ActorInfoRow {
  slot: number;
  speaker: string | null;
  party: boolean;
  object: boolean;
  home: number;
  model: number;
  script: number;
  program: number;
  lines: number;
}

export interface RosterReply {
  pack: number | null;
  packBytes: number;
  capBytes: number;
  actors: ActorInfoRow[];
  retailActors: number;
  room: number;
  copyable: number[];
  removed: number[];
}

export interface NpcProgram {
  actor: number;
  entry: number;
  ops: number;
  bytes: number;
  error: string | null;
}

export interface NpcPackReply {
  index: number;
  size: number;
  models: number;
  actors: { slot: number; script: number }[];
  programs: NpcProgram[];
}

export interface CharacterSource {
  pack: number;
  slot: number;
  name: string | null;
  bytes: number;
  posed: boolean;
  portable: boolean;
  built: number;
}

export interface AddedCharacterRow {
  index: number;
  label: string;
  bytes: number;
  posed: boolean;
  portable: boolean;
  users: number;
}

export interface BlockSet {
  models: number[];
  poses: number[];
}

export interface PackCharactersState {
  pack: number;
  characters: AddedCharacterRow[];
  usedBytes: number;
  capBytes: number;
  freeable: BlockSet;
  freeableBytes: number;
  freed: BlockSet;
  freedBytes: number;
  modelRoom: number;
  poseRoom: number;
}

export interface CharacterEditResult {
  project: unknown | null;
  index: number | null;
  state: PackCharactersState;
}

/** The warning shown beside a character that draws from area texture pages. */
export const portabilityWarning = (name: string) => `${name} is textured from its own area's pages.`;

export const countOf = (n: number, one: string, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;

/** Why a retail actor can't be taken out, or null when it can. */
export function takeOutReason(actor: ActorInfoRow, roster: RosterReply): string | null {
  if (actor.slot >= roster.retailActors) return "Actors the project added are removed with Remove.";
  if (actor.party) return "Party members can't be taken out.";
  if (roster.removed.includes(actor.slot)) return "Already taken out.";
  return null;
}

/** The slots a "Take out" of `chosen` would send, each one allowed. */
export function takeOutSlots(chosen: readonly number[], roster: RosterReply): number[] {
  return [...new Set(chosen)]
    .filter((slot) => {
      const actor = roster.actors.find((a) => a.slot === slot);
      return actor !== undefined && takeOutReason(actor, roster) === null;
    })
    .sort((a, b) => a - b);
}

/** Why a source character can't be brought into the pack, or null when it can. */
export function bringReason(source: CharacterSource, state: PackCharactersState): string | null {
  if (source.pack === state.pack) return "This look is the pack's own already.";
  if (state.modelRoom === 0) return "The pack has no room for another model.";
  if (source.posed && state.poseRoom === 0) return "The pack has no room for another pose set.";
  const free = state.capBytes - state.usedBytes;
  if (source.bytes > free) return `It needs ${source.bytes} bytes; the pack has ${Math.max(0, free)} left.`;
  return null;
}

/** The byte line of a pack's characters. */
export function budgetLine(state: PackCharactersState): string {
  const parts = [`${state.usedBytes} of ${state.capBytes} bytes used`, `room for ${countOf(state.modelRoom, "model")}`, `${countOf(state.poseRoom, "pose set")}`];
  if (state.freedBytes > 0) parts.push(`${state.freedBytes} bytes freed`);
  return parts.join(" · ");
}

/** Why "Free unused blocks" can't be switched on, or null. */
export function freeReason(state: PackCharactersState): string | null {
  if (state.freedBytes > 0) return null;
  return state.freeableBytes > 0 ? null : "No model or pose block of this pack is unused.";
}

/** The source's label in lists: its speaker or, without one, where it comes from. */
export const sourceLabel = (s: CharacterSource) => `${s.name ?? "no name"} · npc/${s.pack} actor ${s.slot}`;
