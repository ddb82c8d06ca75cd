// The sound bank, sound-effect and streamed-music commands as the Audio page calls them.
import { invoke, invokeRaw } from "./client";
import type { Channel } from "./channel";
import type { DownloadEvent, ProjectSummary } from "./types";
import type { CueView, SlotSound } from "../logic/cuePlayback";

export interface BankSummary {
  id: string;
  kind: string;
  index: number;
  name: string | null;
  soundSlot: number;
  role: string;
  usedSlots: number;
  songs: number;
}

export interface SampleView {
  bytes: number;
  looped: boolean;
  silent: boolean;
  adsr: string | number | null;
}

export interface BankView extends BankSummary {
  cues: (CueView & { kind: string })[];
  samples: (SampleView | null)[];
  adsr: Record<string, { ms: number[]; sustainLevel?: number | null; sustainFadeMs?: number | null }>;
  pitch: number[];
}

export interface AddedSound {
  bank: string;
  cue: number;
  request: number;
  name: string | null;
  seconds: number;
  plays: string;
}
export interface SoundBankRoom {
  id: string;
  role: string;
  plays: string;
  free: number;
  freeCues: number;
  sounds: number;
}
export interface SoundList {
  banks: SoundBankRoom[];
  sounds: AddedSound[];
}

export interface StreamedSong {
  bgm: number;
  cue: number;
  file: string;
  title: string | null;
  seconds: number;
}
export interface MusicList {
  supported: boolean;
  capacity: number;
  freeFiles: number;
  tracks: StreamedSong[];
}

/** The `audio_sample` body: count, loop start, flags (1 loops, 2 silent), ADSR word, then 16-bit samples. */
export function readSlotSound(buffer: ArrayBuffer): SlotSound {
  const d = new DataView(buffer);
  const count = d.getUint32(0, true);
  const loop = d.getInt32(4, true);
  const flags = d.getUint32(8, true);
  return {
    pcm: new Int16Array(buffer.slice(16, 16 + 2 * count)),
    looped: (flags & 1) !== 0,
    loopStart: loop >= 0 ? loop : null,
    silent: (flags & 2) !== 0,
  };
}

export const audioBanks = () => invoke<BankSummary[]>("audio_banks");
export const audioBank = (id: string) => invoke<BankView>("audio_bank", { id });
export const audioSample = async (id: string, slot: number) => readSlotSound(await invoke<ArrayBuffer>("audio_sample", { id, slot }));
/** The decoded sounds of the given slots of a bank; silent and empty slots are left out. */
export async function readSlotSounds(view: Pick<BankView, "id" | "samples">, slots: Iterable<number>): Promise<Map<number, SlotSound>> {
  const out = new Map<number, SlotSound>();
  for (const slot of new Set(slots)) {
    if (!view.samples[slot] || view.samples[slot]!.silent) continue;
    const sound = await audioSample(view.id, slot);
    if (!sound.silent) out.set(slot, sound);
  }
  return out;
}
export const audioExportWav = (id: string, slot: number, path: string) => invoke<number>("audio_export_wav", { id, slot, path, rate: 22050 });
export const audioWriteExport = (path: string, bytes: Uint8Array) =>
  invokeRaw<number>("audio_write_export", bytes, { "x-path": encodeURIComponent(path) });
export const soundList = () => invoke<SoundList>("sound_list");
/** Names an added sound in the project's list of sound names; an empty name takes the name off. */
export const soundRename = (bank: string, cue: number, name: string) => invoke<null>("sound_rename", { bank, cue, name });
export const soundRemove = (bank: string, cue: number) =>
  invoke<{ project: ProjectSummary | null; files: string[] }>("sound_remove", { bank, cue });
export interface SoundAddReply {
  project: ProjectSummary | null;
  report: { cue: number; seconds: number; bytes: number; rate: number };
  bank: string;
  name: string | null;
  script: string;
  files: string[];
  warnings: string[];
}
export const soundAdd = (bank: string, path: string, name: string | null, dryRun: boolean) =>
  invoke<SoundAddReply>("sound_add", { bank, path, name, options: null, dryRun });
export const musicList = () => invoke<MusicList>("music_list");

/** The reply of a sample replacement or MIDI import. */
export interface AudioEditReply<R> {
  project: ProjectSummary | null;
  report: R;
  files: string[];
}
export interface SampleReplaceReport {
  slot: number;
  aliases: number[];
  rate: number;
  seconds: number;
  bytesBefore: number;
  bytesAfter: number;
  loopStart: number | null;
  wasLooped: boolean;
  snrDb: number | null;
  clipped: boolean;
  bankAdpcm: number;
  fileBytes: number;
}
export interface MidiImportReport {
  cue: number;
  midiTracks: number;
  tracks: number;
  notes: number;
  dropped: number;
  transposed: number;
  polyphony: number;
  ticks: number;
  loopStart: number | null;
  loopEnd: number | null;
  missingSlots: number[];
  programs: { program: number; slot: number; notes: number; channels: number[] }[];
  seconds: number;
  tsqBefore: number;
  tsqAfter: number;
  fileBytes: number;
}
export type SampleLooping = { kind: "keep" } | { kind: "off" } | { kind: "from"; at: number };
export interface ReplaceOptions {
  rate: number | null;
  looping: SampleLooping;
  gain: number | null;
}
export interface ImportOptions {
  /** The bank slot a MIDI program plays, by program number; a program without an entry plays the slot of its own number. */
  programs?: Record<string, number>;
  transpose: number;
  noLoop: boolean;
}
export const audioReplaceSample = (id: string, slot: number, path: string, options: ReplaceOptions, dryRun: boolean) =>
  invoke<AudioEditReply<SampleReplaceReport>>("audio_replace_sample", { id, slot, path, options, dryRun });
export const audioImportMidi = (id: string, cue: number, path: string, options: ImportOptions, dryRun: boolean) =>
  invoke<AudioEditReply<MidiImportReport>>("audio_import_midi", { id, cue, path, options, dryRun });

export type StreamLoop = { kind: "whole" } | { kind: "off" } | { kind: "from"; at: number };
export interface StreamOptions {
  rate: number;
  stereo: boolean;
  looping: StreamLoop;
  volume: number;
  normalize: boolean;
}
export interface StreamReport {
  seconds: number;
  sourceSeconds: number;
  rate: number;
  loopSeconds: number | null;
  bytes: number;
  snrDb: number;
  aheadSeconds: number;
  title: string | null;
}
export interface MusicImportReply {
  project: ProjectSummary | null;
  info: StreamReport;
  file: string;
  bgm: number;
  cue: number;
  files: string[];
  warnings: string[];
}
export const musicImport = (bgm: number, cue: number, path: string, options: StreamOptions, dryRun: boolean) =>
  invoke<MusicImportReply>("music_import", { bgm, cue, path, options, dryRun });
/** A streamed song as a WAV file, playing `again` seconds past its loop point. */
export const musicPreview = (bgm: number, cue: number, again: number) => invoke<ArrayBuffer>("music_preview", { bgm, cue, again });
export const musicRemove = (bgm: number, cue: number) =>
  invoke<{ project: ProjectSummary | null; files: string[] }>("music_remove", { bgm, cue });

export interface MovieAudioInfo {
  file: number;
  channel: number;
  rate: number;
  channels: number;
  bits: number;
  stride: number;
  seconds: number;
  offset: number;
}
export interface MoviePlayer {
  rgb24: boolean;
  lastFrame: number;
  x: number;
  y: number;
  width: number;
  height: number;
}
export interface MovieEntry {
  id: number;
  global: number;
  aliases: number[];
  lba: number;
  sectors: number;
  width: number;
  height: number;
  frames: number;
  lastFrame: number;
  sectorsPerFrame: number;
  speed: number;
  speedAssumed: boolean;
  fps: number;
  duration: number;
  versions: number[];
  qscaleMin: number;
  qscaleMax: number;
  maxFrameBytes: number;
  videoSectors: number;
  audioSectors: number;
  emptySectors: number;
  otherSectors: number;
  audio: MovieAudioInfo | null;
  player: MoviePlayer | null;
  replaced: boolean;
}
export interface MoviePicture {
  width: number;
  height: number;
  rgba: Uint8ClampedArray;
}
/** The `movie_frame` body: u32 width, u32 height, then RGBA pixels. */
export function readMoviePicture(buffer: ArrayBuffer): MoviePicture {
  const d = new DataView(buffer);
  const width = d.getUint32(0, true);
  const height = d.getUint32(4, true);
  return { width, height, rgba: new Uint8ClampedArray(buffer, 8, width * height * 4) };
}
/** The `movie_audio` body: rate, channels, frames, 0, then interleaved i16 samples. */
export function readMovieSound(buffer: ArrayBuffer): { rate: number; channels: number; frames: number; samples: Int16Array } {
  const d = new DataView(buffer);
  const channels = d.getUint32(4, true);
  const frames = d.getUint32(8, true);
  return { rate: d.getUint32(0, true), channels, frames, samples: new Int16Array(buffer.slice(16, 16 + 2 * frames * Math.max(1, channels))) };
}
export const moviesList = () => invoke<MovieEntry[]>("movies_list");
export const movieFrame = async (id: number, frame: number) => readMoviePicture(await invoke<ArrayBuffer>("movie_frame", { id, frame }));
export const movieAudio = async (id: number) => readMovieSound(await invoke<ArrayBuffer>("movie_audio", { id }));
export const movieExport = (id: number, kind: "png" | "wav", path: string, frame: number | null) =>
  invoke<{ path: string; bytes: number }>("movie_export", { id, kind, path, frame });

/** What replaces a movie: a folder of PNG frames with an optional WAV, or a ready STR file. */
export type MovieInput = { kind: "frames"; dir: string; wav: string | null } | { kind: "str"; path: string };
/** How frames of another size are brought to the movie's size. */
export type MovieFit = "contain" | "cover" | "stretch";
export interface MovieReport {
  source: "frames" | "str";
  width: number;
  height: number;
  frames: number;
  sectors: number;
  sectorsBefore: number;
  seconds: number | null;
  audioSeconds: number | null;
  qscaleMin: number;
  qscaleMax: number;
  frameBytes: number;
  psnr: number | null;
  entries: number[];
  lastFrameBefore: number;
  moves: boolean;
}
export interface MovieReplaceReply {
  project: ProjectSummary | null;
  report: MovieReport;
  files: string[];
}
/** A dry run reports what the replacement would be; a real run stages it, sending frames done on `onEvent`. */
export const movieReplace = (id: number, input: MovieInput, fit: MovieFit, dryRun: boolean, onEvent: Channel<DownloadEvent>) =>
  invoke<MovieReplaceReply>("movie_replace", { id, input, options: { fit }, dryRun, onEvent });
/** Stops the real replacements going on; they stage nothing. */
export const movieReplaceCancel = () => invoke<null>("movie_replace_cancel");
