// The dialogue commands as the Text page calls them.
import { invoke } from "./client";
import { readPicture, type Picture } from "./textures";
import type { TextState } from "../logic/textPage";

export const editsTextState = (index: number) => invoke<TextState>("edits_text_state", { index });
export const editsTextStage = (index: number, edits: Record<string, string>, dryRun: boolean) =>
  invoke<TextState>("edits_text_stage", { index, edits, dryRun });
export const textGlyphs = async (): Promise<Picture> => readPicture(await invoke<ArrayBuffer>("text_glyphs"));
export const textBoxFrame = async (style: number, speaker: string | null): Promise<Picture> =>
  readPicture(await invoke<ArrayBuffer>("text_box_frame", { style, speaker, overlay: false }));
