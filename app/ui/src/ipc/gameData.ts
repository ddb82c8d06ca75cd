// The Game Data page's saves. Each names the record as the page read it (`read`): the back end writes only the
// fields the page changed against it, keeps every other field as the project holds it, and names in `clashes` a
// changed field another hand saved since the read (a save keeps the page's value there, an undo or redo,
// `undo`, leaves the other hand's). The reply holds the record as the project holds it after the call.
import { invoke } from "./client";
import type { ProjectSummary } from "./types";
import type { Edit, EnemyFields } from "../logic/gameData";

export interface EnemyStageReply {
  /** Null: nothing was staged. */
  project: ProjectSummary | null;
  /** The fields that now differ from the disc's copy. */
  edited: string[];
  /** The profile as the project holds it after the call. */
  fields: EnemyFields;
  clashes: string[];
}

export interface DataSetReply {
  /** Null: nothing was staged. */
  project: ProjectSummary | null;
  files: string[];
  also: string[];
  notes: string[];
  /** The record as the project holds it after the call. */
  now: Edit;
  clashes: string[];
}

export const editsEnemyStage = (index: number, fields: EnemyFields, read: EnemyFields, undo = false) =>
  invoke<EnemyStageReply>("edits_enemy_stage", { index, fields, read, undo });
/** `read` is an edit of the same table and record as `edit`. */
export const dataSet = (edit: Edit, read: Edit, undo = false) => invoke<DataSetReply>("data_set", { edit, read, undo });
