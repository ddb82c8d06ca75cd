import { RETAIL_USA_TABLE } from "../data/retailUsaTable.placeholder";
import { rowId, subTableRows } from "../data/subTables";
import type { FileEntryRow, FsTable } from "../ipc/types";

/** A USA-shaped file table for tests, laid out like the retail one (aliases found by shared extents). */
export function usaTable(edit: (extents: { lba: number; sectors: number }[]) => void = () => {}): FsTable {
  const subTables = subTableRows(false);
  const extents = RETAIL_USA_TABLE.map(([lba, sectors]) => ({ lba, sectors }));
  edit(extents);
  const groups = new Map<string, number[]>();
  extents.forEach((e, i) => {
    if (e.sectors > 0) groups.set(`${e.lba}:${e.sectors}`, [...(groups.get(`${e.lba}:${e.sectors}`) ?? []), i]);
  });
  const entries: FileEntryRow[] = extents.map((extent, global) => {
    const row = subTables.find((r) => global >= r.first && global < r.first + r.count)!;
    const index = global - row.first;
    const group = extent.sectors > 0 ? groups.get(`${extent.lba}:${extent.sectors}`)! : [];
    return {
      global,
      kind: row.kind,
      index,
      id: rowId(row, index),
      raw: [0, 0, 0, 0, 0, 0, 0, 0],
      msf: [0, 2, 0],
      extent,
      aliases: group.filter((g) => g !== global),
      exeOffset: 0x41b04 + 8 * global,
      vaddr: 0x801b4304 + 8 * global,
    };
  });
  const lastLba = extents.reduce((m, e) => (e.sectors > 0 ? Math.max(m, e.lba + e.sectors) : m), 0);
  return { release: "usa", subTables, entries, uniqueFiles: groups.size, aliasEntries: 493 - 1 - groups.size, lastLba };
}
