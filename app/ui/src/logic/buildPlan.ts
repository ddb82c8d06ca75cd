import type { BuildBudget, BuildPlan, ManifestRow, PlanItem } from "../ipc/buildTypes";
import type { DiscSummary, FsTable } from "../ipc/types";
import { sentence } from "./errorText";

// The plan the pages show before a build: `build_plan`'s answer, or, when that
// call fails, the pages' own estimate from the file table and the staged sizes.

export const SECTOR = 2048;
export const RAW_SECTOR = 2336;
export const CHUNK_SECTORS = 125;
export const RELOCATION_START = 185985;
export const POSTGAP = 150;
export const CAPACITY = 333000;
const NEW_AREA_FIRST = 1328;
const NEW_AREA_LAST = 2499;

const NPC_CAP: BuildBudget = { sectors: 98, bytes: 98 * SECTOR, code: "BUDGET_NPC_CAP", label: "NPC pack loader cap", inference: false };
const STAGING_CAP: BuildBudget = { sectors: 64, bytes: 64 * SECTOR, code: "BUDGET_STAGING", label: "Staging buffer cap", inference: false };
const OVERLAY_CAP: BuildBudget = { sectors: 8, bytes: 8 * SECTOR, code: "BUDGET_SLOT", label: "Area overlay slot", inference: true };

const split = (id: string): [string, number | null] => {
  const at = id.indexOf("/");
  if (at < 0) return [id, null];
  const n = id.slice(at + 1);
  return [id.slice(0, at), /^\d+$/.test(n) ? Number(n) : null];
};

/** The loader cap that limits a file, by its id; null when it has none. */
export function loadCap(id: string): BuildBudget | null {
  const [kind, n] = split(id);
  switch (kind.toLowerCase()) {
    case "npc":
      return NPC_CAP;
    case "npcsnd":
    case "fe":
    case "bf":
    case "toy":
      return STAGING_CAP;
    case "bgm":
      return n === 57 ? null : STAGING_CAP;
    case "ovr":
      return n !== null && ((n >= 6 && n <= 22) || n === 25) ? OVERLAY_CAP : null;
    default:
      return null;
  }
}

/** A cap's short name: "NPC pack loader cap" → "npc pack loader cap". */
export function capShortName(label: string): string {
  return `${label.toLowerCase().replace(/ cap$/, "")} cap`;
}

export interface StagedSize {
  id: string;
  bytes: number;
}

const chunkOf = (id: string): number | null => {
  const m = /^chunk\/(\d+)$/.exec(id);
  return m ? Number(m[1]) : null;
};

/**
 * The pages' estimate of `build_plan` (postgap on): per staged file its
 * verdict, where it relocates, the sectors it needs and the bytes it leaves
 * unused in its last sector. A chunk over its 125-sector slot, or a file over
 * its loader cap, is blocked.
 */
export function estimateBuildPlan(
  table: FsTable,
  staged: readonly StagedSize[],
  sourceSectors: number,
  options: { included?: readonly string[] | null; exeLba?: number; postgap?: boolean } = {},
): BuildPlan {
  const byId = new Map(table.entries.map((e) => [e.id, e]));
  const world = byId.get("world");
  const included = options.included ? new Set(options.included) : null;
  const exeLba = options.exeLba ?? 24;

  const sortKey = (id: string): [number, number, string] => {
    if (id === "exe") return [0, 0, ""];
    const entry = byId.get(id);
    if (entry) return [1, entry.global, ""];
    const n = chunkOf(id);
    if (n !== null) return [1, world?.global ?? 37, String(n).padStart(10, "0")];
    return [2, 0, id];
  };
  const order = staged
    .map((s, i) => ({ s, i, k: sortKey(s.id) }))
    .sort((a, b) => a.k[0] - b.k[0] || a.k[1] - b.k[1] || (a.k[2] < b.k[2] ? -1 : a.k[2] > b.k[2] ? 1 : 0) || a.i - b.i);

  const items: PlanItem[] = order.map(({ s }) => {
    const entry = byId.get(s.id);
    const chunk = chunkOf(s.id);
    const raw = entry?.kind === "movie";
    const need = Math.ceil(s.bytes / (raw ? RAW_SECTOR : SECTOR));
    const cap = loadCap(s.id);
    const item: PlanItem = {
      id: s.id,
      global: entry?.global ?? (chunk !== null ? (world?.global ?? null) : null),
      chunk,
      included: included ? included.has(s.id) : true,
      verdict: "inPlace",
      refusal: null,
      bytes: s.bytes,
      lba: 0,
      alloc: 0,
      need,
      cap,
      newLba: null,
      entries: entry ? [entry.global, ...entry.aliases].sort((a, b) => a - b) : [],
      spare: s.id === "exe" || raw ? 0 : need * SECTOR - s.bytes,
      raw,
    };
    const block = (code: string, message: string) => {
      item.verdict = "blocked";
      item.refusal = { code, message, asset: s.id };
    };
    if (s.id === "exe") {
      item.lba = exeLba;
      item.alloc = need;
    } else if (chunk !== null) {
      item.lba = (world?.extent.lba ?? 0) + CHUNK_SECTORS * chunk;
      item.alloc = CHUNK_SECTORS;
      if (need > CHUNK_SECTORS) block("BUDGET_CHUNK", `${s.id} needs ${need} sectors; a chunk slot holds ${CHUNK_SECTORS}`);
    } else if (entry) {
      item.lba = entry.extent.lba;
      item.alloc = entry.extent.sectors;
      if (cap && need > cap.sectors) block(cap.code, `${s.id} needs ${need} sectors; the ${capShortName(cap.label)} is ${cap.sectors}`);
      else if (need > item.alloc) item.verdict = "relocate";
    } else {
      block("TABLE_UNKNOWN_ENTRY", `${s.id} isn't in the file table`);
    }
    return item;
  });

  const cursorStart = sourceSectors >= RELOCATION_START + 1 ? sourceSectors : RELOCATION_START;
  // New-area slots past the source's end are written where they lie, also below the cursor's start.
  let areaEnd = sourceSectors;
  for (const it of items) {
    if (it.included && it.verdict !== "blocked" && it.chunk !== null && it.chunk >= NEW_AREA_FIRST && it.chunk <= NEW_AREA_LAST) {
      areaEnd = Math.max(areaEnd, it.lba + it.alloc);
    }
  }
  let cursor = Math.max(cursorStart, areaEnd);
  for (const it of items) {
    if (it.included && it.verdict === "relocate") {
      it.newLba = cursor;
      cursor += it.need;
    }
  }
  const appended = cursor - cursorStart;
  const dataEnd = appended > 0 ? cursor : areaEnd;
  const grows = dataEnd > sourceSectors;
  const postgap = grows && (options.postgap ?? true) ? POSTGAP : 0;
  const newVolume = grows ? dataEnd + postgap : sourceSectors;
  return {
    items,
    sourceSectors,
    cursorStart,
    cursorEnd: cursor,
    appended,
    postgap,
    newVolume,
    imageBytes: newVolume * 2352,
    entriesRepointed: 0,
    exeEntries: [],
    exeSectors: [],
    pvdChanged: newVolume !== sourceSectors,
    edcSectors: 0,
    blockedIncluded: items.some((i) => i.included && i.verdict === "blocked"),
    nothing: !items.some((i) => i.included && i.verdict !== "blocked"),
    capacity: CAPACITY,
  };
}

export interface PlanCounts {
  included: number;
  relocate: number;
  blocked: number;
}

/** How many included items relocate and how many are blocked. */
export function planCounts(plan: BuildPlan): PlanCounts {
  const counts = { included: 0, relocate: 0, blocked: 0 };
  for (const i of plan.items) {
    if (!i.included) continue;
    counts.included += 1;
    if (i.verdict === "relocate") counts.relocate += 1;
    if (i.verdict === "blocked") counts.blocked += 1;
  }
  return counts;
}

/** What the Build button builds from besides the plan: the outputs chosen and the build's name. */
export interface BuildChoices {
  running: boolean;
  image: boolean;
  bps: boolean;
  name: string;
}

/**
 * Why the Build button is off, as the sentence tied to it; null when it
 * builds. Off while a build runs, with no plan or nothing staged, while a
 * blocked file is ticked or nothing buildable is, with no output chosen and
 * with no name.
 */
export function buildOffReason(plan: BuildPlan | null, c: BuildChoices): string | null {
  if (c.running) return "A build is running.";
  if (plan === null) return "There is no build plan yet.";
  if (plan.items.length === 0) return "Nothing is staged yet: the edits you make in the pages are staged here, and then you can build.";
  if (plan.blockedIncluded) return "Untick the blocked files to build.";
  if (plan.nothing) return "Nothing to build: tick a staged file.";
  if (!c.image && !c.bps) return "Turn on the disc image or the BPS patch to build.";
  if (c.name.trim() === "") return "Give the build a name.";
  return null;
}

/** Whether the built image would still fit a 74-minute disc. */
export const fitsDisc = (plan: BuildPlan) => plan.newVolume <= plan.capacity;

/**
 * Why the BPS switch is off, in words; null when a patch can be made. The back
 * end answers the reason with its plan: the refusal a build asking for a
 * patch would meet. The pages' estimate (`estimated`, the planner's failure)
 * can't tell, so it refuses too. `undefined` is a disc still being read.
 */
export function bpsRefusal(disc: DiscSummary | null | undefined, plan: BuildPlan | null, estimated: string | null): string | null {
  if (disc === undefined) return "Reading the disc…";
  if (disc === null) return "No disc is open.";
  if (estimated !== null) return "A BPS needs the build planner, and it isn’t available.";
  if (plan === null) return "Planning the build…";
  return plan.bpsRefusal ? sentence(plan.bpsRefusal) : null;
}

// ---- Staged rows (the overview's staged changes) ----

export type StagedGroup = "text" | "world" | "toys" | "data";

export interface StagedRow {
  id: string;
  group: StagedGroup;
  sectors: number;
  bytes: number;
  detail: string;
  modified: string;
  editor: { label: string; route: string };
}

const EDITORS: Record<StagedGroup, { label: string; route: string }> = {
  text: { label: "Text & dialogue", route: "/p/text" },
  world: { label: "World editor", route: "/p/world/edit" },
  toys: { label: "Models", route: "/p/models" },
  data: { label: "Game data", route: "/p/data/enemies" },
};

export function stagedGroup(id: string): StagedGroup {
  if (id.startsWith("npc/")) return "text";
  if (id.startsWith("chunk/")) return "world";
  if (id.startsWith("toy/") || id.startsWith("pb/") || id.startsWith("knight/")) return "toys";
  return "data";
}

const sectorsOf = (bytes: number) => Math.ceil(bytes / SECTOR);

/** A manifest row as the staged changes show it. */
export function stagedRow(row: ManifestRow): StagedRow {
  const group = stagedGroup(row.id);
  const how = row.origin === "editor" ? "Edited" : row.origin === "import" ? "Imported" : "Replaced";
  const current = sectorsOf(row.currentBytes);
  const baseSectors = row.baseSectors ?? sectorsOf(row.baseBytes);
  const sizes =
    row.baseBytes === row.currentBytes
      ? `${row.currentBytes} B, same size`
      : `${row.baseBytes} → ${row.currentBytes} B · ${baseSectors} → ${current} sectors`;
  return {
    id: row.id,
    group,
    sectors: current,
    bytes: row.currentBytes,
    detail: `${how} · ${sizes}`,
    modified: row.modified,
    editor: EDITORS[group],
  };
}

// ---- Budget alerts ----

export interface BudgetAlert {
  id: string;
  severity: "error" | "warning";
  need: number;
  cap: number;
  text: string;
}

const thousands = (n: number) => n.toLocaleString("en-US");

/** Alerts for items near or over their loader cap: errors first, then by use, highest first. */
export function budgetAlerts(items: readonly PlanItem[]): BudgetAlert[] {
  const alerts: BudgetAlert[] = [];
  for (const it of items) {
    if (!it.cap) continue;
    const cap = it.cap.sectors;
    if (it.need > cap) {
      alerts.push({
        id: it.id,
        severity: "error",
        need: it.need,
        cap,
        text: `Over the ${capShortName(it.cap.label)} 0x${it.cap.bytes.toString(16).toUpperCase()}. The build leaves it retail until the text is shorter.`,
      });
    } else if (it.need * 10 >= cap * 9) {
      const room = cap - it.need;
      let text = room === 0 ? `At the cap with ${it.spare} B to spare.` : `Edited and ${room === 1 ? "one sector" : `${room} sectors`} from the cap.`;
      if (it.verdict === "relocate") text += ` Relocates to LBA ${thousands(it.newLba ?? RELOCATION_START)}.`;
      alerts.push({ id: it.id, severity: "warning", need: it.need, cap, text });
    }
  }
  return alerts.sort((a, b) => (a.severity === b.severity ? b.need / b.cap - a.need / a.cap : a.severity === "error" ? -1 : 1));
}

/**
 * The sector map's header figure. Free sectors count from `usedTo`, where the
 * map's free stretch begins (the new volume, or the end of the mapped disc
 * when that lies further), so the figure and the map agree with or without
 * a plan.
 */
export function sectorMapFigure(plan: BuildPlan, endOfRetail: number, usedTo = plan.newVolume): string {
  const free = thousands(Math.max(0, plan.capacity - Math.max(plan.newVolume, usedTo)));
  if (plan.appended <= 0) return `Retail layout · ${free} free`;
  const postgap = plan.newVolume - endOfRetail - plan.appended;
  const gap = postgap > 0 ? ` (+${thousands(postgap)} postgap)` : "";
  return `+${thousands(plan.appended)} sectors appended${gap} · ${free} free`;
}

/** Where the BPS switch's last position is kept for a project, in the page's storage. */
export const bpsChoiceKey = (projectId: string) => `tarnwick.build.bps.${projectId}`;

/**
 * The BPS switch's position: the user's last choice for the project ("on" or
 * "off" as stored), else on when a patch can be made (a verified source).
 */
export function bpsWanted(stored: string | null, canPatch: boolean): boolean {
  if (stored === "on") return true;
  if (stored === "off") return false;
  return canPatch;
}
