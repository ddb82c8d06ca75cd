// Pointer and notice helpers the House workbench's browser tests share, and
// the cottage design they save and place.

import assert from "node:assert/strict";

import { callInPage } from "./harness.mjs";

/** A one-storey cottage with a door and a chimney, 12 by 8 walk cells. */
export const cottage = {
  name: "Cottage",
  storeys: 1,
  wings: [{ at: [2, 2], length: 3, along: "x" }],
  walls: [{ storey: 0, at: [3, 2], side: "south", kind: "door" }],
  chimneys: [[2, 3]],
};

/** The page position of the middle of outside plan module (x, z), or of a point in it (fx, fz in 0..1). */
export async function modulePoint(page, x, z, fx = 0.5, fz = 0.5) {
  const plan = page.locator("canvas.house-plan:not(.house-inside-plan)");
  const box = await plan.boundingBox();
  const u = Number(await plan.getAttribute("data-module"));
  assert.ok(u >= 16, `module size ${u}`);
  return { x: box.x + 28 + (x + fx) * u, y: box.y + 56 + (16 - (z + fz)) * u };
}

/**
 * Waits until the outside plan is drawn at the size the page now gives it: a bar or a window that changes height
 * resizes the plan, whose module size (at 100 %) the pointer helpers read from its last drawing.
 */
export async function planSettled(page) {
  await page.waitForFunction(
    () => {
      const c = document.querySelector("canvas.house-plan:not(.house-inside-plan)");
      return !!c && Number(c.dataset.module) === Math.max(16, Math.floor(Math.min((c.clientWidth - 56) / 16, (c.clientHeight - 84) / 16)));
    },
    null,
    { timeout: 60000 },
  );
}

/** The page position of half-module point (hx, hz) on the inside plan. */
export async function halfPoint(page, hx, hz) {
  const plan = page.locator("canvas.house-inside-plan");
  const box = await plan.boundingBox();
  const u = Number(await plan.getAttribute("data-module"));
  const minX = Number(await plan.getAttribute("data-min-x"));
  const endZ = Number(await plan.getAttribute("data-end-z"));
  assert.ok(u >= 24, `module size ${u}`);
  return { x: box.x + 28 + (hx / 2 - minX) * u, y: box.y + 56 + (endZ - hz / 2) * u };
}

/** A mouse drag between two page positions, through their middle. */
export async function dragPoints(page, a, b) {
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2);
  await page.mouse.move(b.x, b.y);
  await page.mouse.up();
}

/** A drag from outside plan module `from` to `to`, each [x, z, fx?, fz?]. */
export async function drag(page, from, to) {
  await dragPoints(page, await modulePoint(page, ...from), await modulePoint(page, ...to));
}

export async function clickModule(page, x, z, fx, fz, modifiers = []) {
  const p = await modulePoint(page, x, z, fx, fz);
  for (const m of modifiers) await page.keyboard.down(m);
  await page.mouse.click(p.x, p.y);
  for (const m of modifiers) await page.keyboard.up(m);
}

/** Every notice dismissed, so that none covers a view that is photographed. */
export async function clearNotices(page) {
  const close = page.getByRole("region", { name: "Notices" }).getByRole("button", { name: "Dismiss" });
  while ((await close.count()) > 0) await close.first().click();
}

export const notice = (page, title) => page.getByRole("region", { name: "Notices" }).getByText(title, { exact: true }).first();

/** The colour [r, g, b] the inside plan shows at half-module point (hx, hz), read back from its canvas. */
export async function insidePixel(page, hx, hz) {
  const plan = page.locator("canvas.house-inside-plan");
  const box = await plan.boundingBox();
  const p = await halfPoint(page, hx, hz);
  return plan.evaluate((c, [x, y]) => {
    const s = c.width / c.clientWidth;
    return [...c.getContext("2d").getImageData(Math.floor(x * s), Math.floor(y * s), 1, 1).data.slice(0, 3)];
  }, [p.x - box.x, p.y - box.y]);
}

/**
 * The open design as the page's draft holds it once `holds(design)` is true:
 * each of the page's next draft writes is waited for (a minute at most) and
 * the draft read back after it.
 */
export async function draftDesign(page, holds) {
  const written = () => page.evaluate(() => window.__tw.settled("house_draft_put").filter((s) => s.ok).length);
  let seen = (await written()) - 1;
  for (;;) {
    await page.waitForFunction(([n]) => window.__tw.settled("house_draft_put").filter((s) => s.ok).length > n, [seen], { timeout: 60000 });
    seen = await written();
    const answer = await callInPage(page, "house_draft_get", {});
    assert.ok(answer.ok, JSON.stringify(answer.error));
    const design = answer.value === null ? null : JSON.parse(answer.value).history.design;
    if (design && holds(design)) return design;
  }
}

/**
 * The House workbench in a plain browser (no desktop shell) on a blank plan;
 * `fresh` forgets the draft an earlier test left in the browser first.
 */
export async function blankPlanInBrowser(session, page, { fresh = false } = {}) {
  const plain = new URL(session.editor.address);
  plain.search = "";
  await page.goto(`${plain.href.replace(/#.*$/, "")}#/p/houses?new`);
  if (fresh) {
    await page.evaluate(() => localStorage.clear());
    await page.reload();
  }
  await page.getByRole("button", { name: /^Blank plan/ }).click();
  await page.locator("canvas.house-plan").waitFor();
}
