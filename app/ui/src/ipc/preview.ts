import { EUROPE, JAPAN, RAW_SECTOR_BYTES, USA, type ReleaseFacts } from "../data/releases";
import { RETAIL_USA_TABLE } from "../data/retailUsaTable.placeholder";
import { rowId, subTableRows } from "../data/subTables";
import { extensionOf, lastComponent } from "../logic/paths";
import { Channel } from "./channel";
import { sampleIsoRoot, sampleRead } from "./previewFiles";
import { PREVIEW_PROJECT_DIR, previewProjects } from "./previewProjects";
import type { Transport } from "./transport";
import type { DiscSummary, DownloadEvent, FileEntryRow, FsTable, KnownBuild, ProjectSummary } from "./types";

// The back end the pages use without the desktop shell (a plain browser, `npm
// run dev`): disc commands and the project list answer built-in sample data,
// everything else is refused as the editor refuses a command it does not
// have. The file name picks the sample: "…(e)…"/"europe", "…(j)…"/"japan", "patched", "edited",
// "base", "missing", "other", "nopvd", "table", a .iso; anything else is a
// good USA dump.

interface Sample {
  release: ReleaseFacts;
  crc32: string;
  sectors: number;
  /** Entries moved in place, and entries moved past the retail end. */
  moved: number;
  pastEnd: number;
  knownBase: string | null;
  knownBuild?: KnownBuild;
  /** Fails after this many steps with this error. */
  failure?: { afterStep: number; code: string; message: string };
}

function sampleFor(path: string): Sample {
  const name = lastComponent(path).toLowerCase();
  const base: Sample = { release: USA, crc32: USA.crc32, sectors: USA.sectors, moved: 0, pastEnd: 0, knownBase: null };
  const fail = (afterStep: number, code: string, message: string): Sample => ({ ...base, failure: { afterStep, code, message } });
  if (extensionOf(path) === "iso") {
    return fail(0, "DISC_NOT_RAW", "the image is 734003200 bytes, which is not a whole number of 2352-byte sectors");
  }
  if (name.includes("missing")) return fail(0, "IO", `could not read ${path}: No such file or directory (os error 2)`);
  if (name.includes("nopvd")) return fail(0, "DISC_NO_PVD", "no ISO9660 volume descriptor at sector 16");
  if (name.includes("other")) return fail(2, "DISC_OTHER_GAME", "the disc boots DEMO_000.01, which isn't Guardian's Crusade");
  if (name.includes("cut")) return fail(2, "DISC_SHORT", "the image is shorter than the release, Guardian's Crusade (USA), by 1200 sectors");
  if (name.includes("table")) return fail(2, "TABLE_BAD_BCD", "file-table entry 42 holds a byte that is not BCD (0x1a)");
  if (name.includes("europe") || name.includes("(e)")) return { ...base, release: EUROPE, crc32: EUROPE.crc32, sectors: EUROPE.sectors };
  if (name.includes("japan") || name.includes("(j)")) return { ...base, release: JAPAN, crc32: JAPAN.crc32, sectors: JAPAN.sectors };
  if (name.includes("patched")) return { ...base, crc32: "5e1f07a9", sectors: USA.sectors + 1520, pastEnd: 3 };
  if (name.includes("edited")) return { ...base, crc32: "0c4be2d1", moved: 2 };
  if (name.includes("built")) return { ...base, crc32: "7d0e5b13", sectors: USA.sectors + 320, pastEnd: 2, knownBuild: { project: "Road mod", number: 3, label: "Road mod 3" } };
  if (name.includes("base")) return { ...base, crc32: "a81d33f0", sectors: USA.sectors + 4210, pastEnd: 12, knownBase: "brimvale@1.4.0" };
  return base;
}

function bcd(n: number): number {
  return ((Math.floor(n / 10) % 10) << 4) | n % 10;
}

function sampleTable(sample: Sample): FsTable {
  const release = sample.release;
  const japanese = release.id === "jp";
  const subTables = subTableRows(japanese);
  const extents = RETAIL_USA_TABLE.slice(0, release.tableEntries).map(([lba, sectors]) => ({ lba, sectors }));
  for (let i = 0; i < sample.moved; i++) extents[63 + i * 7].lba += 3;
  let end = release.lastLba;
  for (let i = 0; i < sample.pastEnd; i++) {
    const e = extents[122 + i * 5];
    e.lba = end;
    end += e.sectors;
  }
  const groups = new Map<string, number[]>();
  extents.forEach((e, i) => {
    if (e.sectors === 0) return;
    const k = `${e.lba}:${e.sectors}`;
    groups.set(k, [...(groups.get(k) ?? []), i]);
  });
  const tableAddress = 0x801b4304;
  const tableOffset = Number.parseInt(release.tableOffset, 16);
  const entries: FileEntryRow[] = extents.map((e, global) => {
    const row = subTables.find((r) => global >= r.first && global < r.first + r.count)!;
    const index = global - row.first;
    const address = e.lba + 150;
    const msf: [number, number, number] = [Math.floor(address / 4500), Math.floor(address / 75) % 60, address % 75];
    const group = e.sectors > 0 ? (groups.get(`${e.lba}:${e.sectors}`) ?? []) : [];
    return {
      global,
      kind: row.kind,
      index,
      id: rowId(row, index),
      raw: [bcd(msf[0]), bcd(msf[1]), bcd(msf[2]), 0, e.sectors & 0xff, (e.sectors >> 8) & 0xff, 0, 0],
      msf,
      extent: e,
      aliases: group.filter((g) => g !== global),
      exeOffset: tableOffset + 8 * global,
      vaddr: tableAddress + 8 * global,
    };
  });
  const unique = [...groups.keys()].length;
  const aliasEntries = [...groups.values()].reduce((t, g) => t + g.length - 1, 0);
  const lastLba = extents.reduce((m, e) => (e.sectors > 0 ? Math.max(m, e.lba + e.sectors) : m), 0);
  return { release: release.id, subTables, entries, uniqueFiles: unique, aliasEntries, lastLba };
}

function sampleSummary(path: string, sample: Sample, table: FsTable): DiscSummary {
  const r = sample.release;
  const size = sample.sectors * RAW_SECTOR_BYTES;
  const matches = sample.crc32 === r.crc32;
  return {
    path,
    fileName: lastComponent(path),
    size,
    sectors: sample.sectors,
    volume: { systemId: "PLAYSTATION", volumeId: r.exe.replace(".", ""), volumeSpaceSize: sample.sectors, rootLba: 22, rootSize: 2048 },
    exeLba: 24,
    exeSize: 0x96800,
    fingerprint: {
      crc32: sample.crc32,
      sha1: "5f1ae4c09a2b3d7e8f60c1d2e3f4a5b6c7d8e9f0",
      size,
      sectors: sample.sectors,
      matchesRedump: matches,
      release: matches ? r.id : null,
      fromProject: false,
    },
    release: {
      id: r.id,
      title: r.title,
      region: r.region,
      serial: r.serial,
      exeName: r.exe,
      dump: r.dump,
      crc32: r.crc32,
      sectors: r.sectors,
      tableLen: r.tableEntries,
      editable: r.editable,
      pal: r.id === "eu",
    },
    tableEntries: table.entries.length,
    uniqueFiles: table.uniqueFiles,
    aliasEntries: table.aliasEntries,
    lastLba: table.lastLba,
    base: null,
    knownBase: sample.knownBase,
    knownBuild: sample.knownBuild ?? null,
  };
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export class PreviewBackend implements Transport {
  private disc: { summary: DiscSummary; table: FsTable } | null = null;
  private project: ProjectSummary | null = null;

  async call(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    switch (cmd) {
      case "disc_open":
        return this.open(String(args.path ?? ""), args.onEvent instanceof Channel ? args.onEvent : new Channel());
      case "disc_close":
        this.disc = null;
        return null;
      case "disc_summary":
        return this.disc?.summary ?? null;
      case "project_recent":
        return previewProjects();
      case "project_default_dir":
        return PREVIEW_PROJECT_DIR;
      case "project_current":
        return this.project;
      case "project_open": {
        const found = previewProjects().find((p) => p.path === args.path);
        if (!found) throw { code: "IO", message: `could not read ${String(args.path)}/project.json: No such file or directory (os error 2)` };
        // The preview checks nothing: a relinked image is taken as it is.
        this.project = typeof args.discPath === "string" ? { ...found, discPath: args.discPath } : found;
        return { project: this.project, recovered: null, damaged: [], notice: null };
      }
      case "fs_table":
        if (!this.disc) throw { code: "NO_DISC", message: "No disc is open." };
        await sleep(400);
        return this.disc.table;
      case "fs_read":
        if (!this.disc) throw { code: "NO_DISC", message: "No disc is open." };
        return sampleRead(this.disc.table, Number(args.global), Number(args.offset), Number(args.len));
      case "iso_root":
        if (!this.disc) throw { code: "NO_DISC", message: "No disc is open." };
        return sampleIsoRoot(this.disc.summary);
      case "shell:window_minimize":
      case "shell:window_toggle_maximize":
      case "shell:window_close":
      case "shell:window_keep_open":
      case "shell:window_answers_close":
      case "shell:window_start_drag":
        return null;
      case "shell:window_is_maximized":
        return false;
      case "shell:headless":
        return true;
      case "shell:set_title":
        document.title = String(args.title ?? document.title);
        return null;
      case "shell:dialog_open":
      case "shell:dialog_save":
      case "shell:dialog_folder":
        throw "dialogs are not available";
      default:
        throw `Command ${cmd} not found`;
    }
  }

  callRaw(cmd: string): Promise<unknown> {
    return Promise.reject(`Command ${cmd} not found`);
  }

  onEvent(): void {}

  private async open(path: string, channel: Channel<unknown>): Promise<DiscSummary> {
    const send = (e: DownloadEvent) => channel.deliver(e);
    const sample = sampleFor(path);
    const fail = (step: number) => {
      if (sample.failure && sample.failure.afterStep === step) {
        const { code, message } = sample.failure;
        send({ kind: "failed", code, message });
        throw { code, message };
      }
    };
    send({
      kind: "started",
      title: "Opening disc",
      steps: ["Reading the image", "Checking it is a retail disc", "Finding the hidden file table", "Indexing files"],
    });
    await sleep(250);
    fail(0);
    send({ kind: "stepDone", step: 0, detail: `${sample.sectors} sectors` });
    const total = sample.sectors * RAW_SECTOR_BYTES;
    for (let pct = 0; pct <= 100; pct += 4) {
      await sleep(60);
      send({ kind: "progress", step: 1, done: Math.floor((total * pct) / 100), total, detail: null });
    }
    send({ kind: "stepDone", step: 1, detail: `CRC32 ${sample.crc32}` });
    await sleep(200);
    fail(2);
    const table = sampleTable(sample);
    send({ kind: "stepDone", step: 2, detail: `${table.entries.length} entries in ${sample.release.exe}` });
    await sleep(300);
    send({ kind: "stepDone", step: 3, detail: `${table.uniqueFiles} files · ${table.aliasEntries} aliases` });
    const summary = sampleSummary(path, sample, table);
    this.disc = { summary, table };
    send({ kind: "finished" });
    return summary;
  }
}
