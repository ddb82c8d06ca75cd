import { expect, test } from "vitest";
import { appliedText, baseLine, fitText, isPatchFile, notesText, outputNameOf, patchRows, proposedOutput, sourceLine, applyRefusal } from "./patcher";

const INFO = { size: 512, sourceSize: 437436720, targetSize: 437438072, metadata: "by someone", sourceCrc32: "cdc72c62", targetCrc32: "01020304", patchCrc32: "aa", patchOk: true };

test("the patch card", () => {
  expect(patchRows(INFO)).toEqual([
    { label: "Size", value: "512 B" },
    { label: "Notes", value: "by someone" },
    { label: "Needs", value: "437,436,720 B · CRC32 cdc72c62" },
    { label: "Makes", value: "437,438,072 B · CRC32 01020304" },
  ]);
  expect(patchRows({ ...INFO, patchOk: false })[0].value).toBe("512 B · checksum doesn’t match");
  expect(outputNameOf("my.mod.bps")).toBe("my.mod");
  expect(outputNameOf(".bps")).toBe(".bps");
  expect(["a.BPS", "b.ppf", "c.xdelta", "d.vcdiff"].every(isPatchFile)).toBe(true);
  expect(isPatchFile("e.ips")).toBe(false);
});

test("the source card and where the patched image goes", () => {
  expect(sourceLine({ size: 9, crc32: null })).toBe("9 B · CRC32 —");
  expect(sourceLine({ size: 437436720, crc32: "cdc72c62" })).toBe("437,436,720 B · CRC32 cdc72c62");
  expect(fitText("match", "cdc72c62", false)).toBe("Matches what the patch needs · size and CRC32 cdc72c62");
  expect(fitText("sizeOnly", null, false)).toBe("Size matches · the CRC32 is checked while applying");
  expect(fitText("wrong", null, false)).toBe("This image isn't the one the patch was made from.");
  expect(fitText("wrong", null, true)).toBe("Neither the base's image nor the retail disc beside it is the one the patch was made from.");
  expect(baseLine(null, "disc", true)).toBeNull();
  expect(baseLine("brim", "retail", true)).toBe("Retail disc, kept open beside the base brim");
  expect(baseLine("brim", "disc", true)).toBe("The base's own image · brim");
  expect(baseLine("brim", null, false)).toBe("The base's own image · brim · a patch made against retail uses the retail disc beside it");
  expect(proposedOutput("  ", "/discs/usa.bin", "/other/x.bin")).toBe("/discs/patched.bin");
  expect(proposedOutput("mod", null, "C:\\games\\gc.bin")).toBe("C:\\games\\mod.bin");
  // The name typed is the name written: a typed .bin isn't doubled, other dots stay.
  expect(proposedOutput(" My mod.BIN ", "/discs/usa.bin", null)).toBe("/discs/My mod.bin");
  expect(proposedOutput("v1.2", "/discs/usa.bin", null)).toBe("/discs/v1.2.bin");
  expect(appliedText("mod.bps", { image: "/o/mod.bin", cue: "/o/mod.cue", bytes: 437438072, crc32: "01020304", source: "/d/usa.bin" })).toEqual({
    title: "Applied mod.bps",
    detail: "mod.bin · 437,438,072 B · CRC32 01020304 · from usa.bin · .cue written",
  });
});

test("Apply is refused for another source, and while the source is unknown", () => {
  const needs = { sourceSize: 1000, sourceCrc32: "0badc0de" };
  expect(applyRefusal({ fit: "match" }, null, needs, false)).toBeNull();
  expect(applyRefusal({ fit: "sizeOnly" }, null, needs, false)).toBeNull();
  expect(applyRefusal({ fit: "wrong" }, null, needs, false)).toBe(
    "This image isn't the one the patch was made from. It needs an image of 1,000 B with CRC32 0badc0de.",
  );
  expect(applyRefusal(null, null, needs, false)).toBe("Checking the source image…");
  expect(applyRefusal(null, "No disc is open.", needs, false)).toBe("The source image couldn't be checked: No disc is open.");
  for (const fit of ["match", "sizeOnly", "wrong"] as const) {
    expect(applyRefusal({ fit }, null, needs, true) ?? "").not.toMatch(/[A-Z]{2,}_[A-Z]/);
  }
});


test("a patch's notes read as plain sentences, never as raw JSON", () => {
  const ours = JSON.stringify({ build: 3, label: "Moved", project: "Knight's road", source: { bytes: 2175600, crc32: "cdc72c62" }, tool: "Tarnwick", version: "0.4.0" });
  const onBase = JSON.stringify({ build: 1, label: "b", project: "p", source: { base: "/discs/base-x.bin", crc32: null, sectors: 925 }, tool: "Tarnwick", version: "0.4.0" });
  const cases: [string, string][] = [
    [ours, "Made by Tarnwick 0.4.0: build #3 “Moved” of the project Knight's road. Made against an image of 2,175,600 B · CRC32 cdc72c62."],
    [onBase, "Made by Tarnwick 0.4.0: build #1 “b” of the project p. Made against the base image base-x.bin."],
    ['{"author":"someone","rev":2}', "author: someone; rev: 2."],
    ["Test patch: 16 bytes of sector 30", "Test patch: 16 bytes of sector 30"],
    ["[1,2]", "[1,2]"],
    ["  ", "None"],
  ];
  for (const [metadata, want] of cases) expect(notesText(metadata)).toBe(want);
});
