// The World editor's edits list after a reload, on the usa-edit image: an
// actor moved and saved is still listed under "Edits vs retail" once the page
// is read again (a reload keeps it as the step Undo takes back; a new window
// reads it from the project), and the badge counts it; the Collision layer
// has its legend. Photographed at 800, 1024 and 1280 px.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callOk as call, onMap, openFromWelcome, resizeTo, SCREENS, screenshot, setHeightBrush, undoOffers, useEditorSession, waitForSuccesses, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

/**
 * Chunk 2 read afresh. With `forget`, the undo the page kept for a reload is
 * dropped first, as a new window starts without it: the list then reads
 * every edit from the project.
 */
async function openChunk(page, { forget = false } = {}) {
  await page.goto(`${session.editor.address}#/p/world/edit?chunk=2`);
  if (forget) await page.evaluate(() => sessionStorage.clear());
  await page.reload();
  await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });
}

// The map's geometry: the whole chunk, 4096 units over 640 pixels from (10, 30).
const toMap = (x, z) => [10 + (x + 2048) / 6.4, 30 + (2048 - z) / 6.4];
const centre = (c) => 32 * c - 2048 + 16;

/** Presses at one world point and lets go at another, then waits for the save it leads to. */
async function dragSaved(page, from, to, command) {
  const seen = await page.evaluate((c) => window.__tw.settled(c).filter((s) => s.ok).length, command);
  const box = await page.locator(".we-canvas").boundingBox();
  const [x0, y0] = toMap(...from);
  const [x1, y1] = toMap(...to);
  await page.mouse.move(...onMap(box, x0, y0));
  await page.mouse.down();
  await page.mouse.move(...onMap(box, x1, y1), { steps: 6 });
  await page.mouse.up();
  await waitForSuccesses(page, command, seen);
  await page.getByRole("status").filter({ hasText: /^Autosaved/ }).waitFor({ timeout: MINUTE });
}

describe("the World editor's edits list", () => {
  test("lists the project's edits against retail after a reload", async () => {
    await withPage(session, "world-edit-list", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-edit"]);
      await waitRoute(page, "/p/overview");
      await openChunk(page);
      // The Collision layer, on by default, says what its greys and hatch mean.
      await page.locator(".we-legend").getByText(/^(Grey is the walk height|Every cell has the same height)/).waitFor();
      await page.getByRole("navigation", { name: "Actors" }).getByRole("button", { name: /^02 / }).click();
      await page.keyboard.press("m");
      await page.locator(".we-canvas").focus();
      await page.keyboard.press("ArrowRight");
      await page.getByRole("status").filter({ hasText: /^Autosaved/ }).waitFor({ timeout: MINUTE });

      // A reload keeps the page's undo: the move is listed as the step Undo takes back.
      await openChunk(page);
      const badge = page.getByRole("button", { name: "1 edit", exact: true });
      await badge.waitFor({ timeout: MINUTE });
      await undoOffers(page, "object moved");
      await badge.click();
      const menu = page.getByRole("menu", { name: "Edits vs retail" });
      assert.deepEqual(await menu.getByRole("menuitem").allInnerTexts(), ["object moved · object"]);
      await page.keyboard.press("Escape");

      // A new window starts without it: the list reads the move from the project.
      await openChunk(page, { forget: true });
      await badge.waitFor({ timeout: MINUTE });
      assert.equal(await page.getByRole("button", { name: /^Undo/ }).isDisabled(), true);
      await badge.click();
      const item = menu.getByRole("menuitem", { name: / moved/ });
      await item.waitFor();
      assert.equal(await menu.getByText("Nothing differs from the retail chunk.").count(), 0);
      assert.match(await item.innerText(), /→/);
      // The page's own layout at 800 px belongs to the World editor's layout work: photographed, not checked here.
      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        await screenshot(page, `world-edit-list-${width}`);
      }
    });
  });

  test("lists painted heights and zones and a moved trigger record from the project after a reload, with their count", async () => {
    await withPage(session, "world-edit-list-saved", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-edit"]);
      await waitRoute(page, "/p/overview");
      await call(page, "project_create", { name: "Edits list" });
      await openChunk(page);
      const canvas = page.locator(".we-canvas");
      // Heights: −60 over 3 rows of cells 30 to 34 (15 cells).
      await setHeightBrush(page, -60, 1);
      await dragSaved(page, [centre(31), centre(40)], [centre(33), centre(40)], "edits_chunk_layers");
      // Zones: 68 over cells 60 to 62 of row 60.
      await canvas.focus();
      await page.keyboard.press("z");
      const zones = page.getByRole("group", { name: "Zone brush" });
      await zones.getByRole("combobox", { name: "Zone" }).selectOption("68");
      await zones.getByRole("spinbutton", { name: "Radius" }).fill("0");
      await dragSaved(page, [centre(60), centre(60)], [centre(62), centre(60)], "edits_chunk_layers");
      // The door of npc/4 at (−600, 600), dragged onto cell (80, 80).
      await canvas.focus();
      await page.keyboard.press("m");
      await dragSaved(page, [-600, 600], [centre(80), centre(80)], "edits_trigger_stage");

      await openChunk(page, { forget: true });
      const badge = page.getByRole("button", { name: "3 edits", exact: true });
      await badge.waitFor({ timeout: MINUTE });
      await badge.click();
      const menu = page.getByRole("menu", { name: "Edits vs retail" });
      await menu.getByRole("menuitem", { name: /^Walk heights: 15 cells changed/ }).waitFor();
      await menu.getByRole("menuitem", { name: /^Zones: 3 cells changed/ }).waitFor();
      const door = menu.getByRole("menuitem", { name: /^Door → chunk \d+ moved/ });
      assert.match(await door.innerText(), new RegExp(`→ \\(${centre(80)}, ${centre(80)}\\)`));
      assert.equal(await menu.getByRole("menuitem").count(), 3);
      await screenshot(page, "world-edit-list-saved");
      // Choosing the record's line selects it in the trigger inspector.
      await door.click();
      await page.getByRole("group", { name: "Trigger inspector" }).getByText(`x ${centre(80)} · z ${centre(80)}`).waitFor({ timeout: MINUTE });
    });
  });
});
