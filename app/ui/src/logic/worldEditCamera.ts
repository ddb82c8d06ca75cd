// The World editor's game camera: the game on the Play screen while it runs;
// else the picture PCSX-Redux showed after the last push that brought the
// game back into this chunk, dimmed while the page holds edits the push did
// not carry; else what would show one.

import type { EditEntry, EditLog } from "./editLog";

export type EditorCamera =
  | { kind: "live"; away: number | null }
  | { kind: "capture"; url: string; notPushed: number }
  | { kind: "none" };

/** What the camera shows for `chunk`. */
export function editorCamera(chunk: number, game: { running: boolean; chunk: number | null }, capture: string | null, notPushed: number): EditorCamera {
  if (game.running) return { kind: "live", away: game.chunk != null && game.chunk !== chunk ? game.chunk : null };
  if (capture !== null) return { kind: "capture", url: capture, notPushed };
  return { kind: "none" };
}

/** The opacity of a capture: 45% while edits are not in the emulator. */
export const captureOpacity = (camera: EditorCamera): number => (camera.kind === "capture" && camera.notPushed > 0 ? 0.45 : 1);

const edits = (n: number) => `${n} edit${n === 1 ? "" : "s"}`;

/** The box's caption after "Game camera". */
export function cameraCaption(camera: EditorCamera): string {
  if (camera.kind === "live") return "live";
  if (camera.kind === "capture") return camera.notPushed > 0 ? `${edits(camera.notPushed)} not in emulator` : "after push";
  return "updates on push";
}

/** The large view's line under a capture. */
export function captureLine(camera: { notPushed: number }): string {
  const line = "Captured from PCSX-Redux after the last push";
  return camera.notPushed > 0 ? `${line} · ${edits(camera.notPushed)} not in emulator` : line;
}

export const noCaptureText = (chunk: number) => `There is no capture of chunk ${chunk}. Connect the emulator and push to see it through the field camera.`;

/**
 * How many edits stand between the log now and the entries in force when the
 * emulator got the chunk (`pushed`, null before any push): those made since,
 * and those in the push that are undone now.
 */
export function editsNotPushed(log: Pick<EditLog, "ops" | "cursor">, pushed: readonly EditEntry[] | null): number {
  const now = log.ops.slice(0, log.cursor);
  if (pushed === null) return now.length;
  let same = 0;
  while (same < now.length && same < pushed.length && now[same] === pushed[same]) same++;
  return now.length - same + (pushed.length - same);
}

/** The files a push of the chunk sends: the chunk and, when it has one, its NPC pack. */
export const pushIds = (chunk: number, pack: number | null): string[] => [`chunk/${chunk}`, ...(pack !== null ? [`npc/${pack}`] : [])];

/** Why the push can't run now, or null: it needs PCSX-Redux connected, and a project that can change. */
export function pushReason(o: { attached: boolean; readOnly: boolean; pushing: boolean }): string | null {
  if (o.readOnly) return "The project is read-only";
  if (!o.attached) return "Connect to PCSX-Redux from the emulator chip in the title bar to push this chunk";
  if (o.pushing) return "Pushing…";
  return null;
}
