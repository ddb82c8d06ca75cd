import { describe, expect, it } from "vitest";
import type { ProjectSummary } from "../ipc/types";
import { afterReconnect, type Reconnected } from "./reconnect";

const project = (name: string) => ({ id: name, name, path: `/p/${name}` }) as unknown as ProjectSummary;

describe("after the connection is back", () => {
  it.each<[string, ProjectSummary | null, ProjectSummary | null, string | null, Reconnected, string[]]>([
    ["the editor kept the project", project("A"), project("A"), null, "same", ["store A"]],
    ["the editor has another project", project("A"), project("B"), null, "same", ["store B"]],
    ["nothing was open", null, null, null, "none", ["store none"]],
    ["the editor was started again", project("A"), null, null, "reopened", ["reopen A"]],
    ["the project can't be opened again", project("A"), null, "The disc is gone.", "failed", ["reopen A", "store none", "failed A: The disc is gone."]],
  ])("%s", async (_, shown, open, why, outcome, steps) => {
    const seen: string[] = [];
    const result = await afterReconnect({
      shown: () => shown,
      editorProject: async () => open,
      reopen: async (p) => {
        seen.push(`reopen ${p.name}`);
        return why;
      },
      store: (p) => seen.push(`store ${p?.name ?? "none"}`),
      failed: (p, w) => seen.push(`failed ${p.name}: ${w}`),
    });
    expect(result).toBe(outcome);
    expect(seen).toEqual(steps);
  });
});
