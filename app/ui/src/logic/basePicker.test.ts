import { describe, expect, it } from "vitest";
import type { DownloadedBasesView, PublishedView } from "../ipc/basesTypes";
import type { DownloadEvent } from "../ipc/types";
import {
  changedWarnings,
  chooseSelection,
  jobUpdate,
  jobView,
  listHeading,
  pickerNotice,
  pickerRows,
  primaryDisabled,
  primaryLabel,
  rowLines,
  secondaryButton,
  urlHost,
  type CatalogueState,
  type PickerJob,
} from "./basePicker";

const row = (id: string, version: string, more: Partial<PublishedView> = {}): PublishedView => ({
  id,
  version,
  tag: `${id}@${version}`,
  name: null,
  summary: null,
  minApp: "0.0.0",
  published: null,
  bytes: 0,
  files: ["base.json"],
  fitsApp: true,
  downloaded: false,
  ...more,
});

const ready = (bases: PublishedView[], url = "https://dl.example.org:8443/bases/index.json"): CatalogueState => ({
  kind: "ready",
  view: { url, appVersion: "0.1.0", bases },
});

const downloaded = (bases: PublishedView[], changed: DownloadedBasesView["changed"] = []): DownloadedBasesView => ({
  appVersion: "0.1.0",
  bases,
  changed,
});

const failed = (list: DownloadedBasesView | null, code = "BASES_OFFLINE", message = "Couldn’t reach dl.example.org. Check your connection and try again."): CatalogueState => ({
  kind: "failed",
  code,
  message,
  downloaded: list,
});

describe("chooseSelection", () => {
  const tooNew = row("brimvale", "2.0", { fitsApp: false });
  const a = row("brimvale", "1.4");
  const b = row("ashfall", "1.0");
  it.each([
    ["keeps a selected row that fits", [a, b], b.tag, b.tag],
    ["takes the first fitting row when the kept one is gone", [a, b], "gone@1", a.tag],
    ["takes the first fitting row when nothing was selected", [tooNew, b, a], null, b.tag],
    ["never keeps a row that does not fit", [tooNew, a], tooNew.tag, a.tag],
    ["selects nothing when no row fits", [tooNew], null, null],
    ["selects nothing in an empty list", [], a.tag, null],
  ])("%s", (_name, rows, selected, want) => {
    expect(chooseSelection(rows as PublishedView[], selected as string | null)).toBe(want);
  });
});

describe("rows, heading and notices", () => {
  it("lists the catalogue when ready and the downloaded bases when failed", () => {
    const a = row("a", "1");
    expect(pickerRows({ kind: "loading" })).toEqual([]);
    expect(pickerRows(ready([a]))).toEqual([a]);
    expect(pickerRows(failed(downloaded([a])))).toEqual([a]);
    expect(pickerRows(failed(null))).toEqual([]);
  });

  it.each([
    ["https://dl.example.org:8443/bases/index.json", "dl.example.org:8443"],
    ["https://user@127.0.0.1:9/x", "user@127.0.0.1:9"],
    ["https://host.only", "host.only"],
    ["bases/index.json", "bases"],
  ])("the host of %s is %s", (url, host) => {
    expect(urlHost(url)).toBe(host);
  });

  it("heads the list by what it holds", () => {
    expect(listHeading(ready([]))).toEqual({ title: "Published bases", host: "dl.example.org:8443" });
    expect(listHeading({ kind: "loading" })).toEqual({ title: "Published bases", host: null });
    expect(listHeading(failed(downloaded([row("a", "1")])))).toEqual({ title: "Downloaded bases", host: null });
    // Only damaged downloads still make it the downloaded list.
    expect(listHeading(failed(downloaded([], [{ tag: "a@1", name: null, message: "x" }])))).toEqual({ title: "Downloaded bases", host: null });
    expect(listHeading(failed(downloaded([])))).toEqual({ title: "Published bases", host: null });
    expect(listHeading(failed(null))).toEqual({ title: "Published bases", host: null });
  });

  it("explains a failed catalogue and an empty one", () => {
    const offline = "Couldn’t reach dl.example.org. Check your connection and try again.";
    expect(pickerNotice(failed(downloaded([row("a", "1")])))).toEqual({
      tone: "warning",
      text: `${offline} Bases you downloaded earlier are below, checked again before use.`,
      retry: true,
    });
    expect(pickerNotice(failed(null))).toEqual({ tone: "warning", text: `${offline} You can still choose a package folder.`, retry: true });
    // Unset up: told once how to go on, and no "Try again".
    const unset = failed(null, "BASES_NETWORK", "No bases server is set up yet: set TW_BASES_URL to the catalogue's address.");
    expect(pickerNotice(unset)).toEqual({
      tone: "warning",
      text: "No bases server is set up. You can still build on a base package you already have: choose its folder.",
      retry: false,
    });
    const newer = "The bases catalogue is format 2, and this Tarnwick reads format 1. Update Tarnwick to see its bases.";
    expect(pickerNotice(failed(downloaded([]), "BASES_CATALOGUE_NEWER", newer))).toEqual({
      tone: "info",
      text: `${newer} You can still choose a package folder.`,
      retry: true,
    });
    expect(pickerNotice(ready([]))).toEqual({ tone: "info", text: "No bases are published yet. You can still choose a package folder.", retry: false });
    expect(pickerNotice(ready([row("a", "1")]))).toBeNull();
    expect(pickerNotice({ kind: "loading" })).toBeNull();
  });

  it("warns of each changed download except the one the error line shows", () => {
    const one = { tag: "a@1", name: "A", message: "a@1: base.bps changed. Download it again when the bases catalogue can be reached." };
    const two = { tag: "b@1", name: null, message: "b@1: base.json is missing. Download it again when the bases catalogue can be reached." };
    const state = failed(downloaded([], [one, two]));
    expect(changedWarnings(state, null)).toEqual([one, two]);
    expect(changedWarnings(state, one.message)).toEqual([two]);
    expect(changedWarnings(ready([]), null)).toEqual([]);
  });
});

describe("rowLines", () => {
  it("describes a published row", () => {
    const lines = rowLines(
      row("brimvale", "1.4", { name: "Brimvale", summary: "New areas.", bytes: 12_345_678, files: ["base.json", "base.bps"], published: "2026-03-01" }),
    );
    expect(lines).toEqual({
      title: "Brimvale",
      tag: "brimvale@1.4",
      badge: null,
      summary: "New areas.",
      size: "12.3 MB · 2 files · 2026-03-01",
      tooltip: "base.json, base.bps",
    });
  });

  it("falls back to the id, counts one file and marks downloads and too-new rows", () => {
    const small = rowLines(row("ash", "1", { bytes: 49_999, downloaded: true }));
    expect(small.title).toBe("ash");
    expect(small.size).toBe("0.0 MB · 1 file");
    expect(small.badge).toBe("Downloaded");
    const tooNew = rowLines(row("ash", "2", { fitsApp: false, downloaded: true, minApp: "1.2" }));
    expect(tooNew.badge).toBe("Needs Tarnwick 1.2");
    expect(tooNew.tooltip).toBe("ash@2 needs Tarnwick 1.2 or newer");
  });

});

describe("buttons", () => {
  const notDownloaded = row("a", "1");
  const isDownloaded = row("a", "1", { downloaded: true });
  const base = { busy: null, selected: notDownloaded, showsDownloaded: false, action: "Use it", applying: "Setting it up…" } as const;
  it.each([
    ["offers to download first", base, "Download and use it"],
    ["uses a downloaded row at once", { ...base, selected: isDownloaded }, "Use it"],
    ["uses a row of the downloaded list at once", { ...base, showsDownloaded: true }, "Use it"],
    ["lowers only the first letter", { ...base, action: "Build on it" }, "Download and build on it"],
    ["says it is downloading", { ...base, busy: "download" as const }, "Downloading…"],
    ["shows the applying label", { ...base, busy: "apply" as const, applying: "Applying the base…" }, "Applying the base…"],
    ["names the action with nothing selected", { ...base, selected: null }, "Download and use it"],
  ])("%s", (_name, input, label) => {
    expect(primaryLabel(input)).toBe(label);
  });

  it("disables the primary button without a selection or while busy", () => {
    expect(primaryDisabled(null, null)).toBe(true);
    expect(primaryDisabled("a@1", "download")).toBe(true);
    expect(primaryDisabled("a@1", "apply")).toBe(true);
    expect(primaryDisabled("a@1", null)).toBe(false);
  });

  it("stops a download, and cannot cancel while the choice is applied", () => {
    expect(secondaryButton("download")).toEqual({ label: "Stop", disabled: false });
    expect(secondaryButton("apply")).toEqual({ label: "Cancel", disabled: true });
    expect(secondaryButton(null)).toEqual({ label: "Cancel", disabled: false });
  });
});

describe("the job", () => {
  const fold = (events: DownloadEvent[], bytes: boolean) => events.reduce<PickerJob | null>((j, e) => jobUpdate(j, e, bytes), null);

  it("follows a download in bytes", () => {
    const started: DownloadEvent = { kind: "started", title: "Downloading brimvale@1.4", steps: ["Downloading", "Checking the package"] };
    let job = fold([started, { kind: "progress", step: 0, done: 1_500_000, total: 3_000_000, detail: "base.bps" }], true);
    expect(jobView(job!)).toEqual({ title: "Downloading brimvale@1.4", figure: "1.5 MB / 3.0 MB", fraction: 0.5, line: "Downloading · base.bps" });
    job = fold([started, { kind: "progress", step: 0, done: 3_000_000, total: 3_000_000, detail: "base.bps" }, { kind: "stepDone", step: 0, detail: "3.0 MB downloaded" }], true);
    expect(jobView(job!)).toEqual({ title: "Downloading brimvale@1.4", figure: "3.0 MB / 3.0 MB", fraction: 1, line: "Checking the package · 3.0 MB downloaded" });
    // The last step stays the last; finished and failed change nothing.
    const end = jobUpdate(jobUpdate(job, { kind: "stepDone", step: 1, detail: "2 files, SHA-256 checked" }, true), { kind: "finished" }, true);
    expect(end?.step).toBe(1);
    expect(end?.detail).toBe("2 files, SHA-256 checked");
    expect(jobUpdate(end, { kind: "failed", code: "X", message: "y" }, true)).toBe(end);
  });

  it("shows a percentage for other jobs and forgets their numbers between steps", () => {
    const steps = ["Checking the retail disc", "Applying the base", "Opening the base"];
    let job = fold([{ kind: "started", title: "Opening brimvale@1.4", steps }, { kind: "progress", step: 0, done: 1, total: 3, detail: null }], false);
    expect(jobView(job!)).toEqual({ title: "Opening brimvale@1.4", figure: "33%", fraction: 1 / 3, line: "Checking the retail disc" });
    job = jobUpdate(job, { kind: "stepDone", step: 0, detail: "CRC32 cdc72c62" }, false);
    expect(jobView(job!)).toEqual({ title: "Opening brimvale@1.4", figure: null, fraction: 0, line: "Applying the base · CRC32 cdc72c62" });
  });

  it("starts afresh on a second started record and ignores records before one", () => {
    expect(fold([{ kind: "progress", step: 0, done: 1, total: 2, detail: null }, { kind: "stepDone", step: 0, detail: null }], true)).toBeNull();
    const again = fold(
      [
        { kind: "started", title: "One", steps: ["a", "b"] },
        { kind: "progress", step: 1, done: 5, total: 9, detail: "x" },
        { kind: "started", title: "Two", steps: ["c"] },
      ],
      false,
    );
    expect(again).toEqual({ title: "Two", steps: ["c"], step: 0, done: 0, total: 0, detail: null, bytes: false });
  });
});
