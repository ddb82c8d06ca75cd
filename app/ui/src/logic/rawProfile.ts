// The raw view of an enemy profile: the fixed 320-byte profile encoded from a
// profile and the form's fields, the compare of the retail encoding with the
// disc's bytes, and the hex dump with the edited field's byte range.
import { ENEMY_FIELDS, type EnemyField, type EnemyFields, type EnemyProfile } from "./gameData";
import { hex } from "./hexText";

/** The fixed profile's length in the unshifted layout. */
export const PROFILE_BYTES = 320;

/** The `data_enemy` reply. */
export interface EnemyDetail {
  profile: EnemyProfile;
  raw: number[];
  retailRaw: number[];
  staged: boolean;
}

/** Each editable field's first and last byte in the unshifted layout. */
export const FIELD_BYTES: Record<EnemyField, readonly [number, number]> = {
  name: [2, 21],
  size: [26, 27],
  height: [28, 29],
  depth: [30, 31],
  width: [32, 33],
  level: [38, 39],
  hpBase: [40, 41],
  spd: [42, 43],
  atk: [44, 45],
  def: [46, 47],
  stat: [48, 49],
  ai: [50, 51],
  aff: [52, 55],
  imm: [56, 57],
  gold: [58, 59],
  exp: [60, 61],
  dropB: [62, 63],
  dropA: [64, 65],
  chanceB: [66, 66],
  chanceA: [67, 67],
};

const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const nums = (v: unknown): number[] => (Array.isArray(v) ? v.map(num) : []);

/** The fixed profile from a profile's stored values with `fields` over the editable ones; little-endian. */
export function encodeProfile(p: EnemyProfile, fields: EnemyFields): Uint8Array {
  const out = new Uint8Array(PROFILE_BYTES);
  const view = new DataView(out.buffer);
  const u16 = (at: number, v: number) => view.setUint16(at, v & 0xffff, true);
  const u32 = (at: number, v: number) => view.setUint32(at, v >>> 0, true);
  const text = (at: number, s: string) => {
    for (let i = 0; i < 20 && i < s.length; i++) out[at + i] = s.charCodeAt(i) & 0xff;
  };
  const bytes = (at: number, v: unknown, count: number) => nums(v).slice(0, count).forEach((b, i) => (out[at + i] = b & 0xff));
  const words = (at: number, v: unknown, count: number) => nums(v).slice(0, count).forEach((w, i) => u16(at + 2 * i, w));

  u16(0, p.id);
  text(2, fields.name);
  u16(22, num(p.unk16));
  out[24] = num(p.unk18) & 0xff;
  out[25] = num(p.unk19) & 0xff;
  [fields.size, fields.height, fields.depth, fields.width].forEach((v, i) => u16(26 + 2 * i, v));
  u16(34, num(p.unk22));
  u16(36, num(p.unk24));
  u16(38, fields.level);
  u16(40, fields.hpBase);
  [fields.spd, fields.atk, fields.def, fields.stat].forEach((v, i) => u16(42 + 2 * i, v));
  u16(50, fields.ai);
  u32(52, fields.aff);
  u16(56, fields.imm);
  u16(58, fields.gold);
  u16(60, fields.exp);
  u16(62, fields.dropB);
  u16(64, fields.dropA);
  out[66] = fields.chanceB & 0xff;
  out[67] = fields.chanceA & 0xff;
  for (let slot = 0; slot < 6; slot++) {
    const at = 68 + 32 * slot;
    const a = p.atk[slot] ?? [];
    u16(at, num(a[0]));
    text(at + 2, typeof a[1] === "string" ? a[1] : "");
    out[at + 22] = num(a[2]) & 0xff;
    out[at + 23] = num(a[3]) & 0xff;
    for (let i = 0; i < 4; i++) u16(at + 24 + 2 * i, num(a[4 + i]));
  }
  bytes(260, p.w, 6);
  bytes(266, p.wl, 6);
  bytes(272, p.unk110, 12);
  words(284, p.seq, 12);
  words(308, p.scr, 6);
  return out;
}

export interface RawView {
  bytes: number[];
  /** The first offset where the retail encoding differs from the disc's bytes; null when they agree or nothing was compared. */
  mismatch: number | null;
  /** Whether a compare was made (a reply for a profile in the unshifted layout). */
  compared: boolean;
  /** The byte range of the first edited field, for a profile in the unshifted layout. */
  highlight: readonly [number, number] | null;
}

/** What the raw view shows for the selected enemy, with or without the `data_enemy` reply. */
export function rawView(
  enemy: EnemyProfile,
  form: EnemyFields,
  retailEnemy: EnemyProfile,
  retailFields: EnemyFields,
  edits: Partial<EnemyFields> | undefined,
  detail: EnemyDetail | null,
): RawView {
  const first = ENEMY_FIELDS.find((f) => edits !== undefined && f in edits);
  const highlight = !enemy.proto && first ? FIELD_BYTES[first] : null;
  const mine = encodeProfile(enemy, form);
  if (!detail) return { bytes: [...mine], mismatch: null, compared: false, highlight };
  if (detail.profile.proto) return { bytes: [...detail.raw], mismatch: null, compared: false, highlight: null };
  const retail = encodeProfile(retailEnemy, retailFields);
  const span = Math.min(PROFILE_BYTES, detail.raw.length, detail.retailRaw.length);
  let mismatch: number | null = null;
  for (let i = 0; i < span; i++) {
    if (retail[i] !== detail.retailRaw[i]) {
      mismatch = i;
      break;
    }
  }
  const lead = mismatch ?? span;
  const bytes = detail.raw.map((b, i) => (i < lead ? (mine[i] ?? b) : b));
  return { bytes, mismatch, compared: true, highlight };
}

/** The byte count as the subtitles write it: 0x and three upper-case digits. */
export const countText = (n: number) => `0x${hex(n, 3)}`;

/** The subtitle under the raw view's title. */
export function rawSubtitle(state: { kind: "waiting" } | { kind: "none" } | { kind: "reply"; detail: EnemyDetail }): string {
  if (state.kind === "waiting") return "reading the disc…";
  if (state.kind === "none") return "first 0x140 of 0x398 bytes · re-encoded from the form";
  const { detail } = state;
  if (detail.profile.proto) return `${countText(detail.raw.length)} bytes as stored · prototype layout, every field after the name one byte later`;
  return `${countText(detail.raw.length)} bytes from ${detail.staged ? "the project" : "the disc"} · first 0x140 re-encoded from the form`;
}

/** The compare status line, or null when no compare was made. */
export function rawStatus(view: RawView): string | null {
  if (!view.compared) return null;
  return view.mismatch === null ? "retail re-encode matches the disc" : `retail re-encode differs at +0x${hex(view.mismatch, 3)}`;
}

/** Rows of 16 bytes with their offsets counted from `base`. */
export function hexRows(bytes: readonly number[], base: number): { offset: number; bytes: number[] }[] {
  const rows = [];
  for (let i = 0; i < bytes.length; i += 16) rows.push({ offset: base + i, bytes: bytes.slice(i, i + 16) });
  return rows;
}

