import { describe, expect, it } from "vitest";
import type { PackListEntry, PackState } from "../ipc/packsTypes";
import { filesPhrase, flightDuration, idsToFetch, openingView, playAsView, stateText } from "./packs";

const prologue = (state: PackState, more: Partial<PackListEntry> = {}): PackListEntry => ({
  id: "jp-prologue",
  title: "Knight & Baby's prologue",
  summary: "",
  release: "usa",
  files: ["ovr/1", "ovr/25"],
  state,
  downloaded: false,
  downloadBytes: 4080,
  flyover: null,
  playAs: null,
  ...more,
});

const pair = (state: PackState, id = "darkbeat-ibkee"): PackListEntry => ({
  ...prologue(state),
  id,
  title: "Darkbeat & Ibkee",
  files: ["sys/6", "sys/5", "sys/14", "exe"],
  playAs: { hero: "Darkbeat", partner: "Ibkee" },
});

describe("pack rows", () => {
  it("says each state in words", () => {
    const cases: [PackState, string][] = [
      [{ kind: "available" }, "Not in this project"],
      [{ kind: "applied", edited: false }, "In this project"],
      [{ kind: "applied", edited: true }, "In this project · flight edited"],
      [{ kind: "conflict", file: "ovr/1", reason: "ovr/1 has other edits" }, "ovr/1 has other edits"],
      [{ kind: "unavailable", reason: "This pack is for the USA release." }, "This pack is for the USA release."],
    ];
    for (const [state, text] of cases) expect(stateText(prologue(state))).toBe(text);
  });

  it("names a pack's files in a notice", () => {
    expect(filesPhrase(undefined)).toBe("Its files");
    expect(filesPhrase(prologue({ kind: "available" }))).toBe("ovr/1 and ovr/25");
    expect(filesPhrase({ ...prologue({ kind: "available" }), files: ["ovr/1"] })).toBe("ovr/1");
    expect(filesPhrase(pair({ kind: "available" }))).toBe("4 files");
  });

  it("fetches each usable undownloaded pack once", () => {
    const rows = [prologue({ kind: "available" }), pair({ kind: "unavailable", reason: "r" })];
    expect(idsToFetch(rows, new Set())).toEqual(["jp-prologue"]);
    expect(idsToFetch(rows, new Set(["jp-prologue"]))).toEqual([]);
    expect(idsToFetch([{ ...rows[0], downloaded: true }], new Set())).toEqual([]);
  });

  it("tells a flight's length", () => {
    expect(flightDuration(0)).toBe("0 s");
    expect(flightDuration(59 * 30 + 29)).toBe("59 s");
    expect(flightDuration(65 * 30)).toBe("1 min 5 s");
  });
});

describe("the Play as panel", () => {
  it("is hidden without a pair", () => {
    expect(playAsView([prologue({ kind: "available" })], null)).toBeNull();
  });

  it("picks the current pair and its caption", () => {
    const retail = playAsView([pair({ kind: "available" })], null)!;
    expect(retail.current).toBeNull();
    expect(retail.choices.map((c) => c.label)).toEqual(["Knight & Baby", "Darkbeat & Ibkee"]);
    expect(retail.caption).toBe("The retail heroes; another pair can walk, fly and fight in their place.");

    const playing = playAsView([pair({ kind: "applied", edited: false })], null)!;
    expect(playing.current).toBe("darkbeat-ibkee");
    expect(playing.caption).toBe(
      "They walk, fly and fight in the Knight's and the Baby's place; build the disc to play them.",
    );
    expect(playAsView([pair({ kind: "conflict", file: "exe", reason: "changed" })], null)!.caption).toBe("changed");
    expect(playAsView([pair({ kind: "available" })], "knight")!.caption).toBe("Changing…");

    const none = playAsView([pair({ kind: "unavailable", reason: "This pack is for the USA release." })], null)!;
    expect(none.choices.map((c) => c.id)).toEqual([null]);
    expect(none.caption).toBe("This pack is for the USA release.");
  });
});

describe("the Opening panel", () => {
  it("offers the prologue with its download size", () => {
    const v = openingView([prologue({ kind: "available" })], null)!;
    expect(v.title).toBe("The stork movie, then the bedroom");
    expect(v.caption).toBe("Knight & Baby's in-engine prologue can play in between (a 4 kB download).");
    expect(v.action).toBe("Add prologue");
    expect(openingView([prologue({ kind: "available" }, { downloaded: true })], null)!.caption).toBe(
      "Knight & Baby's in-engine prologue can play in between.",
    );
    expect(openingView([prologue({ kind: "available" })], "jp-prologue")!.action).toBe("Adding…");
    expect(openingView([prologue({ kind: "available" }, { downloadBytes: 10 })], null)!.caption).toContain("a 1 kB");
  });

  it("describes an applied prologue and its flight", () => {
    const flyover = { flyover: { waypoints: [], pages: [] }, room: { waypoints: 8, textBytes: 100, lines: 4 } };
    const v = openingView([prologue({ kind: "applied", edited: true }, { flyover })], null, 65 * 30)!;
    expect(v.title).toBe("Knight & Baby's prologue");
    expect(v.caption).toBe("In English, after the stork movie · about 1 min 5 s · flight edited");
    expect(v.action).toBe("Take out");
    expect(v.canEditFlyover).toBe(true);
    const conflict = openingView([prologue({ kind: "conflict", file: "ovr/1", reason: "missing" })], null)!;
    expect(conflict.action).toBe("Add again");
    expect(conflict.caption).toBe("missing");
    expect(openingView([prologue({ kind: "unavailable", reason: "r" })], null)!.action).toBeNull();
    expect(openingView([pair({ kind: "available" })], null)).toBeNull();
  });
});
