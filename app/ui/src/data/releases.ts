import type { ReleaseId } from "../ipc/types";

/** Bytes in one raw CD sector. */
export const RAW_SECTOR_BYTES = 2352;

/** The pages' own facts about the three releases of the game. */
export interface ReleaseFacts {
  id: ReleaseId;
  title: string;
  game: string;
  region: string;
  serial: string;
  exe: string;
  crc32: string;
  dump: string;
  sectors: number;
  tableEntries: number;
  /** The file table's byte offset in the executable; shown only. */
  tableOffset: string;
  uniqueFiles: number;
  /** The last sector a retail file reaches. */
  lastLba: number;
  savePrefix: string;
  editable: boolean;
  bytes: number;
}

function release(facts: Omit<ReleaseFacts, "bytes">): ReleaseFacts {
  return { ...facts, bytes: facts.sectors * RAW_SECTOR_BYTES };
}

export const USA = release({
  id: "usa",
  title: "Guardian's Crusade (USA)",
  game: "Guardian's Crusade",
  region: "USA",
  serial: "SLUS-00811",
  exe: "SLUS_008.11",
  crc32: "cdc72c62",
  dump: "Redump",
  sectors: 185985,
  tableEntries: 493,
  tableOffset: "0x41B04",
  uniqueFiles: 488,
  lastLba: 185835,
  savePrefix: "BASLUSP00811KNIGHT",
  editable: true,
});

export const EUROPE = release({
  id: "eu",
  title: "Guardian's Crusade (Europe)",
  game: "Guardian's Crusade",
  region: "Europe",
  serial: "SLES-01793",
  exe: "SLES_017.93",
  crc32: "b1a3672f",
  dump: "Trurip",
  sectors: 186066,
  tableEntries: 493,
  tableOffset: "0x41E1C",
  uniqueFiles: 488,
  lastLba: 185916,
  savePrefix: "BESLES-01793KNIGHT",
  editable: false,
});

export const JAPAN = release({
  id: "jp",
  title: "Knight & Baby (Japan)",
  game: "Knight & Baby",
  region: "Japan",
  serial: "SLPS-01531",
  exe: "SLPS_015.31",
  crc32: "de78f968",
  dump: "Redump",
  sectors: 172194,
  tableEntries: 491,
  tableOffset: "0x42750",
  uniqueFiles: 490,
  lastLba: 172044,
  savePrefix: "BISLPS-01531KNIGHT",
  editable: false,
});

export const RELEASES: readonly ReleaseFacts[] = [USA, EUROPE, JAPAN];

export function releaseById(id: string | null | undefined): ReleaseFacts | undefined {
  return RELEASES.find((r) => r.id === id);
}

export function releaseByCrc32(crc: string): ReleaseFacts | undefined {
  const key = crc.toLowerCase();
  return RELEASES.find((r) => r.crc32 === key);
}

export function releaseByExe(name: string): ReleaseFacts | undefined {
  const key = name.toUpperCase();
  return RELEASES.find((r) => r.exe === key);
}

/** Serials compare with their first hyphen removed; the given one is upper-cased. */
export function releaseBySerial(serial: string): ReleaseFacts | undefined {
  const key = serial.replace("-", "").toUpperCase();
  return RELEASES.find((r) => r.serial.replace("-", "") === key);
}

/** "SLUS_008.11, SLES_017.93 or SLPS_015.31". */
export function exeNameList(): string {
  const names = RELEASES.map((r) => r.exe);
  return `${names.slice(0, -1).join(", ")} or ${names[names.length - 1]}`;
}
