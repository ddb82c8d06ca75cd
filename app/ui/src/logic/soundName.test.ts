import { describe, expect, it } from "vitest";
import { renamedTo } from "./soundName";

describe("renaming an added sound", () => {
  it.each([
    [null, "", null],
    [null, "   ", null],
    ["Chime", "Chime ", null],
    [null, " Chime", "Chime"],
    ["Chime", "Bell", "Bell"],
    ["Chime", "  ", ""],
  ])("named %j, typed %j: sends %j", (name, typed, want) => {
    expect(renamedTo(name, typed)).toBe(want);
  });
});
