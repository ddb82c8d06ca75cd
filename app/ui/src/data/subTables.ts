import type { SubTableRow } from "../ipc/types";

/** JSON names of the file kinds, by kind number (14 is a spare row). */
export const FILE_KIND_NAMES = [
  "movie", "null", "sys", "world", "ovr", "npc", "npcSnd", "fe", "bgm", "bf", "toy", "pb", "knight", "enemy", "spare",
] as const;

interface Plan {
  prefix: string;
  label: string;
  symbol: string;
  loadedTo: string;
  capSectors: number | null;
  /** First index and count for the USA and European tables. */
  a: [number, number];
  /** First index and count for the Japanese table. */
  b: [number, number];
}

const PLAN: Plan[] = [
  { prefix: "movie", label: "Movies", symbol: "D_801B4304", loadedTo: "streamed (OVR01 Fmv_DecodeFrameTask)", capSectors: null, a: [0, 14], b: [0, 11] },
  { prefix: "null", label: "Null entry", symbol: "—", loadedTo: "unused (00:02:00, 0 sectors)", capSectors: null, a: [14, 1], b: [11, 1] },
  { prefix: "sys", label: "System", symbol: "FileTable_CharacterPackets", loadedTo: "various loaders", capSectors: null, a: [15, 22], b: [12, 23] },
  { prefix: "world", label: "World archive", symbol: "FileTable_AreaOverlays[0]", loadedTo: "chunk slots 0x80010000 × 4", capSectors: null, a: [37, 1], b: [35, 1] },
  { prefix: "ovr", label: "Overlays", symbol: "FileTable_AreaOverlays[1..]", loadedTo: "overlay slots", capSectors: null, a: [38, 25], b: [36, 25] },
  { prefix: "npc", label: "NPC packs", symbol: "FileTable_NpcBin", loadedTo: "0x80111600", capSectors: 98, a: [63, 50], b: [61, 50] },
  { prefix: "npcsnd", label: "NPC sounds", symbol: "FileTable_NpcSpecialSound", loadedTo: "staging 0x80153000", capSectors: 64, a: [113, 9], b: [111, 9] },
  { prefix: "fe", label: "Field textures", symbol: "FileTable_ChunkTextureSets", loadedTo: "staging → VRAM (512,256)", capSectors: 64, a: [122, 57], b: [120, 57] },
  { prefix: "bgm", label: "Music", symbol: "FileTable_AreaBGM", loadedTo: "staging 0x80153000", capSectors: 64, a: [179, 61], b: [177, 61] },
  { prefix: "bf", label: "Arenas", symbol: "FileTable_BattleFieldGfx", loadedTo: "staging 0x80153000", capSectors: 64, a: [240, 48], b: [238, 48] },
  { prefix: "toy", label: "Zazizi Ruzs", symbol: "FileTable_LivingToy", loadedTo: "staging 0x80153000", capSectors: 64, a: [288, 73], b: [286, 73] },
  { prefix: "pb", label: "Baby forms", symbol: "FileTable_BabyForm", loadedTo: "0x80101800", capSectors: null, a: [361, 19], b: [359, 19] },
  { prefix: "knight", label: "Knight", symbol: "D_801B4EE4", loadedTo: "battle heap (ctx+0x54)", capSectors: null, a: [380, 1], b: [378, 1] },
  { prefix: "enemy", label: "Enemies", symbol: "FileTable_Enemy", loadedTo: "battle heap (ctx+0x54)", capSectors: null, a: [381, 112], b: [379, 112] },
];

/** The 14 sub-table rows of a release's file table: list A for USA and Europe, list B for Japan. */
export function subTableRows(japanese: boolean): SubTableRow[] {
  return PLAN.map((p, kind) => {
    const [first, count] = japanese ? p.b : p.a;
    return {
      kind: FILE_KIND_NAMES[kind],
      prefix: p.prefix,
      label: p.label,
      first,
      count,
      symbol: p.symbol,
      loadedTo: p.loadedTo,
      capSectors: p.capSectors,
    };
  });
}

/** The canonical id of a table row within its sub-table. */
export function rowId(row: SubTableRow, n: number): string {
  if (row.kind === "null") return "null";
  if (row.kind === "world") return "world";
  if (row.kind === "ovr") return `ovr/${n + 1}`;
  return `${row.prefix}/${n}`;
}
