// The World editor's edits list across a restart, on the usa-house image: a
// saved house placed with the construction kit from the Library's "My
// houses" and autosaved is listed under "Edits vs retail" with its walk
// heights, geometry, texels, palettes and placement; after the editor is
// stopped and started again on the same home and the project resumed, the
// same lines are read back, as many as before. The open list is photographed
// at 800, 1024 and 1280 px, every line whole inside the window.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callOk as call, onMap, openFromWelcome, resizeTo, SCREENS, screenshot, useKillableEditors, waitRoute } from "./harness.mjs";
import { cottage } from "./house-helpers.mjs";

const MINUTE = 60000;
const killable = useKillableEditors();

const toMap = (x, z) => [10 + (x + 2048) / 6.4, 30 + (2048 - z) / 6.4];
const centre = (c) => 32 * c - 2048 + 16;

async function openChunk(page, editor) {
  await page.goto(`${editor.address}#/p/world/edit?chunk=1`);
  await page.reload();
  await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });
}

const badge = (page) => page.getByRole("button", { name: /^\d+ edits?$/ });
const menu = (page) => page.getByRole("menu", { name: "Edits vs retail" });

/** Opens the list and answers its lines as a person reads them. */
async function readList(page) {
  await badge(page).click();
  await menu(page).waitFor();
  return menu(page).getByRole("menuitem").allInnerTexts();
}

/** Every line of the open list lies inside the window, its text whole. */
async function linesWhole(page, size) {
  const cut = await menu(page).evaluate((list) => {
    const out = [];
    for (const item of list.querySelectorAll('[role="menuitem"]')) {
      const r = item.getBoundingClientRect();
      if (r.left < 0 || r.top < 0 || r.right > window.innerWidth || r.bottom > window.innerHeight) out.push(`${item.textContent} lies outside the window`);
      else if (item.scrollWidth - item.clientWidth > 1) out.push(`${item.textContent} is cut`);
    }
    return out;
  });
  assert.deepEqual(cut, [], `the edits list at ${size}`);
}

describe("the World editor's edits list across a restart", () => {
  test("a placed house's lines read back the same after the editor starts again", async () => {
    const first = await killable.start();
    const page = await killable.browser.newPage();
    await openFromWelcome({ editor: first }, page, killable.discs["usa-house"]);
    await waitRoute(page, "/p/overview");
    (await call(page, "project_current", {})) ?? (await call(page, "project_create", { name: "Houses" }));
    await call(page, "house_design_save", { id: null, design: cottage });
    await openChunk(page, first);
    await badge(page).filter({ hasText: /^0 edits$/ }).waitFor({ timeout: MINUTE });

    // The saved house from the Library's "My houses", placed on cell 20, 20.
    await page.locator(".we-canvas").focus();
    await page.keyboard.press("k");
    const library = page.getByRole("region", { name: "Library" });
    await library.getByRole("heading", { name: "My houses" }).waitFor({ timeout: MINUTE });
    await library.getByRole("button", { name: /^Cottage/ }).click();
    const box = await page.locator(".we-canvas").boundingBox();
    await page.mouse.move(...onMap(box, ...toMap(centre(20), centre(20))));
    await page.mouse.down();
    await page.mouse.up();
    await page.getByRole("status").filter({ hasText: /^Autosaved/ }).waitFor({ timeout: MINUTE });
    // The saved chunk read again: the kit's geometry and texture join the list.
    await badge(page).filter({ hasText: /^[4-9] edits$/ }).waitFor({ timeout: MINUTE });
    const before = await readList(page);
    const placed = before.find((l) => /^Cottage placed at cell \d+, \d+ · chunk 1$/.test(l));
    assert.ok(placed, before.join("\n"));
    for (const line of [/^Walk heights: \d+ cells changed · layer A, saved in the project$/, /^Geometry: [\d,]+ polygons added · 1 → [\d,]+ polygons, saved in the project$/, /^Texture page: [\d,]+ texels changed · texture page, saved in the project$/, /^Palettes: \d+ changed · /]) {
      assert.ok(before.some((l) => line.test(l)), `${line} in\n${before.join("\n")}`);
    }
    assert.equal(await badge(page).innerText(), `${before.length} edits`);
    for (const [width, height] of SCREENS) {
      await resizeTo(page, width, height);
      await linesWhole(page, `${width}×${height}`);
      await screenshot(page, `world-edit-list-restart-before-${width}`);
    }
    await page.close();
    await first.stop();

    // Started again on the same home, the project resumed.
    const second = await killable.start();
    const again = await killable.browser.newPage();
    await again.goto(`${second.address}#/home`);
    await again.getByRole("region", { name: "Continue" }).getByRole("button", { name: /^Resume project/ }).click();
    await waitRoute(again, "/p/overview");
    await again.getByRole("region", { name: "Disc" }).waitFor({ timeout: MINUTE });
    await openChunk(again, second);
    await badge(again).filter({ hasText: new RegExp(`^${before.length} edits$`) }).waitFor({ timeout: MINUTE });
    const after = await readList(again);
    assert.deepEqual(after, before);
    assert.equal(await menu(again).getByText("Nothing differs from the retail chunk.").count(), 0);
    for (const [width, height] of SCREENS) {
      await resizeTo(again, width, height);
      await linesWhole(again, `${width}×${height}`);
      await screenshot(again, `world-edit-list-restart-after-${width}`);
    }
    await again.close();
  });
});
