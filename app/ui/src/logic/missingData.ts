// What a page can't show when the disc lacks what it is cut from, in plain
// words: what the user can't see, what still works, and the back end's own
// failure (its code and sentence) for the details line.

import { plainError } from "./plainError";
import { withStop } from "./errorText";

export interface Explained {
  message: string;
  /** The back end's code and sentence, for the details line. */
  details: string | null;
}

interface Failure {
  code: string;
  message: string;
}

/** A chunk the disc has no texture page in (a blank or cut-short chunk reads so too). */
export const NO_PAGE = "CHUNK_BAD_TIM";
/** The chunk's file can't be read or isn't a chunk. */
const UNREADABLE = new Set(["SECTOR_OUT_OF_RANGE", "FILE_NOT_FOUND", "NO_SUCH_FILE", "CHUNK_SIZE", "CHUNK_BAD_MESH", "CHUNK_POLYGONS", "IO"]);
/** Nothing stands where the stock entry is cut from. */
const NOTHING_THERE = new Set(["PREFAB_EMPTY", "STOCK_EMPTY"]);

/** The failure as its details line: the code, then its sentence as the back end wrote it. */
export function failureDetails(e: Failure): string {
  const sentence = withStop(e.message.trim());
  return e.code ? `${e.code} · ${sentence}` : sentence;
}

/** Any other failure: its sentence, with its code on the details line. */
function plain(e: Failure): Explained {
  return plainError(e);
}

/** The House workbench's 3D view (or `view`, the game camera's), outside (`inside` false) or of a storey's inside. */
export function house3dWhy(e: Failure, inside: boolean, view = "The 3D view"): Explained {
  if (e.code !== NO_PAGE) return plain(e);
  return inside
    ? {
        message: `${view} can't draw the inside: this disc lacks a texture page the inside finishes are cut from. The inside plan, its tools and the checks still work, and the design is kept on this page.`,
        details: failureDetails(e),
      }
    : {
        message: `${view} can't draw the house: this disc lacks the texture page its style's walls and roof are cut from. The plan, its tools and the checks still work, and the design is kept on this page.`,
        details: failureDetails(e),
      };
}

/** Why the style's colours (and so "Custom…") aren't offered: the styles couldn't be read. */
export function stylesWhy(e: Failure): Explained {
  if (e.code === NO_PAGE) {
    return {
      message: "The styles' palettes couldn't be read: this disc lacks a texture page the house styles are cut from. Colours of your own are shifted from those palettes, so they can't be made; the design keeps the colours it has.",
      details: failureDetails(e),
    };
  }
  const p = plain(e);
  return { message: `The styles couldn't be read from the disc. ${p.message}`, details: p.details };
}

/** The inside's Furniture tool, whose pieces are cut from the disc's interiors. */
export function furnitureWhy(e: Failure): Explained {
  if (e.code !== NO_PAGE) {
    const p = plain(e);
    return { message: `The furniture couldn't be read from the disc. ${p.message}`, details: p.details };
  }
  return {
    message: "The furniture can't be cut: this disc lacks a texture page of the interiors it is cut from. Rooms, walls, doors and the inside's other tools still work.",
    details: failureDetails(e),
  };
}

/** A house design's save, which builds its library item from the disc's pages. */
export function houseSaveWhy(e: Failure): Explained {
  if (e.code !== NO_PAGE) return plain(e);
  return {
    message: "Its library item can't be built: this disc lacks the texture page the house's walls and roof are cut from. The design stays on this page, and Export still writes it to a file.",
    details: failureDetails(e),
  };
}

/** A kit item (a saved selection) cut from the chunk being edited. */
export function kitSaveWhy(e: Failure, chunk: number): Explained {
  if (e.code !== NO_PAGE) return plain(e);
  return {
    message: `The kit item's textures can't be cut: this disc's chunk ${chunk} has no texture page. The chunk's placements stay as they are, and items from the Library still place.`,
    details: failureDetails(e),
  };
}

/** A stock entry of the kit's Library that can't be cut from the disc: its tile's picture or its adding. */
export function stockWhy(e: Failure, stock: { name: string; chunk: number }): Explained {
  const about = `“${stock.name}” can't be cut from it`;
  if (e.code === NO_PAGE) return { message: `This disc's chunk ${stock.chunk} has no texture page (a blank chunk reads so), so ${about}.`, details: failureDetails(e) };
  if (UNREADABLE.has(e.code)) return { message: `This disc's chunk ${stock.chunk} can't be read, so ${about}.`, details: failureDetails(e) };
  if (NOTHING_THERE.has(e.code)) return { message: `This disc's chunk ${stock.chunk} has nothing where “${stock.name}” is cut from.`, details: failureDetails(e) };
  return plain(e);
}

/** The Library's note over the stock pictures that can't be drawn, or null when every one drew. */
export function stockPicturesNote(failed: number, details: string[]): Explained | null {
  if (failed === 0) return null;
  const what = failed === 1 ? "1 stock item has" : `${failed} stock items have`;
  const lines = [...new Set(details)];
  return {
    message: `${what} no picture: this disc lacks what ${failed === 1 ? "it is" : "they are"} cut from (a tile marked ! says why). Every item with a picture can still be added and placed.`,
    details: lines.length ? lines.join("\n") : null,
  };
}
