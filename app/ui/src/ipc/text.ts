// The dialogue commands as the Text page calls them.
import { invoke } from "./client";
import { readPicture, type Picture } from "./textures";
import type { TextState } from "../logic/textPage";

/** Retail line offset (decimal) -> the line's markup: a text layer. */
export type TextLayer = Record<string, string>;
/** A text save's answer: the layer's state, and the lines another hand had saved since `base` (retail offsets, ascending). */
export type TextStageReply = TextState & { clashes: number[] };

export const editsTextState = (index: number) => invoke<TextState>("edits_text_state", { index });
/**
 * Stages (or, with `dryRun`, prices) a text layer. `base` is the layer the user's edits were made from, as the
 * page read it before the user typed: only the lines changed against it are written, and every other line keeps
 * what the project holds. A changed line another hand saved since `base` is named in `clashes`: a save keeps its
 * own text there, an undo or redo (`undo`) leaves the other hand's.
 */
export const editsTextStage = (index: number, edits: TextLayer, dryRun: boolean, base: TextLayer, undo = false) =>
  invoke<TextStageReply>("edits_text_stage", { index, edits, dryRun, base, undo });
export const textGlyphs = async (): Promise<Picture> => readPicture(await invoke<ArrayBuffer>("text_glyphs"));
export const textBoxFrame = async (style: number, speaker: string | null): Promise<Picture> =>
  readPicture(await invoke<ArrayBuffer>("text_box_frame", { style, speaker, overlay: false }));
