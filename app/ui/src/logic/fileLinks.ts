import { editorFor, type FileRow, type HeaderRead } from "./files";
import { systemTexture } from "./textures";

// Where the Files page's "Open in …" entries lead: each opens its page on the
// row's file.

export interface FileLink {
  label: string;
  route: string;
  /** The page opens on the row's own file (not on another one, as the Field Knight's and Baby's links do). */
  own: boolean;
}

function at(path: string, query: Record<string, string> = {}): string {
  const qs = new URLSearchParams(query).toString();
  return qs ? `${path}?${qs}` : path;
}

/** The number after the kind in an id ("npc/7" → "7"). */
function indexOf(id: string): string {
  return id.slice(id.indexOf("/") + 1);
}

/** The page that edits each kind's file, by the editor's name in the labels. */
function editorRoute(name: string, row: Pick<FileRow, "id" | "kind" | "chunk">): string {
  const n = indexOf(row.id);
  switch (name) {
    case "Events":
      return at("/p/events", { pack: n });
    case "Text":
      return at("/p/text", { pack: n });
    case "Models":
      return at("/p/models", { id: row.id });
    case "Animations":
      return at("/p/animations", { id: row.id });
    case "Textures":
      return at("/p/textures", { id: row.id });
    case "Audio":
      return at("/p/audio", { tab: "banks", bank: row.id });
    case "Game data":
      return at("/p/data/enemies", { enemy: n });
    case "World":
    case "World editor":
      return at("/p/world/edit", row.chunk === null ? {} : { chunk: String(row.chunk) });
    case "World map":
      return at("/p/world", row.chunk === null ? {} : { chunk: String(row.chunk) });
    default:
      return "/p/files";
  }
}

/** Whether the page `name` can show the row's file: of the system files, Textures shows only those it lists. */
function pageShows(name: string, row: Pick<FileRow, "id" | "kind">): boolean {
  return name !== "Textures" || row.kind !== "sys" || systemTexture(row.id) !== undefined;
}

/** The editor links of a row's menu. */
export function fileLinks(row: Pick<FileRow, "id" | "kind" | "chunk">): FileLink[] {
  const open = (name: string): FileLink => ({ label: `Open in ${name}`, route: editorRoute(name, row), own: true });
  switch (row.kind) {
    case "npc":
      return [open("Events"), open("Text")];
    case "toy":
      return [open("Models"), open("Animations")];
    case "enemy":
      return [open("Game data"), open("Models")];
    case "knight":
      return [{ label: "Open Field Knight", route: at("/p/models", { id: "sys/6#knight" }), own: false }, open("Models")];
    case "pb":
      return [{ label: "Open Field Baby", route: at("/p/models", { id: "sys/6#baby" }), own: false }, open("Models")];
    case "fe":
    case "sys":
      return pageShows("Textures", row) ? [open("Textures")] : [];
    case "bgm":
    case "npcSnd":
      return [open("Audio")];
    case "movie":
      return [{ label: "Open in Audio · Movies", route: at("/p/audio", { tab: "movies", movie: indexOf(row.id) }), own: true }];
    case "world":
      return [open("World editor"), open("World map")];
    case "bf":
      return [open("Models")];
    default:
      return [];
  }
}

/** The inspector's "Open in {editor}" button, or null when no page edits the kind. */
export function editorLink(row: Pick<FileRow, "id" | "kind" | "chunk">): FileLink | null {
  const name = editorFor(row.kind);
  return name === null || !pageShows(name, row) ? null : { label: `Open in ${name}`, route: editorRoute(name, row), own: true };
}

/**
 * Why the inspector's "Open in {editor}" is off for this file, or null when
 * its page can show it: an entry without sectors holds nothing, and a file
 * whose offset header doesn't read is one its page can't read either.
 * `header` is the inspector's read of the first bytes (null while reading).
 */
export function editorLinkBlock(row: Pick<FileRow, "id" | "kind" | "sectors">, header: HeaderRead | null): string | null {
  const name = editorFor(row.kind);
  if (name === null) return null;
  if (row.sectors === 0) return `${name} can't show ${row.id}: the entry has no sectors on this disc.`;
  if (header?.kind === "bad") return `${name} can't show ${row.id}: its header doesn't look like a ${row.kind} file.`;
  return null;
}
