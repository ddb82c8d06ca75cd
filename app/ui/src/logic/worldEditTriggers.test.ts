import { describe, expect, it } from "vitest";
import { dragLabel, type TriggerItem, type TriggerRow } from "./worldEdit";
import { gateText, hotspotCard, hotspotName, hotspotRuns, hoverCard, recordLabel, recordPlace, rungSummary, triggerCount } from "./worldEditTriggers";

function row(kind: TriggerRow["kind"], over: Partial<TriggerRow> = {}): TriggerRow {
  return { kind, at: 0x120, x: 10, z: -20, retail: null, added: null, ...over };
}
function item(r: TriggerRow, active = true, flag = 0): TriggerItem {
  return { at: r.at, kind: r.kind, pos: { x: r.x, z: r.z }, retail: { x: r.x, z: r.z }, record: r, active, flag, pass: 1, group: 0x100, rung: 0 };
}
const ferro = { slot: 5, name: "Ferro", party: false, object: false, home: 2, script: 0x8c };

describe("trigger texts", () => {
  it.each([
    [row("talk", { actor: 5, target: ferro }), "Talk trigger", "Talk trigger (Ferro)"],
    [row("talk", { actor: 7 }), "Talk trigger", "Talk trigger (actor 07)"],
    [row("door", { to: 40 }), "Door → chunk 40", "Door → chunk 40"],
    [row("set", { flag: 0x20 }), "Set flag 0x020", "Flag 0x020 set trigger"],
    [row("set", { flag: 253 }), "Clear flags 0–63", "Flag 0x0FD set trigger"],
    [row("clear", { flag: 0xf5 }), "Clear flag 0x0F5", "Flag 0x0F5 clear trigger"],
    [row("other", { typ: 3 }), "Trigger type 3", "Trigger"],
  ])("%o reads %s and moves as %s", (r, label, drag) => {
    expect(recordLabel(item(r))).toBe(label);
    expect(dragLabel(item(r))).toBe(drag);
  });

  it.each([
    [0, 1, "always"],
    [0, 2, "otherwise"],
    [0x40, 2, "if flag 0x040"],
    [512, 1, "never (512)"],
  ])("flag %i in a group of %i rungs reads %s", (flag, rungs, want) => expect(gateText(flag, rungs)).toBe(want));

  it("places read D+0x and four digits", () => expect(recordPlace(0x8c)).toBe("D+0x008C"));

  it.each([
    [(3 << 16) | 18, "nested script 18"],
    [26, "field state 0x1a"],
  ])("a script hotspot of code %i runs %s", (code, want) => expect(hotspotRuns(code)).toBe(want));

  it("hotspots are named by what they do", () => {
    const warp = { kind: "warp" as const, addr: 0x801a2b, x: 0, z: 0, index: 1, facing: 0, to: 39, tx: 5, tz: 6, flags: 0 };
    expect(hotspotName(warp)).toBe("Hard-coded warp → chunk 39");
    expect(hotspotName({ kind: "script", addr: 1, x: 0, z: 0, code: (3 << 16) | 18 })).toBe("Hard-coded hotspot · nested script 18");
    expect(hotspotCard(warp).line).toBe("EXE 0x801A2B · read-only · fires within ±0x40");
  });

  it("the hover card reads the gate, whether it fires and the place", () => {
    expect(hoverCard(item(row("talk", { actor: 5, target: ferro })), { x: 10, z: -20 }, "Chapter 1", 1)).toEqual({ title: "Talk · wakes Ferro", place: "x 10 · z -20", line: "always · fires now · D+0x0120" });
    expect(hoverCard(item(row("door", { to: 4, tx: 1, tz: 2 }), false, 0x40), { x: 0, z: 0 }, "Chapter 1", 2).line).toBe("if flag 0x040 · not active in Chapter 1 · D+0x0120");
  });

  it("a rung's summary counts its records by kind", () => {
    expect(rungSummary([])).toBe("no records (nothing fires)");
    expect(rungSummary([row("talk", { actor: 5, target: ferro }), row("talk", { actor: 6 }), row("door"), row("door"), row("set"), row("other")])).toBe("2 talk · Ferro, actor 06 · 2 doors · 1 flag op · 1 other");
  });

  it("the layer count leaves out taken-out records and counts hotspots as active", () => {
    const a = item(row("door"));
    const b = item(row("set"), false);
    const c = item(row("talk"));
    expect(triggerCount([{ item: a, at: a.pos }, { item: b, at: b.pos }, { item: c, at: { x: 28672, z: 28672 } }], 1)).toBe("2 of 3");
    expect(triggerCount([{ item: a, at: a.pos }], 0)).toBe("1");
  });
});
