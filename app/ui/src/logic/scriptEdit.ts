// The Events page's program editor: the script commands' replies, what its
// buttons may do and why not, its plain lines, and the unsaved text kept
// across a closed page or a lost back end.

import type { ProjectSummary } from "../ipc/types";
import { countOf } from "./eventPacks";
import { dOffset, findingLine, firstError, type ScriptCheck, type ScriptPlan } from "./scriptCheck";
import type { TreeNode } from "./scriptTree";

export interface ScriptSource {
  slot: number;
  entry: number;
  at: number;
  edited: boolean;
  slots: number[];
  dsl: string;
  ops: number;
  bytes: number;
  tree: TreeNode[];
  /** For an actor the project added: the slot whose program it runs while it has none of its own (0: an examine spot that copies no actor), and whether it is a spot. Absent for a retail actor. */
  added?: { source: number; spot: boolean };
}

export interface ScriptStaged {
  check: ScriptCheck;
  source: ScriptSource;
  project: ProjectSummary | null;
}

/** Where the checked program would go, or that it keeps the retail bytes. */
export function planLine(plan: ScriptPlan): string {
  const size = `${countOf(plan.ops, "instruction")}, ${countOf(plan.bytes, "byte")}`;
  if (plan.identical || plan.at === null) return `Same bytes as the retail program (${size}).`;
  const text = plan.newStrings > 0 ? ` · ${countOf(plan.newStrings, "new line")} (${countOf(plan.newStringBytes, "byte")})` : "";
  const r = plan.report;
  return `Goes at ${dOffset(plan.at)} (${size})${text} · pack ${r.sectors} of ${r.capSectors} sectors`;
}

/** What the editor's status line says about the last check. */
export function checkLine(check: ScriptCheck | null, checking: boolean): string {
  if (checking || !check) return "Checking…";
  const errors = check.diagnostics.filter((d) => d.severity === "error").length;
  const warnings = check.diagnostics.filter((d) => d.severity === "warning").length;
  if (errors > 0) return `${countOf(errors, "error")}${warnings ? `, ${countOf(warnings, "warning")}` : ""}: the program can't be staged yet.`;
  if (warnings > 0) return `${countOf(warnings, "warning")}; the program can be staged.`;
  return "No problems found.";
}

export interface EditorState {
  /** The open project, or null. */
  project: boolean;
  source: ScriptSource | null;
  text: string;
  /** The check of exactly `text`, or null while it runs. */
  check: ScriptCheck | null;
  busy: boolean;
}

/** Why the Stage button is off, or null when it works. */
export function stageBlock(s: EditorState): string | null {
  if (!s.project) return "Open or create a project to save edits.";
  if (!s.source) return "The program is still loading.";
  if (s.busy) return "Saving…";
  if (s.text === s.source.dsl) return "Nothing changed.";
  if (!s.check) return "Waiting for the check to finish.";
  const e = firstError(s.check);
  if (e) return `Fix the errors first. ${findingLine(e)}`;
  return null;
}

/** What putting the program back gives the actor: its retail program, or for an actor the project added the program of the actor it copies. */
export function revertLabel(source: ScriptSource | null): string {
  const added = source?.added;
  if (!added) return "Put back the retail program";
  return added.source === 0 ? "Put back a copied program" : `Put back actor ${added.source}'s program`;
}

/** Why putting the program back is off, or null when it works. */
export function revertBlock(s: EditorState): string | null {
  if (!s.project) return "Open or create a project to save edits.";
  if (!s.source) return "The program is still loading.";
  const added = s.source.added;
  // An examine spot that copies no actor has only the program it was given.
  if (added?.source === 0) return "This examine spot copies no actor, so it has no other program to go back to: change its own program instead.";
  if (s.busy) return "Saving…";
  if (!s.source.edited) return added ? `This actor already runs actor ${added.source}'s program.` : "This actor already runs its retail program.";
  return null;
}

/** The notice once the program was put back: what the actor runs now. */
export function revertedTitle(source: ScriptSource): string {
  if (source.edited) return "The program is still edited";
  return source.added ? `Actor ${source.slot} runs actor ${source.added.source}'s program again` : "Retail program restored";
}

/** The line of the text that a character offset falls on, 1-based. */
export const lineAt = (text: string, offset: number) => text.slice(0, Math.max(0, offset)).split("\n").length;

/** The character offset where a 1-based line starts (the end of the text past its last line). */
export function lineStart(text: string, line: number): number {
  let at = 0;
  for (let n = 1; n < line; n++) {
    const next = text.indexOf("\n", at);
    if (next < 0) return text.length;
    at = next + 1;
  }
  return at;
}

// Unsaved text lives in the page's storage under the project, pack and actor,
// with the program it was begun from: it survives the page closing or the
// back end going away, and is dropped once staged, put back or discarded.

export interface Draft {
  /** The program text the edit began from. */
  base: string;
  text: string;
}

type Store = Pick<Storage, "getItem" | "setItem" | "removeItem">;

const DRAFT_PREFIX = "tarnwick.script-draft:";

export const draftKey = (project: string, pack: number, slot: number) => `${DRAFT_PREFIX}${project}:npc/${pack}:${slot}`;

export function readDraft(store: Store, key: string): Draft | null {
  try {
    const raw = store.getItem(key);
    if (raw === null) return null;
    const d = JSON.parse(raw) as unknown;
    if (d && typeof d === "object" && typeof (d as Draft).base === "string" && typeof (d as Draft).text === "string") return d as Draft;
  } catch {
    // A damaged entry reads as none.
  }
  return null;
}

/** The actors of each pack whose unsaved program text or tree is kept for the project, slots in order, by pack. */
export function keptPrograms(store: Store & Pick<Storage, "length" | "key">, project: string): Map<number, number[]> {
  const kept = new Map<number, number[]>();
  const head = `${DRAFT_PREFIX}${project}:npc/`;
  for (let i = 0; i < store.length; i++) {
    const key = store.key(i);
    const m = key?.startsWith(head) ? /^(\d+):(\d+)(:tree)?$/.exec(key.slice(head.length)) : null;
    if (!m || !readDraft(store, key!)) continue;
    const [pack, slot] = [Number(m[1]), Number(m[2])];
    const slots = kept.get(pack) ?? [];
    if (!slots.includes(slot)) kept.set(pack, [...slots, slot].sort((a, b) => a - b));
  }
  return kept;
}

/** The pack list's line for the actors whose unsaved programs are kept. */
export function keptLine(slots: readonly number[]): string {
  return slots.length === 1 ? `Unsaved program kept: actor ${slots[0]}` : `Unsaved programs kept: actors ${slots.join(", ")}`;
}

/** Keeps the text while it differs from the program it began from; drops the entry otherwise. */
export function writeDraft(store: Store, key: string, draft: Draft): void {
  try {
    if (draft.text === draft.base) store.removeItem(key);
    else store.setItem(key, JSON.stringify(draft));
  } catch {
    // Full or refused storage: the text stays in the editor.
  }
}

/** The text to show for a loaded program: a kept draft over it when there is one. */
export function startText(source: ScriptSource, draft: Draft | null): { text: string; kept: boolean; moved: boolean } {
  if (!draft || draft.text === source.dsl) return { text: source.dsl, kept: false, moved: false };
  return { text: draft.text, kept: true, moved: draft.base !== source.dsl };
}
