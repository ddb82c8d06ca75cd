// Live playback of a cue: which notes to start when, following the cue's
// loop, and the plan of a single sample's preview. The timing here is pure
// (times in seconds of the audio clock); the page's audio graph starts the
// voices it is told to.
import { TICKS_PER_SECOND, type PlayNote } from "./cuePlayback";

/** How often the page runs the scheduler, in milliseconds. */
export const SCHEDULE_EVERY_MS = 25;
/** Ticks the scheduler looks ahead of the current tick. */
export const LOOKAHEAD_TICKS = 12;
/** Seconds between pressing play and the first tick. */
export const START_DELAY = 0.05;
/** Time constant of the master volume's glide. */
export const VOLUME_GLIDE = 0.02;

/** One voice to start: at `at` seconds, held for `held` seconds. */
export interface VoiceStart {
  note: PlayNote;
  at: number;
  held: number;
}

export interface LoopSpan {
  loop: boolean;
  loopTick: number | null;
  ticks: number;
}

/** Whether playback goes back to the loop tick at the cue's end. */
export function loopsBack(cue: LoopSpan, looping: boolean): boolean {
  return looping && cue.loop && cue.loopTick !== null && cue.loopTick < cue.ticks;
}

/** The index of the first note that starts at or after `tick`. */
function firstAtOrAfter(notes: PlayNote[], tick: number): number {
  let lo = 0;
  let hi = notes.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (notes[mid].start < tick) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/**
 * The schedule of one playback of a cue's note list (sorted by start). The
 * page calls `start` once and `step` every 25 ms with the audio clock's time;
 * each returns the voices to start.
 */
export class CueSchedule {
  private anchorTick = 0;
  private anchorTime = 0;
  private next = 0;

  constructor(
    private readonly notes: PlayNote[],
    private readonly cue: LoopSpan,
    private readonly looping: () => boolean,
  ) {}

  /** Starts at tick `t0`: `t0` falls 0.05 s after `now`; notes sounding at `t0` start at once with the rest of their length. */
  start(t0: number, now: number): VoiceStart[] {
    this.anchorTick = t0;
    this.anchorTime = now + START_DELAY;
    this.next = firstAtOrAfter(this.notes, t0);
    const out: VoiceStart[] = [];
    for (const note of this.notes) {
      if (note.start >= t0) break;
      if (note.end > t0) out.push({ note, at: now, held: (note.end - t0) / TICKS_PER_SECOND });
    }
    return out.concat(this.step(now));
  }

  /** The tick that `now` falls on. */
  tickAt(now: number): number {
    return this.anchorTick + (now - this.anchorTime) * TICKS_PER_SECOND;
  }

  /** True when every note is scheduled and playback does not go round again. */
  done(now: number): boolean {
    return this.next >= this.notes.length && this.tickAt(now) >= this.cue.ticks && !loopsBack(this.cue, this.looping());
  }

  /** The voices whose start lies before the current tick + 12, each at its time or now when that has passed. */
  step(now: number): VoiceStart[] {
    const out: VoiceStart[] = [];
    // At most one move back to the loop tick per step, so a cue whose loop
    // holds no time cannot spin.
    for (let round = 0; round < 2; round++) {
      const horizon = this.tickAt(now) + LOOKAHEAD_TICKS;
      while (this.next < this.notes.length && this.notes[this.next].start < horizon) {
        const note = this.notes[this.next++];
        const at = this.anchorTime + (note.start - this.anchorTick) / TICKS_PER_SECOND;
        out.push({ note, at: Math.max(at, now), held: (note.end - note.start) / TICKS_PER_SECOND });
      }
      if (round > 0 || this.next < this.notes.length) break;
      if (this.tickAt(now) < this.cue.ticks || !loopsBack(this.cue, this.looping())) break;
      const loopTick = this.cue.loopTick as number;
      this.anchorTime += (this.cue.ticks - this.anchorTick) / TICKS_PER_SECOND;
      this.anchorTick = loopTick;
      this.next = firstAtOrAfter(this.notes, loopTick);
    }
    return out;
  }
}

/** How one sample slot is previewed, in seconds of its 22050 Hz buffer. */
export interface SamplePreviewPlan {
  rate: number;
  loopFrom: number | null; // seconds into the buffer, when it loops
  length: number; // seconds the preview lasts
  fadeFrom: number; // seconds after which the gain ramps to 0 by `length`
}

export const PREVIEW_RATE = 22050;
const PREVIEW_LOOP_SECONDS = 3;
const PREVIEW_FADE = 0.25;
/** Seconds over which a stopped preview ramps to silence. */
export const PREVIEW_STOP_RAMP = 0.03;
/** Time constant and delay of a stopped cue's voices. */
export const VOICE_STOP_CONSTANT = 0.01;
export const VOICE_STOP_AFTER = 0.05;

export function samplePreviewPlan(sound: { pcm: ArrayLike<number>; looped: boolean; loopStart: number | null }): SamplePreviewPlan {
  const seconds = sound.pcm.length / PREVIEW_RATE;
  const loops = sound.looped && sound.loopStart !== null && sound.loopStart < sound.pcm.length;
  if (!loops) return { rate: PREVIEW_RATE, loopFrom: null, length: seconds, fadeFrom: seconds };
  const length = Math.max(PREVIEW_LOOP_SECONDS, seconds);
  return { rate: PREVIEW_RATE, loopFrom: (sound.loopStart as number) / PREVIEW_RATE, length, fadeFrom: length - PREVIEW_FADE };
}
