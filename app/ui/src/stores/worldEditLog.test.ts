import { beforeEach, describe, expect, it } from "vitest";
import { EditLogSaver, type EditLog } from "../logic/editLog";
import type { ProjectSummary } from "../ipc/types";
import { projectsStore, setCurrentProject } from "./projects";
import { adoptWorldEdit, heldForProject, keepLog, logKey, takeKeptLog } from "./worldEditLog";

// The window's session storage, as a map.
const kept = new Map<string, string>();
Object.assign(globalThis, {
  sessionStorage: {
    getItem: (k: string) => kept.get(k) ?? null,
    setItem: (k: string, v: string) => void kept.set(k, v),
    removeItem: (k: string) => void kept.delete(k),
  },
});

const project = (path: string, rev: number) => ({ path, id: path, name: path, manifestRev: rev }) as unknown as ProjectSummary;
const log: EditLog = { owner: 2, ownerKey: "/p#/p", ops: [{ kind: "local", label: "Mara moved", target: "Mara" }], cursor: 1 };

describe("the World editor's kept log", () => {
  beforeEach(() => {
    kept.clear();
    projectsStore.set((s) => ({ ...s, current: null }));
  });

  it("is written down per project and read back once; what doesn't read as a log is none", () => {
    keepLog("/p", log);
    keepLog("/q", { ...log, owner: 3 });
    expect(takeKeptLog("/p")).toEqual(log);
    expect(takeKeptLog("/p")).toBeNull();
    expect(takeKeptLog("/q")?.owner).toBe(3);
    keepLog("/p", log);
    keepLog("/p", { ...log, ops: [], cursor: 0 });
    expect(takeKeptLog("/p")).toBeNull();
    for (const text of ["{", "null", JSON.stringify({ ...log, ops: [1] }), JSON.stringify({ ...log, cursor: "1" }), JSON.stringify({ ...log, owner: null })]) {
      kept.set("tw.worldEditLog:/p", text);
      expect(takeKeptLog("/p"), text).toBeNull();
    }
  });

  it("lives while its project is open, and takes the replies of the editor's own edits", () => {
    setCurrentProject(project("/p", 4));
    let made = 0;
    const make = () => {
      made += 1;
      return { saver: new EditLogSaver({ send: async () => ({}), onProject: (p) => (setCurrentProject(p as ProjectSummary), logKey(p as ProjectSummary)) }) };
    };
    const first = heldForProject("/p", make);
    expect(heldForProject("/p", make)).toBe(first);
    void first.saver.reset(2, logKey(project("/p", 4)));
    // The reply's project becomes current; the log's key names the project, whatever its revision.
    adoptWorldEdit(project("/p", 5));
    expect([first.saver.log().ownerKey, projectsStore.get().current?.manifestRev]).toEqual(["/p#/p", 5]);
    // Another project opened: the log of the first goes.
    setCurrentProject(project("/q", 1));
    const other = heldForProject("/q", make);
    expect(other).not.toBe(first);
    setCurrentProject(project("/p", 5));
    expect(heldForProject("/p", make)).not.toBe(other);
    expect(made).toBe(3);
    // An edit that answered another project started the log afresh for it: the log goes with that project.
    const now = heldForProject("/p", make);
    void now.saver.addStaged({ kind: "staged", step: { by: "pack", pack: 4, before: null, after: null }, actor: 5, adds: true, label: "object copied", target: "actor 5" }, project("/r", 3));
    expect(heldForProject("/r", make)).toBe(now);
    expect([now.saver.log().ownerKey, now.saver.log().ops.length, made]).toEqual(["/r#/r", 1, 3]);
  });

  it("made before the page knew its project, it is that project's once known", () => {
    const known: string[] = [];
    const make = () => ({ saver: new EditLogSaver({ send: async () => ({}) }), known: (p: string) => known.push(p) });
    const early = heldForProject("", make);
    setCurrentProject(project("/p", 2));
    expect(heldForProject("/p", make)).toBe(early);
    expect(known).toEqual(["/p"]);
    projectsStore.set((s) => ({ ...s, current: null }));
    expect(heldForProject("", make)).not.toBe(early);
  });
});
