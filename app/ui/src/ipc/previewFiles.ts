import { USA_REGIONS } from "../logic/overview";
import type { IsoDirEntry } from "./buildTypes";
import type { DiscSummary, FsTable } from "./types";

// Sample answers of the Files page's read commands for the preview back end.

/** The root directory of a retail disc: SYSTEM.CNF, the executable and the 13 empty region folders. */
export function sampleIsoRoot(summary: DiscSummary): IsoDirEntry[] {
  return [
    { name: "SYSTEM.CNF", lba: 23, size: 68, isDir: false },
    { name: summary.release.exeName, lba: summary.exeLba, size: summary.exeSize, isDir: false },
    ...USA_REGIONS.map(([name, , lba]) => ({ name, lba, size: 2048, isDir: true })),
  ];
}

const words = (values: number[], len: number) => {
  const out = new Uint8Array(len);
  const view = new DataView(out.buffer);
  values.forEach((v, i) => i * 4 + 4 <= len && view.setUint32(i * 4, v, true));
  for (let i = values.length * 4; i < len; i++) out[i] = (i * 37 + 11) & 0xff;
  return out;
};

/** Bytes of a table entry with a plausible offset header for its kind. */
export function sampleRead(table: FsTable, global: number, offset: number, len: number): number[] {
  const e = table.entries.find((x) => x.global === global);
  if (!e) throw { code: "TABLE_UNKNOWN_ENTRY", message: `unknown file-table index ${global}` };
  const size = e.extent.sectors * 2048;
  if (offset >= size) return [];
  const count = Math.min(len, size - offset, 0x100000);
  const headers: Record<string, number[]> = {
    npc: [0x28, 0x1c40, 0x8],
    toy: [0x20, 0x840, 0x1200, 0x1a00, 0x2400, 0x3000, 0x4000, 0x9000],
    enemy: [0x1c, 0x600, 0xa00, 0x1400, 0x5400, 0x6000, 0x7a00],
    knight: [0x10, 0x800, 0x2000, 0x6000],
    pb: [0x18, 0x600, 0xc00, 0x1400, 0x2000, 0x5000],
    bgm: [0x8, 0x1000],
  };
  const head = offset === 0 ? (headers[e.kind] ?? []) : [];
  return [...words(head.filter((v) => v < size), count)];
}
