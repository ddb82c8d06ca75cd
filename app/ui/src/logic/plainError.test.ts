import { describe, expect, test } from "vitest";
import { plainError } from "./plainError";

describe("plain words", () => {
  test.each([
    [
      { code: "BASES_NETWORK", message: "No bases server is set up yet: set TW_BASES_URL to the catalogue's address." },
      "No bases server is set up. You can still build on a base package you already have: choose its folder.",
      "BASES_NETWORK · TW_BASES_URL is not set",
    ],
    [
      { code: "ERROR", message: "No update server is set up: set TW_UPDATE_URL to the release manifest's address." },
      "No update server is set up. To get a new version, download it from wherever you got Tarnwick.",
      "TW_UPDATE_URL is not set",
    ],
    [
      { code: "PATCH_WRONG_SOURCE", message: "PATCH_WRONG_SOURCE · this image isn't the one the patch was made from." },
      "This image isn't the one the patch was made from.",
      "PATCH_WRONG_SOURCE",
    ],
    [{ code: "IO", message: "Permission denied" }, "Permission denied.", "IO"],
    [{ code: "ERROR", message: "CONTAINER_SHAPE" }, "Something went wrong.", "CONTAINER_SHAPE"],
    [{ code: "UNKNOWN", message: "The disc was closed." }, "The disc was closed.", null],
  ])("%o", (error, message, details) => {
    expect(plainError(error)).toEqual({ message, details });
  });

  test("no message keeps a code or a variable name", () => {
    for (const m of ["X_Y failed: set TW_FOO to it", "PROJECT_EXISTS: the folder exists", "BAD_THING"]) {
      expect(plainError({ code: "SOME_CODE", message: m }).message).not.toMatch(/[A-Z]{2,}_[A-Z]{2,}/);
    }
  });
});
