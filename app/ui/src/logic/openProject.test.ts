import { describe, expect, it } from "vitest";
import type { DiscSummary, ProjectSummary } from "../ipc/types";
import { openProject, type OpenProjectDeps } from "./openProject";
import { projectSummary } from "./projectFixtures";

function deps(opened: ProjectSummary, opts: { discSize?: number; discFails?: boolean; openFails?: boolean; baseFails?: boolean } = {}) {
  const calls: string[] = [];
  const d: OpenProjectDeps = {
    async projectOpen(path) {
      calls.push(`project_open ${path}`);
      if (opts.openFails) throw { code: "PROJECT_BAD_FILE", message: "project.json is not a project" };
      return opened;
    },
    async discOpen(path) {
      calls.push(`disc_open ${path}`);
      if (opts.discFails) throw "Command disc_open not found";
      return { size: opts.discSize ?? 437436720 } as DiscSummary;
    },
    async baseMount() {
      calls.push("base_mount");
      if (opts.baseFails) throw { code: "BASE_IO", message: "the base folder is gone" };
    },
    resetEngine: () => calls.push("reset engine"),
    store: (p) => calls.push(`store ${p.id}`),
  };
  return { d, calls };
}

const base = { id: "brimvale", version: "1.4.0" };

describe("openProject", () => {
  it("opens the project, its disc unverified and its base, in that order", async () => {
    const project = projectSummary({ base });
    const { d, calls } = deps(project);
    await expect(openProject(project, d)).resolves.toEqual({ kind: "opened", project, warning: null, warningTitle: null });
    expect(calls).toEqual([
      `project_open ${project.path}`,
      `store p-1`,
      `disc_open ${project.discPath}`,
      "reset engine",
      "base_mount",
    ]);
  });

  it("warns without mounting the base when the disc's size differs", async () => {
    const project = projectSummary({ base });
    const { d, calls } = deps(project, { discSize: 1220688 });
    const out = await openProject(project, d);
    expect(out).toMatchObject({
      kind: "opened",
      warning: `The disc at ${project.discPath} is 1,220,688 bytes; the project was made from 437,436,720.`,
      warningTitle: "This isn't the project's disc",
    });
    expect(calls).not.toContain("base_mount");
  });

  it("warns when the base can't be mounted", async () => {
    const project = projectSummary({ base });
    const out = await openProject(project, deps(project, { baseFails: true }).d);
    expect(out).toMatchObject({
      kind: "opened",
      warning: "The base brimvale@1.4.0 couldn't be opened: the base folder is gone",
      warningTitle: "The project's base didn't open",
    });
  });

  it("opens no disc when the answer has none, and compares no size without a fingerprint", async () => {
    const row = projectSummary({ discPath: "/chosen/by/relink.cue" });
    const { d, calls } = deps(projectSummary({ discPath: null }));
    await expect(openProject(row, d)).resolves.toMatchObject({ kind: "opened", warning: null });
    expect(calls).toEqual([`project_open ${row.path}`, "store p-1"]);

    const unfingerprinted = projectSummary({ disc: { ...row.disc, fingerprint: null } });
    await expect(openProject(unfingerprinted, deps(unfingerprinted, { discSize: 5 }).d)).resolves.toMatchObject({ warning: null });
  });

  it("asks for a relink when the row has no disc, and reports failures by the row's name", async () => {
    const { d, calls } = deps(projectSummary());
    await expect(openProject(projectSummary({ discPath: null }), d)).resolves.toEqual({ kind: "relink" });
    expect(calls).toEqual([]);

    const row = projectSummary({ name: "Boss rush" });
    await expect(openProject(row, deps(row, { openFails: true }).d)).resolves.toEqual({
      kind: "failed",
      title: "Couldn't open Boss rush",
      message: "project.json is not a project",
    });
    await expect(openProject(row, deps(row, { discFails: true }).d)).resolves.toEqual({
      kind: "failed",
      title: "Couldn't open Boss rush",
      message: "Command disc_open not found",
    });
  });
});
