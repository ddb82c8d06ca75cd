import { describe, expect, it } from "vitest";
import { nextSort, readLayout, sortRows, writeLayout, type SortKey } from "./listTable";

describe("sortRows", () => {
  const sort = (keys: SortKey[], dir: "asc" | "desc") => sortRows(keys.map((k, i) => ({ k, i })), (r) => r.k, dir).map((r) => r.k);

  it("puts rows without a key last in either direction", () => {
    expect(sort(["b", null, "a", "", undefined, "c"], "asc")).toEqual(["a", "b", "c", null, "", undefined]);
    expect(sort(["b", null, "a", "c"], "desc")).toEqual(["c", "b", "a", null]);
  });

  it("compares numbers by value, booleans false first, and text numeric-aware without case or accents", () => {
    expect(sort([10, 9, 100, 0], "asc")).toEqual([0, 9, 10, 100]);
    expect(sort([true, false, true], "asc")).toEqual([false, true, true]);
    expect(sort(["Project 10", "project 9", "Élan", "apple"], "asc")).toEqual(["apple", "Élan", "project 9", "Project 10"]);
  });

  it("keeps the list order of equal keys", () => {
    const rows = [
      { k: "a", i: 0 },
      { k: "A", i: 1 },
      { k: "á", i: 2 },
    ];
    expect(sortRows(rows, (r) => r.k, "desc").map((r) => r.i)).toEqual([0, 1, 2]);
  });
});

describe("table layout", () => {
  it("cycles a column ascending, descending, unsorted", () => {
    expect(nextSort(undefined, "disc")).toEqual({ id: "disc", dir: "asc" });
    expect(nextSort({ id: "disc", dir: "asc" }, "disc")).toEqual({ id: "disc", dir: "desc" });
    expect(nextSort({ id: "disc", dir: "desc" }, "disc")).toBeUndefined();
    expect(nextSort({ id: "disc", dir: "desc" }, "opened")).toEqual({ id: "opened", dir: "asc" });
  });

  it("reads back what it wrote and ignores what it can't read", () => {
    const layout = { s: { id: "changes", dir: "desc" as const }, w: { disc: 250 } };
    expect(writeLayout(layout)).toBe('{"s":{"id":"changes","dir":"desc"},"w":{"disc":250}}');
    expect(readLayout(writeLayout(layout))).toEqual(layout);
    expect(writeLayout({ w: {} })).toBe('{"w":{}}');
    for (const bad of [null, "", "{", "[]", "42", '{"s":{"id":1,"dir":"up"},"w":{"disc":"wide"}}']) {
      expect(readLayout(bad)).toEqual({ w: {} });
    }
    // Widths never go below the minimum.
    expect(readLayout('{"w":{"disc":5}}')).toEqual({ w: { disc: 32 } });
    // The column chooser's picks and columns turned off; anything but ids is dropped.
    const chosen = { w: {}, c: ["alias", "cap"], x: ["name"] };
    expect(writeLayout(chosen)).toBe('{"w":{},"c":["alias","cap"],"x":["name"]}');
    expect(readLayout(writeLayout(chosen))).toEqual(chosen);
    expect(readLayout('{"w":{},"c":["alias",3,null],"x":"name"}')).toEqual({ w: {}, c: ["alias"] });
  });
});
