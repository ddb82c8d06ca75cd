// JSON records of the Files page's commands.

export type FileVersion = "current" | "retail";

/** `files_replace_check`'s report on a chosen replacement file. */
export interface ReplaceCheck {
  id: string;
  path: string;
  fileName: string;
  bytes: number;
  sectors: number;
  retailSectors: number;
  aliasGroup: string[];
  shape: string | null;
  sameAsRetail: boolean;
}

/** One written file of an export or an extraction. */
export interface ExportedFile {
  id: string;
  path: string;
  bytes: number;
  sectors: number;
  trimmed: boolean;
  staged: boolean;
  layout: "file" | "str";
}

export interface ExtractItem {
  id: string;
  name: string;
}

/** `files_extract_all`'s answer. */
export interface ExtractResult {
  dir: string;
  index: string;
  files: ExportedFile[];
  bytes: number;
  cancelled: boolean;
  failed: string[];
}
