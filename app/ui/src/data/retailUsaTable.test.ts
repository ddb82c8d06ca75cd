import { describe, expect, it } from "vitest";
import { USA } from "./releases";
import { RETAIL_USA_TABLE } from "./retailUsaTable.placeholder";

describe("retail USA file table", () => {
  it("agrees with the USA release facts", () => {
    expect(RETAIL_USA_TABLE).toHaveLength(USA.tableEntries);
    const withSectors = RETAIL_USA_TABLE.filter(([, sectors]) => sectors > 0);
    expect(new Set(withSectors.map(([lba, s]) => `${lba}:${s}`)).size).toBe(USA.uniqueFiles);
    expect(Math.max(...withSectors.map(([lba, s]) => lba + s))).toBe(USA.lastLba);
    expect(RETAIL_USA_TABLE[14]).toEqual([0, 0]);
  });
});
