import { describe, expect, it } from "vitest";
import { EUROPE, JAPAN, USA } from "../data/releases";
import { readOnlyText, workRelease } from "./readOnly";

describe("read-only work", () => {
  it("asks the project's serial before the open disc", () => {
    expect(workRelease("SLES-01793", "usa")).toBe(EUROPE);
    expect(workRelease("slps01531", null)).toBe(JAPAN);
    expect(workRelease("UNKNOWN-1", "eu")).toBe(EUROPE);
    expect(workRelease(null, "usa")).toBe(USA);
    expect(workRelease(undefined, null)).toBeNull();
  });

  it("words the notice", () => {
    expect(readOnlyText(JAPAN)).toEqual({
      title: "Knight & Baby (Japan) is read-only.",
      body: "Tarnwick edits and builds the USA release only, for now.",
    });
    expect(readOnlyText(EUROPE, "Browse the files freely.").body).toBe(
      "Tarnwick edits and builds the USA release only, for now. Browse the files freely.",
    );
  });
});
