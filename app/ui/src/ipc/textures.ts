// The texture and 3D view commands as the pages call them.
import { invoke } from "./client";
import type { ProjectSummary } from "./types";
import type { ImportReport, TimInfo } from "../logic/textures";
import type { ImportAnswer as ModelImportAnswer, NpcPack } from "../logic/models";

export interface Picture {
  width: number;
  height: number;
  rgba: Uint8ClampedArray;
}

/** A picture reply: width and height (u32 each), then RGBA rows from the top. */
export function readPicture(buffer: ArrayBuffer): Picture {
  const d = new DataView(buffer);
  const width = d.getUint32(0, true), height = d.getUint32(4, true);
  return { width, height, rgba: new Uint8ClampedArray(buffer, 8, width * height * 4) };
}

export const timInfo = (global: number, offset: number) => invoke<TimInfo>("tim_info", { global, offset });
export const timRgba = async (global: number, offset: number, row: number, col = 0) =>
  readPicture(await invoke<ArrayBuffer>("tim_rgba", { global, offset, row, col }));
export const assetToy = (index: number) =>
  invoke<{ texture: TimInfo["info"] | null; model: ToyModelFacts | null; effectModel: ToyModelFacts | null }>("asset_toy", { index });
/** A TMD model in numbers, as the toy facts give it. */
export interface ToyModelFacts {
  objects: number;
  vertices: number;
  normals: number;
  primitives: number;
}
export const texExportPng = (global: number, offset: number, row: number, path: string) =>
  invoke<number>("tex_export_png", { global, offset, row, col: 0, path });
export const texImportPng = (global: number, offset: number, row: number, path: string, mode: "keep" | "newPalette") =>
  invoke<{ project: ProjectSummary | null; report: ImportReport }>("tex_import_png", { global, offset, row, col: 0, path, mode });
export const editsTimColor = (global: number, offset: number, row: number, entry: number, color: string | null) =>
  invoke<{ project: ProjectSummary | null; word: number }>("edits_tim_color", { global, offset, row, entry, color });
export const render3dModel = (id: string, model: "main" | "effect" = "main") => invoke<ArrayBuffer>("render3d_model", { id, model });
export const render3dModelPoses = (id: string) => invoke<ArrayBuffer>("render3d_model_poses", { id });
/** An actor of a pack as the field draws it; posed and without the preview's settling unless asked. */
export const render3dActor = (chunk: number, pack: number, slot: number, posed = true, preview = false) =>
  invoke<ArrayBuffer>("render3d_actor", { chunk, pack, slot, posed, preview });
export const render3dActorPoses = (pack: number, slot: number) => invoke<ArrayBuffer>("render3d_actor_poses", { pack, slot });
export const render3dCharacter = (chunk: number, pack: number, index: number) =>
  invoke<ArrayBuffer>("render3d_character", { chunk, pack, index });
export const modelImport = (id: string, path: string, options: { scale: number; lighting: "auto" | "prelit" }, texture: boolean, dryRun: boolean) =>
  invoke<ModelImportAnswer>("model_import", { id, path, options, texture, dryRun });
export const modelExportObj = (id: string, path: string) =>
  invoke<{ files: string[]; vertices: number; primitives: number; textured: boolean }>("model_export_obj", { id, path });
export const npcModels = () => invoke<NpcPack[]>("npc_models");
