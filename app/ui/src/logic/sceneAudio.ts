// The Scenes page's sound: the banks a playback's cues play from, read
// through the audio commands, and the player that starts each cue through
// the Audio page's cue playback as the frames reach it.
import { audioBank, audioBanks, readSlotSounds, type BankView } from "../ipc/audio";
import { toCommandError } from "../ipc/errors";
import { CuePlayback, MasterVolume, slotBuffer, type SlotBuffer } from "./cueAudio";
import { buildNoteList, type CueView, type SlotSound } from "./cuePlayback";
import type { PlayReport } from "./scenePlayback";
import { checkPlan, planSceneCues, type CuePlan } from "./sceneSound";

/** What a playback's cues play: each cue's plan, and the notes and sounds of each cue that plays. */
export interface SceneSounds {
  plans: CuePlan[];
  banks: Map<string, BankView>;
  sounds: Map<string, Map<number, SlotSound>>;
}

// The command's own sentence, as the end of a cue's line.
const reason = (e: unknown) => toCommandError(e).message.trim().replace(/\.$/, "");

/** Reads the banks the cues name and the samples their cues play; a bank or cue that can't be had leaves its cue saying why. */
export async function readSceneSounds(report: Pick<PlayReport, "cues" | "areaBgm">, pack: number): Promise<SceneSounds> {
  const banks = new Map<string, BankView>();
  const sounds = new Map<string, Map<number, SlotSound>>();
  if (report.cues.length === 0) return { plans: [], banks, sounds };
  let listed;
  try {
    listed = await audioBanks();
  } catch (e) {
    const why = `the sound banks can't be read: ${reason(e)}`;
    return { plans: planSceneCues(report, pack, []).map((p) => (p.action.kind === "play" || p.action.kind === "missing" ? { ...p, action: { kind: "missing", why } } : p)), banks, sounds };
  }
  const planned = planSceneCues(report, pack, listed);
  const read = new Map<string, BankView | Error>();
  for (const p of planned) {
    if (p.action.kind !== "play" || read.has(p.action.bank)) continue;
    try {
      read.set(p.action.bank, await audioBank(p.action.bank));
    } catch (e) {
      read.set(p.action.bank, new Error(reason(e)));
    }
  }
  const plans: CuePlan[] = [];
  for (const p of planned) {
    let plan = checkPlan(p, p.action.kind === "play" ? read.get(p.action.bank) : undefined);
    const a = plan.action;
    if (a.kind === "play") {
      const view = read.get(a.bank) as BankView;
      try {
        const have = sounds.get(a.bank) ?? new Map<number, SlotSound>();
        const cue = view.cues.find((c) => c.cue === a.cue) as CueView;
        const missing = buildNoteList(cue, view).map((n) => n.slot).filter((s) => !have.has(s));
        for (const [slot, sound] of await readSlotSounds(view, missing)) have.set(slot, sound);
        sounds.set(a.bank, have);
        banks.set(a.bank, view);
      } catch (e) {
        plan = { ...plan, action: { kind: "missing", why: `the samples of ${a.bank} can't be read: ${reason(e)}` } };
      }
    }
    plans.push(plan);
  }
  return { plans, banks, sounds };
}

/** What the player did with a cue: started it, stopped sounding cues, or nothing. */
export type CueOutcome = "started" | "stopped" | "nothing";

interface Sounding {
  slot: number;
  live: CuePlayback;
}

/** Plays a playback's cues through one master gain of the editor's audio context. */
export class SceneSoundPlayer {
  private readonly master: MasterVolume;
  private readonly sounding = new Set<Sounding>();
  private readonly buffers = new Map<string, Map<number, SlotBuffer>>();

  constructor(
    private readonly ctx: AudioContext,
    private readonly sounds: SceneSounds,
    muted: boolean,
  ) {
    this.master = new MasterVolume(ctx, muted ? 0 : 1);
  }

  setMuted(muted: boolean): void {
    this.master.set(muted ? 0 : 1);
  }

  private buffersOf(bank: string): Map<number, SlotBuffer> {
    let got = this.buffers.get(bank);
    if (!got) {
      got = new Map();
      for (const [slot, sound] of this.sounds.sounds.get(bank) ?? []) got.set(slot, slotBuffer(this.ctx, sound));
      this.buffers.set(bank, got);
    }
    return got;
  }

  /** Stops the cues sounding from the given sound slots (every slot when none is given). */
  private stopSlots(slots: number[] | null): boolean {
    let any = false;
    for (const s of [...this.sounding]) {
      if (slots !== null && !slots.includes(s.slot)) continue;
      s.live.stop();
      any = true;
    }
    return any;
  }

  /** Acts on a cue; `looping` tells whether a song that loops goes round again. */
  run(plan: CuePlan, looping: () => boolean): CueOutcome {
    const a = plan.action;
    switch (a.kind) {
      case "play": {
        const view = this.sounds.banks.get(a.bank);
        const cue = view?.cues.find((c) => c.cue === a.cue);
        if (!view || !cue) return "nothing";
        const entry: Sounding = { slot: a.slot, live: null as unknown as CuePlayback };
        entry.live = new CuePlayback(this.ctx, this.master.node, view, this.buffersOf(a.bank), buildNoteList(cue, view), cue, looping, () =>
          this.sounding.delete(entry),
        );
        this.sounding.add(entry);
        return "started";
      }
      case "load":
        return this.stopSlots(a.slots) ? "stopped" : "nothing";
      case "fade":
      case "reset":
        return this.stopSlots([1, 2]) ? "stopped" : "nothing";
      case "missing":
        return "nothing";
    }
  }

  stopAll(): void {
    this.stopSlots(null);
  }

  dispose(): void {
    this.stopAll();
    this.master.node.disconnect();
  }
}
