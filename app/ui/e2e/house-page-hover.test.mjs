// The House workbench's status line in a plain browser: a two-storey house
// drawn by mouse with a lower wing, two doors (one under a porch), a
// chimney, an upper window and a balcony, then hovered with each tool; the
// line names what is under the pointer as the page describes it.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { resizeTo, screenshot, useEditorSession, withPage } from "./harness.mjs";

import { blankPlanInBrowser, clickModule, drag, modulePoint, planSettled } from "./house-helpers.mjs";

const session = useEditorSession();
const MINUTE = 60000;

async function tool(page, key) {
  await page.keyboard.press(key);
  await page.waitForFunction((k) => [...document.querySelectorAll("button[aria-pressed='true']")].some((b) => (b.textContent ?? "").trim().endsWith(k.toUpperCase())), key, { timeout: MINUTE });
  await planSettled(page);
}

/** Hovers a point of module (x, z) and waits for the status line to read `text` after the module's own words. */
async function hoverReads(page, [x, z, fx, fz], text) {
  const p = await modulePoint(page, x, z, fx, fz);
  await page.mouse.move(p.x, p.y);
  await page.locator(".house-status").getByText(`module ${x}, ${z} · ${text}`, { exact: true }).waitFor({ timeout: MINUTE });
}

describe("house workbench status line", () => {
  test("in a plain browser, hovering names extras, walls, the chimney and a lower wing", async () => {
    await withPage(session, "house-hover", [], async (page) => {
      await blankPlanInBrowser(session, page);
      await page.locator(".house-status").getByText("Hover the plan for the module and what is there.", { exact: true }).waitFor();
      const navigator = page.getByRole("navigation", { name: "Navigator" });

      // Wing 1 along x from (3, 3), two storeys; wing 2 north of it, one storey.
      await tool(page, "w");
      await drag(page, [3, 3], [6, 3]);
      await navigator.getByRole("button", { name: "Wing 1 4 × 2 · x" }).waitFor();
      await page.getByRole("button", { name: "More storeys" }).click();
      await page.getByRole("button", { name: "Storey above" }).waitFor();
      await planSettled(page);
      await drag(page, [3, 5], [3, 6]);
      await navigator.getByRole("button", { name: "Wing 2 2 × 2 · z" }).waitFor();
      await page.getByRole("region", { name: "Wing 2" }).getByRole("button", { name: "Lower" }).click();
      await navigator.getByRole("button", { name: "Wing 2 2 × 2 · z · 1↑" }).waitFor();

      // Two doors downstairs, a porch over the first, a chimney on (6, 4).
      await tool(page, "e");
      await page.getByRole("radiogroup", { name: "Wall kind" }).getByRole("radio", { name: "Door" }).click();
      await clickModule(page, 4, 3, 0.5, 0.05);
      await clickModule(page, 6, 3, 0.5, 0.05);
      await tool(page, "b");
      await clickModule(page, 4, 3, 0.5, 0.05);
      await navigator.getByRole("button", { name: "Porch south · 1.2" }).waitFor();
      await tool(page, "r");
      await clickModule(page, 6, 4);
      await page.getByRole("region", { name: "Chimney" }).waitFor();

      // Upstairs: a window on (5, 3) and a balcony on the north wall of (5, 4).
      await page.getByRole("button", { name: "Storey above" }).click();
      await tool(page, "e");
      await page.getByRole("radiogroup", { name: "Wall kind" }).getByRole("radio", { name: "Window" }).click();
      await clickModule(page, 5, 3, 0.5, 0.05);
      await tool(page, "b");
      await clickModule(page, 5, 4, 0.5, 0.95);
      await navigator.getByRole("button", { name: "Balcony north · 1.3" }).waitFor();

      await hoverReads(page, [5, 4, 0.5, 0.95], "Balcony · North wall of wing 1, module 3");
      await hoverReads(page, [3, 3, 0.5, 0.05], "South wall of wing 1, module 1 · a balcony goes here");
      await tool(page, "e");
      await hoverReads(page, [5, 3, 0.5, 0.05], "South wall of wing 1, module 3 · window");

      await page.getByRole("button", { name: "Storey below" }).click();
      await tool(page, "b");
      await hoverReads(page, [4, 3, 0.5, 0.05], "Porch · South wall of wing 1, module 2");
      await hoverReads(page, [3, 3, 0.5, 0.05], "South wall of wing 1, module 1 · not a door");
      await hoverReads(page, [6, 3, 0.5, 0.05], "South wall of wing 1, module 4 · a porch goes here");
      await screenshot(page, "house-hover-porch");
      await tool(page, "e");
      await hoverReads(page, [4, 3, 0.5, 0.05], "South wall of wing 1, module 2 · door");
      await tool(page, "r");
      await hoverReads(page, [6, 4], "chimney on wing 1");
      await tool(page, "w");
      await hoverReads(page, [3, 5], "wing 2 · 1 storey");
      await hoverReads(page, [4, 3], "wing 1");
      for (const [width, height] of [[1024, 768], [1280, 800]]) {
        await resizeTo(page, width, height);
        await planSettled(page);
        await hoverReads(page, [3, 6], "wing 2 · 1 storey");
        await screenshot(page, `house-hover-${width}`);
      }
    });
  });

  test("a wing's Shorter, Lower and Taller say why they are off at their limits", async () => {
    await withPage(session, "house-wing-limits", [], async (page) => {
      await blankPlanInBrowser(session, page, { fresh: true });
      await planSettled(page);
      const navigator = page.getByRole("navigation", { name: "Navigator" });
      await tool(page, "w");
      await drag(page, [3, 3], [4, 3]);
      await navigator.getByRole("button", { name: "Wing 1 2 × 2 · x" }).waitFor();
      const wing = page.getByRole("region", { name: "Wing 1" });
      /** The button's state: off with its reason, or on (null). */
      const reason = async (name) => {
        const button = wing.getByRole("button", { name, exact: true });
        await button.waitFor();
        return (await button.isDisabled()) ? await button.getAttribute("aria-description") : null;
      };
      assert.equal(await reason("Shorter"), null);
      await wing.getByRole("button", { name: "Shorter", exact: true }).click();
      await wing.getByText("1 × 2", { exact: true }).waitFor();
      assert.equal(await reason("Shorter"), "A wing is at least one module long.");
      assert.equal(await reason("Longer"), null);

      await page.getByRole("button", { name: "More storeys" }).click();
      assert.equal(await reason("Taller"), "The wing stands as high as the house, 2 storeys: give the house more storeys first.");
      assert.equal(await reason("Lower"), null);
      await wing.getByRole("button", { name: "Lower", exact: true }).click();
      await wing.getByText("1 storey", { exact: true }).waitFor();
      assert.equal(await reason("Lower"), "A wing stands at least one storey high.");
      assert.equal(await reason("Taller"), null);
      await screenshot(page, "house-wing-limits");
    });
  });
});
