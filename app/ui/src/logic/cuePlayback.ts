// Cue playback and exports on the Audio page: the note list of a cue, the
// envelope of one voice, an off-line render of a cue to a 44.1 kHz stereo
// WAV, and a cue written as a standard MIDI file. Ticks run at 60 a second.

export const TICKS_PER_SECOND = 60;
export const RENDER_RATE = 44100;
export const PLAYBACK_LABEL = "approximate · no reverb or E4 bends";

// The parts of the bank view the playback reads.
export interface TrackView {
  label: string;
  notes: number[]; // start tick, end tick, note, slot (negative: silent) per note
  pitch?: number[] | null;
  vol?: number[] | null; // left, right per note (0 to 16383)
  exprs: number[]; // tick, value pairs
}
export interface CueView {
  cue: number;
  ticks: number;
  loop: boolean;
  loopTick: number | null;
  tracks: TrackView[];
}
export interface AdsrView {
  ms: number[]; // attack, decay, sustain, release
  sustainLevel?: number | null; // percent
  sustainFadeMs?: number | null;
}
export interface SampleRef {
  adsr?: string | number | null;
}
export interface BankPlayback {
  pitch: number[];
  samples: (SampleRef | null)[];
  adsr: Record<string, AdsrView>;
}
// A slot's decoded sample (audio_sample).
export interface SlotSound {
  pcm: Int16Array;
  looped: boolean;
  loopStart: number | null;
  silent: boolean;
}

export interface PlayNote {
  start: number;
  end: number;
  note: number;
  slot: number;
  pitch: number;
  l: number;
  r: number;
  cut: boolean;
}

const DEFAULT_VOLUME = 12800;

// Every note of the cue that plays a slot, sorted by start (ties keep track
// order).
export function buildNoteList(cue: CueView, bank: Pick<BankPlayback, "pitch">): PlayNote[] {
  const out: { n: PlayNote; order: number }[] = [];
  let order = 0;
  for (const track of cue.tracks) {
    const count = Math.floor(track.notes.length / 4);
    for (let i = 0; i < count; i++) {
      const [start, end, note, slot] = track.notes.slice(4 * i, 4 * i + 4);
      const nextStart = i + 1 < count ? track.notes[4 * (i + 1)] : undefined;
      if (slot < 0) continue;
      const pitch = track.pitch?.[i] ?? bank.pitch[note] ?? 4096;
      const l = track.vol?.[2 * i] ?? DEFAULT_VOLUME;
      const r = track.vol?.[2 * i + 1] ?? DEFAULT_VOLUME;
      out.push({ n: { start, end, note, slot, pitch, l, r, cut: nextStart === end }, order: order++ });
    }
  }
  out.sort((a, b) => a.n.start - b.n.start || a.order - b.order);
  return out.map((o) => o.n);
}

export interface Envelope {
  level: number; // u
  pan: number; // -1 left to 1 right
  attack: number;
  decay: number;
  sustain: number;
  fade: number;
  release: number;
}

// The envelope of one note on its slot.
export function noteEnvelope(note: PlayNote, adsr: AdsrView | undefined): Envelope {
  const level = Math.min(1, Math.max(note.l, note.r) / 16384);
  const pan = note.l + note.r === 0 ? 0 : (note.r - note.l) / (note.l + note.r);
  const ms = adsr?.ms ?? [];
  return {
    level,
    pan,
    attack: Math.max(0.002, (adsr ? (ms[0] ?? 1) : 1) / 1000),
    decay: (ms[1] ?? 0) / 1000,
    sustain: level * Math.min(1, (adsr?.sustainLevel ?? 100) / 100),
    fade: (adsr?.sustainFadeMs ?? 0) / 1000,
    release: note.cut ? 0.006 : Math.min(1.5, Math.max(0.01, (adsr ? (ms[3] ?? 50) : 50) / 1000)),
  };
}

// The gain of a voice started at 0 and held for `held` seconds, at time t.
export function envelopeGain(e: Envelope, held: number, t: number): number {
  const y = Math.max(held, e.attack);
  const before = (at: number): number => {
    if (at <= 0) return 0;
    if (at < e.attack) return (e.level * at) / e.attack;
    // From the attack's end toward the sustain level (when there is a
    // decay), then from the decay's end toward silence (when there is a fade).
    const decayed = (t: number) =>
      e.decay > 0 ? e.sustain + (e.level - e.sustain) * Math.exp(-(t - e.attack) / (e.decay / 3)) : e.level;
    const fadeFrom = e.attack + e.decay;
    if (e.fade > 0 && at > fadeFrom) return decayed(fadeFrom) * Math.exp(-(at - fadeFrom) / (e.fade / 4));
    return decayed(at);
  };
  if (t < y) return before(t);
  return before(y) * Math.exp(-(t - y) / (e.release / 4));
}

// The seconds a voice sounds after its start.
export function voiceLength(e: Envelope, held: number): number {
  return Math.max(held, e.attack) + e.release + 0.02;
}

function slotAdsr(bank: BankPlayback, slot: number): AdsrView | undefined {
  const key = bank.samples[slot]?.adsr;
  return key === undefined || key === null ? undefined : bank.adsr[String(key)];
}

// The cue rendered off-line: two channels at 44.1 kHz for ticks / 60 + 1.5 s,
// master gain 0.8, every note at its start without following the loop.
// Silent or missing slots play nothing.
export function renderCue(
  notes: PlayNote[],
  ticks: number,
  bank: BankPlayback,
  sounds: Map<number, SlotSound>,
): [Float32Array, Float32Array] {
  const frames = Math.ceil((ticks / TICKS_PER_SECOND + 1.5) * RENDER_RATE);
  const left = new Float32Array(frames);
  const right = new Float32Array(frames);
  const master = 0.8;
  for (const note of notes) {
    const sound = sounds.get(note.slot);
    if (!sound || sound.silent || sound.pcm.length === 0) continue;
    const e = noteEnvelope(note, slotAdsr(bank, note.slot));
    const held = (note.end - note.start) / TICKS_PER_SECOND;
    const startFrame = Math.round((note.start / TICKS_PER_SECOND) * RENDER_RATE);
    const length = Math.ceil(voiceLength(e, held) * RENDER_RATE);
    const step = Math.max(0.01, note.pitch / 4096);
    const loopFrom = sound.looped && sound.loopStart !== null ? sound.loopStart : null;
    // Equal-power panning of a mono source.
    const x = ((e.pan + 1) / 2) * (Math.PI / 2);
    const gl = Math.cos(x);
    const gr = Math.sin(x);
    let pos = 0;
    for (let i = 0; i < length && startFrame + i < frames; i++) {
      if (pos >= sound.pcm.length) {
        if (loopFrom === null || loopFrom >= sound.pcm.length) break;
        pos = loopFrom + ((pos - loopFrom) % (sound.pcm.length - loopFrom));
      }
      const v = (sound.pcm[Math.floor(pos)] / 32768) * envelopeGain(e, held, i / RENDER_RATE) * master;
      left[startFrame + i] += v * gl;
      right[startFrame + i] += v * gr;
      pos += step;
    }
  }
  return [left, right];
}

// A 44.1 kHz stereo 16-bit RIFF/WAVE file of the two channels.
export function encodeWav(left: Float32Array, right: Float32Array): Uint8Array {
  const frames = Math.min(left.length, right.length);
  const out = new Uint8Array(44 + frames * 4);
  const view = new DataView(out.buffer);
  const text = (at: number, s: string) => {
    for (let i = 0; i < s.length; i++) out[at + i] = s.charCodeAt(i);
  };
  text(0, "RIFF");
  view.setUint32(4, 36 + frames * 4, true);
  text(8, "WAVE");
  text(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 2, true);
  view.setUint32(24, RENDER_RATE, true);
  view.setUint32(28, RENDER_RATE * 4, true);
  view.setUint16(32, 4, true);
  view.setUint16(34, 16, true);
  text(36, "data");
  view.setUint32(40, frames * 4, true);
  const sample = (v: number) => {
    const c = Math.max(-1, Math.min(1, v));
    return Math.trunc(c < 0 ? c * 32768 : c * 32767);
  };
  for (let i = 0; i < frames; i++) {
    view.setInt16(44 + 4 * i, sample(left[i]), true);
    view.setInt16(46 + 4 * i, sample(right[i]), true);
  }
  return out;
}

// --- The MIDI export.

function varLen(n: number): number[] {
  const bytes = [n & 0x7f];
  for (let v = n >>> 7; v > 0; v >>>= 7) bytes.unshift((v & 0x7f) | 0x80);
  return bytes;
}

function textBytes(s: string): number[] {
  return Array.from(s, (c) => c.charCodeAt(0) & 0x7f);
}

function meta(type: number, data: number[]): number[] {
  return [0xff, type, ...varLen(data.length), ...data];
}

interface MidiEvent {
  tick: number;
  off: boolean;
  bytes: number[];
}

function chunk(events: MidiEvent[]): number[] {
  const body: number[] = [];
  let last = 0;
  for (const e of events) {
    body.push(...varLen(e.tick - last), ...e.bytes);
    last = e.tick;
  }
  body.push(0, ...meta(0x2f, []));
  return [
    ...textBytes("MTrk"),
    (body.length >>> 24) & 0xff,
    (body.length >>> 16) & 0xff,
    (body.length >>> 8) & 0xff,
    body.length & 0xff,
    ...body,
  ];
}

// The cue as a standard MIDI file of format 1 at 60 ticks a quarter note
// (one cue tick a MIDI tick): a conductor track, then one track for each
// cue track with notes.
export function writeCueMidi(bankId: string, cue: CueView): Uint8Array {
  const conductor: MidiEvent[] = [
    { tick: 0, off: false, bytes: meta(0x03, textBytes(`${bankId} cue ${cue.cue}`)) },
    { tick: 0, off: false, bytes: meta(0x51, [0x0f, 0x42, 0x40]) },
  ];
  if (cue.loop && cue.loopTick !== null) {
    conductor.push({ tick: cue.loopTick, off: false, bytes: meta(0x06, textBytes("loopStart")) });
    conductor.push({
      tick: cue.loopTick + Math.max(0, cue.ticks - cue.loopTick),
      off: false,
      bytes: meta(0x06, textBytes("loopEnd")),
    });
  }
  const chunks: number[][] = [chunk(conductor)];
  cue.tracks.forEach((track, k) => {
    const count = Math.floor(track.notes.length / 4);
    if (count === 0) return;
    const channel = k % 16;
    const made: MidiEvent[] = [
      { tick: 0, off: false, bytes: meta(0x03, textBytes(`${String(k).padStart(2, "0")} ${track.label}`)) },
    ];
    for (let i = 0; i + 1 < track.exprs.length; i += 2) {
      made.push({ tick: track.exprs[i], off: false, bytes: [0xb0 | channel, 11, Math.min(127, track.exprs[i + 1])] });
    }
    let lastSlot: number | null = null;
    for (let i = 0; i < count; i++) {
      const [start, end, note, slot] = track.notes.slice(4 * i, 4 * i + 4);
      if (slot >= 0 && slot !== lastSlot) {
        made.push({ tick: start, off: false, bytes: [0xc0 | channel, slot & 127] });
      }
      lastSlot = slot;
      const key = Math.min(127, Math.max(0, note + 12));
      const l = track.vol?.[2 * i] ?? DEFAULT_VOLUME;
      const r = track.vol?.[2 * i + 1] ?? DEFAULT_VOLUME;
      const velocity = Math.min(127, Math.max(1, Math.floor((Math.max(l, r) / 16383) * 127 + 0.5)));
      made.push({ tick: start, off: false, bytes: [0x90 | channel, key, velocity] });
      made.push({ tick: end, off: true, bytes: [0x90 | channel, key, 0] });
    }
    const ordered = made
      .map((e, i) => ({ e, i }))
      .sort((a, b) => a.e.tick - b.e.tick || Number(b.e.off) - Number(a.e.off) || a.i - b.i)
      .map((x) => x.e);
    chunks.push(chunk(ordered));
  });
  const header = [...textBytes("MThd"), 0, 0, 0, 6, 0, 1, (chunks.length >> 8) & 0xff, chunks.length & 0xff, 0, 60];
  return Uint8Array.from([...header, ...chunks.flat()]);
}

// Default names in the save dialog.
export function sampleFileName(bankId: string, slot: number): string {
  return `${bankId.replace("/", "-")}-slot${slot}.wav`;
}
export function cueFileName(bankId: string, cue: number, ext: "wav" | "mid"): string {
  return `${bankId.replace("/", "-")}-cue${cue}.${ext}`;
}
