import { describe, expect, it } from "vitest";
import { projectSummary } from "./projectFixtures";
import { buildBadge, discLine, initialOf, isReadOnlySerial, matchesQuery, megabytes, MIB, projectEntry, regionOf, withThousands } from "./projectView";

const europe = {
  title: "Guardian's Crusade (Europe)",
  serial: "SLES-01793",
  verified: "unverified",
  fingerprint: null,
  hintPath: "D:\\rips\\gc-eu.cue",
};

describe("derived project values", () => {
  it.each([
    ["Guardian's Crusade (USA)", "USA"],
    ["Guardian's Crusade (Europe)", "Europe"],
    ["Knight & Baby (Japan)", "Japan"],
    ["Knight & Baby (Japan) (Europe)", "Japan"],
    ["Something else", "USA"],
  ])("region of %s is %s", (title, region) => {
    expect(regionOf(title)).toBe(region);
  });

  it.each([
    ["SLUS-00811", false],
    ["SLES-01793", true],
    ["slps01531", true],
    ["SCUS-99999", false],
  ])("serial %s read-only: %s", (serial, readOnly) => {
    expect(isReadOnlySerial(serial)).toBe(readOnly);
  });

  it("makes the store's compact entry", () => {
    const now = new Date("2025-09-23T10:05:00Z");
    expect(projectEntry(projectSummary({ changedFiles: 3 }), now)).toEqual({
      id: "p-1",
      name: "Guardian's Crusade",
      region: "USA",
      serial: "SLUS-00811",
      verified: true,
      discMissing: false,
      changedFiles: 3,
      opened: "5 min ago",
    });
    const bare = projectEntry(projectSummary({ disc: europe, discPath: null, history: [] }), now);
    expect(bare).toMatchObject({ region: "Europe", verified: false, discMissing: true, opened: "Just now" });
  });

  it("writes the Continue card's disc line", () => {
    expect(discLine(projectSummary())).toEqual({
      text: "Guardian's Crusade (USA).bin · SLUS-00811 · checksum matches",
      warning: false,
      missing: false,
    });
    expect(discLine(projectSummary({ disc: europe, discPath: "/d/gc-eu.bin" }))).toEqual({
      text: "gc-eu.bin · SLES-01793 · unverified image · Europe release, read-only",
      warning: true,
      missing: false,
    });
    expect(discLine(projectSummary({ disc: europe, discPath: null }))).toEqual({
      text: "Disc image not found · gc-eu.cue",
      warning: true,
      missing: true,
    });
  });

  it("shows read-only before the build state in the badge", () => {
    const booted = [{ v: 1, t: "2025-09-23T10:00:00Z", kind: "build.tested", number: 1, booted: true }];
    expect(buildBadge(projectSummary({ history: booted }))).toEqual({ label: "Booted", tone: "success" });
    expect(buildBadge(projectSummary({ history: booted, disc: europe }))).toEqual({ label: "Read-only", tone: "neutral" });
    expect(buildBadge(projectSummary({ history: [] }))).toEqual({ label: "Not built", tone: "neutral" });
  });

  it("finds projects by name, title, serial in both spellings and paths", () => {
    const p = projectSummary({ name: "Boss rush" });
    for (const q of ["", "   ", "boss", "  RUSH ", "crusade (usa)", "SLUS-00811", "slus_00811", "ann/discs", "(usa).cue"]) {
      expect(matchesQuery(p, q), q).toBe(true);
    }
    for (const q of ["SLES", "boss  rush", "00811x"]) expect(matchesQuery(p, q), q).toBe(false);
    expect(matchesQuery(projectSummary({ discPath: null }), "null")).toBe(false);
  });

  it("formats small things", () => {
    expect([initialOf("  zed"), initialOf("   "), initialOf("ébène")]).toEqual(["Z", "?", "É"]);
    expect([withThousands(437436720), withThousands(999), withThousands(0)]).toEqual(["437,436,720", "999", "0"]);
  });
});

it.each([
  [0, 1, 1_000_000, "0.0"],
  [1_050_001, 1, 1_000_000, "1.1"],
  [999_949_999, 1, 1_000_000, "999.9"],
  [2_500_000_000, 1, 1_000_000, "2500.0"],
  [1_572_864, 0, MIB, "2"],
  [99_614_720, 1, MIB, "95.0"],
])("%d bytes with %d decimals in units of %d are %s", (bytes, digits, unit, text) => {
  expect(megabytes(bytes, digits, unit)).toBe(text);
});
