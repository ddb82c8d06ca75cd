import { describe, expect, it } from "vitest";
import { nextProjectName } from "./projectName";
import { splashAt, SPLASH_TOTAL_MS } from "./splash";

describe("splash schedule", () => {
  it("runs the stages with their weights and keeps the last text", () => {
    expect(splashAt(0)).toEqual({ text: "Loading settings…", fraction: 0 });
    expect(splashAt(110).fraction).toBeCloseTo(0.025);
    expect(splashAt(220 + 360)).toMatchObject({ text: "Loading the symbol map…" });
    expect(splashAt(220 + 360).fraction).toBeCloseTo(0.325);
    expect(splashAt(1300).text).toBe("Looking for PCSX-Redux…");
    expect(splashAt(SPLASH_TOTAL_MS - 1).text).toBe("Looking for PCSX-Redux…");
    expect(splashAt(SPLASH_TOTAL_MS)).toEqual({ text: "Looking for PCSX-Redux…", fraction: 1 });
    let last = 0;
    for (let t = 0; t <= SPLASH_TOTAL_MS + 50; t += 7) {
      const f = splashAt(t).fraction;
      expect(f).toBeGreaterThanOrEqual(last);
      last = f;
    }
  });
});

describe("nextProjectName", () => {
  it("takes the first free name, ignoring case", () => {
    expect(nextProjectName([])).toBe("Guardian's Crusade");
    expect(nextProjectName(["GUARDIAN'S CRUSADE", "guardian's crusade 3"])).toBe("Guardian's Crusade 2");
    expect(nextProjectName(["Guardian's Crusade", "Guardian's Crusade 2"])).toBe("Guardian's Crusade 3");
  });
});
