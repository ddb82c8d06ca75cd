import { describe, expect, it } from "vitest";
import { CommandError } from "../ipc/errors";
import { manualClock } from "./manualClock";
import {
  addEntry,
  EditLogSaver,
  emptyLog,
  sameProject,
  emptyMemory,
  type EditLog,
  moveEntry,
  type Place,
  planSave,
  redo,
  runSavePass,
  type StagedEntry,
  STEP_UNSAVED,
  triggerAt,
  triggerEntry,
  type SaveCall,
  undo,
} from "./editLog";


const P = (x: number, z: number, h = -100, dir = 0): Place => ({ x, h, z, dir });
const retail = P(0, 0);
const move = (log: EditLog, to: Place, over: Partial<Parameters<typeof moveEntry>[1]> = {}) =>
  addEntry(log, moveEntry(log, { actor: 5, pack: 4, branch: 120, retail, to, name: "Mara", ...over }));

describe("save pass", () => {
  it.each<[string, (log: EditLog) => EditLog, SaveCall[]]>([
    ["a move writes the rung's new place", (l) => move(l, P(64, 32)), [{ cmd: "edits_place_stage", args: { pack: 4, writes: [{ at: 120, place: P(64, 32) }] } }]],
    ["moving there and back sends nothing", (l) => move(move(l, P(64, 32)), retail), []],
    ["an undone move sends nothing", (l) => undo(move(l, P(64, 32))), []],
    ["undo then redo sends the move", (l) => redo(undo(move(l, P(64, 32)))), [{ cmd: "edits_place_stage", args: { pack: 4, writes: [{ at: 120, place: P(64, 32) }] } }]],
    [
      "a trigger and a rung of one pack go out as one trigger call",
      (l) => addEntry(move(l, P(64, 32)), { kind: "trigger", pack: 4, moves: [{ at: 300, from: { x: 10, z: 10 }, to: { x: 42, z: 10 } }], label: "Talk moved", target: "Talk" }),
      [{ cmd: "edits_trigger_stage", args: { pack: 4, writes: [{ at: 300, x: 42, z: 10 }], places: [{ at: 120, place: P(64, 32) }] } }],
    ],
    [
      "linked talk triggers move with the actor",
      (l) => move(l, P(64, 32), { linked: [{ at: 300, from: { x: 10, z: 10 }, to: { x: 74, z: 42 } }] }),
      [{ cmd: "edits_trigger_stage", args: { pack: 4, writes: [{ at: 300, x: 74, z: 42 }], places: [{ at: 120, place: P(64, 32) }] } }],
    ],
    [
      "place packs first in the order first moved, trigger-only packs after",
      (l) => {
        let x = addEntry(l, { kind: "trigger", pack: 9, moves: [{ at: 8, from: { x: 0, z: 0 }, to: { x: 1, z: 1 } }], label: "t", target: "t" });
        x = move(x, P(1, 1), { pack: 7, branch: 50 });
        return move(x, P(2, 2));
      },
      [
        { cmd: "edits_place_stage", args: { pack: 7, writes: [{ at: 50, place: P(1, 1) }] } },
        { cmd: "edits_place_stage", args: { pack: 4, writes: [{ at: 120, place: P(2, 2) }] } },
        { cmd: "edits_trigger_stage", args: { pack: 9, writes: [{ at: 8, x: 1, z: 1 }], places: [] } },
      ],
    ],
    [
      "painted cells, heights and zones, only those that changed",
      (l) =>
        addEntry(
          addEntry(l, { kind: "paint", layer: "A", changes: [{ cell: 5, from: -100, to: -60 }, { cell: 6, from: -100, to: -60 }], label: "Heights painted", target: "2 cells" }),
          { kind: "paint", layer: "A", changes: [{ cell: 6, from: -60, to: -100 }], label: "Heights painted", target: "1 cell" },
        ),
      [{ cmd: "edits_chunk_layers", args: { chunk: 39, heights: [{ cell: 5, value: -60 }], zones: [] } }],
    ],
    [
      "kit entries pass through and every painted cell waits for the kit's save",
      (l) => addEntry(addEntry(l, { kind: "paint", layer: "B", changes: [{ cell: 7, from: 0, to: 0 }], label: "Zones painted", target: "1 cell" }), { kind: "piece", data: { any: 1 }, label: "Piece", target: "p" }),
      [],
    ],
  ])("%s", (_, make, calls) => {
    expect(planSave(make(emptyLog(39, "k")), emptyMemory()).calls).toEqual(calls);
  });

  it("a move's from is the last earlier move of its rung, else the retail place", () => {
    let log = emptyLog(39);
    expect(moveEntry(log, { actor: 5, pack: 4, branch: 120, retail, to: P(1, 1), name: "Mara" }).from).toEqual(retail);
    log = move(log, P(1, 1));
    expect(moveEntry(log, { actor: 5, pack: 4, branch: 120, retail, to: P(2, 2), name: "Mara" }).from).toEqual(P(1, 1));
    const none = moveEntry(log, { actor: 6, pack: 4, branch: null, retail: null, to: P(2, 2), name: "Tod" });
    expect([none.pack, none.branch, none.from]).toEqual([null, null, null]);
    const linked = moveEntry(log, { actor: 6, pack: 4, branch: null, retail: null, to: P(2, 2), name: "Tod", linked: [{ at: 1, from: { x: 0, z: 0 }, to: { x: 2, z: 2 } }] });
    expect([linked.pack, linked.label]).toEqual([4, "Tod + 1 talk trigger moved"]);
  });

  it("undoing a saved move writes the old place back; entries that can't be saved are counted in the note", async () => {
    const saved = emptyMemory();
    const sent: [string, unknown][] = [];
    const send = async (cmd: string, args: unknown) => {
      sent.push([cmd, args]);
      return { project: { name: "p" } };
    };
    let log = move(emptyLog(39), P(64, 32));
    expect((await runSavePass(log, saved, send)).project).toEqual({ name: "p" });
    expect(await runSavePass(log, saved, send)).toEqual({ note: null, sent: 0 });
    log = undo(log);
    await runSavePass(log, saved, send);
    expect(sent.map(([, a]) => (a as { writes: unknown[] }).writes)).toEqual([[{ at: 120, place: P(64, 32) }], [{ at: 120, place: retail }]]);
    log = addEntry(log, moveEntry(log, { actor: 6, pack: 4, branch: null, retail: null, to: P(1, 1), name: "Tod" }));
    expect((await runSavePass(log, saved, send)).note).toBe("1 edit stays in this session");
    log = addEntry(log, { kind: "local", label: "x", target: "y" });
    expect(planSave(log, saved).note).toBe("2 edits stay in this session");
  });

  it("a failing call keeps what landed before it and leaves the rest for the next pass", async () => {
    const saved = emptyMemory();
    let log = move(emptyLog(39), P(1, 1), { pack: 7, branch: 50 });
    log = move(log, P(2, 2));
    const send = async (_cmd: string, args: Record<string, unknown>) => {
      if (args.pack === 4) throw new CommandError("IO", "disk full");
      return {};
    };
    await expect(runSavePass(log, saved, send)).rejects.toThrow("disk full");
    expect(planSave(log, saved).calls.map((c) => (c.args as { pack: number }).pack)).toEqual([4]);
  });
});

describe("trigger records", () => {
  it("a record taken out is written at (28672, 28672), and put back at its retail place", async () => {
    let log = addEntry(emptyLog(2), triggerEntry(4, 300, { x: 10, z: 10 }, { x: 28672, z: 28672 }, "Door to chunk 5"));
    expect(triggerAt(log, 4, 300, { x: 10, z: 10 })).toEqual({ x: 28672, z: 28672 });
    expect(triggerAt(log, 4, 301, { x: 1, z: 1 })).toEqual({ x: 1, z: 1 });
    // Undone after a read that holds the move (a reload): where the move took it from, not the read.
    expect(triggerAt(undo(log), 4, 300, { x: 28672, z: 28672 })).toEqual({ x: 10, z: 10 });
    expect(planSave(log, emptyMemory()).calls).toEqual([{ cmd: "edits_trigger_stage", args: { pack: 4, writes: [{ at: 300, x: 28672, z: 28672 }], places: [] } }]);
    log = addEntry(log, triggerEntry(4, 300, { x: 28672, z: 28672 }, { x: 10, z: 10 }, "Door to chunk 5"));
    expect(planSave(log, emptyMemory()).calls).toEqual([]);
    expect(log.ops[0].label).toBe("Door to chunk 5 moved");
  });
});

describe("saver timing", () => {
  function saver(fail: () => unknown = () => null) {
    const c = manualClock();
    const runs: number[] = [];
    const s = new EditLogSaver(
      {
        send: async () => {
          runs.push(c.now());
          const f = fail();
          if (f) throw f;
          return {};
        },
      },
      c.clock,
    );
    return { s, c, runs };
  }
  const change = (s: EditLogSaver, i: number) => s.add(moveEntry(s.log(), { actor: 5, pack: 4, branch: 120, retail, to: P(i * 32 + 32, 0), name: "Mara" }));

  it.each<[string, number[], number, number[]]>([
    ["one change saves 2 s later", [0], 5000, [2000]],
    ["three changes 1 s apart save once, 2 s after the last", [0, 1000, 2000], 6000, [4000]],
    ["a change every second for 15 s saves at 10 s and after the last", Array.from({ length: 15 }, (_, i) => i * 1000), 20000, [10000, 16000]],
  ])("%s", async (_, at, until, want) => {
    const { s, c, runs } = saver();
    let t = 0;
    for (const [i, when] of at.entries()) {
      await c.advance(when - t);
      t = when;
      change(s, i);
    }
    await c.advance(until - t);
    expect(runs).toEqual(want);
    expect(s.status()).toEqual({ kind: "saved" });
  });

  it("a failed pass is tried again 5 s later while edits are unsaved", async () => {
    let failing = true;
    const { s, c, runs } = saver(() => (failing ? new CommandError("IO", "disk full") : null));
    change(s, 0);
    await c.advance(2000);
    expect(s.status()).toEqual({ kind: "error", message: "disk full" });
    failing = false;
    await c.advance(5000 + 2000);
    expect(runs).toEqual([2000, 9000]);
    expect(s.status().kind).toBe("saved");
  });

  it("a project refusal stays shown and is not retried until a change", async () => {
    const { s, c, runs } = saver(() => new CommandError("NO_PROJECT", "No project is open."));
    change(s, 0);
    await c.advance(30000);
    expect(runs).toEqual([2000]);
    expect(s.status()).toEqual({ kind: "noProject" });
  });

  it("a reset waits for the save and keeps the log when it fails", async () => {
    let failing = true;
    const { s } = saver(() => (failing ? new CommandError("IO", "disk full") : null));
    expect(await s.reset(39, "a")).toBe(true);
    change(s, 0);
    expect(await s.reset(40, "b")).toBe(false);
    expect([s.log().owner, s.log().ops.length]).toEqual([39, 1]);
    failing = false;
    expect(await s.reset(40, "b")).toBe(true);
    expect([s.log().owner, s.log().ops.length]).toEqual([40, 0]);
    // The same chunk and project state keep the log and its undo.
    change(s, 1);
    expect(await s.reset(40, "b")).toBe(true);
    expect(s.log().ops.length).toBe(1);
  });

  it("the wait before a one-shot edit runs the scheduled save now", async () => {
    const { s, runs } = saver();
    change(s, 0);
    expect(await s.waitForSaves(async () => undefined)).toEqual({ kind: "saved" });
    expect(runs).toEqual([0]);
  });

  it("each change goes to the journal first, and a pass that saves everything empties it", async () => {
    const c = manualClock();
    const journal: string[] = [];
    let failing = true;
    const s = new EditLogSaver(
      {
        send: async () => {
          journal.push("send");
          if (failing) throw new CommandError("IO", "disk full");
          return {};
        },
        journal: {
          append: async (log) => journal.push(`append ${log.cursor}`),
          clear: async () => journal.push("clear"),
        },
      },
      c.clock,
    );
    change(s, 0);
    s.undo();
    s.redo();
    await c.advance(2000);
    expect(journal).toEqual(["append 1", "append 0", "append 1", "send"]);
    failing = false;
    await c.advance(5000 + 2000);
    expect(journal.slice(4)).toEqual(["send", "clear"]);
    s.restore(s.log().ops, 0);
    expect(journal.at(-1)).toBe("append 0");
  });
});

describe("staged entries", () => {
  const staged = (over: Partial<StagedEntry> = {}): StagedEntry => ({ kind: "staged", step: { by: "pack", pack: 4, before: null, after: "a".repeat(64) }, actor: 5, adds: true, label: "object copied to cell 64, 66", target: "actor 05", ...over });
  // Rung 120 before the copy and rung 120 after it: the copy rewrote the pack, so the same offset is another rung's.
  const across = () => move(addEntry(move(emptyLog(2), P(64, 32)), staged()), P(96, 96), { retail: P(10, 10) });
  const mara = (s: EditLogSaver, to: Place) => s.add(moveEntry(s.log(), { actor: 2, pack: 4, branch: 120, retail, to, name: "Mara" }));
  const saved = (s: EditLogSaver) => s.waitForSaves(async () => undefined);

  it("a save pass and the next move see only the entries since the last staged one in force", () => {
    const log = across();
    expect(log.ops[2]).toMatchObject({ from: P(10, 10), to: P(96, 96) });
    expect(planSave(log, emptyMemory()).calls).toEqual([{ cmd: "edits_place_stage", args: { pack: 4, writes: [{ at: 120, place: P(96, 96) }] } }]);
    // The later move undone goes back to where the later rung started, not to the earlier move's place.
    expect(planSave(undo(log), { ...emptyMemory(), places: new Map([["4:120", P(96, 96)]]) }).calls).toEqual([{ cmd: "edits_place_stage", args: { pack: 4, writes: [{ at: 120, place: P(10, 10) }] } }]);
    expect(triggerAt(addEntry(addEntry(emptyLog(2), triggerEntry(4, 300, { x: 0, z: 0 }, { x: 5, z: 5 }, "Talk")), staged()), 4, 300, { x: 1, z: 1 })).toEqual({ x: 1, z: 1 });
  });

  /** A saver whose steps answer `answer`; `step()` resolves with the next step's outcome. */
  function stepper(answer: (e: StagedEntry, back: boolean) => unknown, fail: () => boolean = () => false) {
    const steps: [string, boolean][] = [];
    const sent: SaveCall["args"][] = [];
    let told: ((v: [boolean, unknown]) => void) | null = null;
    const s = new EditLogSaver(
      {
        send: async (_cmd, args) => {
          if (fail()) throw new CommandError("IO", "disk full");
          sent.push(args as SaveCall["args"]);
          return {};
        },
        onProject: (p) => `key ${(p as { rev: number }).rev}`,
        step: async (e, back) => {
          steps.push([e.label, back]);
          return answer(e, back);
        },
        stepped: (_e, back, error) => told?.([back, error]),
      },
      manualClock().clock,
    );
    const step = (go: () => void) =>
      new Promise<[boolean, unknown]>((resolve) => {
        told = resolve;
        go();
      });
    return { s, steps, sent, step };
  }

  it("undo and redo across a staged entry take its pack back and on, and the log keeps the reply's project", async () => {
    const { s, steps, sent, step } = stepper((_e, back) => ({ rev: back ? 3 : 4 }));
    mara(s, P(64, 32));
    await saved(s);
    s.addStaged(staged(), { rev: 2 });
    expect([s.log().cursor, s.log().ownerKey]).toEqual([2, "key 2"]);
    expect(await step(() => s.undo())).toEqual([true, null]);
    expect([s.log().cursor, s.log().ownerKey, steps]).toEqual([1, "key 2", [["object copied to cell 64, 66", true]]]);
    // The move before it is in the pack the step put back: nothing to write, and undoing it writes the retail place.
    expect(s.unsaved()).toBe(false);
    s.undo();
    await saved(s);
    expect(sent.at(-1)).toEqual({ pack: 4, writes: [{ at: 120, place: retail }] });
    s.redo();
    await saved(s);
    expect(await step(() => s.redo())).toEqual([false, null]);
    expect([s.log().cursor, s.log().ownerKey, steps.at(-1)]).toEqual([2, "key 2", ["object copied to cell 64, 66", false]]);
    expect(s.unsaved()).toBe(false);
  });

  it("an edit made while the command ran is saved before the staged entry joins the log, which keeps it while it can't be", async () => {
    let failing = false;
    const { s, sent } = stepper(() => null, () => failing);
    mara(s, P(64, 32));
    await s.addStaged(staged(), { rev: 2 });
    expect([sent, s.log().cursor, s.log().ownerKey]).toEqual([[{ pack: 4, writes: [{ at: 120, place: P(64, 32) }] }], 2, "key 2"]);
    failing = true;
    mara(s, P(96, 32));
    await s.addStaged(staged({ label: "object copied to cell 64, 74" }), { rev: 3 });
    expect([s.log().ops.length, s.log().ops.at(-1)?.kind, s.log().ownerKey, s.unsaved()]).toEqual([3, "move", "key 2", true]);
  });

  it("a refused step leaves the log where it was and says why", async () => {
    const refusal = new CommandError("PACK_CHANGED", "npc/4 has changed since that edit, so it can't be undone or redone without losing the later change.");
    const { s, step } = stepper(() => {
      throw refusal;
    });
    s.addStaged(staged(), { rev: 2 });
    expect(await step(() => s.undo())).toEqual([true, refusal]);
    expect(s.log().cursor).toBe(1);
  });

  it("a step waits for the later edits' saves, and is refused while they can't be written", async () => {
    let failing = false;
    const { s, steps, step } = stepper(() => null, () => failing);
    s.addStaged(staged(), null);
    mara(s, P(64, 32));
    await saved(s);
    // The move undone must be written back before the pack can go back over it.
    failing = true;
    s.undo();
    const [, error] = await step(() => s.undo());
    expect([s.log().cursor, steps, (error as Error).message]).toEqual([1, [], STEP_UNSAVED]);
    failing = false;
    expect(await step(() => s.undo())).toEqual([true, null]);
    expect(s.log().cursor).toBe(0);
  });
});

describe("the log's project key", () => {
  it.each<[string | null, string | null, boolean]>([
    [null, "p#a", true],
    [null, null, true],
    ["p#a", "p#a", true],
    ["p#a", "p#b", false],
    ["p#a", "q#a", false],
    ["p#a", null, false],
  ])("%s then %s: the same project %s", (log, next, want) => {
    expect(sameProject(log, next)).toBe(want);
  });

  const staged = (label: string): StagedEntry => ({ kind: "staged", step: { by: "doors", packs: [4], link: {} }, actor: null, adds: false, label, target: "chunk 2" });
  /**
   * A saver whose calls answer the project `p` at the next revision after
   * `rev` (its key names the project, as the page's does), and the logs its
   * `settled` hook heard.
   */
  function keyed(rev: { now: number }) {
    const settled: [number, string | null][] = [];
    const c = manualClock();
    let told: (() => void) | null = null;
    const s = new EditLogSaver(
      {
        send: async () => ({ project: { path: "p", rev: ++rev.now } }),
        onProject: (p) => `${(p as { path: string }).path}#a`,
        step: async () => ({ path: "p", rev: ++rev.now }),
        stepped: () => told?.(),
        settled: (log) => settled.push([log.cursor, log.ownerKey]),
      },
      c.clock,
    );
    /** Undo across a staged entry, resolved once the step is over. */
    const undoStep = () =>
      new Promise<void>((resolve) => {
        told = resolve;
        s.undo();
      });
    return { s, c, settled, undoStep };
  }
  const mara = (s: EditLogSaver, pack: number, to: Place) => s.add(moveEntry(s.log(), { actor: 2, pack, branch: 120, retail, to, name: "Mara" }));

  it("writes by any hand keep the log: the page's own, another hand's and their replies; another project starts it afresh", async () => {
    const rev = { now: 3 };
    const { s, c } = keyed(rev);
    await s.reset(2, "p#a");
    mara(s, 4, P(64, 32));
    mara(s, 7, P(96, 32));
    await c.advance(2000);
    expect([rev.now, s.log().ownerKey]).toEqual([5, "p#a"]);
    // Another hand wrote revisions 6 and 7; the page's next reply is the 8th, and the next read keeps the log.
    s.adopt({ path: "p", rev: 8 });
    expect(await s.reset(2, "p#a")).toBe(true);
    expect([s.log().ops.length, s.log().cursor, s.log().ownerKey]).toEqual([2, 2, "p#a"]);
    // A reply of another project leaves the key; the read of that project starts the log afresh.
    s.adopt({ path: "q", rev: 1 });
    expect(s.log().ownerKey).toBe("p#a");
    expect(await s.reset(2, "q#a")).toBe(true);
    expect(s.log().ops).toEqual([]);
  });

  it("a staged edit after another hand's write joins the log; one answering another project starts it again with that edit alone", async () => {
    const rev = { now: 3 };
    const { s, c, undoStep } = keyed(rev);
    await s.reset(2, "p#a");
    mara(s, 4, P(64, 32));
    await c.advance(2000);
    rev.now = 7;
    await s.addStaged(staged("Linked chunk 2 and chunk 2"), { path: "p", rev: 7 });
    expect([s.log().ops.length, s.log().ownerKey]).toEqual([2, "p#a"]);
    await undoStep();
    expect([s.log().cursor, s.log().ownerKey]).toEqual([1, "p#a"]);
    await s.addStaged(staged("Linked chunk 2 and chunk 3"), { path: "q", rev: 2 });
    expect([s.log().ops.map((e) => e.label), s.log().cursor, s.log().ownerKey]).toEqual([["Linked chunk 2 and chunk 3"], 1, "q#a"]);
  });

  it("the settled hook hears the log only when the project holds it as it stands", async () => {
    const rev = { now: 3 };
    const { s, c, settled, undoStep } = keyed(rev);
    await s.reset(2, "p#a");
    expect(settled).toEqual([[0, "p#a"]]);
    mara(s, 4, P(64, 32));
    expect(settled).toHaveLength(1);
    await c.advance(2000);
    rev.now = 5;
    await s.addStaged(staged("Linked chunk 2 and chunk 2"), { path: "p", rev: 5 });
    await undoStep();
    expect(settled).toEqual([[0, "p#a"], [1, "p#a"], [2, "p#a"], [1, "p#a"]]);
  });

  it("a kept log stands again with its entries in force counted as saved", async () => {
    const rev = { now: 3 };
    const { s, c } = keyed(rev);
    const sent: unknown[] = [];
    const kept = move(move(emptyLog(2, "p#a"), P(64, 32)), P(96, 32));
    const r = new EditLogSaver({ send: async (_cmd, args) => (sent.push(args), {}) }, c.clock);
    r.resume(kept);
    expect([r.unsaved(), r.log().cursor]).toEqual([false, 2]);
    r.undo();
    await c.advance(2000);
    expect(sent).toEqual([{ pack: 4, writes: [{ at: 120, place: P(64, 32) }] }]);
    expect(s.log().ops).toEqual([]);
  });
});
