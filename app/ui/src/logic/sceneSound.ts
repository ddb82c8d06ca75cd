// The sound of a played scene: which bank and cue each sound request of the
// playback names, what its music loads and fades do, the line the page shows
// for each, and when each is due as the frames run at 30 a second.
import type { PlayCue, PlayReport } from "./scenePlayback";

/** The game's frame rate: a scene's frames shown in time. */
export const FRAMES_PER_SECOND = 30;

/** The parts of a bank's summary (audio_banks) the mapping reads. */
export interface SoundBankRef {
  id: string;
  kind: string;
  index: number;
  soundSlot: number;
}

/** The event packs whose areas load npcsnd/0 to npcsnd/8, in that order. */
export const NPC_SOUND_PACKS: readonly number[] = [9, 16, 23, 27, 31, 37, 38, 40, 42];

/** The music bank a music load names: 57 is the flight's bank, 255 the common one. */
export const musicBankId = (file: number): string => (file === 255 ? "bgm/0" : `bgm/${file}`);

/** A request number as its script writes it. */
export const requestText = (request: number): string => `sfx 0x${request.toString(16).toUpperCase().padStart(4, "0")}`;

/** What one cue of the playback does to the page's sound. */
export type CueAction =
  | { kind: "play"; bank: string; cue: number; slot: number }
  | { kind: "missing"; why: string }
  | { kind: "load"; bank: string; slots: number[] }
  | { kind: "fade" }
  | { kind: "reset" };

export interface CuePlan {
  cue: PlayCue;
  action: CueAction;
}

/** The sound slots a music bank fills: the flight's bank both music slots, the common bank slot 1, any other slot 2. */
function musicSlots(file: number): number[] {
  return file === 57 ? [1, 2] : file === 0 || file === 255 ? [1] : [2];
}

/**
 * The bank and cue of every cue of a playback. The scene starts with the
 * system bank, the field bank, the common music bank, the area's music and the
 * pack's NPC sound bank loaded; a music load puts its bank into its slots. A
 * request's high byte is the sound slot of the bank that plays it and its low
 * byte the cue. Requests whose slot holds no known bank, or whose bank is not
 * on the disc, say why.
 */
export function planSceneCues(report: Pick<PlayReport, "cues" | "areaBgm">, pack: number, banks: readonly SoundBankRef[]): CuePlan[] {
  const listed = new Map(banks.map((b) => [b.id, b]));
  // What each sound slot holds, by bank id; a missing slot holds nothing known.
  const slots = new Map<number, string>();
  // The banks that stay loaded, at their own slot when the disc lists them and at the game's slot otherwise.
  const keep = (id: string, gameSlot: number) => slots.set(listed.get(id)?.soundSlot ?? gameSlot, id);
  keep(banks.find((b) => b.kind === "systemSe")?.id ?? "sys/0", 0);
  keep(banks.find((b) => b.kind === "fieldSe")?.id ?? "sys/8", 4);
  const load = (file: number) => {
    for (const s of musicSlots(file)) slots.set(s, musicBankId(file));
  };
  load(0);
  if (report.areaBgm !== null) load(report.areaBgm);
  const npc = NPC_SOUND_PACKS.indexOf(pack);
  if (npc >= 0) keep(banks.find((b) => b.kind === "npcSound" && b.index === npc)?.id ?? `npcsnd/${npc}`, 3);

  return report.cues.map((cue): CuePlan => {
    if (cue.kind === "bgmLoad") {
      const file = cue.file ?? 0;
      load(file);
      return { cue, action: { kind: "load", bank: musicBankId(file), slots: musicSlots(file) } };
    }
    if (cue.kind === "bgmFade") return { cue, action: { kind: "fade" } };
    const request = cue.id ?? 0;
    if (request === 0) return { cue, action: { kind: "reset" } };
    const slot = request >> 8;
    const number = request & 0xff;
    const bank = slots.get(slot);
    if (bank === undefined) {
      const why =
        slot === 2
          ? "the area's music bank isn't known"
          : slot === 3 && npc < 0
            ? `npc/${pack} loads no NPC sound bank`
            : `no bank the scene loads sits in sound slot ${slot}`;
      return { cue, action: { kind: "missing", why } };
    }
    if (!listed.has(bank)) return { cue, action: { kind: "missing", why: `the disc has no ${bank} bank that reads` } };
    if (number === 0) return { cue, action: { kind: "missing", why: `cue 0 of ${bank} is its dummy` } };
    return { cue, action: { kind: "play", bank, cue: number, slot } };
  });
}

/** The parts of a bank view (audio_bank) the check reads. */
export interface BankCues {
  cues: { cue: number; tracks: { notes: number[] }[] }[];
}

/** A planned play checked against its bank: a cue the bank lacks, or one that plays no sample, says so. */
export function checkPlan(plan: CuePlan, bank: BankCues | Error | undefined): CuePlan {
  const a = plan.action;
  if (a.kind !== "play" || bank === undefined) return plan;
  if (bank instanceof Error) return { ...plan, action: { kind: "missing", why: `${a.bank} can't be read: ${bank.message}` } };
  const cue = bank.cues.find((c) => c.cue === a.cue);
  if (!cue) return { ...plan, action: { kind: "missing", why: `${a.bank} has no cue ${a.cue}` } };
  if (!cue.tracks.some((t) => t.notes.length >= 4)) return { ...plan, action: { kind: "missing", why: `cue ${a.cue} of ${a.bank} plays no sample` } };
  return plan;
}

/** The line the page shows for a cue and what it does. */
export function planLine(plan: CuePlan): string {
  const c = plan.cue;
  const a = plan.action;
  const at = `Frame ${c.frame}:`;
  switch (a.kind) {
    case "play":
      return `${at} ${requestText(c.id ?? 0)} plays cue ${a.cue} of ${a.bank}`;
    case "missing":
      return `${at} no sound for ${requestText(c.id ?? 0)}: ${a.why}`;
    case "load":
      return `${at} music file ${c.file ?? 0} loads (${a.bank} into sound slot ${a.slots.join(" and ")})`;
    case "fade":
      return `${at} the music fades out`;
    case "reset":
      return `${at} the area's sound resets`;
  }
}

/** The frame shown `now` ms into a run that started at frame `from` at `t0` ms. */
export const frameAt = (from: number, t0: number, now: number): number => from + Math.floor(((now - t0) * FRAMES_PER_SECOND) / 1000);

/**
 * When the cues of a run are due. `start` begins at a frame; each `advance`
 * with the frame now shown gives, in order, the cues from the start frame up
 * to and with that frame that were not given yet, so every cue is given once,
 * on the first frame shown at or past it, however late the frames come.
 */
export class SceneCueSchedule {
  private next = 0;
  private readonly plans: CuePlan[];

  constructor(plans: readonly CuePlan[]) {
    this.plans = plans.map((p, i) => ({ p, i })).sort((a, b) => a.p.cue.frame - b.p.cue.frame || a.i - b.i).map((x) => x.p);
  }

  /** Starts a run at `from`: cues before it are passed over. */
  start(from: number): CuePlan[] {
    this.next = 0;
    while (this.next < this.plans.length && this.plans[this.next].cue.frame < from) this.next++;
    return this.advance(from);
  }

  advance(frame: number): CuePlan[] {
    const out: CuePlan[] = [];
    while (this.next < this.plans.length && this.plans[this.next].cue.frame <= frame) out.push(this.plans[this.next++]);
    return out;
  }
}
