import { describe, expect, test } from "vitest";
import type { ExtractResult, ReplaceCheck } from "../ipc/filesTypes";
import type { DownloadEvent } from "../ipc/types";
import { buildRows, type FileRow } from "./files";
import {
  exportFileName,
  exportId,
  exportedDetail,
  extractItems,
  extractProgressReduce,
  extractToast,
  firstBytesRead,
  hexLines,
  imageOffset,
  jobNumber,
  progressPercent,
  progressText,
  replaceRefusal,
  replaceWarnings,
  startProgress,
} from "./filesActions";
import { usaTable } from "./filesFixtures";

const table = usaTable((ext) => (ext[64] = { ...ext[63] }));
const staged = [
  { id: "npc/7", aliasGroup: ["npc/7"], baseBytes: 0, baseSectors: null, currentBytes: 1, origin: "raw-replace", created: "", modified: "" },
];
const rows = buildRows({ table, staged, usa: true });
const row = (id: string) => rows.find((r) => r.id === id) as FileRow;

test("hex lines: offset, bytes and printable ASCII, 8 a line", () => {
  const bytes = Uint8Array.from([0x41, 0x42, 0x00, 0x7f, 0x20, 0x7e, 0xff, 0x31, 0x0a, 0x5a]);
  expect(hexLines(bytes)).toEqual([
    { offset: "0000", bytes: ["41", "42", "00", "7F", "20", "7E", "FF", "31"], ascii: "AB.. ~.1" },
    { offset: "0008", bytes: ["0A", "5A"], ascii: ".Z" },
  ]);
  expect(hexLines(new Uint8Array(0))).toEqual([]);
});

test("the hex view reads the entry, or the world entry at the chunk's offset; the image offset is LBA × 2352 + 24", () => {
  expect(firstBytesRead(row("npc/7"))).toEqual({ global: 70, offset: 0, len: 48 });
  expect(firstBytesRead(row("chunk/2"))).toEqual({ global: 37, offset: 512000, len: 48 });
  expect(firstBytesRead(row("null"))).toBeNull();
  expect(firstBytesRead(row("@698"))).toBeNull();
  expect(imageOffset(16)).toBe("0x9318");
});

describe("export", () => {
  test.each([
    ["npc/7", "current", "npc_7.bin"],
    ["npc/7", "retail", "npc_7.retail.bin"],
    ["npc/8", "retail", "npc_8.bin"],
    ["movie/3", "current", "movie_3.str"],
    ["chunk/12", "current", "chunk_12.bin"],
    ["@1595", "current", "orphan_1595.bin"],
  ] as const)("%s (%s) is proposed as %s", (id, version, name) => {
    expect(exportFileName(row(id), version)).toBe(name);
  });

  test("orphans export as a raw extent", () => {
    expect(exportId(row("@1595"))).toBe(`lba:1595:${15 * 2048}`);
    expect(exportId(row("npc/7"))).toBe("npc/7");
  });

  test.each([
    [{ layout: "str", trimmed: false, bytes: 4672, staged: false }, "4672 B · 2336-byte Mode 2 sectors · retail"],
    [{ layout: "file", trimmed: true, bytes: 3000, staged: true }, "3000 B · sector padding dropped · project version"],
    [{ layout: "file", trimmed: false, bytes: 3000, staged: false }, "3000 B · exact size · retail"],
    [{ layout: "file", trimmed: false, bytes: 4096, staged: false }, "4096 B · whole sectors · retail"],
  ] as const)("detail %#", (f, text) => {
    expect(exportedDetail({ id: "x", path: "x", sectors: 2, ...f })).toBe(text);
  });
});

describe("extract many", () => {
  test("0-sector rows are dropped, repeated extents skipped and counted as aliased", () => {
    const picked = ["null", "npc/0", "npc/1", "npc/17", "chunk/3", "@698", "movie/5", "sys/0"].map(row);
    const { items, aliased } = extractItems(picked);
    expect(items).toEqual([
      { id: "npc/0", name: "NPC01.BIN" },
      { id: "npc/17", name: "npc_17.bin" },
      { id: "chunk/3", name: "chunk_003.bin" },
      { id: "lba:698:2048", name: "orphan_698.bin" },
      { id: "movie/5", name: "ATTRACT.STR" },
      { id: "sys/0", name: expect.stringMatching(/^SYS\d\d\.BIN$/) },
    ]);
    expect(aliased).toEqual(["npc/1"]);
  });

  test("the panel follows the channel: steps, done and detail", () => {
    const events: DownloadEvent[] = [
      { kind: "started", title: "Extracting NPC packs", steps: ["Extract files", "Write index.json"] },
      { kind: "progress", step: 0, done: 2, total: 8, detail: "NPC03.BIN" },
    ];
    let p = startProgress("NPC packs", 8);
    expect(progressText(p)).toBe("0 of 8 files");
    for (const e of events) p = extractProgressReduce(p, e);
    expect(p.steps).toEqual(["Extract files", "Write index.json"]);
    expect(progressText(p)).toBe("3 of 8 · NPC03.BIN");
    expect(progressPercent(p)).toBe(25);
    p = extractProgressReduce(p, { kind: "progress", step: 0, done: 8, total: 8, detail: null });
    p = extractProgressReduce(p, { kind: "stepDone", step: 0, detail: "8 files" });
    p = extractProgressReduce(p, { kind: "failed", code: "CANCELLED", message: "Stopped after 8 of 8 files" });
    expect([progressText(p), progressPercent(p)]).toEqual(["8 of 8 files", 100]);
  });

  const result = (over: Partial<ExtractResult>): ExtractResult => ({
    dir: "/home/ann/out/npc",
    index: "/home/ann/out/npc/index.json",
    files: [],
    bytes: 0,
    cancelled: false,
    failed: [],
    ...over,
  });
  const file = { id: "a", path: "a", bytes: 10, sectors: 1, trimmed: false, staged: false, layout: "file" as const };

  test("the result toast", () => {
    expect(extractToast(result({ files: [file], bytes: 10 }), 1, [])).toEqual({
      title: "Extracted 1 file",
      detail: "npc/ · 10 B · index.json",
      body: "",
    });
    const t = extractToast(
      result({ files: [file, file], bytes: 3 * 1024 * 1024, failed: ["x: io", "y: io", "z: io"] }),
      6,
      ["enemy/0", "enemy/1", "npc/3", "npc/4"],
    );
    expect(t.title).toBe("Extracted 2 files");
    expect(t.detail).toBe("npc/ · 3.0 MB · index.json");
    expect(t.body).toBe("4 aliased entries share a file already written (enemy/0, enemy/1, npc/3, …). 3 couldn’t be written: x: io; y: io");
    expect(extractToast(result({ cancelled: true, files: [file] }), 5, ["npc/1"]).title).toBe("Stopped after 1 of 5 files");
    expect(extractToast(result({}), 1, ["npc/1"]).body).toBe("1 aliased entry shares a file already written (npc/1).");
  });

  test("job numbers stay below 2^31", () => {
    expect(jobNumber(2 ** 31 + 5)).toBe(5);
    expect(jobNumber(1_700_000_000_000)).toBeLessThan(2 ** 31);
  });
});

describe("replace", () => {
  test("orphans, movies and the null entry are refused", () => {
    expect(replaceRefusal(row("@698"))).toBe("Nothing references it: give it an entry from the patcher first");
    expect(replaceRefusal(row("movie/1"))).toBe("Movies are replaced in Audio · Movies, from PNG frames or an STR file");
    expect(replaceRefusal(row("null"))).toBe("Unused entry");
    expect(replaceRefusal(row("npc/7"))).toBeNull();
    expect(replaceRefusal(row("chunk/4"))).toBeNull();
  });

  test("over the cap, a bad header and aliases give three warnings together", () => {
    const check: ReplaceCheck = {
      id: "npc/0",
      path: "/tmp/big.bin",
      fileName: "big.bin",
      bytes: 100 * 2048,
      sectors: 100,
      retailSectors: 60,
      aliasGroup: ["npc/0", "npc/1"],
      shape: "The header doesn't look like an NPC pack (u32 P, u32 D, model table).",
      sameAsRetail: false,
    };
    expect(replaceWarnings(row("npc/0"), check)).toEqual([
      "100 sectors is over the NPC pack loader cap (0x31000 = 98 sectors). The game won’t load it, and the build leaves the file retail.",
      "The header doesn't look like an NPC pack (u32 P, u32 D, model table). Make sure this is the right file.",
      "npc/1 is the same file on the disc and will change too.",
    ]);
    expect(replaceWarnings(row("npc/0"), { ...check, sectors: 98, shape: null, aliasGroup: ["npc/0"] })).toEqual([]);
    expect(replaceWarnings(row("toy/3"), { ...check, id: "toy/3", sectors: 65, shape: null, aliasGroup: ["toy/3"] })[0]).toMatch(
      /^65 sectors is over the staging buffer cap \(0x20000 = 64 sectors\)/,
    );
    expect(replaceWarnings(row("npc/0"), { ...check, sectors: 1, shape: null, aliasGroup: ["npc/0", "npc/1", "npc/2"] })).toEqual([
      "npc/1, npc/2 are the same file on the disc and will change too.",
    ]);
  });
});
