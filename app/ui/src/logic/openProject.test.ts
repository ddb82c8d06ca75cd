import { describe, expect, it } from "vitest";
import type { DamagedFile, DiscSummary, ProjectSummary } from "../ipc/types";
import { damagedNotice, openProject, type OpenProjectDeps } from "./openProject";
import { projectSummary } from "./projectFixtures";

interface Opts {
  discSize?: number;
  discFails?: unknown;
  openFails?: unknown;
  recoverFails?: unknown;
  baseFails?: boolean;
  /** What the open (or the recovery) answers of staged files it can't serve. */
  damaged?: DamagedFile[];
  /** What the open says of the last recovery it was never told. */
  untold?: string;
  /** What the open says it left out of the manifest. */
  notice?: string;
}

function deps(opened: ProjectSummary, opts: Opts = {}) {
  const calls: string[] = [];
  const d: OpenProjectDeps = {
    async projectOpen(path, discPath) {
      calls.push(discPath === undefined ? `project_open ${path}` : `project_open ${path} with ${discPath}`);
      if (opts.openFails) throw opts.openFails;
      return { project: discPath === undefined ? opened : { ...opened, discPath }, recovered: opts.untold ?? null, damaged: opts.damaged ?? [], notice: opts.notice ?? null };
    },
    async projectRecover(path) {
      calls.push(`project_recover ${path}`);
      if (opts.recoverFails) throw opts.recoverFails;
      return { project: opened, recovered: "The edits came back from the snapshot “before boss”.", damaged: opts.damaged ?? [], notice: null };
    },
    async discOpen(path) {
      calls.push(`disc_open ${path}`);
      if (opts.discFails) throw opts.discFails;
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
    const badFile = { code: "PROJECT_BAD_FILE", message: "project.json is not a project" };
    await expect(openProject(row, deps(row, { openFails: badFile }).d)).resolves.toEqual({
      kind: "failed",
      title: "Couldn't open Boss rush",
      message: "project.json is not a project",
    });
    await expect(openProject(row, deps(row, { discFails: "Command disc_open not found" }).d)).resolves.toEqual({
      kind: "failed",
      title: "Couldn't open Boss rush",
      message: "Command disc_open not found",
    });
  });

  it("offers a relink when the project's image isn't where local.json says", async () => {
    const row = projectSummary();
    const gone = { code: "IO", message: `could not read ${row.discPath}: No such file or directory` };
    const { d, calls } = deps(row, { discFails: gone });
    await expect(openProject(row, d)).resolves.toEqual({ kind: "discMissing", project: row, path: row.discPath, message: gone.message });
    expect(calls).toEqual([`project_open ${row.path}`, "store p-1", `disc_open ${row.discPath}`]);
  });

  it("relinks through project_open, which checks the image; a refused image is the mismatch page's", async () => {
    const row = projectSummary({ discPath: null });
    const moved = "/media/usb/Guardian's Crusade (USA).cue";
    const { d, calls } = deps(row);
    const opened = await openProject(row, d, moved);
    expect(opened).toMatchObject({ kind: "opened", project: { discPath: moved }, warning: null });
    expect(calls).toEqual([`project_open ${row.path} with ${moved}`, "store p-1", `disc_open ${moved}`, "reset engine"]);

    const cases: [string, unknown, string][] = [
      ["another disc", { code: "PROJECT_DISC_MISMATCH", message: "x.bin has CRC32 0badc0de; …" }, "mismatch"],
      ["an image that can't be read", { code: "PROJECT_DISC_UNREADABLE", message: `could not read ${moved}: No such file or directory` }, "mismatch"],
      ["a cue sheet naming no image", { code: "CUE_NO_BINARY", message: "the cue sheet names no image" }, "mismatch"],
      ["a raw image that isn't", { code: "DISC_NOT_RAW", message: "1000 bytes is not a whole number of 2352-byte sectors" }, "mismatch"],
      ["a project folder that can't be read", { code: "IO", message: `could not read ${row.path}/project.json: gone` }, "failed"],
      ["a project open in another editor", { code: "PROJECT_LOCKED", message: "the project is already open" }, "failed"],
      ["the list of recent projects that can't be written", { code: "IO", message: "could not write /home/u/.local/share/projects.json: gone" }, "failed"],
    ];
    for (const [what, error, kind] of cases) {
      const { d: refused, calls: made } = deps(row, { openFails: error });
      const out = await openProject(row, refused, moved);
      expect(out.kind, what).toBe(kind);
      if (out.kind === "mismatch") expect(out).toEqual({ kind: "mismatch", image: moved, error });
      expect(made, what).toEqual([`project_open ${row.path} with ${moved}`]);
    }
  });

  it("offers recovery only for a manifest that doesn't read or is missing, and recovers through project_recover", async () => {
    const row = projectSummary({ name: "Boss rush" });
    const cut = { code: "PROJECT_BAD_FILE", message: "/p/Boss.twproj/edits/manifest.json is not a valid project file: EOF at line 1 column 5" };
    await expect(openProject(row, deps(row, { openFails: cut }).d)).resolves.toEqual({
      kind: "failed",
      title: "Couldn't open Boss rush",
      message: cut.message,
      recoverable: true,
    });
    // A manifest a stopped recovery left missing is offered too, and said to be missing.
    const gone = {
      code: "PROJECT_MANIFEST_MISSING",
      message: "/p/Boss.twproj/edits/manifest.json is missing; recovering the project brings its staged edits back from the newest snapshot and the history after it",
    };
    await expect(openProject(row, deps(row, { openFails: gone }).d)).resolves.toEqual({
      kind: "failed",
      title: "Couldn't open Boss rush",
      message: gone.message,
      recoverable: true,
      manifestMissing: true,
    });
    // A missing manifest with nothing to rebuild it from stays an IO failure, not offered.
    const io = { code: "IO", message: "could not read /p/Boss.twproj/edits/manifest.json: No such file or directory" };
    await expect(openProject(row, deps(row, { openFails: io }).d)).resolves.toEqual({ kind: "failed", title: "Couldn't open Boss rush", message: io.message });
    const { d, calls } = deps(row);
    await expect(openProject(row, d, undefined, true)).resolves.toMatchObject({ kind: "opened", recovered: "The edits came back from the snapshot “before boss”." });
    expect(calls[0]).toBe(`project_recover ${row.path}`);
    expect(calls).not.toContain(`project_open ${row.path}`);
    // A recovery that fails again is not offered again.
    await expect(openProject(row, deps(row, { recoverFails: cut }).d, undefined, true)).resolves.toEqual({ kind: "failed", title: "Couldn't open Boss rush", message: cut.message });
  });

  it("carries the staged files the open can't serve, by the open's answer, whichever road opened it", async () => {
    const row = projectSummary();
    const damaged: DamagedFile[] = [
      { id: "sys/3", code: "IO", message: "the staged copy of sys/3 is missing from edits/objects (object 13487e2b41f0…)" },
    ];
    for (const [what, relinkTo, recover] of [
      ["opened", undefined, false],
      ["relinked", "/media/usb/moved.cue", false],
      ["recovered", undefined, true],
    ] as const) {
      const out = await openProject(row, deps(row, { damaged }).d, relinkTo, recover);
      expect(out, what).toMatchObject({ kind: "opened", damaged });
    }
    // None named: no list at all.
    expect(await openProject(row, deps(row).d)).not.toHaveProperty("damaged");
  });

  it("carries what a plain open tells of the last recovery and of the names it left out, and nothing when silent", async () => {
    const row = projectSummary();
    const untold = "When this project was last recovered, one file could not be brought back as last staged: sys/6 keeps an earlier staging. Its later edits must be made again.";
    const notice = "Names in the list of staged edits (edits/manifest.json) that are no files of this disc were left out: ../x, SYS/3.";
    for (const relinkTo of [undefined, "/media/usb/moved.cue"]) {
      const out = await openProject(row, deps(row, { untold, notice }).d, relinkTo);
      expect(out, relinkTo ?? "opened").toMatchObject({ kind: "opened", recovered: untold, notice });
    }
    const silent = await openProject(row, deps(row).d);
    expect(silent).not.toHaveProperty("recovered");
    expect(silent).not.toHaveProperty("notice");
  });
});

describe("damagedNotice", () => {
  const missing: DamagedFile = { id: "sys/3", code: "IO", message: "the staged copy of sys/3 is missing from edits/objects (object 13487e2b41f0…)" };
  const bad: DamagedFile = {
    id: "npc/12",
    code: "BLOB_CORRUPT",
    message: "the staged copy of npc/12 is damaged: its bytes in edits/objects no longer match their digest (object 6701ccef2a4b…)",
  };

  it("names each file in its own sentence and says what Recover and a revert give", () => {
    const cases: [string, DamagedFile[], ReturnType<typeof damagedNotice>][] = [
      [
        "one file",
        [missing],
        {
          title: "A staged file of “Boss rush” can't be read",
          body:
            "The staged copy of sys/3 is missing from edits/objects (object 13487e2b41f0…). Recover gives it its newest earlier staging that is whole, or the disc's copy; reverting gives it the disc's copy.",
          detail: "IO",
          revert: "Revert sys/3",
        },
      ],
      [
        "two files",
        [bad, missing],
        {
          title: "2 staged files of “Boss rush” can't be read",
          body:
            "The staged copy of npc/12 is damaged: its bytes in edits/objects no longer match their digest (object 6701ccef2a4b…). The staged copy of sys/3 is missing from edits/objects (object 13487e2b41f0…). Recover gives each its newest earlier staging that is whole, or the disc's copy; reverting gives them the disc's copy.",
          detail: "BLOB_CORRUPT · IO",
          revert: "Revert 2 files",
        },
      ],
    ];
    for (const [what, files, said] of cases) expect(damagedNotice("Boss rush", files), what).toEqual(said);
  });
});
