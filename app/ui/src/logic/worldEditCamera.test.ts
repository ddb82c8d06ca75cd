import { describe, expect, it } from "vitest";
import type { EditEntry } from "./editLog";
import { captureLine, captureOpacity, cameraCaption, editorCamera, editsNotPushed, noCaptureText, pushIds, pushReason } from "./worldEditCamera";

const still = "blob:capture";
const idle = { running: false, chunk: null };

describe("the World editor's game camera", () => {
  it.each<[string, { running: boolean; chunk: number | null }, string | null, number, string, number]>([
    ["the game runs here", { running: true, chunk: 2 }, still, 3, "live", 1],
    ["a capture the page's edits are all in", idle, still, 0, "after push", 1],
    ["a capture missing one edit, dimmed", idle, still, 1, "1 edit not in emulator", 0.45],
    ["a capture missing three edits, dimmed", idle, still, 3, "3 edits not in emulator", 0.45],
    ["no capture", idle, null, 2, "updates on push", 1],
  ])("%s", (_, game, capture, notPushed, caption, opacity) => {
    const camera = editorCamera(2, game, capture, notPushed);
    expect(cameraCaption(camera)).toBe(caption);
    expect(captureOpacity(camera)).toBe(opacity);
  });
  it("a game on another chunk is live, away from this one; a capture shows only without a running game", () => {
    expect(editorCamera(2, { running: true, chunk: 39 }, still, 0)).toEqual({ kind: "live", away: 39 });
    expect(editorCamera(2, { running: true, chunk: null }, null, 0)).toEqual({ kind: "live", away: null });
    expect(editorCamera(2, idle, still, 0)).toEqual({ kind: "capture", url: still, notPushed: 0 });
  });
  it("the large view's texts", () => {
    expect(captureLine({ notPushed: 0 })).toBe("Captured from PCSX-Redux after the last push");
    expect(captureLine({ notPushed: 2 })).toBe("Captured from PCSX-Redux after the last push · 2 edits not in emulator");
    expect(noCaptureText(7)).toBe("There is no capture of chunk 7. Connect the emulator and push to see it through the field camera.");
  });
});

describe("edits not in the emulator", () => {
  const e = (label: string) => ({ kind: "local", label }) as unknown as EditEntry;
  const [a, b, c] = [e("a"), e("b"), e("c")];
  it.each<[string, EditEntry[], number, EditEntry[] | null, number]>([
    ["never pushed: every edit in force", [a, b, c], 2, null, 2],
    ["pushed with everything in force", [a, b], 2, [a, b], 0],
    ["one edit made after the push", [a, b, c], 3, [a, b], 1],
    ["a pushed edit undone", [a, b], 1, [a, b], 1],
    ["a pushed edit undone and another made", [a, c], 2, [a, b], 2],
    ["undone past the push, redone: the same entries", [a, b], 2, [a, b], 0],
  ])("%s", (_, ops, cursor, pushed, want) => {
    expect(editsNotPushed({ ops, cursor }, pushed)).toBe(want);
  });
});

describe("pushing the chunk", () => {
  it("sends the chunk and its pack", () => {
    expect(pushIds(2, 7)).toEqual(["chunk/2", "npc/7"]);
    expect(pushIds(330, null)).toEqual(["chunk/330"]);
  });
  it.each<[string, { attached: boolean; readOnly: boolean; pushing: boolean }, string | null]>([
    ["connected", { attached: true, readOnly: false, pushing: false }, null],
    ["no emulator", { attached: false, readOnly: false, pushing: false }, "Connect to PCSX-Redux from the emulator chip in the title bar to push this chunk"],
    ["read-only", { attached: true, readOnly: true, pushing: false }, "The project is read-only"],
    ["a push under way", { attached: true, readOnly: false, pushing: true }, "Pushing…"],
  ])("%s", (_, o, want) => {
    expect(pushReason(o)).toBe(want);
  });
});
