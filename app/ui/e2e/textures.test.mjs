// The Texture page walked from the side bar on the textures disc at 1024 and
// 1280 px: a texel hovered, the page exported as PNG and imported back in
// both modes, a palette pick saved; and the texture and 3D view commands on
// the same editor.

import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";
import { callInPage, openFromWelcome, resizeTo, SCREENS, screenshot, textCut, useEditorSession, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

describe("the Texture page", () => {
  test("the commands answer without a disc, then draw, import and decode on the textures disc", async () => {
    await withPage(session, "textures-commands", [], async (page) => {
      await page.goto(`${session.editor.address}#/welcome`);
      const none = await callInPage(page, "render3d_model", { id: "toy/22" });
      assert.deepEqual(none, { ok: false, error: { code: "NO_DISC", message: "No disc is open." } });

      await openFromWelcome(session, page, session.discs["usa-textures"]);
      await waitRoute(page, "/p/overview");
      const mesh = await callInPage(page, "render3d_model", { id: "toy/22", model: "main" });
      assert.equal(mesh.ok, true);
      const bytes = Uint8Array.from(mesh.bytes);
      assert.equal(String.fromCharCode(...bytes.slice(0, 4)), "TW3D");
      assert.equal(new DataView(bytes.buffer).getUint32(8, true), 8, "the model's vertices");

      const table = await callInPage(page, "fs_table");
      const global = table.value.entries.find((e) => e.id === "sys/7").global;
      const png = path.join(session.work.root, "sys7.png");
      const before = await callInPage(page, "tim_rgba", { global, offset: 0, row: 3, col: 0 });
      const exported = await callInPage(page, "tex_export_png", { global, offset: 0, row: 3, col: 0, path: png });
      assert.equal(exported.ok, true, JSON.stringify(exported));
      // A new palette from the image of row 3 shown through row 0 changes the pixels.
      const imported = await callInPage(page, "tex_import_png", { global, offset: 0, row: 0, col: 0, path: png, mode: "newPalette" });
      assert.equal(imported.ok, true, JSON.stringify(imported));
      assert.ok(imported.value.report.paletteChanged > 0, JSON.stringify(imported.value.report));
      const after = await callInPage(page, "tim_rgba", { global, offset: 0, row: 0, col: 0 });
      assert.equal(after.bytes.length, 8 + 512 * 256 * 4);
      assert.deepEqual(after.bytes, before.bytes, "row 0 now draws what row 3 drew");
      // The staging emptied the 3D cache: the view is built again, the same.
      const again = await callInPage(page, "render3d_model", { id: "toy/22" });
      assert.deepEqual(again.bytes, mesh.bytes);
    });
  });

  test("from the side bar: hover, export, both imports, a saved pick", async () => {
    await withPage(session, "textures-page", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-textures"]);
      await waitRoute(page, "/p/overview");
      const nav = page.getByRole("navigation", { name: "Workspace" });
      await nav.getByRole("link", { name: "Textures & VRAM" }).click();
      await waitRoute(page, "/p/textures");
      assert.equal(await nav.getByRole("link", { name: "Textures & VRAM" }).getAttribute("aria-current"), "page");
      const main = page.getByRole("region", { name: "Texture" });
      await main.getByRole("heading", { name: "HUD & font" }).waitFor({ timeout: MINUTE });
      await main.getByText("512×512 px · 4bpp · VRAM 896,0").waitFor({ timeout: MINUTE });
      await page.locator(".tex-canvas").waitFor();
      await page.getByRole("button", { name: "Row 496", exact: true }).waitFor({ timeout: MINUTE });
      await walkAtWidths(page, "textures", [".tex-tree", ".tex-main"]);

      // Hovering a texel names it.
      const box = await page.locator(".tex-canvas").boundingBox();
      await page.mouse.move(box.x + 3 * 9 + 1, box.y + 3 * 2 + 1);
      await page.getByRole("status").getByText(/^u 9 v 2 · hw \(898,2\) · index \d+ · 0x[0-9A-F]{4}/).waitFor();

      // Export: headless, the path is typed.
      const png = path.join(session.work.root, "hud.png");
      await page.getByRole("button", { name: "Export PNG" }).click();
      await page.getByLabel("Type the path of the PNG to write").fill(png);
      await page.getByRole("button", { name: "Export", exact: true }).click();
      await page.getByText("Exported HUD & font").waitFor({ timeout: MINUTE });
      assert.ok(existsSync(png));

      for (const mode of ["Keep this palette", "New palette from the image"]) {
        await page.getByRole("button", { name: "Import PNG…" }).click();
        await page.getByRole("menuitem", { name: new RegExp(`^${mode}`) }).click();
        await page.getByLabel("Type the path of the PNG to import").fill(png);
        await page.getByRole("button", { name: "Import", exact: true }).click();
        await page.getByText("0 pixels changed · indices kept exactly.").first().waitFor({ timeout: MINUTE });
      }

      // A pick: entry 1 of row 496 made transparent, saved into the project.
      await page.getByRole("button", { name: /^Row 496 entry 1:/ }).click();
      await page.locator("label.switch", { hasText: "Edit palette" }).click();
      assert.equal(await page.getByRole("switch", { name: "Edit palette" }).isChecked(), true);
      await page.getByRole("button", { name: "Transparent", exact: true }).click();
      await page.getByRole("button", { name: "Row 496 entry 1: transparent" }).waitFor({ timeout: MINUTE });
      await page.getByText("idx 1 · transparent · 0x0000").waitFor({ timeout: MINUTE });
      const manifest = await callInPage(page, "project_manifest");
      assert.ok(JSON.stringify(manifest.value).includes("sys/2"), JSON.stringify(manifest));
      await walkAtWidths(page, "textures-picked", [".tex-tree", ".tex-main"]);

      // Another texture, then back to the overview.
      await page.getByRole("button", { name: /^Field atlas/ }).click();
      await main.getByRole("heading", { name: "Field atlas" }).waitFor();
      await nav.getByRole("link", { name: "Overview" }).click();
      await waitRoute(page, "/p/overview");
    });
  });
  test("in the editor, a texture whose place in its file isn't known says so, with the TIM facts known of it", async () => {
    await withPage(session, "textures-unplaced", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-textures"]);
      await waitRoute(page, "/p/overview");
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Textures & VRAM" }).click();
      const main = page.getByRole("region", { name: "Texture" });
      await main.getByRole("heading", { name: "HUD & font" }).waitFor({ timeout: MINUTE });
      const tree = page.getByRole("navigation", { name: "Textures" });
      const unplaced = "This texture's place in its file isn't known, so its pixels can't be shown or edited here.";
      // [the tree's item, the heading, the facts line]: a toy's facts are the back end's answer, the battle page's
      // the system table's, the Knight's aren't known.
      const toy = await callInPage(page, "asset_toy", { index: 22 });
      assert.equal(toy.ok, true, JSON.stringify(toy));
      const unknown = /^Its TIM facts aren't known either\.$/;
      const items = [
        [/ toy\/22#tim$/, "toy/22#tim", toy.value.texture ? new RegExp(`^${toy.value.texture.width}×${toy.value.texture.height} px · ${toy.value.texture.bpp}bpp · VRAM \\d+,\\d+$`) : unknown],
        [/ sys\/4$/, "Battle page", /^2048×256 px · 4bpp · VRAM 320,256$/],
        [/ knight\/0#tim$/, "knight/0#tim", unknown],
      ];
      for (const [item, heading, facts] of items) {
        if (heading === "toy/22#tim") await tree.getByText("Toys", { exact: true }).click();
        if (heading === "knight/0#tim") await tree.getByText("Knight", { exact: true }).click();
        await tree.getByRole("button", { name: item }).click();
        await main.getByRole("heading", { name: heading, exact: true }).waitFor({ timeout: MINUTE });
        const hint = main.getByText(unplaced, { exact: true });
        const footer = main.locator("p.muted").filter({ hasText: facts });
        await footer.waitFor({ timeout: MINUTE });
        assert.equal(await page.getByText(/browser preview/).count(), 0, `${heading}: the browser preview's sentence is not the editor's`);
        const exporting = main.getByRole("button", { name: "Export PNG" });
        assert.equal(await exporting.isDisabled(), true, `${heading} can't be exported`);
        assert.equal(await exporting.getAttribute("title"), "This texture's place in its file isn't known, so it can't be exported or changed here.", `${heading}: why it can't be exported`);
        // With no palette read, nothing speaks of its index 0 or of a checker.
        assert.equal(await main.getByRole("status").filter({ hasText: /Index 0|checker/ }).count(), 0, `${heading}: no word of a palette it can't read`);
        assert.equal(await page.locator(".tex-canvas").count(), 0, `${heading} draws no pixels`);
        for (const [width, height] of SCREENS) {
          await resizeTo(page, width, height);
          for (const [what, shown] of [["the sentence", hint], ["the facts", footer]]) {
            await shown.scrollIntoViewIfNeeded();
            assert.equal(await textCut(shown), null, `${heading}: ${what} at ${width}×${height}`);
          }
          await screenshot(page, `textures-unplaced-${heading.replace(/\W+/g, "-")}-${width}`);
        }
      }
    });
  });
});
