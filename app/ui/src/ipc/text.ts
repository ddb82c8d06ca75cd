// The dialogue commands as the Text page calls them.
import { invoke } from "./client";
import { readPicture, type Picture } from "./textures";
import type { TextState } from "../logic/textPage";

export const editsTextState = (index: number) => invoke<TextState>("edits_text_state", { index });
/**
 * Stages a whole text layer. With `base` (the layer the page read before making `edits`), only
 * the lines the page changed against it are taken; lines saved meanwhile by others are kept.
 */
export const editsTextStage = (index: number, edits: Record<string, string>, dryRun: boolean, base?: Record<string, string>) =>
  invoke<TextState>("edits_text_stage", base === undefined ? { index, edits, dryRun } : { index, edits, dryRun, base });
export const textGlyphs = async (): Promise<Picture> => readPicture(await invoke<ArrayBuffer>("text_glyphs"));
export const textBoxFrame = async (style: number, speaker: string | null): Promise<Picture> =>
  readPicture(await invoke<ArrayBuffer>("text_box_frame", { style, speaker, overlay: false }));
