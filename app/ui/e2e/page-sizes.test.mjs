// Every page of the side bar, and the World editor, at 800×600, 1024×768
// and 1280×800 on `tarnwick --headless` with the usa-world image and a
// project: nothing scrolls sideways, the page's main view is whole in the
// window without scrolling, and no button, link or label cuts its text.
// The World editor's map and the House workbench's plan keep their place
// when a tool with an option bar is picked, and the kit's library stands
// beside the map with every thumbnail drawn or the reason it can't be.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callOk as call, openFromWelcome, resizeTo, screenshot, useEditorSession, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const SIZES = [
  [800, 600],
  [1024, 768],
  [1280, 800],
];

// The view each page is for: what must be whole in the window. Pages not
// listed are checked by their header and the side bar's own entry.
const MAIN_VIEW = {
  "/p/world": ".world-map-canvas, .world-map canvas",
  "/p/world/edit": ".we-canvas",
  "/p/houses": ".house-view, .house-start",
  "/p/models": ".model-main",
  "/p/textures": ".tex-main .card",
  "/p/files": ".files-list",
  "/p/data": ".gamedata-body",
};

/** Two animation frames: the layout of a resize or a route change has been drawn. */
function framesDrawn(page) {
  return page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

/** What is wrong with the page at this size: sideways scrolling, a main view out of the window, cut labels. */
function faults(page, selector) {
  return page.evaluate((selector) => {
    const out = [];
    const w = window.innerWidth, h = window.innerHeight;
    for (const el of [document.documentElement, document.querySelector(".workspace-main")]) {
      if (el && el.scrollWidth - el.clientWidth > 1) out.push(`${el.className || el.tagName} scrolls sideways by ${el.scrollWidth - el.clientWidth} px`);
    }
    const main = (selector && document.querySelector(selector)) || document.querySelector(".workspace-main .page-header, .workspace-main h1, .workspace-main .page, main");
    if (!main) out.push("no main view");
    else {
      const r = main.getBoundingClientRect();
      const whole = selector ? r.left >= -1 && r.top >= -1 && r.right <= w + 1 && r.bottom <= h + 1 : r.top < h && r.left < w && r.right > 0;
      if (!whole || r.width < 1 || r.height < 1) out.push(`${selector ?? "the page"} at ${Math.round(r.left)},${Math.round(r.top)} ${Math.round(r.width)}×${Math.round(r.height)} is not whole in ${w}×${h}`);
    }
    // A visible control whose text is wider than its box is cut (or spills).
    for (const el of document.querySelectorAll("button, a, label, .tab, legend, summary, [role=radio], [role=tab]")) {
      const r = el.getBoundingClientRect();
      if (r.width < 1 || r.height < 1 || el.closest("[aria-hidden=true], .world-sr, .we-sr, .sr-only")) continue;
      const style = getComputedStyle(el);
      if (style.visibility === "hidden" || style.writingMode.startsWith("vertical")) continue;
      if (el.scrollWidth - el.clientWidth > 1 && el.clientWidth > 0) out.push(`“${(el.textContent ?? "").trim().slice(0, 40)}” is cut (${el.scrollWidth} > ${el.clientWidth})`);
    }
    return out;
  }, selector ?? null);
}

async function walk(page, route, name) {
  for (const [w, h] of SIZES) {
    await resizeTo(page, w, h);
    await framesDrawn(page);
    const found = await faults(page, MAIN_VIEW[route]);
    await screenshot(page, `sizes-${name}-${w}`);
    assert.deepEqual(found, [], `${route} at ${w}×${h}`);
  }
}

describe("every page at 800, 1024 and 1280 px", () => {
  test("the side bar's pages and the World editor", async () => {
    await withPage(session, "page-sizes", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-world"]);
      await waitRoute(page, "/p/overview");
      if (!(await call(page, "project_current", {}))) await call(page, "project_create", { name: "Page sizes" });
      await page.reload();
      await waitRoute(page, "/p/overview");
      const nav = page.getByRole("navigation", { name: "Workspace" });
      const links = await nav.getByRole("link").evaluateAll((all) => all.map((a) => [a.textContent.trim(), a.getAttribute("href").replace(/^#/, "")]));
      assert.ok(links.length >= 20, JSON.stringify(links));
      const failures = [];
      for (const [label, route] of links) {
        // Every entry is above the side bar's fold at 800 px high.
        await resizeTo(page, 1280, 800);
        const entry = nav.getByRole("link", { name: label, exact: true });
        const box = await entry.boundingBox();
        if (box.y + box.height > 800) failures.push(`${label} is below the side bar's fold`);
        await entry.click();
        // A page may settle on a sub-route of its own (Game data's first table).
        await page.waitForFunction((r) => location.hash.replace(/^#/, "").startsWith(r), route, { timeout: MINUTE });
        // The page's view (its own, or its header where it has none here) is there before it is measured.
        await page.waitForFunction(
          (selector) => (selector && document.querySelector(selector)) || document.querySelector(".workspace-main .page-header, .workspace-main h1, .workspace-main .page, main"),
          MAIN_VIEW[route] ?? null,
          { timeout: MINUTE },
        );
        await framesDrawn(page);
        try {
          await walk(page, route, route.replace(/^\/(p\/)?/, "").replaceAll("/", "-") || "home");
        } catch (error) {
          failures.push(error.message);
        }
        if (route === "/home") {
          await page.goto(`${page.url().split("#")[0]}#/p/overview`);
          await waitRoute(page, "/p/overview");
        }
      }
      assert.deepEqual(failures, []);
    });
  });

  test("a house plan, inside and outside, with its tool bars", async () => {
    await withPage(session, "page-sizes-filled", [], async (page) => {
      const failures = [];
      const check = async (route, name) => {
        try {
          await walk(page, route, name);
        } catch (error) {
          failures.push(error.message);
        }
      };
      await openFromWelcome(session, page, session.discs["usa-house"]);
      await waitRoute(page, "/p/overview");
      if (!(await call(page, "project_current", {}))) await call(page, "project_create", { name: "Page sizes" });
      const nav = page.getByRole("navigation", { name: "Workspace" });
      await nav.getByRole("link", { name: "Houses", exact: true }).click();
      await page.getByRole("button", { name: /^Blank plan/ }).click();
      await page.locator("canvas.house-plan").waitFor({ timeout: MINUTE });
      await check("/p/houses", "houses-plan");
      // The plan is never cut: where the window is too short for its smallest module, its box scrolls.
      for (const [w, h] of SIZES) {
        await resizeTo(page, w, h);
        const fit = await page.locator("canvas.house-plan").evaluate((c) => ({ drawn: 16 * Number(c.dataset.module) + 84, tall: c.clientHeight, box: c.parentElement.clientHeight, scrolls: c.parentElement.scrollHeight }));
        assert.ok(fit.tall >= fit.drawn && fit.scrolls >= fit.drawn, `the whole plan is in its box at ${w}×${h}: ${JSON.stringify(fit)}`);
      }
      // Inside, picking a tool with an option bar leaves the plan where it was.
      await page.getByRole("radio", { name: "Inside", exact: true }).click();
      const inside = page.locator("canvas.house-inside-plan");
      await inside.waitFor({ timeout: MINUTE });
      await check("/p/houses", "houses-inside");
      for (const [w, h] of SIZES) {
        await resizeTo(page, w, h);
        await page.getByRole("button", { name: /^Select/ }).first().click();
        const plan = await inside.boundingBox();
        await page.getByRole("button", { name: /^People/ }).click();
        assert.deepEqual(await inside.boundingBox(), plan, `picking People moves the plan at ${w}×${h}`);
      }
      await page.getByRole("radio", { name: "Game camera" }).first().click();
      await check("/p/houses", "houses-camera");
      assert.deepEqual(failures, []);
    });
  });

  test("Game data's tables and Files on a disc that fills them", async () => {
    await withPage(session, "page-sizes-tables", [], async (page) => {
      const failures = [];
      const check = async (route, name) => {
        try {
          await walk(page, route, name);
        } catch (error) {
          failures.push(error.message);
        }
      };
      const nav = page.getByRole("navigation", { name: "Workspace" });
      await openFromWelcome(session, page, session.discs["usa-tables"]);
      await waitRoute(page, "/p/overview");
      if (!(await call(page, "project_current", {}))) await call(page, "project_create", { name: "Page sizes" });
      await nav.getByRole("link", { name: "Game data", exact: true }).click();
      await page.getByRole("region", { name: "Enemy profile" }).waitFor({ timeout: MINUTE });
      await check("/p/data", "data-enemies");
      await nav.getByRole("link", { name: "Files", exact: true }).click();
      await page.locator(".files-list tbody tr").first().waitFor({ timeout: MINUTE });
      await check("/p/files", "files-filled");
      assert.deepEqual(failures, []);
    });
  });

  test("the World editor's map is whole, kept in place by tool bars, with the kit's library beside it", async () => {
    await withPage(session, "page-sizes-world-edit", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-world"]);
      await waitRoute(page, "/p/overview");
      if (!(await call(page, "project_current", {}))) await call(page, "project_create", { name: "Page sizes" });
      await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=39`);
      await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });
      for (const [w, h] of SIZES) {
        await resizeTo(page, w, h);
        const tools = page.getByRole("radiogroup", { name: "Tools" });
        if (!(await tools.isVisible())) await page.getByRole("button", { name: "Show tools" }).click();
        await tools.getByRole("radio", { name: /^Select/ }).click();
        const before = await page.locator(".we-canvas").boundingBox();
        assert.ok(before.x >= 0 && before.y >= 0 && before.x + before.width <= w && before.y + before.height <= h, `the map is whole at ${w}×${h}: ${JSON.stringify(before)}`);
        assert.deepEqual(await faults(page, ".we-canvas"), [], `the World editor at ${w}×${h}`);
        await screenshot(page, `sizes-world-edit-${w}`);
        for (const name of [/^Door/, /^Height brush/, /^Place actor/, /^Construction kit/]) {
          await tools.getByRole("radio", { name }).click();
          assert.deepEqual(await page.locator(".we-canvas").boundingBox(), before, `picking ${name} moves the map at ${w}×${h}`);
        }
        // The kit's library is on the right of the map, as the hint says (on a narrow page behind the strip that names it).
        const library = page.getByRole("region", { name: "Library" });
        if (!(await library.isVisible())) await page.getByRole("button", { name: "Show library" }).click();
        await library.waitFor({ timeout: MINUTE });
        const shelf = await library.boundingBox();
        const map = await page.locator(".we-canvas").boundingBox();
        assert.ok(shelf.x >= map.x + map.width, `the library is right of the map at ${w}×${h}`);
        assert.ok(map.x >= 0 && map.y >= 0 && map.x + map.width <= w && map.y + map.height <= h, `the map is whole beside the library at ${w}×${h}`);
        assert.ok(shelf.y < h, `the library starts in the window at ${w}×${h}`);
        await screenshot(page, `sizes-world-edit-kit-${w}`);
      }
      // Every prefab tile shows its picture, or says why it has none.
      await page.waitForFunction(
        () => [...document.querySelectorAll(".kit-library .kit-tile")].every((t) => t.querySelector("img")?.complete || t.querySelector(".kit-thumb[title]") || t.textContent.includes("New house")),
        null,
        { timeout: MINUTE },
      );
      const blank = await page.locator(".kit-library .kit-tile").evaluateAll((all) =>
        all.filter((t) => !t.textContent.includes("New house") && !(t.querySelector("img")?.naturalWidth > 0) && !t.querySelector(".kit-thumb[title]")).map((t) => t.textContent.trim()),
      );
      assert.deepEqual(blank, []);

    });
  });
});
