import { describe, expect, it } from "vitest";
import { DEFAULT_GAMEPAD, DEFAULT_KEYS, PAD_BUTTONS, rebind } from "./padButtons";
import { BUTTON_LABELS, gamepadLabel, padHardwareLabel, statusSections, walkBanner, NO_VIEW_STATS, type PlayStatus, type WalkInfo } from "./play";

const walk = (areas: number[]): WalkInfo => ({ name: "Mill house", areas, pack: 70, doors: 1, spots: 2, problems: [], notes: [] });

describe("the play controls and banners", () => {
  it("swaps a binding another button had, and keeps the rest", () => {
    const cases: { button: string; value: string; changed: Record<string, string> }[] = [
      { button: "cross", value: "KeyC", changed: { cross: "KeyC", circle: "KeyX" } },
      { button: "start", value: "KeyP", changed: { start: "KeyP" } },
      { button: "up", value: "ArrowUp", changed: {} },
    ];
    for (const c of cases) {
      expect(rebind(DEFAULT_KEYS, c.button, c.value)).toEqual({ ...DEFAULT_KEYS, ...c.changed });
    }
    expect(rebind(DEFAULT_GAMEPAD, "l1", "south")).toEqual({ ...DEFAULT_GAMEPAD, l1: "south", cross: "leftShoulder" });
  });

  it("labels every button, gamepad button and pad", () => {
    for (const b of PAD_BUTTONS) expect(BUTTON_LABELS[b.name], b.name).toBeDefined();
    expect(PAD_BUTTONS.map((b) => BUTTON_LABELS[b.name].glyph).join(" ")).toBe("↑ ↓ ← → ✕ ○ □ △ L1 R1 L2 R2 START SELECT");
    expect(Object.values(DEFAULT_GAMEPAD).map(gamepadLabel)).toEqual([
      "D-pad ↑", "D-pad ↓", "D-pad ←", "D-pad →", "A / ✕", "B / ○", "X / □", "Y / △",
      "LB / L1", "RB / R1", "LT / L2", "RT / R2", "Menu / Options", "View / Share",
    ]);
    expect([gamepadLabel("home"), gamepadLabel("leftStick"), gamepadLabel(""), gamepadLabel("paddle1")]).toEqual(["Home", "Left stick press", "—", "paddle1"]);
    expect(padHardwareLabel(0x54c, 0x9cc)).toBe("054c:09cc");
    expect(padHardwareLabel(0x45e, null)).toBeNull();
  });

  it("says where the house walk is", () => {
    expect(walkBanner(walk([1400]))).toBe("Walking Mill house in area 1400. It isn't in the project: Sync project keeps it, Leave takes the Knight back.");
    expect(walkBanner(walk([1400, 1401, 1402]))).toBe(
      "Walking Mill house in area 1400, its inside in 1401, 1402. It isn't in the project: Sync project keeps it, Leave takes the Knight back.",
    );
  });

  it("shows the Webview section as the Play window's while undocked", () => {
    const s = { running: true, stats: null } as unknown as PlayStatus;
    const rows = (undocked: boolean) => statusSections({ ...s, chunk: null, knight: null, field: null, sectors: 0, patched: 0, reads: 0, patchedReads: 0, views: 0 } as PlayStatus, NO_VIEW_STATS, new Date(), undocked).find((x) => x.title === "Webview")!.rows;
    expect(rows(true)).toEqual([{ label: "Picture", value: "in the Play window" }]);
    expect(rows(false).map((r) => r.label)).toEqual(["Received", "Shown", "Skipped · late", "Buffer", "IPC latency", "Draw", "Bandwidth"]);
  });
});
