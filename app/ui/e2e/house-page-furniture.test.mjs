// The House workbench on the usa-interiors image, walked from the side bar:
// a piece of furniture stood in a room with the Furniture tool inside, and a
// prop stood on the plot outside where the disc's yard props can be read;
// each shows on the plan and in the inspector and reaches the page's draft.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callOk as call, openFromWelcome, resizeTo, screenshot, useEditorSession, waitRoute, walkAtWidths, withPage } from "./harness.mjs";
import { layoutFaults } from "./layout-faults.mjs";

import { clearNotices, drag, draftDesign, dragPoints, halfPoint, modulePoint } from "./house-helpers.mjs";

const session = useEditorSession();
const MINUTE = 60000;

describe("house workbench furniture", () => {
  test("from the side bar: a piece stood inside, a yard prop outside", async () => {
    await withPage(session, "house-furniture", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-interiors"]);
      await waitRoute(page, "/p/overview");
      if ((await call(page, "project_current", {})) === null) await call(page, "project_create", { name: "Furnished" });
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Houses", exact: true }).click();
      await waitRoute(page, "/p/houses");
      await page.getByRole("button", { name: /^Blank plan/ }).click();

      // A wing along x from module (3, 3) to (8, 3): half-modules x 6..17, z 6..9.
      await dragPoints(page, await modulePoint(page, 3, 3), await modulePoint(page, 8, 3));
      const nav = page.getByRole("navigation", { name: "Navigator" });
      await nav.getByRole("button", { name: "Wing 1 6 × 2 · x" }).waitFor();

      // Inside, the Furniture tool is offered once the disc's pieces are read.
      await page.getByRole("radio", { name: "Inside" }).click();
      await page.locator("canvas.house-inside-plan").waitFor();
      const furniture = page.getByRole("button", { name: "Furniture F", exact: true });
      await page.waitForFunction(() => [...document.querySelectorAll("button")].some((b) => b.textContent?.startsWith("Furniture") && !b.disabled), null, { timeout: MINUTE });
      const shelf = await call(page, "house_interiors", {});
      assert.equal(shelf.length, 28);
      await page.locator(".house-nav h3").first().click();
      await page.keyboard.press("f");
      assert.equal(await furniture.getAttribute("aria-pressed"), "true");
      const palette = page.getByRole("radiogroup", { name: "Piece" });
      assert.equal(await palette.getByRole("radio").count(), shelf.length);
      // The smallest piece, so that it fits the room however the palette is ordered.
      const small = [...shelf].sort((a, b) => a.w * a.h - b.w * b.h)[0];
      await palette.getByRole("radio", { name: small.name, exact: true }).click();
      assert.equal(await palette.getByRole("radio", { name: small.name, exact: true }).getAttribute("aria-checked"), "true");
      await page.getByText(`${small.w} × ${small.h} cells`, { exact: true }).waitFor();
      await walkAtWidths(page, "house-furniture-tool", [".house-inspector", ".house-nav"]);
      // In a 1024 × 768 window the tools keep one row, and the Furniture bar shows whole: its palette,
      // its action, its hint and its counts, none over another.
      await resizeTo(page, 1024, 768);
      const tools = page.getByRole("toolbar", { name: "Tools" });
      const tops = await tools.getByRole("button").evaluateAll((all) => all.map((b) => Math.round(b.getBoundingClientRect().top)));
      assert.equal(new Set(tops).size, 1, `the tools stand on one row: ${tops}`);
      assert.deepEqual(await layoutFaults(page, "canvas.house-inside-plan"), [], "the Furniture bar at 1024×768");
      await screenshot(page, "house-furniture-tool-1024x768");

      // A click in the room stands it there: the inspector shows it, the plan counts it, the draft holds it.
      const plan = page.locator("canvas.house-inside-plan");
      const before = await plan.screenshot();
      const p = await halfPoint(page, 8.5, 7.5);
      await page.mouse.click(p.x, p.y);
      const panel = page.getByRole("region", { name: "Piece" });
      await panel.getByRole("heading", { name: small.name }).waitFor();
      await panel.getByText("The ground floor, Room").first().waitFor();
      const placed = await draftDesign(page, (d) => (d.inside?.furniture ?? []).length === 1);
      const [piece] = placed.inside.furniture;
      assert.deepEqual([piece.storey, piece.item, piece.rot ?? 0], [0, small.id, 0], JSON.stringify(piece));
      await panel.getByText(`${piece.at[0]}, ${piece.at[1]}`, { exact: true }).waitFor();
      assert.notDeepEqual(await plan.screenshot(), before, "the plan draws the piece");
      // The check finds nothing wrong with the piece; the house only lacks a front door.
      const check = await call(page, "house_design_check", { design: placed });
      assert.deepEqual(check.problems.filter((x) => x.error).map((x) => x.code), ["INSIDE_NO_DOOR"], JSON.stringify(check.problems));
      await clearNotices(page);
      await walkAtWidths(page, "house-furniture-placed", [".house-inspector", ".house-nav"]);

      // Outside: a plot, then the Props tool.
      await page.getByRole("radio", { name: "Outside" }).click();
      await page.locator("canvas.house-plan:not(.house-inside-plan)").waitFor();
      await page.locator(".house-nav h3").first().click();
      await page.keyboard.press("y");
      await drag(page, [1, 1], [10, 8]);
      await nav.getByRole("button", { name: "Plot 10 × 8" }).waitFor();
      const propsTool = page.getByRole("button", { name: /^Props P$/ });
      await page.waitForFunction(() => {
        const b = [...document.querySelectorAll("button")].find((x) => x.textContent === "Props P");
        return b && (!b.disabled || !/still being read/.test(b.title));
      }, null, { timeout: MINUTE });
      if (await propsTool.isDisabled()) {
        // This image holds the interiors but no stock yard prop: the tool says why in one sentence, and the
        // navigator's yard shows it with the code on its details line.
        const why = "The yard props are cut from the game's own chunks, and this disc has no well in chunk 78.";
        assert.equal(await propsTool.getAttribute("title"), why);
        const note = nav.getByRole("note");
        assert.equal(await note.locator(".error-details").textContent(), "PREFAB_EMPTY");
        assert.equal((await note.textContent()).replace("PREFAB_EMPTY", ""), why);
        await walkAtWidths(page, "house-furniture-no-props", [".house-inspector", ".house-nav"]);
        return;
      }
      const props = await call(page, "house_yard_props", {});
      await page.keyboard.press("p");
      assert.equal(await propsTool.getAttribute("aria-pressed"), "true");
      const prop = [...props].sort((a, b) => a.w * a.h - b.w * b.h)[0];
      await page.getByRole("radiogroup", { name: "Prop" }).getByRole("radio", { name: prop.name, exact: true }).click();
      const outside = page.locator("canvas.house-plan:not(.house-inside-plan)");
      const bare = await outside.screenshot();
      const q = await modulePoint(page, 2, 6);
      await page.mouse.click(q.x, q.y);
      const propPanel = page.getByRole("region", { name: "Prop" });
      await propPanel.getByRole("heading", { name: prop.name }).waitFor();
      const yard = await draftDesign(page, (d) => (d.yard?.props ?? []).length === 1);
      assert.equal(yard.yard.props[0].item, prop.id);
      assert.equal(yard.inside.furniture.length, 1, "the piece inside stays");
      await propPanel.getByText(`${yard.yard.props[0].at[0]}, ${yard.yard.props[0].at[1]}`, { exact: true }).waitFor();
      assert.notDeepEqual(await outside.screenshot(), bare, "the plan draws the prop");
      await clearNotices(page);
      await walkAtWidths(page, "house-furniture-prop", [".house-inspector", ".house-nav"]);
    });
  });
});
