import { describe, expect, it } from "vitest";
import { deepEqual, mergeByField } from "./merge";

describe("laying the user's unsaved values over an outside change", () => {
  const base = { name: "Foe", hp: 10, drops: [1, 2], stats: { atk: 1, def: 2 } };
  it.each([
    ["the user changed nothing: the outside value", { ...base }, { ...base, hp: 20 }, { ...base, hp: 20 }, []],
    ["the user changed one field, the outside another: both", { ...base, hp: 11 }, { ...base, name: "Agent" }, { ...base, hp: 11, name: "Agent" }, []],
    ["both changed the same field alike: no clash", { ...base, hp: 11 }, { ...base, hp: 11 }, { ...base, hp: 11 }, []],
    ["both changed the same field apart: the user's, one clash", { ...base, hp: 11 }, { ...base, hp: 99 }, { ...base, hp: 11 }, [{ path: ["hp"], mine: 11, theirs: 99 }]],
    ["an array is one value", { ...base, drops: [1, 3] }, { ...base, drops: [2, 2] }, { ...base, drops: [1, 3] }, [{ path: ["drops"], mine: [1, 3], theirs: [2, 2] }]],
    ["nested objects merge key by key", { ...base, stats: { atk: 5, def: 2 } }, { ...base, stats: { atk: 1, def: 7 } }, { ...base, stats: { atk: 5, def: 7 } }, []],
    ["a key only the user added stays", { ...base, split: true }, { ...base, hp: 3 }, { ...base, hp: 3, split: true }, []],
  ])("%s", (_, mine, theirs, value, clashes) => {
    expect(mergeByField<Record<string, unknown>>(base, mine, theirs)).toEqual({ value, clashes });
  });

  it("a typed-back value counts as unchanged and takes the outside value", () => {
    expect(mergeByField("retail", "retail", "agent")).toEqual({ value: "agent", clashes: [] });
    expect(mergeByField("retail", "mine", "agent")).toEqual({ value: "mine", clashes: [{ path: [], mine: "mine", theirs: "agent" }] });
  });

  it("compares JSON values deeply", () => {
    expect(deepEqual({ a: [1, { b: 2 }] }, { a: [1, { b: 2 }] })).toBe(true);
    expect(deepEqual({ a: 1 }, { b: 1 })).toBe(false);
    expect(deepEqual([1, 2], [2, 1])).toBe(false);
    expect(deepEqual({ a: undefined }, { b: undefined })).toBe(false);
  });
});
