// JSON records of the build, plan preview and patcher commands.

export interface BuildError {
  code: string;
  message: string;
  asset?: string;
}

export interface BuildBudget {
  sectors: number;
  bytes: number;
  code: string;
  label: string;
  inference: boolean;
}

export type Verdict = "inPlace" | "relocate" | "blocked";

export interface PlanItem {
  id: string;
  global: number | null;
  chunk: number | null;
  included: boolean;
  verdict: Verdict;
  refusal: BuildError | null;
  bytes: number;
  lba: number;
  alloc: number;
  need: number;
  cap: BuildBudget | null;
  newLba: number | null;
  entries: number[];
  spare: number;
  raw: boolean;
}

export interface BuildPlan {
  items: PlanItem[];
  sourceSectors: number;
  cursorStart: number;
  cursorEnd: number;
  appended: number;
  postgap: number;
  newVolume: number;
  imageBytes: number;
  entriesRepointed: number;
  exeEntries: unknown[];
  exeSectors: number[];
  pvdChanged: boolean;
  edcSectors: number;
  blockedIncluded: boolean;
  nothing: boolean;
  capacity: number;
  /** Why the build can't make a BPS patch (the back end's sentence), null when it can; absent from the pages' estimate. */
  bpsRefusal?: string | null;
}

export interface BuildRequest {
  name: string;
  image: boolean;
  bps: boolean;
  postgap: boolean;
  excluded: string[];
  newAreaFirst?: number;
  outDir?: string;
}

export interface Span {
  lba: number;
  sectors: number;
}

export interface PlanRecord {
  id: string;
  action: string;
  bytes: number;
  from: Span;
  to: Span | null;
  entries: number[];
  sectorsChanged: number;
}

export interface OutputFile {
  path: string;
  bytes: number;
  crc32: string;
  sha1?: string;
}

export interface BuildOutputs {
  bin: OutputFile | null;
  cue: string | null;
  bps: OutputFile | null;
  readme: string | null;
  imageBytes: number;
  crc32: string;
  sha1: string;
  sectorsAppended: number;
  entriesRewritten: number;
  exeSectorsWritten: number;
  sectorsEncoded: number;
  sectorsChanged: number;
  volumeFrom: number;
  volumeTo: number;
  filesVerified: number;
  durationMs: number;
}

export interface BuildRecord {
  schema: number;
  number: number;
  label: string;
  status: string;
  started: string;
  finished: string | null;
  dir: string;
  inputs: {
    app: string;
    snapshot: string | null;
    manifestRev: number;
    disc: { path: string; sectors: number; crc32: string | null; sha1: string | null; verified: boolean };
    outputs: string[];
    postgap: boolean;
    outDir: string;
    excluded: string[];
  };
  plan: PlanRecord[];
  result: BuildOutputs | null;
  error: BuildError | null;
  test: unknown;
}

export type BuildRow = BuildRecord & { imageExists: boolean; bpsExists: boolean };

export interface BuildList {
  builds: BuildRow[];
  next: number;
  project: string | null;
}

export interface BpsInfo {
  size: number;
  sourceSize: number;
  targetSize: number;
  metadata: string;
  sourceCrc32: string;
  targetCrc32: string;
  patchCrc32: string;
  patchOk: boolean;
}

export interface PatchInspect {
  path: string;
  fileName: string;
  format: string;
  info: BpsInfo;
}

export type SourceFit = "match" | "sizeOnly" | "wrong";

export interface PatchSource {
  path: string;
  fileName: string;
  size: number;
  crc32: string | null;
  role: "disc" | "retail";
  fit: SourceFit;
}

export interface PatchApplied {
  image: string;
  cue: string;
  bytes: number;
  crc32: string;
  source: string;
}

/** A row of `project_manifest`. */
export interface ManifestRow {
  id: string;
  aliasGroup: string[];
  baseBytes: number;
  baseSectors: number | null;
  currentBytes: number;
  origin: string;
  created: string;
  modified: string;
}

export interface IsoDirEntry {
  name: string;
  lba: number;
  size: number;
  isDir: boolean;
}
