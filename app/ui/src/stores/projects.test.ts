import { beforeEach, describe, expect, it } from "vitest";
import { projectSummary } from "../logic/projectFixtures";
import { projectsStore, selectProject, setCurrentProject, setRecentProjects, upsertProject } from "./projects";

const now = new Date("2025-09-23T12:00:00Z");

describe("projects store", () => {
  beforeEach(() => {
    projectsStore.set({ recent: [], current: null, projects: [], currentId: null, rev: 0, opening: null });
  });

  it("replaces an entry by id or name, puts new ones first, and makes it current", () => {
    setRecentProjects([projectSummary({ id: "a", name: "A" }), projectSummary({ id: "b", name: "B" })], now);
    upsertProject(projectSummary({ id: "b", name: "B", changedFiles: 4 }), now);
    let s = projectsStore.get();
    expect(s.projects.map((p) => [p.id, p.changedFiles])).toEqual([
      ["a", 0],
      ["b", 4],
    ]);
    expect([s.currentId, s.rev]).toEqual(["b", 1]);
    // Same name, new id (the folder was re-created): replaced in place.
    upsertProject(projectSummary({ id: "a2", name: "A" }), now);
    upsertProject(projectSummary({ id: "c", name: "C" }), now);
    s = projectsStore.get();
    expect(s.projects.map((p) => p.id)).toEqual(["c", "a2", "b"]);
    expect([s.currentId, s.rev]).toEqual(["c", 3]);
  });

  it("selects by id or name and ignores unknown projects", () => {
    setRecentProjects([projectSummary({ id: "a", name: "A" }), projectSummary({ id: "b", name: "B" })], now);
    selectProject("B");
    expect(projectsStore.get().currentId).toBe("b");
    selectProject("nobody");
    expect(projectsStore.get().currentId).toBe("b");
    expect(projectsStore.get().rev).toBe(0);
  });

  it("keeps the current project across a new list only when it is still listed", () => {
    setRecentProjects([projectSummary({ id: "a" }), projectSummary({ id: "b" })], now);
    selectProject("b");
    setRecentProjects([projectSummary({ id: "b" })], now);
    expect(projectsStore.get().currentId).toBe("b");
    setRecentProjects([projectSummary({ id: "a" })], now);
    expect(projectsStore.get().currentId).toBeNull();
  });

  it("records the open project and its entry", () => {
    setCurrentProject(projectSummary({ id: "z", name: "Z" }));
    const s = projectsStore.get();
    expect(s.current?.id).toBe("z");
    expect([s.currentId, s.projects.length]).toEqual(["z", 1]);
    setCurrentProject(null);
    expect(projectsStore.get().current).toBeNull();
  });
});
