import type { ProjectSummary } from "./types";

/** A content pack's state in the open project (`packs_list`). */
export type PackState =
  | { kind: "available" }
  | { kind: "applied"; edited: boolean }
  | { kind: "conflict"; file: string; reason: string }
  | { kind: "unavailable"; reason: string };

export interface Waypoint {
  mode: number;
  page: number;
  chunk: number;
  x: number;
  h: number;
  z: number;
  pitch: number;
  yaw: number;
  roll: number;
}

export interface Flyover {
  waypoints: Waypoint[];
  pages: string[][];
}

export interface FlyoverRoom {
  waypoints: number;
  textBytes: number;
  lines: number;
}

export interface PackListEntry {
  id: string;
  title: string;
  summary: string;
  release: "usa" | "eu" | "jp";
  files: string[];
  state: PackState;
  downloaded: boolean;
  downloadBytes: number;
  flyover: { flyover: Flyover; room: FlyoverRoom } | null;
  playAs: { hero: string; partner: string } | null;
}

/** What adding, taking out or saving a flight answers: the project (none in a sandbox) and a notice. */
export interface PackReply {
  project: ProjectSummary | null;
  notice: string | null;
}
