// Story variants on the World editor page: the flag's text, the flags a
// variant refuses, the variants chip and its menu, the "Chunk geometry" menu's
// variant entry, the two dialogs' texts and the breadcrumb's way back.

import { formatFlag } from "./flagList";
import { toolReason, type ToolId } from "./worldEdit";

export interface VariantEntry {
  variant: number;
  flag: number;
}

/** The variants reply as the page reads it. */
export interface VariantsInfo {
  supported: boolean;
  capacity: number;
  used: number;
  /** The base chunk. */
  chunk: number;
  /** The open chunk's own entry when it is a variant. */
  this: VariantEntry | null;
  variants: VariantEntry[];
}

/** A flag's name in the project's flag list, or null. */
export type FlagName = (flag: number) => string | null;

/** "0x0A1", then " · " and the flag's name when the list names it. */
export function flagText(flag: number, name: FlagName = () => null): string {
  const n = name(flag);
  return n ? `${formatFlag(flag)} · ${n}` : formatFlag(flag);
}

export const SCRATCH_TEXT = "Scratch flags (0x000–0x03F) are cleared when the story moves on, and the chunk would switch back. Pick a story flag.";
export const ENGINE_TEXT = "Flags 0x0F0–0x0FF are the engine's own. Pick a story flag.";

/** Why a variant can't switch on a flag, or null when it can. */
export function refusedFlag(flag: number): string | null {
  if (flag >= 0x000 && flag <= 0x03f) return SCRATCH_TEXT;
  if (flag >= 0x0f0 && flag <= 0x0ff) return ENGINE_TEXT;
  return null;
}

/** The base chunk when the open chunk is a variant, else null. */
export const variantBase = (info: VariantsInfo | null): number | null => (info?.this ? info.chunk : null);

/** The chip beside the menu; null hides it. */
export function variantChip(info: VariantsInfo | null, name: FlagName = () => null): { label: string; tip: string } | null {
  if (!info || (!info.this && info.variants.length === 0)) return null;
  if (info.this) {
    return { label: `while ${formatFlag(info.this.flag)}`, tip: `Shown in place of chunk ${info.chunk} while flag ${flagText(info.this.flag, name)} is set` };
  }
  const n = info.variants.length;
  return { label: `${n} variant${n === 1 ? "" : "s"}`, tip: "Versions of this chunk the story switches to" };
}

export type ChipItem =
  | { kind: "heading"; text: string }
  | { kind: "open"; chunk: number; label: string; note: string; disabled: boolean }
  | { kind: "separator" }
  | { kind: "action"; action: "flag" | "remove" | "new"; label: string; why: string | null };

/** The chip's menu, in order. */
export function chipMenu(info: VariantsInfo, open: number, readOnly: boolean, name: FlagName = () => null): ChipItem[] {
  const onVariant = info.this !== null;
  const ro = readOnly ? "The project is read-only" : null;
  const items: ChipItem[] = [
    { kind: "heading", text: `Story variants · chunk ${info.chunk}` },
    { kind: "open", chunk: info.chunk, label: `Chunk ${info.chunk}`, note: onVariant ? "while no flag is set" : "open", disabled: !onVariant },
    ...info.variants.map((v): ChipItem => ({
      kind: "open",
      chunk: v.variant,
      label: `Chunk ${v.variant}`,
      note: v.variant === open ? "open" : `while ${flagText(v.flag, name)}`,
      disabled: v.variant === open,
    })),
    { kind: "separator" },
  ];
  if (onVariant) {
    items.push({ kind: "action", action: "flag", label: "Change its flag…", why: ro });
    items.push({ kind: "action", action: "remove", label: "Remove this variant…", why: ro });
  } else {
    items.push({ kind: "action", action: "new", label: `New variant of chunk ${info.chunk}…`, why: ro ?? (info.supported ? null : NEEDS_BASE) });
  }
  return items;
}

export const NEEDS_BASE = "Needs a Brimvale 1.2 base";

/** Why the actor list (`list`) or the inspector has no actors to show for a chunk without a pack of its own; null with a pack. */
export function noPackNote(chunk: number, pack: number | null, variantOf: number | null, where: "list" | "inspector"): string | null {
  if (pack !== null) return null;
  if (variantOf !== null) {
    return `Chunk ${chunk} stands in for chunk ${variantOf} while its flag is set. Its actors, doors and scenes are chunk ${variantOf}'s: edit them there.`;
  }
  return where === "list" ? `No NPC pack is listed for chunk ${chunk}. The game keeps the pack of the chunk the Knight came from.` : `No NPC pack is listed for chunk ${chunk}.`;
}

/** "New variant of this chunk…" in the "Chunk geometry" menu: why it is off, and the base note. */
export function newVariantEntry(o: { readOnly: boolean; supported: boolean; newArea: boolean; variantOf?: number | null }): { why: string | null; note: string | null } {
  const note = !o.newArea && !o.supported ? NEEDS_BASE : null;
  if (o.readOnly) return { why: "The project is read-only", note };
  if (o.variantOf != null) return { why: `Variants are made from chunk ${o.variantOf}`, note: null };
  if (o.newArea) return { why: "A new area has no variants", note };
  if (!o.supported) return { why: NEEDS_BASE, note };
  return { why: null, note };
}

/** The flag dialog: a new variant of `base`, or a change of `variant`'s flag. */
export type FlagDialogMode = { kind: "new"; base: number } | { kind: "change"; base: number; variant: number; flag: number };

export interface FlagDialogView {
  title: string;
  text: string;
  note: string;
  confirm: string;
  /** The refused flag's sentence, or null. */
  refusal: string | null;
  /** Why the confirm button is off, or null. */
  why: string | null;
}

/** The dialog's texts for the picked flag (null: none picked). */
export function flagDialog(mode: FlagDialogMode, flag: number | null, sending: boolean): FlagDialogView {
  const isNew = mode.kind === "new";
  const refusal = flag === null ? null : refusedFlag(flag);
  return {
    title: isNew ? `New variant of chunk ${mode.base}` : `Chunk ${mode.variant}: when it shows`,
    text: `While the flag is set, the game reads chunk ${mode.base}'s ground, buildings and walk heights from${isNew ? " a copy you edit here" : ` chunk ${mode.variant}`}. Its actors, doors and scenes stay on chunk ${mode.base}.`,
    note: `The game switches at the next warp, field entry or battle's end. To switch in place, set the flag in a scene, then warp to chunk ${mode.base} where the Knight stands.`,
    confirm: isNew ? "Make the variant" : "Use this flag",
    refusal,
    why: sending ? "Sending" : flag === null ? "Pick a flag" : refusal,
  };
}

/** The remove dialog's texts. */
export function removeDialog(variant: number, base: number): { title: string; text: string; confirm: string } {
  return {
    title: `Remove chunk ${variant}?`,
    text: `Chunk ${base} stops switching to it, and the copy goes with everything built on it. Chunk ${base} itself doesn't change.`,
    confirm: `Remove chunk ${variant}`,
  };
}

/** The notice after a new variant. */
export function madeVariantNotice(variant: number, base: number, flag: number, name: FlagName = () => null): { title: string; body: string } {
  return { title: `Made chunk ${variant}`, body: `A copy of chunk ${base}, shown in its place while ${flagText(flag, name)} is set. Change its ground and buildings here.` };
}

/** The tool the page keeps: one a variant doesn't allow becomes "select". */
export function toolOnVariant(tool: ToolId, variantOf: number | null): ToolId {
  return variantOf !== null && toolReason(tool, { readOnly: false, variantOf }) !== null ? "select" : tool;
}

/** The chunk the World map selects from the breadcrumb: a variant's base, the open chunk, none for a new area. */
export function trailTarget(chunk: number, variantOf: number | null): number | null {
  if (variantOf !== null) return variantOf;
  return chunk >= 1328 ? null : chunk;
}
