// The dialogue commands as the Text page calls them.
import { invoke } from "./client";
import { readPicture, type Picture } from "./textures";
import type { TextSaved, TextState } from "../logic/textPage";

export const editsTextState = (index: number) => invoke<TextState>("edits_text_state", { index });
/**
 * Stages a text layer made from `base`, the layer the page read before the
 * user typed: the editor writes only the lines `edits` changes against it and
 * names those another hand changed since (kept as sent).
 */
export const editsTextStage = (index: number, edits: Record<string, string>, dryRun: boolean, base: Record<string, string>) =>
  invoke<TextSaved>("edits_text_stage", { index, edits, dryRun, base });
export const textGlyphs = async (): Promise<Picture> => readPicture(await invoke<ArrayBuffer>("text_glyphs"));
export const textBoxFrame = async (style: number, speaker: string | null): Promise<Picture> =>
  readPicture(await invoke<ArrayBuffer>("text_box_frame", { style, speaker, overlay: false }));
