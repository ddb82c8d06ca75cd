// The Play page's words and numbers: the status record the back end answers,
// the side column's sections, the controls hint, key labels and the age of a
// card save.

import { PAD_BUTTONS, type KeyBindings } from "./padButtons";

export interface PlayAudio {
  device: string;
  rate: number;
  channels: number;
  queuedMs: number;
  underruns: number;
  adjustPpm: number;
}

export interface PlayStats {
  frames: number;
  fps: number;
  emuMs: number;
  emuMsMax: number;
  copyMs: number;
  sendMs: number;
  width: number;
  height: number;
  sent: number;
  dropped: number;
  host: string | null;
  hostPid: number | null;
  pipeMs: number;
  audio: PlayAudio | null;
  audioError: string | null;
}

/** The house walk under way, as the status and `inproc://walk` give it. */
export interface WalkInfo {
  name: string;
  /** The outside first, then one per storey. */
  areas: number[];
  pack: number;
  doors: number;
  spots: number;
  problems: string[];
  notes: string[];
}

/** The Play page's banner for a house walk. */
export function walkBanner(w: WalkInfo): string {
  const [outside, ...inside] = w.areas;
  const more = inside.length > 0 ? `, its inside in ${inside.join(", ")}` : "";
  return `Walking ${w.name} in area ${outside ?? NONE}${more}. It isn't in the project: Sync project keeps it, Leave takes the Knight back.`;
}

export interface PlayStatus {
  running: boolean;
  paused: boolean;
  booting: boolean;
  error: string | null;
  stopped: string | null;
  views: number;
  chunk: number | null;
  knight: number[] | null;
  field: string | null;
  gamepads: string[];
  cardFile: string | null;
  cardSaved: string | null;
  cardError: string | null;
  sectors: number;
  patched: number;
  reads: number;
  patchedReads: number;
  build: number | null;
  stateSaved: boolean;
  remastered: boolean;
  remasterBlocked: string | null;
  walk?: WalkInfo | null;
  volume: number;
  muted: boolean;
  stats: PlayStats | null;
}

/** The picture's own measures, as rates over the last read. */
export interface ViewStats {
  received: number;
  shown: number;
  skipped: number;
  late: number;
  waitMs: number;
  missed: number;
  latencyMs: number;
  latencyMaxMs: number;
  drawMs: number;
  bytes: number;
}

export const NO_VIEW_STATS: ViewStats = { received: 0, shown: 0, skipped: 0, late: 0, waitMs: 0, missed: 0, latencyMs: 0, latencyMaxMs: 0, drawMs: 0, bytes: 0 };

/** The header of a frame message: size, sequence number, build time (wall-clock ms) and emulated seconds. */
export const FRAME_HEADER = 32;
export function frameHeader(buffer: ArrayBuffer): { width: number; height: number; seq: number; builtMs: number; emu: number } {
  const v = new DataView(buffer);
  return { width: v.getUint16(0, true), height: v.getUint16(2, true), seq: v.getUint32(12, true), builtMs: v.getFloat64(16, true), emu: v.getFloat64(24, true) };
}

export const NONE = "–";

const fixed = (v: number | null | undefined, digits: number) => (typeof v === "number" && Number.isFinite(v) ? v.toFixed(digits) : NONE);
const count = (v: number | null | undefined) => (typeof v === "number" ? v.toLocaleString() : NONE);
const plural = (n: number, word: string) => `${n.toLocaleString()} ${word}${n === 1 ? "" : "s"}`;

/** A game stopped on an emulation fault: the sentence for the user and the emulator's own text. */
export interface GameFault {
  sentence: string;
  details: string;
}

const FAULT_SENTENCES: ReadonlyArray<[RegExp, string]> = [
  [/^unimplemented (primary opcode|SPECIAL funct)/, "The game stopped: its code hit an instruction the console doesn't have."],
  [/^unimplemented HLE BIOS call/, "The game stopped: its code called a console system routine the emulator doesn't have."],
];

/** The fault a running game stopped on, or null while it runs (other errors are not faults). */
export function gameFault(s: PlayStatus): GameFault | null {
  if (!s.running || s.error === null) return null;
  const hit = FAULT_SENTENCES.find(([pattern]) => pattern.test(s.error!));
  return hit ? { sentence: hit[1], details: s.error } : null;
}

/** Why the page can't reach the game while the connection to the editor is lost. */
export const CONNECTION_STOPPED = "The game isn't running here: the connection to Tarnwick was lost.";

/**
 * The status the page shows while the connection to the editor is lost: the
 * game as stopped, with that as the reason. The editor's game ends with it,
 * and nothing the page sends reaches one that lives on; the last status read
 * gives the sound settings and the card.
 */
export function offlineStatus(s: PlayStatus | null): PlayStatus | null {
  if (!s) return null;
  return { ...s, running: false, paused: false, booting: false, chunk: null, knight: null, field: null, error: null, stopped: CONNECTION_STOPPED, walk: null, remastered: false, views: 0 };
}

export function stateText(s: PlayStatus): string {
  if (!s.running) return "stopped";
  if (gameFault(s)) return "stopped on a fault";
  if (s.booting) return "booting to village";
  if (s.paused) return "paused";
  return "running";
}

/** Running, not paused, no error: the state's dot is lit. */
export const isLive = (s: PlayStatus) => s.running && !s.paused && s.error === null;

/** The Remastered switch's hover text: why it waits, why it can't turn on, or what it does. */
export function remasterTip(s: Pick<PlayStatus, "remastered" | "remasterBlocked">, busyReason: string | null): string {
  if (busyReason) return busyReason;
  if (s.remastered) return "Back to the built-in emulator";
  return s.remasterBlocked ?? "Play in Tarnwick Remaster's own window: drawn natively, lit, widescreen";
}

/** "tw-emu-host 0.2.1" → "tw-emu-host v0.2.1 · pid 123". */
export function programText(host: string | null, pid: number | null): string {
  if (!host) return NONE;
  const named = host.replace(/^(tw-emu-host|tw-remaster)\s*/, "$1 v");
  return pid ? `${named} · pid ${pid}` : named;
}

/** How long ago an ISO time was: "never", "just now", "12 s ago", "3 min ago", "2 h ago", or the local date. */
export function agoText(t: string | null, now: Date): string {
  const ms = t ? Date.parse(t) : Number.NaN;
  if (Number.isNaN(ms)) return "never";
  const s = (now.getTime() - ms) / 1000;
  if (s < 10) return "just now";
  if (s < 60) return `${Math.round(s)} s ago`;
  if (s < 3600) return `${Math.floor(s / 60)} min ago`;
  if (s < 86400) return `${Math.floor(s / 3600)} h ago`;
  return new Date(ms).toLocaleDateString();
}

export interface Row {
  label: string;
  value: string;
}
export interface Section {
  title: string;
  rows: Row[];
}

/** The side column's sections but Controls and Memory card's buttons (the page adds those). */
export function statusSections(s: PlayStatus, view: ViewStats, now: Date, undocked = false): Section[] {
  // A stopped game's statistics are all zero: shown as missing; a faulted one runs no frames.
  const st = s.running ? s.stats : null;
  const faulted = gameFault(s) !== null;
  const emulator: Row[] = [
    { label: "State", value: stateText(s) },
    { label: "Frame", value: faulted && !st?.frames ? NONE : count(st?.frames) },
    { label: "Speed", value: st && !faulted ? `${fixed(st.fps, 1)} fps` : NONE },
    { label: "Core / frame", value: st ? `${fixed(st.emuMs, 2)} ms · max ${fixed(st.emuMsMax, 1)}` : NONE },
    { label: "Copy out", value: st ? `${fixed(st.copyMs, 2)} ms` : NONE },
    { label: "Channel send", value: st ? `${fixed(st.sendMs, 2)} ms` : NONE },
    { label: "Display", value: st && st.width > 0 ? `${st.width}×${st.height}` : NONE },
    { label: "Sent / dropped", value: st ? `${count(st.sent)} / ${count(st.dropped)}` : NONE },
    { label: "Pictures open", value: count(s.views) },
    { label: "Program", value: programText(st?.host ?? null, st?.hostPid ?? null) },
  ];
  if (st?.host) emulator.push({ label: "Pipe", value: `${fixed(st.pipeMs, 2)} ms` });
  const webview: Row[] = undocked ? [{ label: "Picture", value: "in the Play window" }] : [
    { label: "Received", value: `${fixed(view.received, 1)} /s` },
    { label: "Shown", value: `${fixed(view.shown, 1)} /s` },
    { label: "Skipped · late", value: `${fixed(view.skipped, 1)} · ${fixed(view.late, 1)} /s` },
    { label: "Buffer", value: `${fixed(view.waitMs, 1)} ms` },
    { label: "IPC latency", value: `${fixed(view.latencyMs, 1)} ms · max ${fixed(view.latencyMaxMs, 1)}` },
    { label: "Draw", value: `${fixed(view.drawMs, 2)} ms` },
    { label: "Bandwidth", value: `${fixed(view.bytes / 1e6, 1)} MB/s` },
  ];
  const game: Row[] = [
    { label: "Chunk", value: s.chunk === null ? "not on a field map" : String(s.chunk) },
    { label: "Knight", value: s.knight ? s.knight.join(", ") : NONE },
    { label: "Field", value: s.field ?? NONE },
  ];
  const a = st?.audio ?? null;
  const audio: Row[] = [
    { label: "Output", value: a ? a.device : st?.audioError ? st.audioError : s.running ? "opening…" : NONE },
    { label: "Format", value: a ? `${fixed(a.rate / 1000, 1)} kHz · ${a.channels} ch` : NONE },
    { label: "Queued", value: a ? `${fixed(a.queuedMs, 0)} ms` : NONE },
    { label: "Underruns", value: a ? count(a.underruns) : NONE },
    { label: "Drift fix", value: a ? `${a.adjustPpm >= 0 ? "+" : ""}${fixed(a.adjustPpm, 0)} ppm` : NONE },
  ];
  const card: Row[] = [
    { label: "File", value: s.cardFile ? s.cardFile.split("/").pop() || "card1.mcd" : "card1.mcd" },
    { label: "Saved", value: s.cardError ? "failed" : agoText(s.cardSaved, now) },
  ];
  const disc: Row[] = [
    { label: "Sectors", value: count(s.sectors) },
    { label: "From the project", value: plural(s.patched, "sector") },
    { label: "Reads", value: `${count(s.reads)} · ${count(s.patchedReads)} edited` },
  ];
  return [
    { title: "Emulator", rows: emulator },
    { title: "Webview", rows: webview },
    { title: "Game", rows: game },
    { title: "Audio", rows: audio },
    { title: "Memory card", rows: card },
    { title: "Disc", rows: disc },
  ];
}

const NAMED_KEYS: Record<string, string> = {
  ArrowUp: "↑",
  ArrowDown: "↓",
  ArrowLeft: "←",
  ArrowRight: "→",
  Space: "Space",
  Enter: "Enter",
  Backspace: "Backspace",
  Tab: "Tab",
  ShiftLeft: "Left Shift",
  ShiftRight: "Right Shift",
  ControlLeft: "Left Ctrl",
  ControlRight: "Right Ctrl",
  AltLeft: "Left Alt",
  AltRight: "Right Alt",
  NumpadEnter: "Num Enter",
  Minus: "-",
  Equal: "=",
  BracketLeft: "[",
  BracketRight: "]",
  Backslash: "\\",
  Semicolon: ";",
  Quote: "'",
  Backquote: "`",
  Comma: ",",
  Period: ".",
  Slash: "/",
};

/** A key code as the user reads it. */
export function keyLabel(code: string | undefined): string {
  if (!code) return "—";
  if (NAMED_KEYS[code]) return NAMED_KEYS[code];
  const one = /^(?:Key|Digit)(.)$/.exec(code);
  if (one) return one[1];
  const num = /^Numpad(\d)$/.exec(code);
  if (num) return `Num ${num[1]}`;
  return code;
}

/** "Click the picture, then: arrows d-pad · X ✕ · …". */
/** The pad buttons' labels and glyphs, by name. */
export const BUTTON_LABELS: Readonly<Record<string, { label: string; glyph: string }>> = {
  up: { label: "Up", glyph: "↑" },
  down: { label: "Down", glyph: "↓" },
  left: { label: "Left", glyph: "←" },
  right: { label: "Right", glyph: "→" },
  cross: { label: "Cross", glyph: "✕" },
  circle: { label: "Circle", glyph: "○" },
  square: { label: "Square", glyph: "□" },
  triangle: { label: "Triangle", glyph: "△" },
  l1: { label: "L1", glyph: "L1" },
  r1: { label: "R1", glyph: "R1" },
  l2: { label: "L2", glyph: "L2" },
  r2: { label: "R2", glyph: "R2" },
  start: { label: "Start", glyph: "START" },
  select: { label: "Select", glyph: "SELECT" },
};

const GAMEPAD_LABELS: Readonly<Record<string, string>> = {
  south: "A / ✕",
  east: "B / ○",
  west: "X / □",
  north: "Y / △",
  leftShoulder: "LB / L1",
  rightShoulder: "RB / R1",
  leftTrigger: "LT / L2",
  rightTrigger: "RT / R2",
  leftStick: "Left stick press",
  rightStick: "Right stick press",
  dpadUp: "D-pad ↑",
  dpadDown: "D-pad ↓",
  dpadLeft: "D-pad ←",
  dpadRight: "D-pad →",
  start: "Menu / Options",
  select: "View / Share",
  home: "Home",
};

/** A gamepad button as shown; an unknown name as it is, none as "—". */
export function gamepadLabel(name: string | undefined): string {
  if (!name) return "—";
  return GAMEPAD_LABELS[name] ?? name;
}

/** A pad's vendor and product ids as "054c:09cc"; null when either is missing. */
export function padHardwareLabel(vendor: number | null | undefined, product: number | null | undefined): string | null {
  if (vendor == null || product == null) return null;
  const hex = (n: number) => n.toString(16).padStart(4, "0").toLowerCase();
  return `${hex(vendor)}:${hex(product)}`;
}

export function controlsHint(keys: KeyBindings): string {
  const k = (name: string) => keyLabel(keys[name] ?? PAD_BUTTONS.find((b) => b.name === name)?.key);
  const arrows = keys.up === "ArrowUp" && keys.down === "ArrowDown" && keys.left === "ArrowLeft" && keys.right === "ArrowRight";
  const dpad = arrows ? "arrows" : [k("up"), k("left"), k("down"), k("right")].join(" ");
  return (
    `Click the picture, then: ${dpad} d-pad · ${k("cross")} ✕ · ${k("circle")} ○ · ${k("square")} □ · ${k("triangle")} △ · ` +
    `${k("start")} START · ${k("select")} SELECT · ${k("l1")}/${k("r1")} L1/R1 · ${k("l2")}/${k("r2")} L2/R2.`
  );
}

/** The volume control's icon: muted when muted or at 0, low below one half, else full. */
export function volumeIcon(volume: number, muted: boolean): "muted" | "low" | "full" {
  if (muted || volume <= 0) return "muted";
  return volume < 0.5 ? "low" : "full";
}

export type AudioChange = { volume?: number; muted?: boolean };

/**
 * Volume changes within 120 ms of a batch's first go to the game as one merged
 * change. A batch is sent only once the one before it has been answered, so the
 * game takes the changes in the order they were made.
 */
export const AUDIO_BATCH_MS = 120;
export class AudioBatch {
  private pending: AudioChange | null = null;
  private sending: AudioChange | null = null;
  private scheduled = false;

  constructor(
    private readonly send: (change: AudioChange) => unknown,
    private readonly schedule: (run: () => void, ms: number) => void = (run, ms) => void setTimeout(run, ms),
  ) {}

  change(change: AudioChange): void {
    this.pending = { ...this.pending, ...change };
    if (this.scheduled) return;
    this.scheduled = true;
    this.schedule(() => {
      this.scheduled = false;
      this.flush();
    }, AUDIO_BATCH_MS);
  }

  /** The changes the game has not answered yet, to lay over a status that arrives meanwhile. */
  unconfirmed(): AudioChange {
    return { ...this.sending, ...this.pending };
  }

  private flush(): void {
    if (this.sending || !this.pending) return;
    const merged = this.pending;
    this.pending = null;
    this.sending = merged;
    const done = () => {
      this.sending = null;
      if (this.pending && !this.scheduled) this.flush();
    };
    let answered: unknown;
    try {
      answered = this.send(merged);
    } catch {
      done();
      return;
    }
    void Promise.resolve(answered).then(done, done);
  }
}
