// The scenes of the event packs and the playback document a scene play
// answers ("TWSC"): its report, and each frame's camera, text box, bubble,
// menu, light pillar and actors. Also the sentences the Scenes page shows.

import { formatFlag } from "./flagList";

export interface PackScene {
  kind: "talk" | "trigger";
  slot: number;
  chunk: number;
  x: number;
  z: number;
  flag: number;
  script: number;
  speaker: string | null;
  line: string | null;
  lines: number;
  tags: string[];
  added: boolean;
  removed: boolean;
}

export interface PackScenes {
  pack: number;
  scenes: PackScene[];
}

export type PlayEnding =
  | { kind: "end" }
  | { kind: "warp"; chunk: number; x: number; z: number; facing: number }
  | { kind: "battle"; id: number }
  | { kind: "inn" }
  | { kind: "mode"; task: number }
  | { kind: "timeout" }
  | { kind: "loop"; at: number }
  | { kind: "hang"; at: number };

export interface PlayCue {
  frame: number;
  kind: "sfx" | "bgmLoad" | "bgmFade";
  id?: number;
  file?: number;
}

export interface PlayReport {
  frames: number;
  chunk: number;
  slot: number;
  script: number;
  actors: { slot: number; record: number; party: boolean; name: string; model: boolean }[];
  pages: [number, number, number][][];
  speakers: string[];
  menus: string[][];
  events: { frame: number; at: number; op: number; name: string; note: string }[];
  cues: PlayCue[];
  presses: number[];
  choices: { frame: number; entries: string[]; answer: number }[];
  ending: PlayEnding;
  endingFrame: number;
  objective: string | null;
  flagsBefore: number[];
  flagsAfter: number[];
  inferred: { flag: number; why: string }[];
  attr: number;
  areaBgm: number | null;
  notes: string[];
  removed: boolean;
}

export interface PlayRequest {
  pack: number;
  slot: number;
  flags: number[];
  baby?: boolean;
  infer?: boolean;
  exclude?: number[];
  /** Answers to the scene's questions, 1-based, in the order they are asked. */
  answers?: number[];
  /** The texts of the five name inserts; null takes the game's own names. */
  names?: string[] | null;
}

/** The game's own texts of the five name inserts, $A to $E. */
export const DEFAULT_NAMES: readonly string[] = ["Knight", "Baby", "Nehani", "K-Knight", "Bonik"];

export interface FrameActor {
  x: number;
  y: number;
  z: number;
  facing: number;
  /** The pose shown, the one it blends towards and how far (0–255 of 256). */
  pose: number;
  targetPose: number;
  blend: number;
  visible: boolean;
}

/** An actor's pose as the frame table shows it: the pose, or the two it blends between and how far. */
export const poseText = (a: Pick<FrameActor, "pose" | "targetPose" | "blend">) =>
  a.pose === a.targetPose ? String(a.pose) : `${a.pose} → ${a.targetPose} (${Math.round((a.blend * 100) / 256)}%)`;

/** The game camera of a frame: a point p is seen at rotation × p + translation, projected at the distance. */
export interface FrameCamera {
  /** Row-major 3 × 3. */
  rotation: number[];
  translation: number[];
  eye: number[];
  projection: number;
}

export interface LightPillar {
  x: number;
  z: number;
  ground: number;
  bottom: number;
  radius: number;
  spin: number;
  dim: number;
}

export interface Frame {
  camera: FrameCamera;
  shakeX: number;
  shakeY: number;
  fade: number;
  window: boolean;
  /** The text window's place and size on the 320 × 240 screen while it opens, shows and closes. */
  windowRect: { x: number; y: number; w: number; h: number };
  /** The text box's window style, kept whether or not the window shows. */
  style: number;
  bubble: boolean;
  bubbleAt: { x: number; y: number };
  cursor: boolean;
  cursorAt: { x: number; y: number };
  menu: number;
  /** The highlighted answer while a menu shows. */
  menuCursor: number;
  page: number;
  glyphs: number;
  speaker: number;
  pillar: boolean;
  pillarAt: LightPillar;
  actors: FrameActor[];
}

export interface Playback {
  report: PlayReport;
  frameCount: number;
  actorCount: number;
  frame(i: number): Frame;
}

const HEADER = 114;
const RECORD = 12;

/** Reads a playback document; throws an Error with a plain sentence when the bytes are not one. */
export function readPlayback(buffer: ArrayBuffer): Playback {
  const view = new DataView(buffer);
  const bad = () => new Error("The scene's playback document is damaged.");
  if (buffer.byteLength < 28) throw bad();
  const magic = String.fromCharCode(view.getUint8(0), view.getUint8(1), view.getUint8(2), view.getUint8(3));
  if (magic !== "TWSC" || view.getUint32(4, true) !== 1) throw bad();
  const n = view.getUint32(8, true);
  const countsAt = 12 + n + ((4 - (n % 4)) % 4);
  if (countsAt + 16 > buffer.byteLength) throw bad();
  const report = JSON.parse(new TextDecoder().decode(new Uint8Array(buffer, 12, n))) as PlayReport;
  const frameCount = view.getUint32(countsAt, true);
  const actorCount = view.getUint32(countsAt + 4, true);
  if (view.getUint32(countsAt + 8, true) !== HEADER || view.getUint32(countsAt + 12, true) !== RECORD) throw bad();
  const first = countsAt + 16;
  const size = HEADER + RECORD * actorCount;
  if (first + frameCount * size !== buffer.byteLength) throw bad();
  return {
    report,
    frameCount,
    actorCount,
    frame(i: number): Frame {
      const at = first + Math.max(0, Math.min(frameCount - 1, i)) * size;
      const bits = view.getUint8(at + 69);
      const actors: FrameActor[] = [];
      for (let a = 0; a < actorCount; a++) {
        const r = at + HEADER + a * RECORD;
        actors.push({
          x: view.getInt16(r, true),
          y: view.getInt16(r + 2, true),
          z: view.getInt16(r + 4, true),
          facing: view.getUint16(r + 6, true),
          pose: view.getUint8(r + 8),
          targetPose: view.getUint8(r + 9),
          blend: view.getUint8(r + 10),
          visible: (view.getUint8(r + 11) & 1) !== 0,
        });
      }
      const floats = (from: number, n: number) => Array.from({ length: n }, (_, k) => view.getFloat32(at + from + 4 * k, true));
      const i16 = (o: number) => view.getInt16(at + o, true);
      return {
        camera: { rotation: floats(0, 9), translation: floats(36, 3), eye: floats(48, 3), projection: view.getFloat32(at + 60, true) },
        shakeX: i16(64),
        shakeY: i16(66),
        fade: view.getUint8(at + 68),
        window: (bits & 0x01) !== 0,
        windowRect: { x: i16(70), y: i16(72), w: i16(74), h: i16(76) },
        style: view.getUint8(at + 78),
        bubble: (bits & 0x02) !== 0,
        bubbleAt: { x: i16(84), y: i16(86) },
        cursor: (bits & 0x04) !== 0,
        cursorAt: { x: i16(88), y: i16(90) },
        menu: i16(94),
        menuCursor: view.getUint8(at + 96),
        page: i16(80),
        glyphs: view.getUint16(at + 82, true),
        speaker: i16(92),
        pillar: (bits & 0x10) !== 0,
        pillarAt: { x: i16(98), z: i16(100), ground: i16(102), bottom: i16(104), radius: i16(106), spin: i16(108), dim: view.getUint16(at + 110, true) },
        actors,
      };
    },
  };
}

/** How the run ended, as a sentence. */
export function endingText(report: PlayReport): string {
  const e = report.ending;
  const at = `on frame ${report.endingFrame}`;
  switch (e.kind) {
    case "end":
      return `The scene reached its end ${at}; the player takes over.`;
    case "warp":
      return `The scene warps to chunk ${e.chunk} at (${e.x}, ${e.z}) ${at}.`;
    case "battle":
      return `The scene starts battle ${e.id} ${at}.`;
    case "inn":
      return `The scene opens the inn ${at}.`;
    case "mode":
      return `The scene hands over to the game's mode ${e.task} ${at}.`;
    case "timeout":
      return `The scene was still running after ${report.frames} frames.`;
    case "loop":
      return `The scene loops back to D+0x${e.at.toString(16).toUpperCase().padStart(4, "0")} without anything changing ${at}.`;
    case "hang":
      return report.frames === 0 ? "The scene can't run." : `The scene stops making progress at D+0x${e.at.toString(16).toUpperCase().padStart(4, "0")} ${at}.`;
  }
}

/** A sound cue as a line of the page. */
export function cueText(c: PlayCue): string {
  const hex = (v: number) => `0x${v.toString(16).toUpperCase().padStart(3, "0")}`;
  if (c.kind === "bgmLoad") return `Frame ${c.frame}: music file ${c.file ?? 0} loads`;
  if (c.kind === "bgmFade") return `Frame ${c.frame}: the music fades (${hex(c.id ?? 0)})`;
  return `Frame ${c.frame}: sound effect ${hex(c.id ?? 0)}`;
}

/** Flags the scene set and cleared: those in one list and not the other. */
export function flagChanges(report: PlayReport): { set: number[]; cleared: number[] } {
  const before = new Set(report.flagsBefore);
  const after = new Set(report.flagsAfter);
  return { set: report.flagsAfter.filter((f) => !before.has(f)), cleared: report.flagsBefore.filter((f) => !after.has(f)) };
}

/** Flags typed as hexadecimal ("0x41", "41") or decimal ("#65"), separated by blanks or commas; null when one doesn't read. */
export function parseFlagList(text: string): number[] | null {
  const out: number[] = [];
  for (const word of text.split(/[\s,]+/).filter(Boolean)) {
    const dec = /^#(\d+)$/.exec(word);
    const hex = /^(?:0x)?([0-9a-f]+)$/i.exec(word);
    const v = dec ? Number(dec[1]) : hex ? parseInt(hex[1], 16) : NaN;
    if (!Number.isInteger(v) || v < 0 || v > 0xffff) return null;
    out.push(v);
  }
  return out;
}

/** Answers typed as numbers from 1 to 255 (spaces or commas between); null when one doesn't read. */
export function parseAnswerList(text: string): number[] | null {
  const out: number[] = [];
  for (const word of text.split(/[\s,]+/).filter(Boolean)) {
    if (!/^\d+$/.test(word)) return null;
    const v = Number(word);
    if (v < 1 || v > 255) return null;
    out.push(v);
  }
  return out;
}

export const flagListText = (flags: readonly number[]) => flags.map(formatFlag).join(" ");

/** The scene's name in lists: its speaker and first line, else its kind and slot. */
export function sceneTitle(s: PackScene): string {
  if (s.speaker && s.line) return `${s.speaker}: ${s.line}`;
  return s.line ?? s.speaker ?? `${s.kind === "talk" ? "Conversation" : "Scene"} of actor ${s.slot}`;
}
