import { describe, expect, test } from "vitest";
import { findingLine, type Diagnostic, type ScriptCheck, type ScriptPlan } from "./scriptCheck";
import {
  checkLine,
  draftKey,
  keptLine,
  keptPrograms,
  lineAt,
  lineStart,
  planLine,
  readDraft,
  revertBlock,
  revertedTitle,
  revertLabel,
  stageBlock,
  startText,
  writeDraft,
  type EditorState,
  type ScriptSource,
} from "./scriptEdit";

const source = (over: Partial<ScriptSource> = {}): ScriptSource => ({ slot: 1, entry: 0x40, at: 0x40, edited: false, slots: [1], dsl: "end\n", ops: 1, bytes: 1, tree: [], ...over });
const copy = { source: 2, spot: false };
const finding = (severity: Diagnostic["severity"], line = 2): Diagnostic => ({ line, col: 0, severity, code: "FLAG_RANGE", message: "Flag 0x2A0 is past the last flag." });
const plan = (over: Partial<ScriptPlan> = {}): ScriptPlan => ({
  entry: 0x40,
  identical: false,
  ops: 3,
  bytes: 9,
  at: 0x1a2c,
  slots: [1],
  newStrings: 1,
  newStringBytes: 7,
  inbound: [],
  report: { fileBytes: 8192, retailBytes: 8192, usedBytes: 8000, retailUsedBytes: 7990, sectors: 4, capSectors: 98, dSpan: 0x1a40, retailDSpan: 0x1a2c, appended: 20, scriptBytes: 9 },
  ...over,
});
const checked = (diagnostics: Diagnostic[], p: ScriptPlan | null = plan()): ScriptCheck => ({ diagnostics, plan: p });
const state = (over: Partial<EditorState> = {}): EditorState => ({ project: true, source: source(), text: "say \"Hi\"\nend\n", check: checked([]), busy: false, ...over });

describe("the program editor's buttons", () => {
  test.each<[string, Partial<EditorState>, string | null]>([
    ["no project", { project: false }, "Open or create a project to save edits."],
    ["loading", { source: null }, "The program is still loading."],
    ["saving", { busy: true }, "Saving…"],
    ["unchanged text", { text: "end\n" }, "Nothing changed."],
    ["check under way", { check: null }, "Waiting for the check to finish."],
    ["an error", { check: checked([finding("warning", 1), finding("error", 2)], null) }, "Fix the errors first. Line 2: Flag 0x2A0 is past the last flag."],
    ["only warnings", { check: checked([finding("warning")]) }, null],
    ["a clean change", {}, null],
  ])("stage with %s", (_, over, reason) => expect(stageBlock(state(over))).toBe(reason));

  test.each<[string, Partial<EditorState>, string | null]>([
    ["no project", { project: false, source: source({ edited: true }) }, "Open or create a project to save edits."],
    ["a retail program", {}, "This actor already runs its retail program."],
    ["an edited program, text unchanged", { source: source({ edited: true }), text: "end\n" }, null],
    ["saving", { source: source({ edited: true }), busy: true }, "Saving…"],
    ["an added copy with its own program", { source: source({ edited: true, added: copy }) }, null],
    ["an added copy running actor 2's", { source: source({ added: copy }) }, "This actor already runs actor 2's program."],
    ["an added spot running actor 3's", { source: source({ added: { source: 3, spot: true } }) }, "This actor already runs actor 3's program."],
    [
      "an added spot that copies no actor",
      { source: source({ edited: true, added: { source: 0, spot: true } }) },
      "This examine spot copies no actor, so it has no other program to go back to: change its own program instead.",
    ],
  ])("put back with %s", (_, over, reason) => expect(revertBlock(state(over))).toBe(reason));

  // The button and the notice say what the actor runs afterwards.
  test.each<[string, ScriptSource["added"], string, string]>([
    ["a retail actor", undefined, "Put back the retail program", "Retail program restored"],
    ["an added copy of actor 2", copy, "Put back actor 2's program", "Actor 1 runs actor 2's program again"],
    ["an added spot copying actor 3", { source: 3, spot: true }, "Put back actor 3's program", "Actor 1 runs actor 3's program again"],
  ])("putting back the program of %s", (_, added, label, title) => {
    expect(revertLabel(source({ added, edited: true }))).toBe(label);
    expect(revertedTitle(source({ added }))).toBe(title);
    expect(revertedTitle(source({ added, edited: true }))).toBe("The program is still edited");
  });
});

describe("the program editor's lines", () => {
  test.each([
    [checked([]), "No problems found."],
    [checked([finding("warning")]), "1 warning; the program can be staged."],
    [checked([finding("error"), finding("error"), finding("warning")], null), "2 errors, 1 warning: the program can't be staged yet."],
    [null, "Checking…"],
  ])("a check reads %#", (c, line) => expect(checkLine(c, false)).toBe(line));

  test.each([
    [plan(), "Goes at D+0x1A2C (3 instructions, 9 bytes) · 1 new line (7 bytes) · pack 4 of 98 sectors"],
    [plan({ newStrings: 0, ops: 1, bytes: 1 }), "Goes at D+0x1A2C (1 instruction, 1 byte) · pack 4 of 98 sectors"],
    [plan({ identical: true, at: null }), "Same bytes as the retail program (3 instructions, 9 bytes)."],
  ])("a plan reads %#", (p, line) => expect(planLine(p)).toBe(line));

  test("a finding without a line is its message alone", () => {
    expect(findingLine(finding("error", 0))).toBe("Flag 0x2A0 is past the last flag.");
    expect(findingLine(finding("error", 12))).toBe("Line 12: Flag 0x2A0 is past the last flag.");
  });

  test("lines and offsets agree, also past the last line", () => {
    const text = "a\nbb\n\nccc";
    for (const line of [1, 2, 3, 4]) expect(lineAt(text, lineStart(text, line))).toBe(line);
    expect(lineStart(text, 9)).toBe(text.length);
    expect(lineStart(text, 0)).toBe(0);
  });
});

class MemoryStore {
  items = new Map<string, string>();
  get length() {
    return this.items.size;
  }
  key = (i: number) => [...this.items.keys()][i] ?? null;
  getItem = (k: string) => this.items.get(k) ?? null;
  setItem = (k: string, v: string) => void this.items.set(k, v);
  removeItem = (k: string) => void this.items.delete(k);
}

describe("unsaved text", () => {
  const key = draftKey("p1", 3, 1);

  test("is kept while it differs from where it began and dropped when it matches again", () => {
    const store = new MemoryStore();
    writeDraft(store, key, { base: "end\n", text: "say \"Hi\"\nend\n" });
    expect(readDraft(store, key)).toEqual({ base: "end\n", text: "say \"Hi\"\nend\n" });
    writeDraft(store, key, { base: "end\n", text: "end\n" });
    expect(readDraft(store, key)).toBeNull();
  });

  test("the kept programs are listed by pack for the project's own drafts, text or tree", () => {
    const store = new MemoryStore();
    const draft = { base: "end\n", text: "say \"Hi\"\nend\n" };
    writeDraft(store, `${draftKey("p1", 4, 5)}:tree`, draft);
    writeDraft(store, draftKey("p1", 4, 2), draft);
    writeDraft(store, `${draftKey("p1", 4, 2)}:tree`, draft);
    writeDraft(store, draftKey("p1", 9, 0), draft);
    writeDraft(store, draftKey("p2", 4, 1), draft);
    store.items.set(draftKey("p1", 7, 1), "{");
    store.items.set("tarnwick.other", "x");
    expect([...keptPrograms(store, "p1")].sort((a, b) => a[0] - b[0])).toEqual([
      [4, [2, 5]],
      [9, [0]],
    ]);
    expect(keptPrograms(store, "p3").size).toBe(0);
    expect(keptLine([5])).toBe("Unsaved program kept: actor 5");
    expect(keptLine([2, 5])).toBe("Unsaved programs kept: actors 2, 5");
  });

  test("a damaged or foreign entry reads as none", () => {
    const store = new MemoryStore();
    for (const raw of ["{", "null", '{"text":1}', '"x"']) {
      store.items.set(key, raw);
      expect(readDraft(store, key)).toBeNull();
    }
  });

  test("storage that refuses leaves the editor working", () => {
    const full = { getItem: () => null, setItem: () => { throw new Error("quota"); }, removeItem: () => { throw new Error("quota"); } };
    expect(() => writeDraft(full, key, { base: "a", text: "b" })).not.toThrow();
  });

  test("keys part projects, packs and actors", () => {
    expect(new Set([draftKey("p1", 3, 1), draftKey("p2", 3, 1), draftKey("p1", 31, 1), draftKey("p1", 3, 11)]).size).toBe(4);
  });

  test.each([
    ["none", null, { text: "end\n", kept: false, moved: false }],
    ["equal to the program", { base: "x", text: "end\n" }, { text: "end\n", kept: false, moved: false }],
    ["begun from this program", { base: "end\n", text: "say\n" }, { text: "say\n", kept: true, moved: false }],
    ["begun from a program since changed", { base: "old\n", text: "say\n" }, { text: "say\n", kept: true, moved: true }],
  ])("a loaded program with a draft %s", (_, draft, want) => expect(startText(source(), draft)).toEqual(want));
});
