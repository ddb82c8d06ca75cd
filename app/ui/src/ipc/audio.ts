// The sound bank, sound-effect and streamed-music commands as the Audio page calls them.
import { invoke, invokeRaw } from "./client";
import type { ProjectSummary } from "./types";
import type { CueView, SlotSound } from "../logic/cuePlayback";

export interface BankSummary {
  id: string;
  kind: string;
  index: number;
  name: string | null;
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
export const audioExportWav = (id: string, slot: number, path: string) => invoke<number>("audio_export_wav", { id, slot, path, rate: 22050 });
export const audioWriteExport = (path: string, bytes: Uint8Array) =>
  invokeRaw<number>("audio_write_export", bytes, { "x-path": encodeURIComponent(path) });
export const soundList = () => invoke<SoundList>("sound_list");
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
