import { describe, expect, it } from "vitest";
import { fieldsOf, type EnemyProfile } from "./gameData";
import { encodeProfile, hexRows, rawStatus, rawSubtitle, rawView, type EnemyDetail } from "./rawProfile";

const knight: EnemyProfile = {
  id: 17,
  file: 16,
  species: 3,
  name: "Bat\u00e9",
  proto: false,
  size: 920,
  profOfs: 0x40,
  unk16: 0x1234,
  unk18: 7,
  unk19: 8,
  dims: [100, 200, 300, 400],
  unk22: 0xaabb,
  unk24: 5,
  level: 12,
  hpBase: -2,
  bonus: [1, 2, 3, 4],
  ai: 0x0101,
  aff: 0x11223344,
  imm: 0x8001,
  gold: 30,
  exp: -5,
  dropA: 9,
  dropB: 10,
  chanceA: 64,
  chanceB: 128,
  atk: [[0x0203, "Bite", 4, 5, 6, 7, 8, 9], [], [], [], [], [1, "", 0, 0, 0, 0, 0, 0x1111]],
  w: [1, 2, 3, 4, 5, 6],
  wl: [6, 5, 4, 3, 2, 1],
  unk110: [9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0xee],
  seq: [0x0102, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xfffe],
  scr: [0x200, 0, 0, 0, 0, 0x3ff],
  mask: 0,
};
const u16 = (b: Uint8Array | number[], at: number) => (b[at] ?? 0) | ((b[at + 1] ?? 0) << 8);

describe("the fixed profile's encoding", () => {
  const bytes = encodeProfile(knight, fieldsOf(knight));
  it.each([
    ["id", 0, 17],
    ["unk16", 22, 0x1234],
    ["size", 26, 100],
    ["width", 32, 400],
    ["unk22", 34, 0xaabb],
    ["level", 38, 12],
    ["hpBase (two's complement)", 40, 0xfffe],
    ["stat", 48, 4],
    ["ai", 50, 0x0101],
    ["aff low", 52, 0x3344],
    ["aff high", 54, 0x1122],
    ["imm", 56, 0x8001],
    ["exp", 60, 0xfffb],
    ["dropB", 62, 10],
    ["dropA", 64, 9],
    ["attack 1 effect", 68, 0x0203],
    ["attack 1 last word", 68 + 30, 9],
    ["attack 6 last word", 68 + 5 * 32 + 30, 0x1111],
    ["first seq", 284, 0x0102],
    ["last seq", 306, 0xfffe],
    ["last scr", 318, 0x3ff],
  ])("%s at %i", (_what, at, value) => expect(u16(bytes, at)).toBe(value));

  it("writes names as low bytes, cut or zero-filled to 20, and the byte fields in place", () => {
    expect(bytes.length).toBe(320);
    expect([...bytes.slice(2, 7)]).toEqual([0x42, 0x61, 0x74, 0xe9, 0]);
    expect(encodeProfile(knight, { ...fieldsOf(knight), name: "X".repeat(30) })[22]).toBe(0x34);
    expect([bytes[24], bytes[25], bytes[66], bytes[67]]).toEqual([7, 8, 128, 64]);
    expect([...bytes.slice(70, 74)]).toEqual([0x42, 0x69, 0x74, 0x65]);
    expect([bytes[68 + 22], bytes[68 + 23]]).toEqual([4, 5]);
    expect([...bytes.slice(260, 272)]).toEqual([1, 2, 3, 4, 5, 6, 6, 5, 4, 3, 2, 1]);
    expect(bytes[283]).toBe(0xee);
  });
});

describe("the raw view", () => {
  const retailFields = fieldsOf(knight);
  const form = { ...retailFields, level: 40, gold: 99 };
  const edits = { gold: 99, level: 40 };
  const disc = [...encodeProfile(knight, retailFields), ...Array.from({ length: 600 }, (_, i) => i & 0xff)];
  const detail = (over: Partial<EnemyDetail> = {}): EnemyDetail => ({ profile: knight, raw: disc, retailRaw: disc, staged: false, ...over });

  it("shows the form's 320 bytes without a reply, lighting the first edited field in field order", () => {
    const view = rawView(knight, form, knight, retailFields, edits, null);
    expect(view.bytes.length).toBe(320);
    expect(u16(view.bytes, 38)).toBe(40);
    expect(view.highlight).toEqual([38, 39]);
    expect(rawStatus(view)).toBeNull();
    expect(rawSubtitle({ kind: "none" })).toBe("first 0x140 of 0x398 bytes · re-encoded from the form");
    expect(rawSubtitle({ kind: "waiting" })).toBe("reading the disc…");
  });

  it("lays the form's encoding over the stored bytes when the retail encoding matches", () => {
    const view = rawView(knight, form, knight, retailFields, edits, detail({ staged: true }));
    expect(view.bytes.length).toBe(disc.length);
    expect(u16(view.bytes, 58)).toBe(99);
    expect(view.bytes.slice(320)).toEqual(disc.slice(320));
    expect(rawStatus(view)).toBe("retail re-encode matches the disc");
    expect(rawSubtitle({ kind: "reply", detail: detail({ staged: true }) })).toBe("0x398 bytes from the project · first 0x140 re-encoded from the form");
  });

  it("keeps the stored bytes from the first offset the retail encoding gets wrong", () => {
    const retailRaw = [...disc];
    retailRaw[0x45] ^= 0xff;
    const raw = [...disc];
    raw[0x100] = 0x77;
    const view = rawView(knight, form, knight, retailFields, edits, detail({ raw, retailRaw }));
    expect(view.mismatch).toBe(0x45);
    expect(rawStatus(view)).toBe("retail re-encode differs at +0x045");
    expect(u16(view.bytes, 58)).toBe(99);
    expect(view.bytes[0x100]).toBe(0x77);
  });

  it("compares only as far as the shorter reply", () => {
    const short = disc.slice(0, 100);
    const view = rawView(knight, retailFields, knight, retailFields, undefined, detail({ raw: short, retailRaw: [...short, 1] }));
    expect(view.mismatch).toBeNull();
    expect(view.bytes).toEqual(short);
    expect(view.highlight).toBeNull();
  });

  it("shows a prototype's bytes as stored with no compare", () => {
    const proto = { ...knight, proto: true };
    const raw = [5, 6, 7];
    const view = rawView(proto, retailFields, proto, retailFields, edits, detail({ profile: proto, raw }));
    expect(view.bytes).toEqual(raw);
    expect(rawStatus(view)).toBeNull();
    expect(view.highlight).toBeNull();
    expect(rawSubtitle({ kind: "reply", detail: detail({ profile: proto, raw: new Array(0x399).fill(0) }) })).toBe(
      "0x399 bytes as stored · prototype layout, every field after the name one byte later",
    );
  });

  it("counts the dump's offsets from the profile's offset", () => {
    expect(hexRows(Array.from({ length: 20 }, (_, i) => i), 0x40).map((r) => [r.offset, r.bytes.length])).toEqual([
      [0x40, 16],
      [0x50, 4],
    ]);
  });
});
