// Records of the published and downloaded bases commands.

/** One published or downloaded base as the base picker lists it. */
export interface PublishedView {
  id: string;
  version: string;
  /** "{id}@{version}". */
  tag: string;
  name: string | null;
  summary: string | null;
  minApp: string;
  published: string | null;
  bytes: number;
  files: string[];
  fitsApp: boolean;
  downloaded: boolean;
}

/** `bases_catalogue`'s answer. */
export interface BasesCatalogueView {
  url: string;
  appVersion: string;
  bases: PublishedView[];
}

/** A downloaded base whose files no longer pass the re-check. */
export interface ChangedDownload {
  tag: string;
  name: string | null;
  message: string;
}

/** `bases_downloaded`'s answer. */
export interface DownloadedBasesView {
  appVersion: string;
  bases: PublishedView[];
  changed: ChangedDownload[];
}

/** The description of one base folder (`base_inspect`, `base_download`, `base_open_downloaded`). */
export interface BaseInfo {
  dir: string;
  id: string;
  version: string;
  tag: string;
  name: string | null;
  newAreaFirst: number;
  sourceCrc32: string;
  fitsDisc: boolean | null;
  patchBytes: number;
  hasFlags: boolean;
  hasSavestate: boolean;
  reserved: { flags: string[]; battles: string[]; chunks: string[]; packs?: string[] };
  boot: { chunk: number; x: number; h: number; z: number; dir: number } | null;
}
