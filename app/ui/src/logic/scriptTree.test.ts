import { describe, expect, test } from "vitest";
import {
  LANGUAGE,
  fieldText,
  freeLabel,
  ifNode,
  insertNode,
  labelNameProblem,
  labelNames,
  listAt,
  moveNode,
  nodeLine,
  opNode,
  readField,
  removeNode,
  renameLabel,
  replaceNode,
  treeStageBlock,
  type Arg,
  type OperandKind,
  type TreeEditorState,
  type TreeNode,
} from "./scriptTree";

// eslint-disable-next-line @typescript-eslint/no-explicit-any
const nodeModule = (name: string): Promise<any> => import(/* @vite-ignore */ name);
const say = (offset: number, at: number | null = null): TreeNode => ({ kind: "op", op: 1, args: [{ kind: "pool", offset }], at });
const end: TreeNode = { kind: "op", op: 0, args: [], at: null };
const ifFlag = (flag: number, then: TreeNode[], els: TreeNode[] = []): TreeNode => ({ kind: "if", op: 0x0b, arg: { kind: "num", value: flag }, then, els, at: null, elseAt: null });
// if flag 4 { say A; if flag 5 { say B } else { L1: say C } } ; end
const program = (): TreeNode[] => [ifFlag(4, [say(0xa0), ifFlag(5, [say(0xb0)], [{ kind: "label", name: "L1" }, say(0xc0)])]), end];

describe("the language table", () => {
  test("matches the back end's instruction list row for row", async () => {
    // The pages carry their own copy of the table: read the back end's source
    // list and compare every mnemonic, operand name and operand kind.
    const header: string = (await nodeModule("node:fs")).readFileSync(new URL("../../../tw-core/script/instruction_set.hpp", import.meta.url), "utf8");
    const rows = [...header.matchAll(/\{0x([0-9A-F]{2}), "(\w+)", "(\w+)", (\d+), "(\w*)", "([\w ]*)"(?:, (\d))?\}/g)];
    expect(rows).toHaveLength(75);
    const kind = (letter: string, hex: boolean): OperandKind =>
      (({ T: "text", N: "text", O: "text", C: "text", G: "code", W: "walk", F: "flag", I: "item", K: "chunk", M: "mapId", h: hex ? "u16hex" : "u16", s: "s16", b: "u8", i: "i32", w: "u32hex" }) as Record<string, OperandKind>)[letter];
    for (const [, op, , mnemonic, , layout, names, hexSlot] of rows) {
      const row = LANGUAGE[parseInt(op, 16)];
      expect(row.mnemonic).toBe(mnemonic);
      const words = names ? names.split(" ") : [];
      expect(row.operands).toEqual([...layout].map((l, k) => ({ name: words[k], kind: kind(l, hexSlot !== undefined && Number(hexSlot) === k) })));
    }
  });
});

describe("editing the tree by place", () => {
  test("an address reaches a nested lane; one that leads nowhere reaches nothing", () => {
    const tree = program();
    expect(listAt(tree, [])).toBe(tree);
    expect(listAt(tree, [[0, "then"], [1, "els"]])?.map(nodeLine)).toEqual(["L1:", "say @0x00C0"]);
    expect(listAt(tree, [[1, "then"]])).toBeNull();
    expect(listAt(tree, [[7, "then"]])).toBeNull();
  });

  test.each<[string, (t: TreeNode[]) => TreeNode[], string[]]>([
    ["insert into a nested else lane", (t) => insertNode(t, [[0, "then"], [1, "els"]], 1, say(0xd0)), ["L1:", "say @0x00D0", "say @0x00C0"]],
    ["insert past the end appends", (t) => insertNode(t, [[0, "then"], [1, "els"]], 99, say(0xd0)), ["L1:", "say @0x00C0", "say @0x00D0"]],
    ["remove", (t) => removeNode(t, [[0, "then"], [1, "els"]], 0), ["say @0x00C0"]],
    ["replace", (t) => replaceNode(t, [[0, "then"], [1, "els"]], 1, end), ["L1:", "end"]],
    ["move down", (t) => moveNode(t, [[0, "then"], [1, "els"]], 0, 1), ["say @0x00C0", "L1:"]],
    ["move past the end does nothing", (t) => moveNode(t, [[0, "then"], [1, "els"]], 1, 1), ["L1:", "say @0x00C0"]],
    ["move above the top does nothing", (t) => moveNode(t, [[0, "then"], [1, "els"]], 0, -1), ["L1:", "say @0x00C0"]],
  ])("%s leaves the rest and the original alone", (_, edit, lane) => {
    const before = program();
    const kept = JSON.stringify(before);
    const after = edit(before);
    expect(JSON.stringify(before)).toBe(kept);
    expect(listAt(after, [[0, "then"], [1, "els"]])?.map(nodeLine)).toEqual(lane);
    expect(listAt(after, [[0, "then"], [1, "then"]])).toEqual([say(0xb0)]);
    expect(after[1]).toBe(before[1]);
  });

  test("an edit at an address that leads nowhere changes nothing", () => {
    const tree = program();
    expect(insertNode(tree, [[1, "then"]], 0, end)).toBe(tree);
  });

  test("labels are found in program order, also deep in lanes and many levels down", () => {
    expect(labelNames(program())).toEqual(["L1"]);
    let deep: TreeNode[] = [{ kind: "label", name: "Deep" }];
    for (let i = 0; i < 5000; i++) deep = [ifFlag(i, deep)];
    expect(labelNames([{ kind: "label", name: "Top" }, ...deep, { kind: "label", name: "L2" }])).toEqual(["Top", "Deep", "L2"]);
    expect(freeLabel([{ kind: "label", name: "L1" }, { kind: "label", name: "L3" }])).toBe("L2");
  });
});

describe("renaming a label", () => {
  const jump = (to: Arg, op = 0x2f): TreeNode => ({ kind: "op", op, args: [to], at: null });
  const toL1: Arg = { kind: "label", name: "L1" };
  // goto L1 ; if flag 4 { goto2 L1 ; say A ; if flag 5 { say B } else { L1: say C } } ; goto L2 ; goto @0x0040 ; L2: end
  const jumps = (): TreeNode[] => [
    jump(toL1),
    ifFlag(4, [jump(toL1, 0x2e), say(0xa0), ifFlag(5, [say(0xb0)], [{ kind: "label", name: "L1" }, say(0xc0)])]),
    jump({ kind: "label", name: "L2" }),
    jump({ kind: "code", at: 0x40 }),
    { kind: "label", name: "L2" },
    end,
  ];

  test("takes every jump to the old name with it, deep in lanes too, and leaves the original alone", () => {
    const before = jumps();
    const kept = JSON.stringify(before);
    const after = renameLabel(before, [[1, "then"], [2, "els"]], 0, "Greeting");
    expect(JSON.stringify(before)).toBe(kept);
    expect(labelNames(after)).toEqual(["Greeting", "L2"]);
    expect(nodeLine(after[0])).toBe("goto Greeting");
    expect(listAt(after, [[1, "then"]])?.map(nodeLine)[0]).toBe("goto2 Greeting");
    // Jumps elsewhere keep their targets.
    expect(after.slice(2, 4).map(nodeLine)).toEqual(["goto L2", "goto @0x0040"]);
  });

  test("a place without a label, or the same name, changes nothing", () => {
    const tree = jumps();
    expect(renameLabel(tree, [], 0, "X")).toBe(tree);
    expect(renameLabel(tree, [[9, "then"]], 0, "X")).toBe(tree);
    expect(renameLabel(tree, [], 4, "L2")).toBe(tree);
  });

  test("reaches jumps many levels down without running out of stack", () => {
    let deep: TreeNode[] = [jump(toL1)];
    for (let i = 0; i < 5000; i++) deep = [ifFlag(i, deep)];
    const after = renameLabel([{ kind: "label", name: "L1" }, ...deep], [], 0, "Far");
    let list = after.slice(1);
    for (let i = 0; i < 5000; i++) list = (list[0] as Extract<TreeNode, { kind: "if" }>).then;
    expect(nodeLine(list[0])).toBe("goto Far");
  });

  test.each<[string, string | null]>([
    ["L1", null],
    ["Greeting_2", null],
    ["L2", "Another label is already called L2."],
    ["2nd", "A label name is letters, digits and _, not starting with a digit."],
    ["", "A label name is letters, digits and _, not starting with a digit."],
  ])("the name %j for L1", (name, problem) => expect(labelNameProblem(jumps(), "L1", name)).toBe(problem));
});

describe("new statements", () => {
  test("an instruction starts with an operand of each kind its row names", () => {
    expect(opNode(0x19, [])).toEqual({ kind: "op", op: 0x19, args: Array(5).fill({ kind: "num", value: 0 }), at: null });
    expect(opNode(0x01, [])).toEqual({ kind: "op", op: 1, args: [{ kind: "text", markup: "New line" }], at: null });
    expect(opNode(0x1c, [])).toEqual({ kind: "op", op: 0x1c, args: [{ kind: "path", x: 0, h: 0, z: 0, dir: 0, words: [] }], at: null });
    expect(opNode(0x2f, program())).toEqual({ kind: "op", op: 0x2f, args: [{ kind: "label", name: "L1" }], at: null });
    expect(opNode(0x2f, [])).toEqual({ kind: "op", op: 0x2f, args: [{ kind: "code", at: 0 }], at: null });
  });

  test("another instruction keeps the operands whose kinds agree", () => {
    // say @0x00A0 becomes say2 @0x00A0; set 0x041 becomes give 0 (a flag is no item).
    expect(opNode(0x02, [], [{ kind: "pool", offset: 0xa0 }])).toEqual({ kind: "op", op: 2, args: [{ kind: "pool", offset: 0xa0 }], at: null });
    expect(opNode(0x16, [], [{ kind: "num", value: 0x41 }])).toEqual({ kind: "op", op: 0x16, args: [{ kind: "num", value: 0x41 }], at: null });
    expect(opNode(0x01, [], [{ kind: "num", value: 0x41 }])).toEqual({ kind: "op", op: 1, args: [{ kind: "text", markup: "New line" }], at: null });
  });

  test("another if card keeps the lanes, and its operand when it fits", () => {
    const block = ifFlag(4, [say(0xa0)], [end]) as Extract<TreeNode, { kind: "if" }>;
    expect(ifNode(0x2d, [], block)).toMatchObject({ op: 0x2d, arg: { kind: "num", value: 4 }, then: [say(0xa0)], els: [end] });
    expect(ifNode(0x0a, [], block)).toMatchObject({ op: 0x0a, arg: null, then: [say(0xa0)] });
    expect(ifNode(0x3a, [], block)).toMatchObject({ arg: { kind: "text", markup: "New line" } });
  });
});

describe("operand fields", () => {
  test.each<[OperandKind, string, Arg | string]>([
    ["flag", "0x081", { kind: "num", value: 0x81 }],
    ["flag", "129", { kind: "num", value: 129 }],
    ["flag", "0x10000", "A flag is a number 0–65535, written in decimal or as 0x and hexadecimal."],
    ["s16", "-32768", { kind: "num", value: -32768 }],
    ["s16", "32768", "This field is a number -32768–32767."],
    ["u8", "256", "This field is a number 0–255."],
    ["u8", "1.5", "This field is a number 0–255."],
    ["i32", "-2147483648", { kind: "num", value: -2147483648 }],
    ["u32hex", "0xFFFFFFFF", { kind: "num", value: 0xffffffff }],
    ["text", "@0x0d4c", { kind: "pool", offset: 0xd4c }],
    ["text", "Howdy, stranger", { kind: "text", markup: "Howdy, stranger" }],
    ["text", "@0x12345 is not an offset", { kind: "text", markup: "@0x12345 is not an offset" }],
    ["text", "", "A line needs some text, or @0x and the offset of a line of the pack."],
    ["code", "L2", { kind: "label", name: "L2" }],
    ["code", "@0x2040", { kind: "code", at: 0x2040 }],
    ["code", "2 L", "A jump goes to a label name, or to @0x and a D offset."],
    ["walk", "@0x1F00", { kind: "walk", at: 0x1f00 }],
    ["walk", "-1600, -129, -856, 1024", { kind: "path", x: -1600, h: -129, z: -856, dir: 1024, words: [] }],
    ["walk", "1, 2, 3, 4; 5 0x10", { kind: "path", x: 1, h: 2, z: 3, dir: 4, words: [5, 16] }],
    ["walk", "1, 2, 3", "A walk is @0x and the offset of the pack's walk data, or a new path written x, h, z, direction (−32768–32767, direction 0–65535)."],
    ["walk", "1, 2, 3, -4", "A walk is @0x and the offset of the pack's walk data, or a new path written x, h, z, direction (−32768–32767, direction 0–65535)."],
  ])("%s field %j", (kind, text, want) => {
    const read = readField(kind, text);
    if (typeof want === "string") expect(read).toEqual({ error: want });
    else expect(read).toEqual({ arg: want });
  });

  test.each<[OperandKind, Arg]>([
    ["flag", { kind: "num", value: 0x81 }],
    ["u32hex", { kind: "num", value: 0x12 }],
    ["s16", { kind: "num", value: -5 }],
    ["text", { kind: "pool", offset: 0xd4c }],
    ["code", { kind: "label", name: "L1" }],
    ["code", { kind: "code", at: 0x40 }],
    ["walk", { kind: "path", x: 1, h: -2, z: 3, dir: 4, words: [7, 8] }],
  ])("a %s operand reads back from its own field text", (kind, arg) => {
    expect(readField(kind, fieldText(kind, arg))).toEqual({ arg });
  });

  test("a walk with a preview reads as its offset", () => {
    expect(fieldText("walk", { kind: "walk", at: 0x40, preview: { x: 1, h: 2, z: 3, dir: 4, words: [] } })).toBe("@0x0040");
  });
});

describe("the tree's Stage button", () => {
  const clean = { diagnostics: [], plan: null };
  const lost = { diagnostics: [{ line: 0, col: 0, severity: "error" as const, code: "ASM_LABEL_UNKNOWN", message: "No label `L9` in this program." }], plan: null };
  const state = (over: Partial<TreeEditorState> = {}): TreeEditorState => ({ project: true, staged: program(), tree: [...program(), end], fieldError: null, check: clean, busy: false, ...over });
  test.each<[string, Partial<TreeEditorState>, string | null]>([
    ["no project", { project: false }, "Open or create a project to save edits."],
    ["loading", { staged: null }, "The program is still loading."],
    ["saving", { busy: true }, "Saving…"],
    ["a field that doesn't read", { fieldError: "A flag is a number 0–65535." }, "Fix the field marked in red first. A flag is a number 0–65535."],
    ["the staged tree", { tree: program() }, "Nothing changed."],
    ["the check still running", { check: null }, "Waiting for the check to finish."],
    ["an error the check found", { check: lost }, "Fix the errors first. No label `L9` in this program."],
    ["a change", {}, null],
  ])("with %s", (_, over, reason) => expect(treeStageBlock(state(over))).toBe(reason));
});
