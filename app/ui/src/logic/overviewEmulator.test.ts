import { describe, expect, test } from "vitest";
import { emulatorCard, pushNotice, syncNotice } from "./overviewEmulator";

describe("the overview's emulator card", () => {
  const link = { port: 8080, running: true, lua: true, chunk: 79 };
  test.each([
    ["playing on a field map", { running: true, chunk: 78 }, link, "Playing · live", "built-in · chunk 78", "play"],
    ["playing elsewhere", { running: true, chunk: null }, null, "Playing · live", "built-in · not on a field map", "play"],
    ["Redux", { running: false, chunk: null }, link, "Running · live", "port 8080 · chunk 79", "redux"],
    ["Redux without the script", { running: false, chunk: null }, { ...link, lua: false, chunk: null }, "Running · live", "port 8080 · not on a field map · no Tarnwick Lua", "redux"],
    ["Redux connecting", { running: false, chunk: null }, { ...link, running: false }, "Starting…", "Play the game in Tarnwick, or start Redux with its web server and connect from the emulator chip in the title bar.", null],
    ["nothing", { running: false, chunk: null }, null, "Not connected", "Play the game in Tarnwick, or start Redux with its web server and connect from the emulator chip in the title bar.", null],
  ] as const)("%s", (_, play, l, status, line, live) => {
    expect(emulatorCard(play, l)).toMatchObject({ status, line, live });
  });

  test("the sync notice", () => {
    expect(syncNotice({ changed: [], sectors: 0, reloaded: null, needsReset: [], ms: 1 })).toEqual({ tone: "success", title: "Nothing changed", detail: "", duration: 6000 });
    expect(syncNotice({ changed: ["npc/7"], sectors: 3, reloaded: 78, needsReset: [], ms: 1 })).toMatchObject({
      tone: "success",
      title: "Synced 1 file into the game",
      detail: "npc/7 The game re-entered chunk 78.",
    });
    expect(syncNotice({ changed: ["exe", "sys/3"], sectors: 3, reloaded: null, needsReset: ["a", "b"], ms: 1 })).toMatchObject({
      tone: "info",
      title: "Synced 2 files into the game",
      detail: "exe, sys/3 Needs a reset: a; b",
    });
  });

  test("the push notice", () => {
    expect(pushNotice({ pushed: [{ id: "npc/7" }, { id: "chunk/79" }], skipped: [], reloaded: 79 })).toMatchObject({
      tone: "success",
      title: "Pushed 2 files to PCSX-Redux",
      detail: "npc/7, chunk/79 The game re-entered chunk 79.",
    });
    expect(pushNotice({ pushed: [], skipped: [{ id: "exe", reason: "the game reads it once at boot" }], reloaded: null })).toMatchObject({
      tone: "info",
      title: "Nothing pushed",
      detail: "exe: the game reads it once at boot",
    });
  });
});
