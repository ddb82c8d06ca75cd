// The animation commands and the toy views as the Animation page calls them.
import { invoke } from "./client";
import type { ProjectSummary } from "./types";
import type { Pair, PoseImportAnswer, SequenceWrite } from "../logic/anim";

export interface SequenceSlot {
  index: number;
  offset: number;
  pairs: Pair[];
  shared: boolean;
}

export interface AnimSequences {
  table: { slots: SequenceSlot[]; scripts: number[]; used: number; cap: number } | null;
  poses: number;
  readOnly: string | null;
}

export interface FieldSet {
  label: string;
  model: number | null;
  set: number | null;
  slot: number | null;
  actors: number[];
  chunk: number | null;
  animations: Pair[][];
}

/** What the toy asset reply tells this page: its six sequence slots and its poses. */
export interface ToySequences {
  sequences: Array<{ index: number; entries: Pair[] }>;
  poses: { poses: Array<{ pose: number; firstVertex: number; count: number; maxDelta: number }>; len: number } | null;
}

export const toySequences = (index: number) => invoke<ToySequences>("asset_toy", { index });
export const render3dToy = (index: number, model: "main" | "effect" = "main") => invoke<ArrayBuffer>("render3d_toy", { index, model });
export const render3dPoses = (index: number) => invoke<ArrayBuffer>("render3d_poses", { index });
export const animSequences = (id: string) => invoke<AnimSequences>("anim_sequences", { id });
export const animSetSequence = (id: string, slot: number, pairs: Pair[]) =>
  invoke<{ project: ProjectSummary | null; written: SequenceWrite }>("anim_set_sequence", { id, slot, pairs });
export const animImportPoses = (id: string, paths: string[], dryRun: boolean) =>
  invoke<PoseImportAnswer & { project: ProjectSummary | null }>("anim_import_poses", { id, paths, dryRun });
export const animExportPoses = (id: string, path: string) => invoke<{ files: string[]; poses: number }>("anim_export_poses", { id, path });
export const animField = (id: string) => invoke<FieldSet[]>("anim_field", { id });
