// What the House workbench and the kit's Library say when the disc lacks
// what they cut from, on `tarnwick --headless`: on the usa-kit image (no
// village chunk 78) the 3D view, the game camera view and the colours say in
// a sentence what can't be seen and what still works, with the back end's
// failure on a details line, and the Library's pictures that can't be drawn
// are told in a sentence each and once over the shelves; on the usa-house
// image, whose chunks hold every outdoor stock item, every outdoor stock
// tile draws. Each at 800, 1024 and 1280 px.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callOk as call, openFromWelcome, useEditorSession, waitRoute, walkAtWidths, withPage } from "./harness.mjs";
import { clearNotices, dragPoints, modulePoint } from "./house-helpers.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const SIZES = [[800, 600], [1024, 768], [1280, 800]];
const NO_PAGE = "CHUNK_BAD_TIM · No texture page (TIM) at 0x2e000.";
const CODE = /\b[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+\b/;

async function openProject(page, disc, name) {
  await openFromWelcome(session, page, session.discs[disc]);
  await waitRoute(page, "/p/overview");
  if ((await call(page, "project_current", {})) === null) await call(page, "project_create", { name });
}

/** The sentence and the details line of a note or alert, as shown. */
async function noteText(locator) {
  return locator.evaluate((el) => {
    const details = [...el.querySelectorAll(".error-details")].map((d) => d.textContent.trim());
    const clone = el.cloneNode(true);
    for (const d of clone.querySelectorAll(".error-details")) d.remove();
    return { sentence: clone.textContent.trim(), details };
  });
}

async function toLibrary(page, chunk) {
  await page.getByRole("navigation").getByRole("link", { name: "World map" }).click();
  await waitRoute(page, "/p/world");
  await page.goto(`${page.url().split("#")[0]}#/p/world?chunk=${chunk}`);
  await page.reload();
  await page.getByRole("complementary", { name: "Chunk inspector" }).getByRole("heading", { name: `chunk ${chunk}` }).waitFor({ timeout: MINUTE });
  await page.getByRole("button", { name: "Edit chunk" }).click();
  await waitRoute(page, "/p/world/edit");
  await page.keyboard.press("k");
  const library = page.getByRole("region", { name: "Library" });
  await library.getByRole("heading", { name: "Rocks & plants" }).waitFor({ timeout: MINUTE });
  return library;
}

/** Waits until every stock tile of the Library has its picture or its failure. */
/** The stock tile named `name`. */
function tile(page, library, name) {
  return library.locator(".kit-tile").filter({ has: page.locator(".kit-tile-name", { hasText: new RegExp(`^${name}\\b`) }) }).first();
}

async function picturesAnswered(page) {
  await page.waitForFunction(() => {
    const thumbs = [...document.querySelectorAll(".kit-library .kit-tile .kit-thumb, .kit-library .kit-tile img")];
    return thumbs.length > 0 && thumbs.every((t) => t.tagName === "IMG" || t.classList.contains("is-failed") || t.textContent === "+");
  }, null, { timeout: MINUTE });
}

describe("what the disc lacks, in plain words", () => {
  test("the House workbench on a disc without the village's texture page", async () => {
    await withPage(session, "missing-house", [], async (page) => {
      await openProject(page, "usa-kit", "No village");
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Houses", exact: true }).click();
      await waitRoute(page, "/p/houses");
      await page.getByRole("button", { name: /^Blank plan/ }).click();
      await dragPoints(page, await modulePoint(page, 3, 3), await modulePoint(page, 6, 3));
      await page.getByRole("navigation", { name: "Navigator" }).getByRole("button", { name: /^Wing 1/ }).waitFor();

      // The colours: "Custom…" says why in its title, the note under the colours carries the failure.
      const colours = page.getByRole("group", { name: "Colours" });
      const note = colours.getByRole("note");
      await note.waitFor({ timeout: MINUTE });
      const said = await noteText(note);
      assert.match(said.sentence, /^The styles' palettes couldn't be read: this disc lacks a texture page .* the design keeps the colours it has\.$/);
      assert.deepEqual(said.details, [NO_PAGE]);
      const custom = colours.getByRole("button", { name: /a colour of your own|Custom…/ }).first();
      assert.equal(await custom.isDisabled(), true);
      assert.equal(await custom.getAttribute("title"), said.sentence);

      // The 3D view and the game camera view: a sentence of what can't be seen and what still works.
      const views = page.getByRole("radiogroup", { name: /View/ });
      for (const [radio, start] of [[/^3D/, "The 3D view can't draw the house:"], [/camera/i, "The game camera view can't draw the house:"]]) {
        await views.getByRole("radio", { name: radio }).click();
        const alert = page.locator(".house-3d-note[role=alert]");
        await alert.waitFor({ timeout: MINUTE });
        const shown = await noteText(alert);
        assert.ok(shown.sentence.startsWith(start), shown.sentence);
        assert.match(shown.sentence, /still work/);
        assert.doesNotMatch(shown.sentence, CODE);
        assert.deepEqual(shown.details, [NO_PAGE]);
        await clearNotices(page);
        await walkAtWidths(page, `missing-house-${start.includes("3D") ? "3d" : "camera"}`, [".house-inspector", ".house-nav"], SIZES);
      }
    });
  });

  test("the kit's Library on usa-kit and on usa-house", async () => {
    await withPage(session, "missing-library", [], async (page) => {
      await openProject(page, "usa-kit", "Library");
      let library = await toLibrary(page, 323);
      await picturesAnswered(page);
      // The rock is on the disc and draws; the pine pair's chunk is blank here and says so.
      await tile(page, library, "Rock").locator("img").waitFor();
      const pair = tile(page, library, "Pine pair").locator(".kit-thumb.is-failed");
      assert.equal(await pair.getAttribute("title"), "This disc's chunk 78 has no texture page (a blank chunk reads so), so “Pine pair” can't be cut from it.");
      const note = library.getByRole("note");
      const said = await noteText(note);
      const failed = await library.locator(".kit-thumb.is-failed").count();
      assert.ok(failed > 0);
      assert.equal(said.sentence, `${failed} stock items have no picture: this disc lacks what they are cut from (a tile marked ! says why). Every item with a picture can still be added and placed.`);
      assert.ok(said.details.includes(NO_PAGE), JSON.stringify(said.details));
      await walkAtWidths(page, "missing-library-kit", [".kit-library"], SIZES);

      // usa-house holds every outdoor stock item where the catalogue cuts it: every such tile draws.
      await openProject(page, "usa-house", "Library");
      library = await toLibrary(page, 1);
      await picturesAnswered(page);
      const failedOutdoors = await page.evaluate(() =>
        [...document.querySelectorAll(".kit-library .kit-section")]
          .filter((s) => !/My houses|Build a log house/.test(s.querySelector(".kit-shelf")?.textContent ?? ""))
          .flatMap((s) => [...s.querySelectorAll(".kit-tile")].filter((t) => t.querySelector(".is-failed")).map((t) => t.textContent)),
      );
      assert.deepEqual(failedOutdoors, []);
      assert.equal(await library.getByRole("note").count(), 0);
      await tile(page, library, "Pine pair").locator("img").waitFor();
      await walkAtWidths(page, "missing-library-house", [".kit-library"], SIZES);
    });
  });
});
