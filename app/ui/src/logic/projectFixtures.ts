import type { ProjectSummary } from "../ipc/types";

/** A project summary for tests, as the back end answers it. */
export function projectSummary(over: Partial<ProjectSummary> = {}): ProjectSummary {
  return {
    path: "/home/ann/Documents/Tarnwick/Guardian's Crusade.twproj",
    id: "p-1",
    name: "Guardian's Crusade",
    disc: {
      title: "Guardian's Crusade (USA)",
      serial: "SLUS-00811",
      verified: "redump",
      fingerprint: { crc32: "cdc72c62", sha1: "0".repeat(40), bytes: 437436720, sectors: 185985 },
      hintPath: "/home/ann/discs/Guardian's Crusade (USA).cue",
    },
    discPath: "/home/ann/discs/Guardian's Crusade (USA).bin",
    base: null,
    changedFiles: 0,
    manifestRev: 0,
    snapshots: [],
    history: [{ v: 1, t: "2025-09-23T10:00:00Z", kind: "project.created", verified: "redump" }],
    ...over,
  };
}
