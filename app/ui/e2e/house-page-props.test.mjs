// The House workbench's Props tool on the usa-house image, which holds every
// yard prop's source chunk, walked from the side bar at 1024 and 1280 px:
// the palette's thumbnails, a prop stood on the plot by mouse and the tool
// chosen by mouse and by key, a refused place, a turned prop, each shown on
// the plan, in the navigator, the inspector and the draft; a drag with
// Select, Erase, Delete, undo and redo; the plot's panel, bar line and status
// line. And a stair lock, whose picked flag the check takes.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callInPage, callOk as call, openFromWelcome, resizeTo, screenshot, useEditorSession, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

import { blankPlanInBrowser, clearNotices, clickModule, drag, draftDesign, halfPoint, modulePoint, notice, planSettled } from "./house-helpers.mjs";

const session = useEditorSession();
const MINUTE = 60000;

const propsOf = (d) => d.yard?.props ?? [];
const outsidePlan = (page) => page.locator("canvas.house-plan:not(.house-inside-plan)");

const HINTS = {
  v: "Click a wall, a wing, a chimney, a prop or the plot to select it · drag a wing or a prop to move it",
  p: "Click the plot to stand it there · R turns it · Select drags it",
  x: "Click a prop, a path or bed tile, a gate, a window or door, a chimney or a wing to take it away",
  w: "Drag along x or z to draw a wing, 2 modules deep · wings touch, they don't overlap",
  y: "Drag round the house for the plot, up to 12 modules a side",
};

/**
 * A tool chosen by its key, once the options bar shows its hint and the plan is drawn at its new size: the bar's
 * height moves and resizes the plan, whose module size (at 100 %) the pointer helpers read from its last drawing.
 */
async function toolKey(page, key) {
  await page.keyboard.press(key);
  await page.getByText(HINTS[key], { exact: true }).waitFor({ timeout: MINUTE });
  await planSettled(page);
}

/** How many of the palette's thumbnails are loaded pictures that show something: a pixel that isn't transparent. */
const drawnThumbnails = (page) =>
  page.evaluate(() => {
    let drawn = 0;
    for (const img of document.querySelectorAll('[role="radiogroup"][aria-label="Prop"] img')) {
      if (!img.complete || img.naturalWidth === 0) continue;
      const c = document.createElement("canvas");
      c.width = img.naturalWidth;
      c.height = img.naturalHeight;
      const g = c.getContext("2d");
      g.drawImage(img, 0, 0);
      const px = g.getImageData(0, 0, c.width, c.height).data;
      const colours = new Set();
      for (let i = 0; i < px.length; i += 4) if (px[i + 3] > 0) colours.add((px[i] << 16) | (px[i + 1] << 8) | px[i + 2]);
      if (colours.size > 0) drawn++;
    }
    return drawn;
  });

/** The Props walk at one width: the design has a plot of modules 1-10 by 1-8 and a wing on modules 3-5 of row 3, and no props. */
async function walkProps(page, width, catalogue) {
  await resizeTo(page, width, 860);
  const tag = `house-props-${width}`;
  const propsTool = page.getByRole("button", { name: /^Props P$/ });
  const palette = page.getByRole("radiogroup", { name: "Prop" });
  const panel = page.getByRole("region", { name: "Prop" });

  // The tool by mouse: the palette lists every prop with its thumbnail and tooltip.
  await page.getByRole("button", { name: /^Select V$/ }).click();
  await propsTool.click();
  assert.equal(await propsTool.getAttribute("aria-pressed"), "true");
  await page.getByText(HINTS.p, { exact: true }).waitFor();
  assert.equal(await palette.getByRole("radio").count(), catalogue.length);
  for (const e of catalogue) {
    assert.equal(await palette.getByRole("radio", { name: e.name, exact: true }).getAttribute("title"), `${e.name} · ${e.w} × ${e.h} cells · ${e.polygons} polys`);
  }
  await page.waitForFunction((n) => document.querySelectorAll('[role="radiogroup"][aria-label="Prop"] img').length === n, catalogue.length, { timeout: MINUTE });
  await page.waitForFunction(
    (n) => [...document.querySelectorAll('[role="radiogroup"][aria-label="Prop"] img')].filter((i) => i.complete && i.naturalWidth > 0).length === n,
    catalogue.length,
    { timeout: MINUTE },
  );
  assert.equal(await drawnThumbnails(page), catalogue.length, "every thumbnail shows its prop");
  await planSettled(page);
  await page.getByText("Plot 10 × 8 · fence · 0 gates · 0 path · 0 bed · 0 props", { exact: true }).waitFor();

  // A barrel stood by a click on module (2, 6): cell (10, 26) at its middle.
  const barrel = catalogue.find((e) => e.id === "barrel");
  await palette.getByRole("radio", { name: barrel.name, exact: true }).click();
  assert.equal(await palette.getByRole("radio", { name: barrel.name, exact: true }).getAttribute("aria-checked"), "true");
  await page.getByText(`${barrel.name} · ${barrel.w} × ${barrel.h} cells`, { exact: true }).waitFor();
  await walkAtWidths(page, `${tag}-palette`, [".house-inspector", ".house-nav"], [width]);
  const bare = await outsidePlan(page).screenshot();
  // Hovering shows a faint copy where a click would stand it, outlined red on the house; the status line names the cell.
  const ghostAt = async (x, z, want) => {
    const p = await modulePoint(page, x, z);
    await page.mouse.move(p.x, p.y);
    await page.waitForFunction((w) => document.querySelector("canvas.house-plan:not(.house-inside-plan)")?.dataset.ghost === w, want, { timeout: MINUTE });
  };
  await ghostAt(4, 3, "18,14 refused");
  await page.getByText("module 4, 3 · wing 1", { exact: true }).waitFor();
  await screenshot(page, `${tag}-ghost-refused`);
  await ghostAt(2, 6, "10,26 ok");
  await page.getByText("module 2, 6 · plot · cell 10, 26", { exact: true }).waitFor();
  await clickModule(page, 2, 6);
  await panel.getByRole("heading", { name: barrel.name }).waitFor();
  let d = await draftDesign(page, (x) => propsOf(x).length === 1);
  assert.deepEqual(propsOf(d), [{ item: "barrel", at: [10, 26], rot: 0 }]);
  await panel.getByText("10, 26", { exact: true }).waitFor();
  await panel.getByText(`${barrel.w} × ${barrel.h} cells`, { exact: true }).waitFor();
  await page.getByText("module 2, 6 · Barrel · cell 10, 26", { exact: true }).waitFor();
  await page.mouse.move(0, 0);
  await page.waitForFunction(() => document.querySelector("canvas.house-plan:not(.house-inside-plan)")?.dataset.ghost === "", null, { timeout: MINUTE });
  const withBarrel = await outsidePlan(page).screenshot();
  assert.notDeepEqual(withBarrel, bare, "the plan draws the barrel");
  await page.getByText("Plot 10 × 8 · fence · 0 gates · 0 path · 0 bed · 1 prop", { exact: true }).waitFor();

  // On the house it is refused, and nothing changes.
  await clickModule(page, 4, 3);
  await notice(page, "The barrel won't stand there").waitFor({ timeout: MINUTE });
  await page.getByText("It stands on the house. Props stand on the plot's open ground.").first().waitFor();
  assert.equal(propsOf(await draftDesign(page, (x) => propsOf(x).length > 0)).length, 1);
  await clearNotices(page);

  // The tool by key, turned by key: the hay cart a quarter turned stands 1 × 3 on module (8, 6).
  await toolKey(page, "v");
  assert.equal(await propsTool.getAttribute("aria-pressed"), "false");
  await toolKey(page, "p");
  assert.equal(await propsTool.getAttribute("aria-pressed"), "true");
  const cart = catalogue.find((e) => e.id === "hay-cart");
  assert.deepEqual([cart.w, cart.h], [3, 1], "the hay cart reaches into the cells on either side");
  await palette.getByRole("radio", { name: cart.name, exact: true }).click();
  await page.keyboard.press("r");
  await page.getByRole("button", { name: "Turn a quarter (R) · 90°" }).waitFor();
  await page.getByText(`${cart.name} · 1 × 3 cells`, { exact: true }).waitFor();
  await clickModule(page, 8, 6);
  await panel.getByRole("heading", { name: cart.name }).waitFor();
  d = await draftDesign(page, (x) => propsOf(x).length === 2);
  assert.deepEqual(propsOf(d)[1], { item: "hay-cart", at: [34, 25], rot: 1 });
  await panel.getByText("1 × 3 cells", { exact: true }).waitFor();
  await panel.getByText("90°", { exact: true }).waitFor();
  await page.keyboard.press("r");
  await page.keyboard.press("r");
  await page.keyboard.press("r");
  await page.getByRole("button", { name: "Turn a quarter (R) · 0°" }).waitFor();
  // The navigator lists each prop with its cell; a click there selects it.
  const nav = page.getByRole("navigation", { name: "Navigator" });
  await nav.getByRole("button", { name: "Hay cart 34, 25", exact: true }).waitFor();
  await nav.getByRole("button", { name: "Barrel 10, 26", exact: true }).click();
  await panel.getByRole("heading", { name: barrel.name }).waitFor();
  await nav.getByRole("button", { name: "Hay cart 34, 25", exact: true }).click();
  await panel.getByRole("heading", { name: cart.name }).waitFor();
  // The back end builds both props into the house, and prices them.
  const check = await call(page, "house_design_check", { design: d });
  assert.deepEqual(check.problems.filter((p) => p.code.startsWith("PROP_") || p.error).map((p) => p.code), [], JSON.stringify(check.problems));
  assert.ok(check.cost && check.cost.yard > 0, JSON.stringify(check.cost));
  await clearNotices(page);
  await walkAtWidths(page, `${tag}-placed`, [".house-inspector", ".house-nav"], [width]);

  // Select drags the barrel two modules north, by whole cells; undo and redo step it back and again.
  await toolKey(page, "v");
  await clickModule(page, 2, 6);
  await panel.getByRole("heading", { name: barrel.name }).waitFor();
  await drag(page, [2, 6], [2, 4]);
  d = await draftDesign(page, (x) => propsOf(x)[0]?.at[1] === 18);
  assert.deepEqual(propsOf(d)[0], { item: "barrel", at: [10, 18], rot: 0 });
  await panel.getByText("10, 18", { exact: true }).waitFor();
  assert.notDeepEqual(await outsidePlan(page).screenshot(), withBarrel, "the plan draws the barrel where it went");
  await page.keyboard.press("Control+z");
  await draftDesign(page, (x) => propsOf(x)[0]?.at[1] === 26);
  await page.keyboard.press("Shift+Control+z");
  await draftDesign(page, (x) => propsOf(x)[0]?.at[1] === 18);
  await screenshot(page, `${tag}-dragged`);

  // Erase (X) takes the barrel away; undo brings it back, redo takes it again.
  await toolKey(page, "x");
  assert.equal(await page.getByRole("button", { name: /^Erase X$/ }).getAttribute("aria-pressed"), "true");
  await clickModule(page, 2, 4);
  d = await draftDesign(page, (x) => propsOf(x).length === 1);
  assert.equal(propsOf(d)[0].item, "hay-cart");
  await page.keyboard.press("Control+z");
  await draftDesign(page, (x) => propsOf(x).length === 2);
  await page.keyboard.press("Shift+Control+z");
  await draftDesign(page, (x) => propsOf(x).length === 1);

  // Delete takes the selected hay cart; the plan is as bare as before.
  await toolKey(page, "v");
  await clickModule(page, 8, 6);
  await panel.getByRole("heading", { name: cart.name }).waitFor();
  await page.keyboard.press("Delete");
  await draftDesign(page, (x) => propsOf(x).length === 0);
  assert.equal(await panel.count(), 0);
  await toolKey(page, "p");
  await page.getByText("Plot 10 × 8 · fence · 0 gates · 0 path · 0 bed · 0 props", { exact: true }).waitFor();
}

/** The usa-house image opened from the welcome page, a project, and a blank plan on the workbench reached from the side bar. */
async function openBlankPlan(page, project) {
  await openFromWelcome(session, page, session.discs["usa-house"]);
  await waitRoute(page, "/p/overview");
  if ((await call(page, "project_current", {})) === null) await call(page, "project_create", { name: project });
  await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Houses", exact: true }).click();
  await waitRoute(page, "/p/houses");
  await page.getByRole("button", { name: /^Blank plan/ }).click();
  await page.locator("canvas.house-plan").waitFor();
}

describe("house workbench props", () => {
  test("from the side bar: the Props tool's palette, place, turn, drag, erase, delete, undo", async () => {
    await withPage(session, "house-props", [], async (page) => {
      await openBlankPlan(page, "Yard");

      // The disc holds every yard prop, so the tool is offered once they are read.
      const catalogue = await call(page, "house_yard_props", {});
      assert.equal(catalogue.length, 15);
      const propsTool = page.getByRole("button", { name: /^Props P$/ });
      await page.waitForFunction(() => [...document.querySelectorAll("button")].some((b) => b.textContent === "Props P" && !b.disabled), null, { timeout: MINUTE });
      assert.equal(await propsTool.getAttribute("title"), "Props (P)");

      // Without a plot the Props tool says to draw one first.
      await toolKey(page, "p");
      await page.getByText("No plot yet", { exact: true }).waitFor();
      await clickModule(page, 8, 8);
      await notice(page, "Draw the plot first").waitFor({ timeout: MINUTE });
      await page.getByText("Yard · Plot: drag round the house for the plot the fence, paths, beds and props stand on.").first().waitFor();
      await clearNotices(page);

      // A wing on modules 3-5 of row 3 and a plot round it.
      await toolKey(page, "w");
      await drag(page, [3, 3], [5, 3]);
      const nav = page.getByRole("navigation", { name: "Navigator" });
      await nav.getByRole("button", { name: "Wing 1 3 × 2 · x" }).waitFor();
      await toolKey(page, "y");
      // While a plot is dragged the status line gives its size, or why it can't be laid.
      const corner = await modulePoint(page, 1, 1);
      await page.mouse.move(corner.x, corner.y);
      await page.mouse.down();
      for (const [x, z, text] of [
        [13, 8, "module 13, 8 · A plot is at most 12 modules on a side"],
        [4, 8, "module 4, 8 · The plot has to hold the whole house"],
        [10, 8, "module 10, 8 · plot 10 × 8 modules"],
      ]) {
        const q = await modulePoint(page, x, z);
        await page.mouse.move(q.x, q.y);
        await page.getByText(text, { exact: true }).waitFor({ timeout: MINUTE });
      }
      await page.mouse.up();
      await nav.getByRole("button", { name: "Plot 10 × 8" }).waitFor();
      // A new plot is fenced; the Plot panel lists its gates and its path and beds by material.
      const plot = page.getByRole("region", { name: "Plot" });
      const field = (label) => plot.locator(".house-field").filter({ hasText: new RegExp(`^${label} `) }).first().textContent();
      await plot.getByText("None: the fence closes the plot", { exact: true }).waitFor();
      assert.equal(await field("Path"), "Path none");
      assert.equal(await field("Beds"), "Beds none");
      // Fence: a click inside the plot takes the fence down, and one on its edge puts it up again.
      await page.getByRole("radiogroup", { name: "Yard tool" }).getByRole("radio", { name: "Fence" }).click();
      await planSettled(page);
      await clickModule(page, 8, 7);
      await page.getByText("Plot 10 × 8 · no fence · 0 path · 0 bed · 0 props", { exact: true }).waitFor();
      await clickModule(page, 10, 5, 0.95, 0.5);
      await page.getByText("Plot 10 × 8 · fence · 0 gates · 0 path · 0 bed · 0 props", { exact: true }).waitFor();
      await page.getByRole("radiogroup", { name: "Yard tool" }).getByRole("radio", { name: "Gate" }).click();
      await planSettled(page);
      await clickModule(page, 2, 1, 0.5, 0.05);
      await plot.getByText("south edge, module 2, 1", { exact: true }).waitFor();
      await page.getByText("Plot 10 × 8 · fence · 1 gate · 0 path · 0 bed · 0 props", { exact: true }).waitFor();
      await page.getByRole("radiogroup", { name: "Yard tool" }).getByRole("radio", { name: "Path" }).click();
      await planSettled(page);
      await drag(page, [1, 6], [1, 7]);
      assert.equal(await field("Path"), "Path 2 dirt");
      await screenshot(page, "house-props-plot-panel");
      // Erase takes the path tiles and the gate; undo brings the gate back, and the Plot panel closes it.
      await toolKey(page, "x");
      await clickModule(page, 1, 7);
      await nav.getByRole("button", { name: "Path 1 tile" }).waitFor();
      await clickModule(page, 1, 6);
      await nav.getByRole("button", { name: "Path 0 tiles" }).waitFor();
      await clickModule(page, 2, 1, 0.5, 0.05);
      await nav.getByRole("button", { name: "Fence none" }).waitFor();
      await page.keyboard.press("Control+z");
      await nav.getByRole("button", { name: "Fence 1 gate" }).waitFor();
      await nav.getByRole("button", { name: "Plot 10 × 8" }).click();
      await plot.getByRole("button", { name: "Close this gate" }).click();
      await planSettled(page);
      await plot.getByText("None: the fence closes the plot", { exact: true }).waitFor();

      for (const width of [1024, 1280]) await walkProps(page, width, catalogue);
    });
  });

  test("in a plain browser the Props tool offers the built-in props", async () => {
    await withPage(session, "house-props-plain", [], async (page) => {
      await blankPlanInBrowser(session, page);
      await toolKey(page, "w");
      await drag(page, [3, 3], [5, 3]);
      await toolKey(page, "y");
      await drag(page, [1, 1], [10, 8]);
      await page.getByRole("navigation", { name: "Navigator" }).getByRole("button", { name: "Plot 10 × 8" }).waitFor();
      await toolKey(page, "p");
      const palette = page.getByRole("radiogroup", { name: "Prop" });
      assert.equal(await palette.getByRole("radio").count(), 15);
      // Without a disc there are no pictures: each prop goes by the start of its name.
      assert.equal(await palette.getByRole("radio", { name: "Stone well", exact: true }).textContent(), "Ston");
      await palette.getByRole("radio", { name: "Stone well", exact: true }).click();
      const bare = await outsidePlan(page).screenshot();
      await clickModule(page, 8, 6);
      const panel = page.getByRole("region", { name: "Prop" });
      await panel.getByRole("heading", { name: "Stone well" }).waitFor();
      await panel.getByText("2 × 2 cells", { exact: true }).waitFor();
      await page.mouse.move(0, 0);
      assert.notDeepEqual(await outsidePlan(page).screenshot(), bare, "the plan draws the stone well");
      await walkAtWidths(page, "house-props-plain", [".house-inspector", ".house-nav"]);
    });
  });

  test("a stair lock takes a free flag: one below the engine's count that the check accepts", async () => {
    await withPage(session, "house-stair-lock", [], async (page) => {
      await openBlankPlan(page, "Locks");
      await drag(page, [3, 3], [8, 3]);
      await page.getByRole("navigation", { name: "Navigator" }).getByRole("button", { name: "Wing 1 6 × 2 · x" }).waitFor();
      await page.getByRole("button", { name: "More storeys" }).click();
      await page.locator(".house-nav h3").first().click();
      await page.keyboard.press("s");
      await page.locator("canvas.house-inside-plan").waitFor();
      await page.getByText("Up to the upper floor").waitFor();
      const foot = await halfPoint(page, 8.5, 7.5);
      await page.mouse.click(foot.x, foot.y);
      const stairs = page.getByRole("region", { name: "Stairs" });
      await stairs.getByText("Lock the stairs", { exact: true }).click();
      const field = stairs.getByRole("textbox", { name: "Opens with flag" });
      await field.waitFor();
      const flag = parseInt(await field.inputValue(), 16);
      const index = await callInPage(page, "flags_index", {});
      assert.ok(index.ok, JSON.stringify(index.error));
      const count = JSON.parse(new TextDecoder().decode(new Uint8Array(index.bytes))).cats.length;
      assert.ok(flag > 0 && flag < count && flag !== 0xf8, `flag ${flag} of ${count}`);
      const design = await draftDesign(page, (d) => (d.inside?.locks ?? []).length === 1);
      assert.equal(design.inside.locks[0].flag, flag);
      const check = await call(page, "house_design_check", { design });
      assert.deepEqual(check.problems.filter((p) => p.code === "LOCK_FLAG"), [], JSON.stringify(check.problems));
    });
  });
});
