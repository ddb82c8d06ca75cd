import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { UpdateNotes } from "../components/UpdateNotes";
import {
  checkedAgo,
  dialogText,
  downloadFraction,
  downloadText,
  parseNotes,
  parseSpans,
  releaseDate,
  settingsLine,
  titleButtonText,
} from "./updates";

describe("update texts", () => {
  it("writes sizes in MB of 1,048,576 bytes with one decimal", () => {
    expect(downloadText(0, null)).toBe("Downloading · 0.0 MB");
    expect(downloadText(1_048_576, 3_145_728)).toBe("Downloading · 1.0 of 3.0 MB");
    expect(downloadText(1_000_000, null)).toBe("Downloading · 1.0 MB");
    expect(downloadText(52_429, 99_614_720)).toBe("Downloading · 0.1 of 95.0 MB");
    expect(downloadText(1_100_000, null)).toBe("Downloading · 1.0 MB");
  });

  it("fills the bar of the total, or of twice the bytes so far", () => {
    expect(downloadFraction(25, 100)).toBe(0.25);
    expect(downloadFraction(500, null)).toBe(0.5);
    expect(downloadFraction(0, null)).toBe(0);
    expect(downloadFraction(0, 0)).toBe(0);
  });

  it("says how long ago a check was", () => {
    const t = 1_700_000_000_000;
    expect(checkedAgo(t, t)).toBe("just now");
    expect(checkedAgo(t, t + 59_999)).toBe("just now");
    expect(checkedAgo(t, t + 60_000)).toBe("1 min ago");
    expect(checkedAgo(t, t + 59 * 60_000 + 59_000)).toBe("59 min ago");
    expect(checkedAgo(t, t + 60 * 60_000)).toBe("1 h ago");
    expect(checkedAgo(t, t + 5 * 3_600_000 + 1)).toBe("5 h ago");
  });

  it("follows the phase on the Settings row and the title bar", () => {
    const now = 1_700_000_000_000;
    expect(settingsLine({ kind: "idle" }, null, now)).toBe("Check whether a newer version is out");
    expect(settingsLine({ kind: "checking" }, null, now)).toBe("Checking for updates…");
    expect(settingsLine({ kind: "upToDate", checkedAt: now - 120_000 }, null, now)).toBe("Up to date · checked 2 min ago");
    expect(settingsLine({ kind: "available" }, "0.2.0", now)).toBe("Version 0.2.0 is ready to install");
    expect(settingsLine({ kind: "downloading", downloaded: 1, total: null }, "0.2.0", now)).toBe("Downloading 0.2.0…");
    expect(settingsLine({ kind: "installing" }, "0.2.0", now)).toBe("Installing 0.2.0…");
    expect(settingsLine({ kind: "error", message: "Tarnwick is already up to date." }, null, now)).toBe(
      "Tarnwick is already up to date.",
    );

    expect(titleButtonText({ kind: "available" }, "0.2.0")).toBe("Update to 0.2.0");
    expect(titleButtonText({ kind: "downloading", downloaded: 0, total: null }, "0.2.0")).toBe("Downloading…");
    expect(titleButtonText({ kind: "downloading", downloaded: 1_999, total: 4_000 }, "0.2.0")).toBe("Downloading 49%");
    expect(titleButtonText({ kind: "installing" }, "0.2.0")).toBe("Installing…");
  });

  it("words the dialog for Windows and elsewhere", () => {
    expect(dialogText("0.1.27", true)).toBe(
      "You have 0.1.27. The installer closes Tarnwick and opens the new version. Edits waiting to autosave are saved first.",
    );
    expect(dialogText("0.1.27", false)).toBe(
      "You have 0.1.27. Tarnwick restarts into the new version. Edits waiting to autosave are saved first.",
    );
  });

  it("writes a release date as day, short month and year", () => {
    expect(releaseDate("2025-03-01T12:00:00Z")).toBe("1 Mar 2025");
    expect(releaseDate("2024-12-24")).toMatch(/^(23|24) Dec 2024$/);
    expect(releaseDate("soon")).toBeNull();
    expect(releaseDate(null)).toBeNull();
  });
});

describe("release notes", () => {
  it("marks bold and code, leaving unclosed marks as text", () => {
    expect(parseSpans("Use **bold** and `code` here")).toEqual([
      { kind: "text", text: "Use " },
      { kind: "bold", text: "bold" },
      { kind: "text", text: " and " },
      { kind: "code", text: "code" },
      { kind: "text", text: " here" },
    ]);
    expect(parseSpans("2 ** 3 and a `tick")).toEqual([{ kind: "text", text: "2 ** 3 and a `tick" }]);
    expect(parseSpans("****")).toEqual([{ kind: "text", text: "****" }]);
  });

  it("reads headings, paragraphs, lists and nested items", () => {
    const notes = [
      "## Highlights",
      "A **faster** build.",
      "",
      "- Build page",
      "  - shows `budgets`",
      "    * and totals",
      "* Patcher",
      "####### not a heading",
      "#also not",
      "  - item after a paragraph",
    ].join("\n");
    expect(parseNotes(notes)).toEqual([
      { kind: "heading", spans: [{ kind: "text", text: "Highlights" }] },
      { kind: "paragraph", spans: [{ kind: "text", text: "A " }, { kind: "bold", text: "faster" }, { kind: "text", text: " build." }] },
      {
        kind: "list",
        items: [
          {
            spans: [{ kind: "text", text: "Build page" }],
            items: [
              { spans: [{ kind: "text", text: "shows " }, { kind: "code", text: "budgets" }], items: [] },
              { spans: [{ kind: "text", text: "and totals" }], items: [] },
            ],
          },
          { spans: [{ kind: "text", text: "Patcher" }], items: [] },
        ],
      },
      { kind: "paragraph", spans: [{ kind: "text", text: "####### not a heading" }] },
      { kind: "paragraph", spans: [{ kind: "text", text: "#also not" }] },
      { kind: "list", items: [{ spans: [{ kind: "text", text: "item after a paragraph" }], items: [] }] },
    ]);
  });

  it("renders them as lists, bold paragraphs and code", () => {
    const html = renderToStaticMarkup(createElement(UpdateNotes, { notes: "# New\n- one\n  - **two**\n`x`" }));
    expect(html).toBe(
      '<div class="update-notes"><p class="update-notes-heading"><span>New</span></p>' +
        "<ul><li><span>one</span><ul><li><strong>two</strong></li></ul></li></ul>" +
        "<p><code>x</code></p></div>",
    );
  });
});
