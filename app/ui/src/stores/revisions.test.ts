import { describe, expect, it } from "vitest";
import type { ProjectSummary } from "../ipc/types";
import { projectsStore } from "./projects";
import { fileRevision, recordProjectChanged } from "./revisions";

describe("project-changed revisions", () => {
  it("gives each notice's ids the next number and replaces the current project", () => {
    const isNpc = (id: string) => id.startsWith("npc/");
    expect(fileRevision(isNpc)).toBe(0);
    recordProjectChanged({ client: "a", tool: "t", ids: ["npc/1", "sys/2"], project: null });
    recordProjectChanged({ client: "a", tool: "t", ids: ["sys/2"], project: { name: "P" } as ProjectSummary });
    expect(fileRevision(isNpc)).toBe(1);
    expect(fileRevision((id) => id === "sys/2")).toBe(2);
    expect(projectsStore.get().current?.name).toBe("P");
    recordProjectChanged({ client: "a", tool: "snapshot_project", ids: [], project: null });
    expect(fileRevision(() => true)).toBe(2);
    expect(projectsStore.get().current?.name).toBe("P");
  });
});
