import { describe, expect, it } from "vitest";
import type { ProjectSummary } from "../ipc/types";
import { projectSummary } from "./projectFixtures";
import { emptyTableText, shownProjects, stepSelection } from "./projectList";

const at = (t: string) => [{ v: 1, t, kind: "autosave" }];
const list: ProjectSummary[] = [
  projectSummary({ id: "a", name: "alpha", changedFiles: 10, history: at("2025-09-20T10:00:00Z") }),
  projectSummary({ id: "b", name: "Beta", discPath: null, changedFiles: 2, history: [] }),
  projectSummary({
    id: "c",
    name: "gamma",
    changedFiles: 9,
    disc: { title: "Knight & Baby (Japan)", serial: "SLPS-01531", verified: "redump", fingerprint: null, hintPath: "" },
    history: [{ v: 1, t: "2025-09-22T10:00:00Z", kind: "build.tested", booted: true }],
  }),
];
const ids = (ps: ProjectSummary[]) => ps.map((p) => p.id).join("");

describe("the projects table", () => {
  it("sorts by each column; projects without a disc stay last", () => {
    expect(ids(shownProjects(list, "", undefined))).toBe("abc");
    expect(ids(shownProjects(list, "", { id: "project", dir: "desc" }))).toBe("cba");
    expect(ids(shownProjects(list, "", { id: "disc", dir: "asc" }))).toBe("cab");
    expect(ids(shownProjects(list, "", { id: "disc", dir: "desc" }))).toBe("acb");
    expect(ids(shownProjects(list, "", { id: "changes", dir: "asc" }))).toBe("bca");
    expect(ids(shownProjects(list, "", { id: "build", dir: "asc" }))).toBe("cab");
    expect(ids(shownProjects(list, "", { id: "opened", dir: "desc" }))).toBe("cab");
    expect(ids(shownProjects(list, "", { id: "gone", dir: "asc" }))).toBe("abc");
  });

  it("filters before sorting", () => {
    expect(ids(shownProjects(list, "SLPS_01531", undefined))).toBe("c");
    expect(ids(shownProjects(list, "a", { id: "changes", dir: "desc" }))).toBe("acb");
  });

  it("moves the selection one row and stops at the ends", () => {
    expect(stepSelection(list, "a", -1)).toBe("a");
    expect(stepSelection(list, "a", 1)).toBe("b");
    expect(stepSelection(list, "c", 1)).toBe("c");
    expect(stepSelection(list, "gone", 1)).toBe("a");
    expect(stepSelection(list, null, -1)).toBe("c");
    expect(stepSelection([], "a", 1)).toBe("a");
  });

  it("says why it is empty", () => {
    expect(emptyTableText("  ")).toBe("No projects in the list.");
    expect(emptyTableText("zzz")).toBe("No projects match “zzz”.");
  });
});
