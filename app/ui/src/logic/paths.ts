/** Extensions the editor opens. */
export const DISC_EXTENSIONS = ["cue", "bin", "img", "iso"] as const;

const REFUSED: Record<string, string> = {
  chd: "CHD isn't supported yet — convert it with chdman extractcd to BIN/CUE",
  ecm: "Unpack the .ecm with unecm first",
  pbp: "PBP (PSP eboot) images aren't supported — use the original BIN/CUE",
  zip: "Unzip the archive first",
  "7z": "Extract the archive first",
  rar: "Extract the archive first",
};

export type PathCheck = { ok: true; path: string } | { ok: false; reason: string };

/** The last component of a path, either separator style; trailing separators are ignored. */
export function lastComponent(path: string): string {
  const trimmed = path.replace(/[\\/]+$/, "");
  const cut = Math.max(trimmed.lastIndexOf("/"), trimmed.lastIndexOf("\\"));
  return trimmed.slice(cut + 1);
}

/** The lower-cased text after the last dot of the last component; none without a dot or for a leading dot. */
export function extensionOf(path: string): string | null {
  const name = lastComponent(path);
  const dot = name.lastIndexOf(".");
  if (dot <= 0) return null;
  return name.slice(dot + 1).toLowerCase();
}

/**
 * Tests dropped or picked paths before anything is opened, stopping at the
 * first refusal. Accepts the .cue when there is one, else the first path.
 */
export function checkPaths(paths: readonly string[]): PathCheck {
  if (paths.length === 0) return { ok: false, reason: "Nothing to open" };
  if (paths.length > 2) return { ok: false, reason: "Drop one disc image (a .cue and its .bin at most)" };
  for (const path of paths) {
    const ext = extensionOf(path);
    if (ext === null) {
      return { ok: false, reason: `${lastComponent(path)} is a folder — drop the .cue or .bin inside it` };
    }
    if (ext in REFUSED) return { ok: false, reason: REFUSED[ext] };
    if (!(DISC_EXTENSIONS as readonly string[]).includes(ext)) {
      return { ok: false, reason: `.${ext} isn't a disc image` };
    }
  }
  const cue = paths.find((p) => extensionOf(p) === "cue");
  return { ok: true, path: cue ?? paths[0] };
}

/** Shows a leading user home folder as "~". */
export function shortenHome(path: string): string {
  const m = /^(\/home\/[^/]+|\/Users\/[^/]+|\/root|[A-Za-z]:\\Users\\[^\\]+)(?=[/\\]|$)/.exec(path);
  return m ? `~${path.slice(m[0].length)}` : path;
}

/** Paths from a drop's `text/uri-list` (file URIs only; comment lines skipped). */
export function pathsFromUriList(list: string): string[] {
  const out: string[] = [];
  for (const line of list.split(/\r?\n/)) {
    const uri = line.trim();
    if (!uri || uri.startsWith("#")) continue;
    if (!uri.toLowerCase().startsWith("file://")) continue;
    let rest = uri.slice("file://".length);
    // file:///C:/x on Windows; file://host/share is left with its host.
    if (rest.startsWith("/") && /^\/[A-Za-z]:\//.test(rest)) rest = rest.slice(1);
    else if (!rest.startsWith("/")) rest = `//${rest}`;
    try {
      out.push(decodeURIComponent(rest));
    } catch {
      out.push(rest);
    }
  }
  return out;
}

/** The text after the last "/" or "\" (empty for a path ending in one). */
export function fileName(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return path.slice(cut + 1);
}

/** Whether a typed path is a full one: "/…", "C:\…" or "\\server\…". A relative path would land in the program's working folder. */
export function isAbsolutePath(path: string): boolean {
  return path.startsWith("/") || /^[A-Za-z]:[\\/]/.test(path) || path.startsWith("\\\\");
}

export const RELATIVE_PATH_REFUSAL = "Type a full path, starting with / (a relative path has no folder to start from).";

/** The first path a drop carries: a file URI, else the dropped file's own path or name. */
export function droppedPath(dt: DataTransfer): string | null {
  const uris = pathsFromUriList(dt.getData("text/uri-list"));
  if (uris.length) return uris[0];
  const f = dt.files[0] as (File & { path?: string }) | undefined;
  return f ? f.path || f.name : null;
}
