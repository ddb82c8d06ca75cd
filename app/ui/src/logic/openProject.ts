import { toCommandError, type CommandErrorShape } from "../ipc/errors";
import type { DamagedFile, DiscSummary, OpenedProject, ProjectSummary } from "../ipc/types";
import { plainError } from "./plainError";
import { withThousands } from "./projectView";

export interface OpenProjectDeps {
  /** `project_open`; with `discPath`, the back end checks that image against the project's disc and records it. */
  projectOpen(path: string, discPath?: string): Promise<OpenedProject>;
  /**
   * `project_recover`: opens a project whose manifest doesn't read, its edits back from the newest snapshot and
   * the history after it, or mends the staged files whose objects are missing or damaged.
   */
  projectRecover(path: string): Promise<OpenedProject>;
  /** Opens the disc without checksum verification; progress is ignored. */
  discOpen(path: string): Promise<DiscSummary>;
  baseMount(): Promise<unknown>;
  /** The back end is on the retail engine again: forget the mounted base's reservations. */
  resetEngine(): void;
  /** Replaces or inserts the opened project in the projects store and makes it current. */
  store(project: ProjectSummary): void;
}

export type OpenOutcome =
  /** The project has no disc image: relink instead. */
  | { kind: "relink" }
  /**
   * Opened; a warning means the disc or the base isn't what the project expects. `recovered`: what a recovery
   * did, or on an open what the last recovery couldn't bring back (present when there is something to say).
   * `notice`: what the open left out of the manifest as no files of the disc (present when it left out any).
   * `damaged`: staged files whose objects are missing or damaged (present when there are any), for Recover or a
   * revert of each.
   */
  | {
      kind: "opened";
      project: ProjectSummary;
      warning: string | null;
      warningTitle: string | null;
      recovered?: string | null;
      notice?: string;
      damaged?: DamagedFile[];
    }
  /** The project opened but its image isn't where local.json says: relink it. */
  | { kind: "discMissing"; project: ProjectSummary; path: string; message: string }
  /** The image chosen by a relink isn't the project's disc (or doesn't open): nothing was recorded. */
  | { kind: "mismatch"; image: string; error: CommandErrorShape }
  /**
   * `recoverable`: the project's manifest doesn't read, or is missing
   * (`manifestMissing`), and `project_recover` may bring it back.
   */
  | { kind: "failed"; title: string; message: string; recoverable?: boolean; manifestMissing?: boolean };

/** What the back end answers for a project document that doesn't read. */
export const PROJECT_BAD_FILE = "PROJECT_BAD_FILE";
/** What the back end answers for a project whose manifest is gone while a kept copy or a snapshot is there. */
export const PROJECT_MANIFEST_MISSING = "PROJECT_MANIFEST_MISSING";

export const WRONG_DISC_TITLE = "This isn't the project's disc";
/** A base that didn't mount: the project opens on the retail disc, and its overview offers the ways on. */
export const BASE_NOT_OPEN_TITLE = "The project's base didn't open";
/** What the back end answers for an image that isn't the project's disc. */
export const DISC_MISMATCH = "PROJECT_DISC_MISMATCH";
/** What the back end answers for a chosen image that can't be read. */
export const DISC_UNREADABLE = "PROJECT_DISC_UNREADABLE";

/** Codes of a disc image that can't be read where it was: the file moved or its drive is gone. */
const GONE = new Set(["IO", "CUE_NO_BINARY"]);

/** The codes a relink answers for the chosen image itself (its check, or reading it as a disc). */
const IMAGE_CODES = new Set([
  DISC_MISMATCH,
  DISC_UNREADABLE,
  "CUE_NO_BINARY",
  "DISC_NOT_RAW",
  "DISC_SHORT",
  "DISC_NO_PVD",
  "DISC_FILE_NOT_FOUND",
  "DISC_OTHER_GAME",
  "SECTOR_OUT_OF_RANGE",
  "EXE_BAD_HEADER",
  "EXE_ADDRESS",
]);

/**
 * Whether a failed relink is the chosen image's fault (shown on the mismatch
 * page) rather than the project's own (a locked or unreadable project).
 */
export function isImageRefusal(error: CommandErrorShape): boolean {
  return IMAGE_CODES.has(error.code);
}

/** A project whose edits/manifest.json doesn't read (cut short by a crash): `project_recover` can bring it back. */
export function isBadManifest(error: CommandErrorShape): boolean {
  return error.code === PROJECT_BAD_FILE && /manifest\.json/.test(error.message);
}

/**
 * Opens a project from the projects page: `project_open` with its path (and,
 * after a relink, the chosen image), then its disc without verification, then
 * its base unless the disc is not the size the project recorded. With
 * `recover`, `project_recover` opens it instead, bringing back a manifest that
 * doesn't read or is missing.
 */
export async function openProject(row: ProjectSummary, deps: OpenProjectDeps, relinkTo?: string, recover = false): Promise<OpenOutcome> {
  if (!row.discPath && relinkTo === undefined && !recover) return { kind: "relink" };
  let opened: OpenedProject;
  try {
    if (recover) opened = await deps.projectRecover(row.path);
    else opened = relinkTo === undefined ? await deps.projectOpen(row.path) : await deps.projectOpen(row.path, relinkTo);
  } catch (e) {
    const error = toCommandError(e);
    if (relinkTo !== undefined && isImageRefusal(error)) {
      return { kind: "mismatch", image: relinkTo, error: { code: error.code, message: error.message } };
    }
    const failed = { kind: "failed" as const, title: `Couldn't open ${row.name}`, message: error.message };
    if (recover) return failed;
    if (isBadManifest(error)) return { ...failed, recoverable: true };
    return error.code === PROJECT_MANIFEST_MISSING ? { ...failed, recoverable: true, manifestMissing: true } : failed;
  }
  const { project, recovered, damaged, notice } = opened;
  deps.store(project);
  let warning: string | null = null;
  let warningTitle: string | null = null;
  if (project.discPath) {
    let disc: DiscSummary;
    try {
      disc = await deps.discOpen(project.discPath);
    } catch (e) {
      const error = toCommandError(e);
      if (GONE.has(error.code)) return { kind: "discMissing", project, path: project.discPath, message: error.message };
      return { kind: "failed", title: `Couldn't open ${row.name}`, message: error.message };
    }
    deps.resetEngine();
    const bytes = project.disc.fingerprint?.bytes;
    if (typeof bytes === "number" && disc.size !== bytes) {
      warning = `The disc at ${project.discPath} is ${withThousands(disc.size)} bytes; the project was made from ${withThousands(bytes)}.`;
      warningTitle = WRONG_DISC_TITLE;
    } else if (project.base) {
      try {
        await deps.baseMount();
      } catch (e) {
        warning = `The base ${project.base.id}@${project.base.version} couldn't be opened: ${toCommandError(e).message}`;
        warningTitle = BASE_NOT_OPEN_TITLE;
      }
    }
  }
  return {
    kind: "opened",
    project,
    warning,
    warningTitle,
    ...(recover || recovered ? { recovered } : {}),
    ...(notice ? { notice } : {}),
    ...(damaged.length > 0 ? { damaged } : {}),
  };
}

/** What the notice about staged files an open couldn't serve says, and its revert button's label. */
export interface DamagedNotice {
  title: string;
  body: string;
  /** The codes, for the details line. */
  detail: string | null;
  revert: string;
}

/**
 * The notice for staged files whose objects are missing or damaged: each
 * file's own sentence, then what Recover (each its newest earlier staging
 * that is whole, or the disc's copy) and a revert (the disc's copy) give.
 */
export function damagedNotice(projectName: string, damaged: DamagedFile[]): DamagedNotice {
  const said = damaged.map((file) => plainError(file));
  const one = damaged.length === 1;
  const codes = [...new Set(said.map((s) => s.details).filter((d): d is string => d !== null))];
  return {
    title: one ? `A staged file of “${projectName}” can't be read` : `${damaged.length} staged files of “${projectName}” can't be read`,
    body:
      `${said.map((s) => s.message).join(" ")} ` +
      (one
        ? "Recover gives it its newest earlier staging that is whole, or the disc's copy; reverting gives it the disc's copy."
        : "Recover gives each its newest earlier staging that is whole, or the disc's copy; reverting gives them the disc's copy."),
    detail: codes.length > 0 ? codes.join(" · ") : null,
    revert: one ? `Revert ${damaged[0].id}` : `Revert ${damaged.length} files`,
  };
}
