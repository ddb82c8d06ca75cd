import { describe, expect, it } from "vitest";
import { deepEqual } from "./jsonEqual";

describe("equal JSON values", () => {
  it.each([
    ["nested arrays and objects", { a: [1, { b: 2 }] }, { a: [1, { b: 2 }] }, true],
    ["other keys", { a: 1 }, { b: 1 }, false],
    ["the same items in another order", [1, 2], [2, 1], false],
    ["undefined under other keys", { a: undefined }, { b: undefined }, false],
    ["an array is not an object of its indexes", [1], { 0: 1 }, false],
  ])("%s", (_, a, b, same) => expect(deepEqual(a, b)).toBe(same));
});
