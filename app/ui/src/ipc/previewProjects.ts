import { EUROPE, USA } from "../data/releases";
import type { ProjectSummary } from "./types";

// Sample projects the pages show without the editor behind them, dated
// relative to the moment they are asked for.

const iso = (msAgo: number) => new Date(Date.now() - msAgo).toISOString().replace(/\.\d{3}Z$/, "Z");
const MIN = 60_000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;

const DOCS = "/home/you/Documents/Tarnwick";

function usaDisc(hintPath: string) {
  return {
    title: USA.title,
    serial: USA.serial,
    verified: "redump",
    fingerprint: { crc32: USA.crc32, sha1: "5f1ae4c09a2b3d7e8f60c1d2e3f4a5b6c7d8e9f0", bytes: USA.bytes, sectors: USA.sectors },
    hintPath,
  };
}

export function previewProjects(): ProjectSummary[] {
  return [
    {
      path: `${DOCS}/Guardian's Crusade.twproj`,
      id: "prj-5c1e0a7b",
      name: "Guardian's Crusade",
      disc: usaDisc("/home/you/Games/Guardian's Crusade (USA).cue"),
      discPath: "/home/you/Games/Guardian's Crusade (USA).bin",
      base: null,
      changedFiles: 12,
      manifestRev: 31,
      snapshots: [],
      history: [
        { v: 1, t: iso(4 * MIN), kind: "autosave", rev: 31, assets: ["text/12"], summary: { textLines: 3, scripts: 0, files: 1 } },
        { v: 1, t: iso(22 * MIN), kind: "autosave", rev: 30, assets: ["npc/4"], summary: { textLines: 5, scripts: 1, files: 1 } },
        { v: 1, t: iso(3 * HOUR), kind: "build.tested", number: 3, booted: true, label: "gc-build-3" },
        { v: 1, t: iso(3 * HOUR + 2 * MIN), kind: "build.finished", number: 3, status: "built", label: "gc-build-3" },
        { v: 1, t: iso(5 * HOUR), kind: "build.finished", number: 2, status: "failed", error: { code: "TEXT_OVERFLOW" } },
        { v: 1, t: iso(DAY + HOUR), kind: "snapshot.created", id: "s1", name: "Before the mine", snapshotKind: "named" },
        { v: 1, t: iso(4 * DAY), kind: "project.created", verified: "redump" },
      ],
    },
    {
      path: `${DOCS}/Boss rush.twproj`,
      id: "prj-91d2f3aa",
      name: "Boss rush",
      disc: usaDisc("/media/usb/rips/Guardian's Crusade (USA).cue"),
      discPath: null,
      base: { id: "brimvale", version: "1.4.0" },
      changedFiles: 1,
      manifestRev: 1,
      snapshots: [],
      history: [
        { v: 1, t: iso(2 * DAY), kind: "autosave", rev: 1, assets: ["enemy/7"] },
        { v: 1, t: iso(9 * DAY), kind: "base.set", base: "brimvale@1.4.0" },
        { v: 1, t: iso(9 * DAY + MIN), kind: "project.created", verified: "redump" },
      ],
    },
    {
      path: `${DOCS}/Europe notes.twproj`,
      id: "prj-0e77b410",
      name: "Europe notes",
      disc: {
        title: EUROPE.title,
        serial: EUROPE.serial,
        verified: "redump",
        fingerprint: { crc32: EUROPE.crc32, sha1: "a0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9", bytes: EUROPE.bytes, sectors: EUROPE.sectors },
        hintPath: "/home/you/Games/Guardian's Crusade (Europe).cue",
      },
      discPath: "/home/you/Games/Guardian's Crusade (Europe).cue",
      base: null,
      changedFiles: 0,
      manifestRev: 0,
      snapshots: [],
      history: [{ v: 1, t: iso(40 * DAY), kind: "project.created", verified: "redump" }],
    },
  ];
}

export const PREVIEW_PROJECT_DIR = "/home/you/Documents/Tarnwick";
