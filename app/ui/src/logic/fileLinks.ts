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
      // The system sound bank is one bank of two files, listed under its first.
      return at("/p/audio", { tab: "banks", bank: row.id === SYSTEM_BANK_SECOND ? SYSTEM_BANK : row.id });
    case "Audio · Movies":
      return at("/p/audio", { tab: "movies", movie: n });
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

// The system files that are not pictures: the system sound bank (two
// files), the field sound bank, and the field Knight's and Baby's models.
const SYSTEM_BANK = "sys/0";
const SYSTEM_BANK_SECOND = "sys/1";
const SYSTEM_SOUNDS = new Set([SYSTEM_BANK, SYSTEM_BANK_SECOND, "sys/8"]);
const FIELD_PARTY = "sys/6";

/** The page that edits the row's file, by its name in the labels; null when none does. */
function editorName(row: Pick<FileRow, "id" | "kind">): string | null {
  if (row.kind === "movie") return "Audio · Movies";
  if (row.kind !== "sys") return editorFor(row.kind);
  if (systemTexture(row.id) !== undefined) return "Textures";
  if (SYSTEM_SOUNDS.has(row.id)) return "Audio";
  return row.id === FIELD_PARTY ? "Models" : null;
}

/** The editor links of a row's menu. */
export function fileLinks(row: Pick<FileRow, "id" | "kind" | "chunk">): FileLink[] {
  const open = (name: string): FileLink => ({ label: `Open in ${name}`, route: editorRoute(name, row), own: true });
  const knight: FileLink = { label: "Open Field Knight", route: at("/p/models", { id: `${FIELD_PARTY}#knight` }), own: true };
  const baby: FileLink = { label: "Open Field Baby", route: at("/p/models", { id: `${FIELD_PARTY}#baby` }), own: true };
  switch (row.kind) {
    case "npc":
      return [open("Events"), open("Text")];
    case "toy":
      return [open("Models"), open("Animations")];
    case "enemy":
      return [open("Game data"), open("Models")];
    case "knight":
      return [{ ...knight, own: false }, open("Models")];
    case "pb":
      return [{ ...baby, own: false }, open("Models")];
    case "sys": {
      if (row.id === FIELD_PARTY) return [knight, baby];
      const name = editorName(row);
      return name ? [open(name)] : [];
    }
    case "fe":
      return [open("Textures")];
    case "bgm":
    case "npcSnd":
      return [open("Audio")];
    case "movie":
      return [open("Audio · Movies")];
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
  const name = editorName(row);
  if (name === null) return null;
  // The field party's file opens on the Knight's model, the first of the two it holds.
  if (row.kind === "sys" && row.id === FIELD_PARTY) return { label: `Open in ${name}`, route: at("/p/models", { id: `${FIELD_PARTY}#knight` }), own: true };
  return { label: `Open in ${name}`, route: editorRoute(name, row), own: true };
}

/** Why no page opens the row's file, for the inspector's "Open in editor" that stays off. */
export function noEditorReason(row: Pick<FileRow, "kind">): string {
  return row.kind === "null" ? "Unused entry" : "No editor for this format yet";
}

/** Whether the Textures page can draw the file: only a texture whose place in its file is known. */
function texturePlaceKnown(id: string): boolean {
  const known = systemTexture(id);
  return known !== undefined && known.offset !== null;
}

/**
 * Why the inspector's "Open in {editor}" is off for this file, or null when
 * its page can show it: an entry without sectors holds nothing, and a file
 * whose offset header doesn't read is one its page can't read either, and
 * Textures draws only the textures whose place in their file is known.
 * `header` is the inspector's read of the first bytes (null while reading).
 */
export function editorLinkBlock(row: Pick<FileRow, "id" | "kind" | "sectors">, header: HeaderRead | null): string | null {
  const name = editorName(row);
  if (name === null) return null;
  if (row.sectors === 0) return `${name} can't show ${row.id}: the entry has no sectors on this disc.`;
  if (header?.kind === "bad") return `${name} can't show ${row.id}: its header doesn't look like a ${row.kind} file.`;
  if (name === "Textures" && !texturePlaceKnown(row.id)) return `${name} can't show ${row.id}: its place in its file isn't known, so its pixels can't be shown there.`;
  return null;
}

/** Why a menu's link to a page is off for the row, in a word or two; null when it is on. */
export function linkOff(link: FileLink, row: Pick<FileRow, "id" | "kind" | "sectors">): string | null {
  if (!link.own) return null;
  if (row.sectors === 0) return "no sectors";
  return link.label === "Open in Textures" && !texturePlaceKnown(row.id) ? "place unknown" : null;
}
