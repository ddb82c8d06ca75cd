import { describe, expect, it } from "vitest";
import {
  noPackNote,
  chipMenu,
  ENGINE_TEXT,
  flagDialog,
  flagText,
  madeVariantNotice,
  newVariantEntry,
  refusedFlag,
  removeDialog,
  SCRATCH_TEXT,
  toolOnVariant,
  trailTarget,
  variantBase,
  variantChip,
  type VariantsInfo,
} from "./worldEditVariants";

const names = (f: number) => (f === 0x1a0 ? "Gate opened" : null);
const base: VariantsInfo = { supported: true, capacity: 16, used: 2, chunk: 39, this: null, variants: [{ variant: 1400, flag: 0x1a0 }, { variant: 1401, flag: 0x041 }] };
const onVariant: VariantsInfo = { ...base, this: { variant: 1400, flag: 0x1a0 } };

describe("flags of a variant", () => {
  it.each<[number, string]>([
    [0x1a0, "0x1A0 · Gate opened"],
    [0x041, "0x041"],
    [5, "0x005"],
  ])("flag %i reads %s", (flag, want) => expect(flagText(flag, names)).toBe(want));

  it.each<[number, string | null]>([
    [0x000, SCRATCH_TEXT],
    [0x020, SCRATCH_TEXT],
    [0x03f, SCRATCH_TEXT],
    [0x040, null],
    [0x0ef, null],
    [0x0f0, ENGINE_TEXT],
    [0x0f5, ENGINE_TEXT],
    [0x0ff, ENGINE_TEXT],
    [0x100, null],
  ])("flag %i refused with %s", (flag, want) => expect(refusedFlag(flag)).toBe(want));
});

describe("the variants chip and its menu", () => {
  it.each<[string, VariantsInfo | null, { label: string; tip: string } | null]>([
    ["no reply hides it", null, null],
    ["no variants hides it", { ...base, variants: [] }, null],
    ["a base with two", base, { label: "2 variants", tip: "Versions of this chunk the story switches to" }],
    ["a base with one", { ...base, variants: [base.variants[0]] }, { label: "1 variant", tip: "Versions of this chunk the story switches to" }],
    ["a variant", onVariant, { label: "while 0x1A0", tip: "Shown in place of chunk 39 while flag 0x1A0 · Gate opened is set" }],
  ])("%s", (_, info, want) => expect(variantChip(info, names)).toEqual(want));

  it("lists the base and the variants, the open one off, with the base's actions", () => {
    expect(chipMenu(base, 39, false, names)).toEqual([
      { kind: "heading", text: "Story variants · chunk 39" },
      { kind: "open", chunk: 39, label: "Chunk 39", note: "open", disabled: true },
      { kind: "open", chunk: 1400, label: "Chunk 1400", note: "while 0x1A0 · Gate opened", disabled: false },
      { kind: "open", chunk: 1401, label: "Chunk 1401", note: "while 0x041", disabled: false },
      { kind: "separator" },
      { kind: "action", action: "new", label: "New variant of chunk 39…", why: null },
    ]);
  });

  it("on a variant offers the base and the flag and remove actions", () => {
    const m = chipMenu(onVariant, 1400, false, names);
    expect(m[1]).toEqual({ kind: "open", chunk: 39, label: "Chunk 39", note: "while no flag is set", disabled: false });
    expect(m[2]).toEqual({ kind: "open", chunk: 1400, label: "Chunk 1400", note: "open", disabled: true });
    expect(m.slice(-2)).toEqual([
      { kind: "action", action: "flag", label: "Change its flag…", why: null },
      { kind: "action", action: "remove", label: "Remove this variant…", why: null },
    ]);
  });

  it.each<[string, VariantsInfo, boolean, string | null]>([
    ["read-only base", base, true, "The project is read-only"],
    ["unsupported base", { ...base, supported: false }, false, "Needs a Brimvale 1.2 base"],
    ["read-only variant", onVariant, true, "The project is read-only"],
  ])("%s: actions off", (_, info, ro, why) => {
    const last = chipMenu(info, info.this?.variant ?? 39, ro).at(-1);
    expect(last && last.kind === "action" ? last.why : "none").toBe(why);
  });
});

describe("the Chunk geometry menu's variant entry", () => {
  it.each<[string, Parameters<typeof newVariantEntry>[0], { why: string | null; note: string | null }]>([
    ["a supported base", { readOnly: false, supported: true, newArea: false }, { why: null, note: null }],
    ["an unsupported base", { readOnly: false, supported: false, newArea: false }, { why: "Needs a Brimvale 1.2 base", note: "Needs a Brimvale 1.2 base" }],
    ["a new area carries no base note", { readOnly: false, supported: false, newArea: true }, { why: "A new area has no variants", note: null }],
    ["a new area on a supported base", { readOnly: false, supported: true, newArea: true }, { why: "A new area has no variants", note: null }],
    ["read-only", { readOnly: true, supported: true, newArea: false }, { why: "The project is read-only", note: null }],
    ["a variant", { readOnly: false, supported: true, newArea: true, variantOf: 39 }, { why: "Variants are made from chunk 39", note: null }],
  ])("%s", (_, o, want) => expect(newVariantEntry(o)).toEqual(want));
});

describe("the flag dialog", () => {
  const nw = { kind: "new", base: 39 } as const;
  const change = { kind: "change", base: 39, variant: 1400, flag: 0x1a0 } as const;

  it("words a new variant and a change", () => {
    expect(flagDialog(nw, null, false)).toEqual({
      title: "New variant of chunk 39",
      text: "While the flag is set, the game reads chunk 39's ground, buildings and walk heights from a copy you edit here. Its actors, doors and scenes stay on chunk 39.",
      note: "The game switches at the next warp, field entry or battle's end. To switch in place, set the flag in a scene, then warp to chunk 39 where the Knight stands.",
      confirm: "Make the variant",
      refusal: null,
      why: "Pick a flag",
    });
    const c = flagDialog(change, 0x1a0, false);
    expect([c.title, c.text, c.confirm, c.why]).toEqual([
      "Chunk 1400: when it shows",
      "While the flag is set, the game reads chunk 39's ground, buildings and walk heights from chunk 1400. Its actors, doors and scenes stay on chunk 39.",
      "Use this flag",
      null,
    ]);
  });

  it.each<[string, number | null, boolean, string | null, string | null]>([
    ["0x020 is scratch and keeps the button off", 0x020, false, SCRATCH_TEXT, SCRATCH_TEXT],
    ["0x0F5 is the engine's", 0x0f5, false, ENGINE_TEXT, ENGINE_TEXT],
    ["0x040 is accepted", 0x040, false, null, null],
    ["no flag", null, false, null, "Pick a flag"],
    ["sending", 0x040, true, null, "Sending"],
  ])("%s", (_, flag, sending, refusal, why) => {
    const v = flagDialog(nw, flag, sending);
    expect([v.refusal, v.why]).toEqual([refusal, why]);
  });

  it("words the remove dialog and the notice", () => {
    expect(removeDialog(1400, 39)).toEqual({
      title: "Remove chunk 1400?",
      text: "Chunk 39 stops switching to it, and the copy goes with everything built on it. Chunk 39 itself doesn't change.",
      confirm: "Remove chunk 1400",
    });
    expect(madeVariantNotice(1400, 39, 0x1a0, names)).toEqual({
      title: "Made chunk 1400",
      body: "A copy of chunk 39, shown in its place while 0x1A0 · Gate opened is set. Change its ground and buildings here.",
    });
  });
});

describe("tools and the breadcrumb on a variant", () => {
  it.each<[string, Parameters<typeof toolOnVariant>, string]>([
    ["move becomes select", ["move", 39], "select"],
    ["walk becomes select", ["walk", 39], "select"],
    ["ground becomes select", ["ground", 39], "select"],
    ["height stays", ["height", 39], "height"],
    ["pieces stay", ["pieces", 39], "pieces"],
    ["a base keeps move", ["move", null], "move"],
  ])("%s", (_, args, want) => expect(toolOnVariant(...args)).toBe(want));

  it.each<[string, number, number | null, number | null]>([
    ["a variant goes to its base", 1400, 39, 39],
    ["a chunk of the game to itself", 39, null, 39],
    ["a new area to none", 1330, null, null],
  ])("%s", (_, chunk, of, want) => expect(trailTarget(chunk, of)).toBe(want));

  it("reads the base from the reply", () => {
    expect([variantBase(null), variantBase(base), variantBase(onVariant)]).toEqual([null, null, 39]);
  });
});

describe("the note of a chunk without actors of its own", () => {
  it.each<[string, number | null, number | null, "list" | "inspector", string | null]>([
    ["a chunk with a pack", 7, null, "list", null],
    ["no pack, in the list", null, null, "list", "No NPC pack is listed for chunk 330. The game keeps the pack of the chunk the Knight came from."],
    ["no pack, in the inspector", null, null, "inspector", "No NPC pack is listed for chunk 330."],
    ...(["list", "inspector"] as const).map(
      (where) =>
        [`a variant, in the ${where}`, null, 2, where, "Chunk 330 stands in for chunk 2 while its flag is set. Its actors, doors and scenes are chunk 2's: edit them there."] as [
          string,
          number | null,
          number | null,
          "list" | "inspector",
          string,
        ],
    ),
  ])("%s", (_, pack, variantOf, where, want) => {
    expect(noPackNote(330, pack, variantOf, where)).toBe(want);
  });
});
