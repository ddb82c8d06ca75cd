// The page's audio graph for cue playback and sample previews: one voice a
// note with its envelope and pan, a master gain that glides to the page's
// volume, and a 25 ms scheduler driving a CueSchedule.
import { noteEnvelope, RENDER_RATE, type AdsrView, type PlayNote, type SlotSound } from "./cuePlayback";
import {
  CueSchedule,
  PREVIEW_STOP_RAMP,
  SCHEDULE_EVERY_MS,
  samplePreviewPlan,
  VOICE_STOP_AFTER,
  VOICE_STOP_CONSTANT,
  VOLUME_GLIDE,
  type LoopSpan,
} from "./cueSequencer";

let sharedContext: AudioContext | null = null;
/** The editor's one audio context, made on first use; the pages that sound give it a master gain each. */
export function sharedAudioContext(): AudioContext {
  sharedContext ??= new AudioContext();
  return sharedContext;
}

/** A slot's decoded sample as a mono 44.1 kHz buffer, with its loop. */
export interface SlotBuffer {
  buffer: AudioBuffer;
  loopStart: number | null; // samples
}

export function slotBuffer(ctx: BaseAudioContext, sound: SlotSound): SlotBuffer {
  const buffer = ctx.createBuffer(1, Math.max(1, sound.pcm.length), RENDER_RATE);
  buffer.copyToChannel(Float32Array.from(sound.pcm, (v) => v / 32768), 0);
  return { buffer, loopStart: sound.looped ? sound.loopStart : null };
}

interface Voice {
  source: AudioBufferSourceNode;
  gain: GainNode;
}

/** Starts one note at `s` held for `d` seconds; the voice stops itself after its release. */
export function startVoice(
  ctx: BaseAudioContext,
  out: AudioNode,
  slot: SlotBuffer,
  note: PlayNote,
  adsr: AdsrView | undefined,
  s: number,
  d: number,
): Voice {
  const e = noteEnvelope(note, adsr);
  const source = ctx.createBufferSource();
  source.buffer = slot.buffer;
  source.playbackRate.value = Math.max(0.01, note.pitch / 4096);
  if (slot.loopStart !== null) {
    source.loop = true;
    source.loopStart = slot.loopStart / RENDER_RATE;
    source.loopEnd = slot.buffer.duration;
  }
  const gain = ctx.createGain();
  const g = gain.gain;
  g.setValueAtTime(0, s);
  g.linearRampToValueAtTime(e.level, s + e.attack);
  if (e.decay > 0) g.setTargetAtTime(e.sustain, s + e.attack, e.decay / 3);
  if (e.fade > 0) g.setTargetAtTime(0, s + e.attack + e.decay, e.fade / 4);
  const y = s + Math.max(d, e.attack);
  if (typeof g.cancelAndHoldAtTime === "function") g.cancelAndHoldAtTime(y);
  else g.cancelScheduledValues(y);
  g.setTargetAtTime(0, y, e.release / 4);
  const pan = ctx.createStereoPanner();
  pan.pan.value = e.pan;
  source.connect(gain).connect(pan).connect(out);
  source.start(s);
  source.stop(y + e.release + 0.02);
  source.onended = () => pan.disconnect();
  return { source, gain };
}

/** The page's master gain: the volume setting, changed with a short glide. */
export class MasterVolume {
  readonly node: GainNode;
  constructor(
    private readonly ctx: BaseAudioContext,
    volume: number,
  ) {
    this.node = ctx.createGain();
    this.node.gain.value = volume;
    this.node.connect(ctx.destination);
  }
  set(volume: number): void {
    this.node.gain.setTargetAtTime(Math.min(1, Math.max(0, volume)), this.ctx.currentTime, VOLUME_GLIDE);
  }
}

export interface CueBank {
  samples: ({ adsr?: string | number | null } | null)[];
  adsr: Record<string, AdsrView>;
}

/**
 * A cue playing live: voices are started by a 25 ms timer from the
 * schedule; `stop` fades them out. `onEnd` runs once, when the cue has
 * played out or is stopped.
 */
export class CuePlayback {
  private readonly voices = new Set<Voice>();
  private timer: number | null = null;
  private ended = false;

  constructor(
    private readonly ctx: AudioContext,
    private readonly out: AudioNode,
    private readonly bank: CueBank,
    private readonly buffers: Map<number, SlotBuffer>,
    notes: PlayNote[],
    cue: LoopSpan,
    looping: () => boolean,
    private readonly onEnd: () => void,
    t0 = 0,
  ) {
    const schedule = new CueSchedule(notes, cue, looping);
    this.launch(schedule.start(t0, ctx.currentTime));
    this.timer = window.setInterval(() => {
      const now = this.ctx.currentTime;
      this.launch(schedule.step(now));
      if (schedule.done(now) && this.voices.size === 0) this.finish();
    }, SCHEDULE_EVERY_MS);
  }

  private launch(starts: { note: PlayNote; at: number; held: number }[]): void {
    for (const { note, at, held } of starts) {
      const slot = this.buffers.get(note.slot);
      if (!slot) continue;
      const key = this.bank.samples[note.slot]?.adsr;
      const adsr = key === undefined || key === null ? undefined : this.bank.adsr[String(key)];
      const voice = startVoice(this.ctx, this.out, slot, note, adsr, at, held);
      this.voices.add(voice);
      voice.source.addEventListener("ended", () => this.voices.delete(voice));
    }
  }

  private finish(): void {
    if (this.timer !== null) window.clearInterval(this.timer);
    this.timer = null;
    if (!this.ended) {
      this.ended = true;
      this.onEnd();
    }
  }

  stop(): void {
    const now = this.ctx.currentTime;
    for (const v of this.voices) {
      v.gain.gain.cancelScheduledValues(now);
      v.gain.gain.setTargetAtTime(0, now, VOICE_STOP_CONSTANT);
      try {
        v.source.stop(now + VOICE_STOP_AFTER);
      } catch {
        // Already stopped.
      }
    }
    this.voices.clear();
    this.finish();
  }
}

/** Plays one slot at 22050 Hz through `out`; the returned function stops it early with a 0.03 s ramp. */
export function previewSlot(ctx: AudioContext, out: AudioNode, sound: SlotSound, onEnd: () => void): () => void {
  const plan = samplePreviewPlan(sound);
  const buffer = ctx.createBuffer(1, Math.max(1, sound.pcm.length), plan.rate);
  buffer.copyToChannel(Float32Array.from(sound.pcm, (v) => v / 32768), 0);
  const source = ctx.createBufferSource();
  source.buffer = buffer;
  const gain = ctx.createGain();
  const now = ctx.currentTime;
  if (plan.loopFrom !== null) {
    source.loop = true;
    source.loopStart = plan.loopFrom;
    source.loopEnd = buffer.duration;
    gain.gain.setValueAtTime(1, now + plan.fadeFrom);
    gain.gain.linearRampToValueAtTime(0, now + plan.length);
    source.stop(now + plan.length);
  }
  source.connect(gain).connect(out);
  source.onended = onEnd;
  source.start(now);
  return () => {
    const t = ctx.currentTime;
    gain.gain.cancelScheduledValues(t);
    gain.gain.setValueAtTime(gain.gain.value, t);
    gain.gain.linearRampToValueAtTime(0, t + PREVIEW_STOP_RAMP);
    try {
      source.stop(t + PREVIEW_STOP_RAMP);
    } catch {
      // Already stopped.
    }
  };
}

/** Plays rendered frames (a streamed song's preview) through `out`; the returned function stops them. */
export function playFrames(ctx: AudioContext, out: AudioNode, buffer: AudioBuffer, onEnd: () => void): () => void {
  const source = ctx.createBufferSource();
  const gain = ctx.createGain();
  source.buffer = buffer;
  source.connect(gain).connect(out);
  source.onended = onEnd;
  source.start();
  return () => {
    const t = ctx.currentTime;
    gain.gain.setTargetAtTime(0, t, VOICE_STOP_CONSTANT);
    try {
      source.stop(t + VOICE_STOP_AFTER);
    } catch {
      // Already stopped.
    }
  };
}

/**
 * The warning of a song import whose notes play sample slots that hold
 * nothing, with the slots that hold one (`sampled`); null when every slot it
 * plays has a sample.
 */
export function silentSlotsText(slots: readonly number[], sampled: readonly number[]): string | null {
  if (slots.length === 0) return null;
  const one = slots.length === 1;
  const which = one ? `Slot ${slots[0]} holds` : `Slots ${slots.join(", ")} hold`;
  const head = `${which} no sample: the notes on ${one ? "it" : "them"} play silence.`;
  if (sampled.length === 0) return `${head} This bank has no sample at all, so the song plays nothing.`;
  const list = sampled.length === 1 ? `slot ${sampled[0]}` : `slots ${slotRange(sampled)}`;
  return `${head} This bank's samples are in ${list}: let the song's program play one of them instead.`;
}

/** Slot numbers as runs: 1, 2, 3, 4 and 7 read "1–4, 7". */
function slotRange(slots: readonly number[]): string {
  const runs: string[] = [];
  for (let i = 0; i < slots.length; ) {
    let j = i;
    while (j + 1 < slots.length && slots[j + 1] === slots[j] + 1) j++;
    runs.push(j - i >= 2 ? `${slots[i]}–${slots[j]}` : slots.slice(i, j + 1).join(", "));
    i = j + 1;
  }
  return runs.join(", ");
}

/** The note on a replaced sample's other slots, which play the same sound; empty when none does. */
export function aliasText(aliases: readonly number[]): string {
  if (aliases.length === 0) return "";
  return aliases.length === 1 ? ` Slot ${aliases[0]} plays the same sound and changes too.` : ` Slots ${aliases.join(", ")} play the same sound and change too.`;
}

/** A cue's track count, with how many of its tracks play notes when not all do. */
export function tracksText(tracks: readonly { notes: readonly number[] }[]): string {
  const playing = tracks.filter((t) => t.notes.length >= 4).length;
  return playing === tracks.length ? String(tracks.length) : `${tracks.length} (${playing} with notes)`;
}
