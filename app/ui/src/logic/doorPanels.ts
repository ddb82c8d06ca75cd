// The door panels' rules: the World editor's door section (where a door
// record sends the Knight) and the Events page's door inspector, with the
// checks a new destination passes before it is sent.

import type { PackLayout } from "./eventPacks";
import { FACINGS, signed } from "./worldEdit";

/** A door's destination as a retarget sends it and a door record holds it. */
export interface DoorDest {
  to: number;
  tx: number;
  tz: number;
  facing: number;
}

/** The facing name of a door's facing word ((facing mod 8) × 512 of a turn). */
export const facingName = (facing: number) => FACINGS[((facing % 8) + 8) % 8][1];

/** "same chunk" for a door into its own chunk, else the pack it loads. */
export const packToLoad = (door: { to: number; pack: number }, chunk: number) => (door.to === chunk ? "same chunk" : `npc/${door.pack}`);

/** A chunk as the door inspector writes it. */
export function chunkLabel(chunk: number, place: string | null): string {
  if (chunk >= 1328) return `chunk ${chunk} · new area`;
  return place ? `chunk ${chunk} · ${place}` : `chunk ${chunk}`;
}

/** A door's flag word as four hexadecimal digits. */
export const doorFlagsText = (flags: number) => `0x${flags.toString(16).toUpperCase().padStart(4, "0")}`;

export interface RetargetForm {
  /** The fields as typed. */
  to: string;
  tx: string;
  tz: string;
  facing: number;
}

export const formOf = (d: DoorDest): RetargetForm => ({ to: String(d.to), tx: String(d.tx), tz: String(d.tz), facing: ((d.facing % 8) + 8) % 8 });

const whole = (s: string) => (/^\s*[-−]?\d+\s*$/.test(s) ? Number(s.trim().replace("−", "-")) : null);

/** The form as a destination, or null while a field isn't a whole number. */
export function formDest(f: RetargetForm): DoorDest | null {
  const to = whole(f.to);
  const tx = whole(f.tx);
  const tz = whole(f.tz);
  if (to === null || tx === null || tz === null) return null;
  return { to, tx, tz, facing: f.facing };
}

const sameDest = (a: DoorDest, b: DoorDest) => a.to === b.to && a.tx === b.tx && a.tz === b.tz && ((a.facing % 8) + 8) % 8 === ((b.facing % 8) + 8) % 8;

export interface RetargetContext {
  /** The destination the door has now. */
  now: DoorDest;
  /** The disc's destination, for a door the project changed. */
  disc: DoorDest | null;
  /** The project's new areas. */
  newAreas: readonly number[];
  /** The destination chunk's walk heights, or null while they load. */
  heights: ArrayLike<number> | null;
}

export type RetargetCheck = { kind: "unchanged" } | { kind: "loading" } | { kind: "refused"; text: string } | { kind: "ready"; dest: DoorDest };

/** The first check a new destination fails, in the panel's order. */
export function checkRetarget(f: RetargetForm, ctx: RetargetContext): RetargetCheck {
  const to = whole(f.to);
  if (to === null || !((to >= 0 && to <= 523) || ctx.newAreas.includes(to))) return { kind: "refused", text: "Destination: 0–523 or one of the project's new areas." };
  const dest = formDest(f);
  if (!dest || dest.tx < -2048 || dest.tx > 2047 || dest.tz < -2048 || dest.tz > 2047) return { kind: "refused", text: "The arrival must be inside the chunk (−2048…2047)." };
  if (sameDest(dest, ctx.now)) return { kind: "unchanged" };
  const known = sameDest({ ...dest, facing: 0 }, { ...ctx.now, facing: 0 }) || (ctx.disc !== null && sameDest({ ...dest, facing: 0 }, { ...ctx.disc, facing: 0 }));
  if (!known) {
    if (!ctx.heights) return { kind: "loading" };
    const cell = ((dest.tz + 2048) >> 5) * 128 + ((dest.tx + 2048) >> 5);
    const h = ctx.heights[cell];
    if (!(h <= -2)) return { kind: "refused", text: `The arrival isn't walkable ground (height ${signed(h)}). Pick another spot.` };
  }
  return { kind: "ready", dest };
}

/** The retarget panel's status line. */
export function retargetStatus(check: RetargetCheck, saving: boolean): string {
  if (saving) return "Saving to the project…";
  switch (check.kind) {
    case "refused":
      return check.text;
    case "ready":
      return "Ready to save";
    case "loading":
      return "Reading the destination's ground…";
    default:
      return "As saved";
  }
}

/** The notice after a retarget saved. */
export function retargetNotice(dest: DoorDest, reachedPack: number | null, label: string, doorChunk: number): { title: string; body: string } {
  const load = dest.to !== doorChunk && reachedPack !== null ? `, loading npc/${reachedPack}` : "";
  return { title: "Door retargeted", body: `It now sends the Knight to ${label} (${signed(dest.tx)}, ${signed(dest.tz)})${load}.` };
}

/** What a door the project added to the open chunk says in the World editor. */
export const addedDoorText = (pack: number, chunk: number) =>
  `This project added the door to table 2 of npc/${pack}, in every rung of chunk ${chunk}'s group, so it works in every story state. To move it, remove it and link it again.`;

/** "Pack it loads" of the Events page's door inspector. */
export function packItLoads(doorChunk: number, saved: { to: number; pack: number }, to: number | null): string {
  if (to === doorChunk) return "same chunk · none";
  if (to !== saved.to) return "the pack serving the new chunk (set on save)";
  return `npc/${saved.pack}`;
}

/** One door record of a pack as the Events page's door inspector shows it. */
export interface PackDoor {
  at: number;
  retailAt: number | null;
  number: number;
  chunk: number;
  dest: DoorDest & { pack: number };
  disc: (DoorDest & { pack: number }) | null;
}

/**
 * The pack's door records in table order, numbered from 1: a record the
 * retail pack has names its retail place and, when the project sent it
 * elsewhere, the disc's destination; one it lacks is a door the project added.
 */
export function packDoors(layout: Pick<PackLayout, "triggers" | "doors" | "edited">): PackDoor[] {
  const out: PackDoor[] = [];
  const matched = layout.doors.length > 0 || layout.edited === null;
  for (const pass of layout.triggers) {
    for (const rung of pass.rungs) {
      for (const r of rung.records) {
        if (r.kind !== "door") continue;
        const view = layout.doors.find((d) => d.now === r.at);
        const retailAt = view ? view.at : matched && layout.edited !== null ? null : r.at;
        const disc = view?.retail ? { ...view.retail } : null;
        out.push({ at: r.at, retailAt, number: out.length + 1, chunk: pass.chunk, dest: { to: r.to, tx: r.tx, tz: r.tz, facing: r.facing, pack: r.pack }, disc });
      }
    }
  }
  return out;
}
