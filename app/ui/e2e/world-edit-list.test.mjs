// The World editor's edits list after a reload, on the usa-edit image: an
// actor moved and saved is still listed under "Edits vs retail" once the page
// is read again, from the project, and the badge counts it; the Collision
// layer has its legend. Photographed at
// 800, 1024 and 1280 px.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { openFromWelcome, resizeTo, SCREENS, screenshot, useEditorSession, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

async function openChunk(page) {
  await page.goto(`${session.editor.address}#/p/world/edit?chunk=2`);
  await page.reload();
  await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });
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

      await openChunk(page);
      const badge = page.getByRole("button", { name: "1 edit", exact: true });
      await badge.waitFor({ timeout: MINUTE });
      await badge.click();
      const menu = page.getByRole("menu", { name: "Edits vs retail" });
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
});
