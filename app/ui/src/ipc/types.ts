// JSON records exchanged with the back end.

export type ReleaseId = "usa" | "eu" | "jp";

/** Progress record of every long command, sent over a per-call channel. */
export type DownloadEvent =
  | { kind: "started"; title: string; steps: string[] }
  | { kind: "progress"; step: number; done: number; total: number; detail: string | null }
  | { kind: "stepDone"; step: number; detail: string | null }
  | { kind: "finished" }
  | { kind: "failed"; code: string; message: string };

export type ProgressEvent = Extract<DownloadEvent, { kind: "progress" }>;

export interface VolumeInfo {
  systemId: string;
  volumeId: string;
  volumeSpaceSize: number;
  rootLba: number;
  rootSize: number;
}

export interface DiscIdentity {
  crc32: string;
  sha1: string;
  size: number;
  sectors: number;
  matchesRedump: boolean;
  release: ReleaseId | null;
  fromProject: boolean;
}

export interface ReleaseView {
  id: ReleaseId;
  title: string;
  region: string;
  serial: string;
  exeName: string;
  dump: string;
  crc32: string;
  sectors: number;
  tableLen: number;
  editable: boolean;
  pal: boolean;
}

export interface MountedBaseRecord {
  tag: string;
  name: string | null;
  newAreaFirst: number;
  retailPath: string;
  retailCrc32: string;
  reserved: unknown[];
  released: unknown[];
  savestate: string | null;
  flagCount: number;
  tier2Ext: number;
}

export interface DiscSummary {
  path: string;
  fileName: string;
  size: number;
  sectors: number;
  volume: VolumeInfo;
  exeLba: number;
  exeSize: number;
  fingerprint: DiscIdentity | null;
  release: ReleaseView;
  tableEntries: number;
  uniqueFiles: number;
  aliasEntries: number;
  lastLba: number;
  base: MountedBaseRecord | null;
  knownBase: string | null;
  /** The build of a project this editor knows that made this image, when the image is one. */
  knownBuild: KnownBuild | null;
}

export interface KnownBuild {
  project: string;
  number: number;
  label: string;
}

export interface SubTableRow {
  kind: string;
  prefix: string;
  label: string;
  first: number;
  count: number;
  symbol: string;
  loadedTo: string;
  capSectors: number | null;
}

export interface FileEntryRow {
  global: number;
  kind: string;
  index: number;
  id: string;
  raw: number[];
  msf: [number, number, number];
  extent: { lba: number; sectors: number };
  aliases: number[];
  exeOffset: number;
  vaddr: number;
}

export interface FsTable {
  release: ReleaseId;
  subTables: SubTableRow[];
  entries: FileEntryRow[];
  uniqueFiles: number;
  aliasEntries: number;
  lastLba: number;
}

export interface DiscRef {
  title: string;
  serial: string;
  verified: string;
  fingerprint: { crc32: string; sha1: string; bytes: number; sectors: number } | null;
  hintPath: string;
}

export interface BaseRef {
  id: string;
  version: string;
  name?: string | null;
  targetSha1?: string;
  newAreaFirst?: number;
}

/** What the project commands answer about a project; only the fields the pages read are typed. */
export interface ProjectSummary {
  path: string;
  id: string;
  name: string;
  disc: DiscRef;
  discPath: string | null;
  base: BaseRef | null;
  changedFiles: number;
  manifestRev: number;
  snapshots: unknown[];
  history: unknown[];
}

/** A staged file of the open project whose object in edits/objects is missing or damaged. */
export interface DamagedFile {
  id: string;
  /** IO or BLOB_CORRUPT. */
  code: string;
  /** The sentence naming the file. */
  message: string;
}

/** What `project_open` and `project_recover` answer. */
export interface OpenedProject {
  project: ProjectSummary;
  /**
   * What a recovery did; null when nothing had to be recovered. On an open: what the project's last recovery
   * couldn't bring back, told again until the project is changed after it.
   */
  recovered: string | null;
  /** Staged files that can't be served: the page offers Recover or a revert of each. */
  damaged: DamagedFile[];
  /** Names of the manifest that are no files of the disc, which the open left out; null when there are none. */
  notice: string | null;
}

/** `base_inspect`'s record; the fields the pages use. */
export interface BaseInspect {
  id: string;
  name: string | null;
  tag: string;
  newAreaFirst: number;
  dir: string;
  fitsDisc: boolean;
  sourceCrc32: string;
}

export type ThemePref = "system" | "light" | "dark" | "glass";

export interface ThemeReport {
  theme: ThemePref;
  path: string;
}

/** Payload of `tw://project-changed`. */
export interface ProjectChanged {
  client: string;
  ids: string[];
  project: ProjectSummary | null;
  tool: string;
}
