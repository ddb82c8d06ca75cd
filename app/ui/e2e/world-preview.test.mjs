// The World viewer in a plain browser, without the desktop shell: the
// built-in sample world's map, records and interiors show, and only chunk 39
// opens in the World editor; "Edit chunk" says why for any other.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { waitRoute, walkAtWidths, useEditorSession, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const MOCK = "Mock data: only chunk 39 opens in the editor";

describe("world viewer in a plain browser", () => {
  test("shows the sample world and opens only chunk 39 in the editor", async () => {
    await withPage(session, "world-preview", [], async (page) => {
      const plain = new URL(session.editor.address);
      plain.search = "";
      const root = plain.href.replace(/#.*$/, "");
      await page.goto(`${root}#/p/world`);
      // The map is drawn with the sample picture; chunk 39 is selected, with its record.
      await page.waitForFunction(() => document.querySelector(".world-map-canvas")?.dataset.painted === "1", null, { timeout: MINUTE });
      const inspector = page.getByRole("complementary", { name: "Chunk inspector" });
      assert.equal(await inspector.getByRole("heading", { level: 2 }).textContent(), "chunk 39");
      await inspector.getByText(/^npc\/\d+ · \d+ actors$/).first().waitFor({ timeout: MINUTE });
      assert.equal(await page.getByText("Open a disc to see the world map").count(), 0);
      assert.equal(await page.getByText("The world archive could not be read").count(), 0);
      // The 3D view has no sample meshes: it says where it renders.
      const threeD = page.getByRole("radiogroup", { name: "View mode" }).getByRole("radio", { name: "3D" });
      assert.equal(await threeD.isDisabled(), true);
      assert.equal(await threeD.getAttribute("title"), "The 3D view renders in the desktop app.");
      const edit = page.getByRole("button", { name: "Edit chunk" });
      assert.equal(await edit.isDisabled(), false);
      assert.equal(await edit.getAttribute("title"), null);
      await walkAtWidths(page, "world-preview-map", [".world-view", ".world-inspector"], [[800, 600], [1024, 768], [1280, 800]]);

      // Another chunk: its record shows, and Edit chunk is off with the reason.
      await page.goto(`${root}#/p/world?chunk=40`);
      await page.reload();
      await inspector.getByRole("heading", { name: "chunk 40" }).waitFor({ timeout: MINUTE });
      await page.waitForFunction(() => [...document.querySelectorAll("button")].some((b) => b.textContent === "Edit chunk" && b.disabled), null, { timeout: MINUTE });
      assert.equal(await edit.getAttribute("title"), MOCK);

      // The interiors' sheet is cut into tiles.
      await page.getByRole("button", { name: "Overworld" }).click();
      await page.getByRole("menuitemradio", { name: "Interiors · 200 chunks" }).click();
      await page.waitForFunction(() => document.querySelectorAll("img.world-tile-picture").length > 0, null, { timeout: MINUTE });
      await walkAtWidths(page, "world-preview-interiors", [".world-view", ".world-inspector"], [[800, 600], [1024, 768], [1280, 800]]);

      // Chunk 39 opens in the editor.
      await page.goto(`${root}#/p/world?chunk=39`);
      await page.reload();
      await inspector.getByRole("heading", { name: "chunk 39" }).waitFor({ timeout: MINUTE });
      await page.waitForFunction(() => [...document.querySelectorAll("button")].some((b) => b.textContent === "Edit chunk" && !b.disabled), null, { timeout: MINUTE });
      await edit.click();
      await waitRoute(page, "/p/world/edit");
      assert.match(await page.evaluate(() => location.hash), /chunk=39/);
      // The editor reads chunk 39 from the sample world.
      await page.locator(".we-body").waitFor({ timeout: MINUTE });
      assert.equal(await page.getByText("chunk/39 could not be read").count(), 0);
      await walkAtWidths(page, "world-preview-editor", [], [[800, 600], [1024, 768], [1280, 800]]);
    });
  });
});
