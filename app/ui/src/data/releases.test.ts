import { describe, expect, it } from "vitest";
import { EUROPE, exeNameList, JAPAN, releaseByCrc32, releaseByExe, releaseBySerial, RELEASES, USA } from "./releases";

describe("release facts", () => {
  it("derive the image size from the sector count", () => {
    expect(USA.bytes).toBe(185985 * 2352);
    expect(RELEASES.map((r) => r.editable)).toEqual([true, false, false]);
    expect(RELEASES.map((r) => r.game)).toEqual(["Guardian's Crusade", "Guardian's Crusade", "Knight & Baby"]);
  });

  it("are found by CRC-32 in any case", () => {
    expect(releaseByCrc32("CDC72C62")).toBe(USA);
    expect(releaseByCrc32("b1a3672f")).toBe(EUROPE);
    expect(releaseByCrc32("de78f968")).toBe(JAPAN);
    expect(releaseByCrc32("00000000")).toBeUndefined();
  });

  it("are found by executable name, upper-cased", () => {
    expect(releaseByExe("slps_015.31")).toBe(JAPAN);
    expect(releaseByExe("SLES_017.93")).toBe(EUROPE);
    expect(releaseByExe("SLUS_00811")).toBeUndefined();
  });

  it("are found by serial with the first hyphen removed on both sides", () => {
    expect(releaseBySerial("slus-00811")).toBe(USA);
    expect(releaseBySerial("SLES01793")).toBe(EUROPE);
    expect(releaseBySerial("slps-01531")).toBe(JAPAN);
    expect(releaseBySerial("SL-US-00811")).toBeUndefined();
    expect(releaseBySerial("SLUS-00812")).toBeUndefined();
  });

  it("list the executable names", () => {
    expect(exeNameList()).toBe("SLUS_008.11, SLES_017.93 or SLPS_015.31");
  });
});
