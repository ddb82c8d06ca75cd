// The Events page's visual program editor: the language table the pages carry
// (the same 75 instructions as the back end's), the program tree as the script
// commands hand it over, edits of that tree by place, and the text of one
// operand field in both directions.

import { hex } from "./hexText";
import { findingLine, firstError, type ScriptCheck } from "./scriptCheck";

export type OperandKind = "text" | "code" | "walk" | "flag" | "item" | "chunk" | "mapId" | "u16" | "u16hex" | "s16" | "u8" | "i32" | "u32hex";

export interface LanguageOperand {
  name: string;
  kind: OperandKind;
}

export interface LanguageRow {
  op: number;
  mnemonic: string;
  operands: LanguageOperand[];
}

// One row per opcode, in opcode order: mnemonic, layout letters, operand names
// and, for warp's flags, the one operand written in hexadecimal.
const SOURCE: [string, string, string, number?][] = [
  ["end", "", ""],
  ["say", "T", "text"],
  ["say2", "T", "text"],
  ["say3", "T", "text"],
  ["set", "F", "flag"],
  ["clear", "F", "flag"],
  ["inn", "Kssb", "chunk x z f"],
  ["shop", "h", "n"],
  ["battle", "M", "map"],
  ["nop09", "h", "n"],
  ["if_yes", "", ""],
  ["if_flag", "F", "flag"],
  ["if_rubies", "i", "rubies"],
  ["block_begin", "", ""],
  ["block_else", "", ""],
  ["block_end", "", ""],
  ["anim", "h", "n"],
  ["face_knight", "", ""],
  ["sfx", "h", "n"],
  ["cam_speaker", "Ksss", "chunk x z h"],
  ["cam_ease", "hhh", "a b c"],
  ["cam_last", "", ""],
  ["give", "I", "item"],
  ["ret2", "h", "n"],
  ["knight_away", "", ""],
  ["warp", "sKssh", "facing chunk x z flags", 4],
  ["nop1a", "", ""],
  ["toggle_talk", "", ""],
  ["walk", "W", "walk"],
  ["if_item_alt", "I", "item"],
  ["if_item", "I", "item"],
  ["speaker", "N", "text"],
  ["no_speaker", "", ""],
  ["ret4", "h", "n"],
  ["bgm", "h", "n"],
  ["cutscene", "h", "n"],
  ["actor_anim", "bb", "actor anim"],
  ["face_actor", "bb", "actor to"],
  ["cam_actor", "b", "actor"],
  ["wait", "b", "frames"],
  ["chest", "FI", "flag item"],
  ["fade_1", "", ""],
  ["fade_2", "", ""],
  ["fade_3", "", ""],
  ["fade_4", "", ""],
  ["if_flag2", "F", "flag"],
  ["goto2", "G", "to"],
  ["goto", "G", "to"],
  ["shake", "bbb", "a b c"],
  ["ending", "b", "n"],
  ["ctx_d8", "bb", "a b"],
  ["add_rubies", "i", "rubies"],
  ["walk_baby", "W", "walk"],
  ["nop35", "b", "n"],
  ["turn", "b", "actor"],
  ["about", "b", "actor"],
  ["actor_f40", "", ""],
  ["hide_self", "", ""],
  ["choice", "C", "text"],
  ["choice_n", "C", "text"],
  ["ret_u8", "b", "n"],
  ["full_hp", "", ""],
  ["full_mp", "", ""],
  ["hurt10", "", ""],
  ["rest_heal", "", ""],
  ["cam_field", "h", "n"],
  ["helper", "w", "packed"],
  ["kill_helper", "h", "n"],
  ["objective", "O", "text"],
  ["cam_speaker_nb", "Ksss", "chunk x z h"],
  ["cam_set", "hhh", "a b c"],
  ["cam_f0", "h", "n"],
  ["cam_focus", "b", "actor"],
  ["bgm_fade", "h", "n"],
  ["ext", "bhs", "sub a b"],
];

const LETTER_KIND: Record<string, OperandKind> = { T: "text", N: "text", O: "text", C: "text", G: "code", W: "walk", F: "flag", I: "item", K: "chunk", M: "mapId", h: "u16", s: "s16", b: "u8", i: "i32", w: "u32hex" };

export const LANGUAGE: readonly LanguageRow[] = SOURCE.map(([mnemonic, layout, names, hex], op) => {
  const words = names ? names.split(" ") : [];
  return { op, mnemonic, operands: [...layout].map((letter, k) => ({ name: words[k], kind: k === hex ? "u16hex" : LETTER_KIND[letter] })) };
});

/** The six if cards and the condition word each reads as. */
export const CONDITIONS: readonly { op: number; word: string }[] = [
  { op: 0x0a, word: "yes" },
  { op: 0x0b, word: "flag" },
  { op: 0x0c, word: "rubies" },
  { op: 0x1d, word: "item_alt" },
  { op: 0x1e, word: "item" },
  { op: 0x3a, word: "choice" },
];

export type Arg =
  | { kind: "num"; value: number }
  | { kind: "pool"; offset: number }
  | { kind: "text"; markup: string }
  | { kind: "label"; name: string }
  | { kind: "code"; at: number }
  | { kind: "walk"; at: number; preview?: { x: number; h: number; z: number; dir: number; words: number[] } }
  | { kind: "path"; x: number; h: number; z: number; dir: number; words: number[] };

export type TreeNode =
  | { kind: "op"; op: number; args: Arg[]; at: number | null }
  | { kind: "if"; op: number; arg: Arg | null; then: TreeNode[]; els: TreeNode[]; at: number | null; elseAt: number | null }
  | { kind: "label"; name: string };

export type Lane = "then" | "els";
/** Where a list of statements sits: the if blocks leading to it from the program's top, each with its lane. */
export type ListAddress = readonly (readonly [number, Lane])[];

export const rowOf = (op: number): LanguageRow | null => LANGUAGE[op] ?? null;
export const isIfCard = (op: number) => CONDITIONS.some((c) => c.op === op);

/** The list at an address, or null when the address leads nowhere in this tree. */
export function listAt(tree: TreeNode[], address: ListAddress): TreeNode[] | null {
  let list = tree;
  for (const [i, lane] of address) {
    const node = list[i];
    if (!node || node.kind !== "if") return null;
    list = node[lane];
  }
  return list;
}

/** The tree with the list at the address replaced by what `change` makes of it; unchanged when the address leads nowhere. */
export function withList(tree: TreeNode[], address: ListAddress, change: (list: TreeNode[]) => TreeNode[]): TreeNode[] {
  if (listAt(tree, address) === null) return tree;
  // Copies down the address without recursion: the lists on the way, then
  // rebuilt from the innermost outwards.
  const lists: TreeNode[][] = [tree];
  for (const [i, lane] of address) lists.push((lists[lists.length - 1][i] as Extract<TreeNode, { kind: "if" }>)[lane]);
  let inner = change([...lists[lists.length - 1]]);
  for (let k = address.length - 1; k >= 0; k--) {
    const [i, lane] = address[k];
    const copy = [...lists[k]];
    copy[i] = { ...(copy[i] as Extract<TreeNode, { kind: "if" }>), [lane]: inner };
    inner = copy;
  }
  return inner;
}

export const insertNode = (tree: TreeNode[], address: ListAddress, at: number, node: TreeNode) =>
  withList(tree, address, (list) => {
    list.splice(Math.max(0, Math.min(at, list.length)), 0, node);
    return list;
  });

export const removeNode = (tree: TreeNode[], address: ListAddress, at: number) =>
  withList(tree, address, (list) => {
    list.splice(at, 1);
    return list;
  });

export const replaceNode = (tree: TreeNode[], address: ListAddress, at: number, node: TreeNode) =>
  withList(tree, address, (list) => {
    if (at >= 0 && at < list.length) list[at] = node;
    return list;
  });

/** The statement moved one place up (-1) or down (+1) within its list; unchanged at either end. */
export const moveNode = (tree: TreeNode[], address: ListAddress, at: number, step: -1 | 1) =>
  withList(tree, address, (list) => {
    const to = at + step;
    if (at < 0 || at >= list.length || to < 0 || to >= list.length) return list;
    [list[at], list[to]] = [list[to], list[at]];
    return list;
  });

/** Every label name the program marks, in program order (walked without recursion). */
export function labelNames(tree: TreeNode[]): string[] {
  const out: string[] = [];
  const order: TreeNode[] = [...tree].reverse();
  while (order.length > 0) {
    const node = order.pop() as TreeNode;
    if (node.kind === "label") out.push(node.name);
    if (node.kind === "if") order.push(...[...node.els].reverse(), ...[...node.then].reverse());
  }
  return out;
}

/** Why a label can't take the name, or null when it can: a name is letters, digits and _, and no other label has it. */
export function labelNameProblem(tree: TreeNode[], current: string, name: string): string | null {
  if (!LABEL.test(name)) return "A label name is letters, digits and _, not starting with a digit.";
  if (name !== current && labelNames(tree).includes(name)) return `Another label is already called ${name}.`;
  return null;
}

/**
 * The label at the place renamed, and every jump to its old name with it
 * (walked without recursion); unchanged when no label is there.
 */
export function renameLabel(tree: TreeNode[], address: ListAddress, at: number, to: string): TreeNode[] {
  const node = listAt(tree, address)?.[at];
  if (!node || node.kind !== "label" || node.name === to) return tree;
  const from = node.name;
  const retarget = (a: Arg): Arg => (a.kind === "label" && a.name === from ? { kind: "label", name: to } : a);
  const aims = (a: Arg | null) => a?.kind === "label" && a.name === from;
  const top = [...replaceNode(tree, address, at, { kind: "label", name: to })];
  const lists: TreeNode[][] = [top];
  while (lists.length > 0) {
    const list = lists.pop() as TreeNode[];
    for (let i = 0; i < list.length; i++) {
      const n = list[i];
      if (n.kind === "op" && n.args.some(aims)) list[i] = { ...n, args: n.args.map(retarget) };
      if (n.kind === "if") {
        const copy = { ...n, arg: n.arg && retarget(n.arg), then: [...n.then], els: [...n.els] };
        list[i] = copy;
        lists.push(copy.then, copy.els);
      }
    }
  }
  return top;
}

/** A label name the program does not use yet: "L" and the lowest free number. */
export function freeLabel(tree: TreeNode[]): string {
  const used = new Set(labelNames(tree));
  let n = 1;
  while (used.has(`L${n}`)) n++;
  return `L${n}`;
}

/** The operand an instruction starts with: a new line for text, a label or D+0x0000 for a jump, a path at the origin for walks, 0 for numbers. */
export function defaultArg(kind: OperandKind, tree: TreeNode[]): Arg {
  switch (kind) {
    case "text":
      return { kind: "text", markup: "New line" };
    case "code": {
      const first = labelNames(tree)[0];
      return first ? { kind: "label", name: first } : { kind: "code", at: 0 };
    }
    case "walk":
      return { kind: "path", x: 0, h: 0, z: 0, dir: 0, words: [] };
    default:
      return { kind: "num", value: 0 };
  }
}

/** A new statement of the opcode, with the operands it keeps from `from` where their kinds agree. */
export function opNode(op: number, tree: TreeNode[], from: Arg[] = []): TreeNode {
  const row = rowOf(op);
  const args = (row?.operands ?? []).map((o, k) => (from[k] && argFits(o.kind, from[k]) ? from[k] : defaultArg(o.kind, tree)));
  return { kind: "op", op, args, at: null };
}

/** A new if block of the if card, keeping the condition operand when its kind agrees. */
export function ifNode(op: number, tree: TreeNode[], keep?: Extract<TreeNode, { kind: "if" }>): TreeNode {
  const operand = rowOf(op)?.operands[0];
  const arg = operand ? (keep?.arg && argFits(operand.kind, keep.arg) ? keep.arg : defaultArg(operand.kind, tree)) : null;
  return { kind: "if", op, arg, then: keep?.then ?? [], els: keep?.els ?? [], at: keep?.at ?? null, elseAt: keep?.elseAt ?? null };
}

/** Whether an operand value is one an operand of the kind takes. */
export function argFits(kind: OperandKind, arg: Arg): boolean {
  switch (kind) {
    case "text":
      return arg.kind === "pool" || arg.kind === "text";
    case "code":
      return arg.kind === "label" || arg.kind === "code";
    case "walk":
      return arg.kind === "walk" || arg.kind === "path";
    default:
      return arg.kind === "num";
  }
}

const HEX_WIDTH: Partial<Record<OperandKind, number>> = { flag: 3, u16hex: 4, u32hex: 8 };

const RANGES: Record<OperandKind, [number, number]> = {
  text: [0, 0xffff],
  code: [0, 0xffff],
  walk: [0, 0xffff],
  flag: [0, 0xffff],
  item: [0, 0xffff],
  chunk: [0, 0xffff],
  mapId: [0, 0xffff],
  u16: [0, 0xffff],
  u16hex: [0, 0xffff],
  s16: [-32768, 32767],
  u8: [0, 255],
  i32: [-2147483648, 2147483647],
  u32hex: [0, 0xffffffff],
};

const KIND_NAMES: Record<OperandKind, string> = {
  text: "a line",
  code: "a jump target",
  walk: "walk data",
  flag: "A flag",
  item: "An item",
  chunk: "A chunk",
  mapId: "A battle",
  u16: "This field",
  u16hex: "This field",
  s16: "This field",
  u8: "This field",
  i32: "This field",
  u32hex: "This field",
};

/** How an operand value reads in its field. */
export function fieldText(kind: OperandKind, arg: Arg): string {
  switch (arg.kind) {
    case "num": {
      const width = HEX_WIDTH[kind];
      return width && arg.value >= 0 ? `0x${hex(arg.value, width)}` : String(arg.value);
    }
    case "pool":
      return `@0x${hex(arg.offset, 4)}`;
    case "text":
      return arg.markup;
    case "label":
      return arg.name;
    case "code":
      return `@0x${hex(arg.at, 4)}`;
    case "walk":
      return `@0x${hex(arg.at, 4)}`;
    case "path":
      return `${arg.x}, ${arg.h}, ${arg.z}, ${arg.dir}${arg.words.length ? `; ${arg.words.join(" ")}` : ""}`;
  }
}

const OFFSET = /^@0x([0-9a-f]{1,4})$/i;
const NUMBER = /^(-?)(0x[0-9a-f]+|\d+)$/i;
const LABEL = /^[A-Za-z_][A-Za-z0-9_]*$/;

function readNumber(text: string): number | null {
  const m = NUMBER.exec(text.trim());
  if (!m) return null;
  const n = Number(m[2]);
  return m[1] ? -n : n;
}

/** The operand value a field's text stands for, or the sentence saying what the field takes. */
export function readField(kind: OperandKind, text: string): { arg: Arg } | { error: string } {
  const t = text.trim();
  const offset = OFFSET.exec(t);
  switch (kind) {
    case "text":
      if (offset) return { arg: { kind: "pool", offset: parseInt(offset[1], 16) } };
      if (text.length === 0) return { error: "A line needs some text, or @0x and the offset of a line of the pack." };
      return { arg: { kind: "text", markup: text } };
    case "code":
      if (offset) return { arg: { kind: "code", at: parseInt(offset[1], 16) } };
      if (LABEL.test(t)) return { arg: { kind: "label", name: t } };
      return { error: "A jump goes to a label name, or to @0x and a D offset." };
    case "walk": {
      if (offset) return { arg: { kind: "walk", at: parseInt(offset[1], 16) } };
      const [point, words = ""] = t.split(";");
      const parts = point.split(",").map((p) => readNumber(p));
      const steps = words.trim() ? words.trim().split(/\s+/).map((w) => readNumber(w)) : [];
      const fits = (n: number | null, lo: number, hi: number): n is number => n !== null && n >= lo && n <= hi;
      if (parts.length === 4 && parts.slice(0, 3).every((n) => fits(n, -32768, 32767)) && fits(parts[3], 0, 0xffff) && steps.every((w) => fits(w, 0, 0xffff))) {
        const [x, h, z, dir] = parts as number[];
        return { arg: { kind: "path", x, h, z, dir, words: steps as number[] } };
      }
      return { error: "A walk is @0x and the offset of the pack's walk data, or a new path written x, h, z, direction (−32768–32767, direction 0–65535)." };
    }
    default: {
      const [lo, hi] = RANGES[kind];
      const n = readNumber(t);
      if (n === null || n < lo || n > hi) return { error: `${KIND_NAMES[kind]} is a number ${lo}–${hi}${HEX_WIDTH[kind] ? ", written in decimal or as 0x and hexadecimal" : ""}.` };
      return { arg: { kind: "num", value: n } };
    }
  }
}

/** How a statement reads in one line, as the tree view lists it. */
export function nodeLine(node: TreeNode): string {
  if (node.kind === "label") return `${node.name}:`;
  const row = rowOf(node.op);
  if (node.kind === "if") {
    const word = CONDITIONS.find((c) => c.op === node.op)?.word ?? `op ${node.op}`;
    const operand = row?.operands[0];
    return `if ${word}${node.arg && operand ? ` ${fieldText(operand.kind, node.arg)}` : ""}`;
  }
  const name = row?.mnemonic ?? `op ${node.op}`;
  const args = node.args.map((a, k) => fieldText(row?.operands[k]?.kind ?? "u16", a));
  return args.length ? `${name} ${args.join(", ")}` : name;
}

/** A tree as it is compared and kept: JSON text. */
export const treeText = (tree: TreeNode[]) => JSON.stringify(tree);

export interface TreeEditorState {
  project: boolean;
  /** The program's tree as the project has it, or null while loading. */
  staged: TreeNode[] | null;
  tree: TreeNode[];
  /** The first field that does not read, or null. */
  fieldError: string | null;
  /** The check of exactly `tree`, or null while it runs. */
  check: ScriptCheck | null;
  busy: boolean;
}

/** Why the tree's Stage button is off, or null when it works. */
export function treeStageBlock(s: TreeEditorState): string | null {
  if (!s.project) return "Open or create a project to save edits.";
  if (!s.staged) return "The program is still loading.";
  if (s.busy) return "Saving…";
  if (s.fieldError) return `Fix the field marked in red first. ${s.fieldError}`;
  if (treeText(s.tree) === treeText(s.staged)) return "Nothing changed.";
  if (!s.check) return "Waiting for the check to finish.";
  const e = firstError(s.check);
  if (e) return `Fix the errors first. ${findingLine(e)}`;
  return null;
}
