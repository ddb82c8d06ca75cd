// Every page of the side bar, and the World editor, at 800×600, 1024×768
// and 1280×800 on `tarnwick --headless` with the usa-world image and a
// project: neither the page nor any box in it scrolls sideways, the page's
// main view is whole in the window without scrolling, no text is cut by a
// box that clips it (table headers and ellipses included, a name ellipsised
// with its full text in a title excepted) or lies over another, as
// `layoutFaults` finds them.
// The World editor's map and the House workbench's plan keep their place
// when a tool with an option bar is picked, and the kit's library stands
// beside the map with every thumbnail drawn or the reason it can't be.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callOk as call, openFromWelcome, resizeTo, screenshot, useEditorSession, waitRoute, withPage } from "./harness.mjs";
import { layoutFaults } from "./layout-faults.mjs";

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
  "/p/houses": "canvas.house-plan, canvas.house-inside-plan, canvas.house-3d-canvas, canvas.house-camera-canvas, .house-start",
  "/p/text": "#text-markup, .text-body",
  "/p/play": ".play-picture",
  "/p/models": ".model-main",
  "/p/textures": ".tex-main",
  "/p/files": ".files-list",
  "/p/data": ".gamedata-body",
};

/** Two animation frames: the layout of a resize or a route change has been drawn. */
function framesDrawn(page) {
  return page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

/** The faults of the page at each size, each line naming the page and the size; screenshots of each. */
async function walk(page, route, name) {
  const found = [];
  for (const [w, h] of SIZES) {
    await resizeTo(page, w, h);
    await framesDrawn(page);
    for (const fault of await layoutFaults(page, MAIN_VIEW[route])) found.push(`${name} at ${w}×${h}: ${fault}`);
    await screenshot(page, `sizes-${name}-${w}`);
  }
  return found;
}

/** Fails with one fault a line, readable in the test's output. */
function noFaults(failures) {
  assert.ok(failures.length === 0, `${failures.length} faults:\n${failures.join("\n")}`);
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
        // A page still looking for what to show (aria-busy) is measured once it has found it.
        await page.waitForFunction(() => !document.querySelector('.workspace-main [aria-busy="true"]'), null, { timeout: MINUTE });
        await framesDrawn(page);
        failures.push(...(await walk(page, route, route.replace(/^\/(p\/)?/, "").replaceAll("/", "-") || "home")));
        if (route === "/home") {
          await page.goto(`${page.url().split("#")[0]}#/p/overview`);
          await waitRoute(page, "/p/overview");
        }
      }
      noFaults(failures);
    });
  });

  test("a house plan, inside and outside, with its tool bars", async () => {
    await withPage(session, "page-sizes-filled", [], async (page) => {
      const failures = [];
      const check = async (route, name) => failures.push(...(await walk(page, route, name)));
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
      noFaults(failures);
    });
  });

  test("Game data's tables and Files on a disc that fills them", async () => {
    await withPage(session, "page-sizes-tables", [], async (page) => {
      const failures = [];
      const check = async (route, name) => failures.push(...(await walk(page, route, name)));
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
      noFaults(failures);
    });
  });

  test("the World editor's map is whole, kept in place by tool bars, with the kit's library beside it", async () => {
    await withPage(session, "page-sizes-world-edit", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-world"]);
      await waitRoute(page, "/p/overview");
      if (!(await call(page, "project_current", {}))) await call(page, "project_create", { name: "Page sizes" });
      await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=39`);
      await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });
      const failures = [];
      for (const [w, h] of SIZES) {
        await resizeTo(page, w, h);
        const tools = page.getByRole("radiogroup", { name: "Tools" });
        if (!(await tools.isVisible())) await page.getByRole("button", { name: "Show tools" }).click();
        await tools.getByRole("radio", { name: /^Select/ }).click();
        const before = await page.locator(".we-canvas").boundingBox();
        assert.ok(before.x >= 0 && before.y >= 0 && before.x + before.width <= w && before.y + before.height <= h, `the map is whole at ${w}×${h}: ${JSON.stringify(before)}`);
        for (const fault of await layoutFaults(page, ".we-canvas")) failures.push(`world-edit at ${w}×${h}: ${fault}`);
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
        for (const fault of await layoutFaults(page, ".we-canvas")) failures.push(`world-edit with the library at ${w}×${h}: ${fault}`);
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
      noFaults(failures);
    });
  });

  test("a line open on the Text page, a texture drawn and a game playing", async () => {
    const failures = [];
    await withPage(session, "page-sizes-text", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-text"]);
      await waitRoute(page, "/p/overview");
      if (!(await call(page, "project_current", {}))) await call(page, "project_create", { name: "Page sizes" });
      const yes = (await call(page, "npc_dialogue", { index: 3 })).find((l) => l.plain === "Yes");
      await page.evaluate((off) => (location.hash = `#/p/text?pack=3&offset=${off}`), yes.offset);
      await page.getByLabel("Markup").waitFor({ timeout: MINUTE });
      await page.getByLabel("Markup").fill("Yes, and more");
      await page.getByRole("list", { name: "Checks" }).waitFor({ timeout: MINUTE });
      failures.push(...(await walk(page, "/p/text", "text-line")));
    });
    await withPage(session, "page-sizes-textures", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-textures"]);
      await waitRoute(page, "/p/overview");
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Textures & VRAM", exact: true }).click();
      await page.getByRole("region", { name: "Texture" }).getByRole("heading", { name: "HUD & font" }).waitFor({ timeout: MINUTE });
      await page.locator(".tex-canvas").waitFor({ timeout: MINUTE });
      failures.push(...(await walk(page, "/p/textures", "textures-drawn")));
    });
    await withPage(session, "page-sizes-play", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-play"]);
      await waitRoute(page, "/p/overview");
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Play", exact: true }).click();
      const toolbar = page.getByRole("toolbar", { name: "Game controls" });
      // Start works once the page has the emulator's status.
      await page.waitForFunction(() => window.__twPlay?.status, null, { timeout: MINUTE });
      await toolbar.getByRole("button", { name: "Start" }).click();
      await toolbar.getByRole("button", { name: "Pause" }).waitFor({ timeout: MINUTE });
      failures.push(...(await walk(page, "/p/play", "play-running")));
      await toolbar.getByRole("button", { name: "Stop" }).click();
      await toolbar.getByRole("button", { name: "Start" }).waitFor({ timeout: MINUTE });
    });
    noFaults(failures);
  });
});
