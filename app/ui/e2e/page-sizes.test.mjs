// Every page of the side bar, each of its tabs, and the World editor, at
// 800×600, 1024×768 and 1280×800 on `tarnwick --headless` with the usa-world
// image and a project: neither the page nor any box in it scrolls sideways,
// the page's main view (the element that is its content) is whole in the
// window without scrolling, no text is cut by a box that clips it (table
// headers and ellipses included, by a fraction of a pixel too; a name
// ellipsised with its full text in a title excepted) or lies over another,
// as `layoutFaults` finds them. Also
// an actor's program open on Events, a memory card open in the Save editor
// with each of its tabs, a pack's actors on Actors, and a two-storey house.
// Files is walked through every group of its tree, its IDs whole.
// The World editor's map and the House workbench's plan keep their place
// when a tool with an option bar is picked, and the kit's library stands
// beside the map with every thumbnail drawn or the reason it can't be.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { writeFile } from "node:fs/promises";
import path from "node:path";
import { cardWithOneSave } from "./cards.mjs";
import { drag, planSettled } from "./house-helpers.mjs";
import { callOk as call, holdGameSlot, openFromWelcome, resizeTo, screenshot, textsTooWide, useEditorSession, waitRoute, withPage } from "./harness.mjs";
import { layoutFaults } from "./layout-faults.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const SIZES = [
  [800, 600],
  [1024, 768],
  [1280, 800],
];

// The view each page is for, the element that is its content: what must be
// whole in the window (the first of the alternatives the page shows). Where
// a page's content runs on below the window, its first box: what the page
// opens on. Every page of the side bar has one.
const MAIN_VIEW = {
  "/p/overview": ".disc-card",
  "/p/files": ".files-list",
  "/p/build": ".build-options",
  "/p/patcher": ".build-options",
  "/p/play": ".play-picture",
  "/p/events": ".events-body",
  "/p/story": ".story-chapter, .story-body",
  "/p/text": "#text-markup, .text-body, .text-columns",
  "/p/flags": ".flags-list",
  "/p/actors": ".events-body",
  "/p/scenes": ".scenes-body",
  "/p/scenes/flyover": ".flyover-grid, .flyover-empty",
  "/p/textures": ".tex-main",
  "/p/models": ".model-main",
  "/p/animations": ".anim-stage, .anim-view-card .alert",
  "/p/audio": ".audio-banks",
  "/p/world": ".world-map-canvas, .world-map canvas",
  "/p/world/edit": ".we-canvas",
  "/p/houses": "canvas.house-plan, canvas.house-inside-plan, canvas.house-3d-canvas, canvas.house-camera-canvas, .house-start",
  "/p/data": ".gamedata-body, .gamedata-page .alert",
  // A save's form runs on below the window: its sections' tabs, where it starts.
  "/p/saves": ".saves-tabs, .saves-drop",
  "/home": ".continue, .projects-table",
  "/settings": ".settings-section",
};
// A tab whose content is another element than its page's: "route tab".
const TAB_VIEW = {
  "/p/patcher Apply a patch": ".patch-drop",
  "/p/audio Sounds": '.audio-page > section[aria-label="Sounds"]',
  "/p/audio Music": '.audio-page > section[aria-label="Music"]',
  "/p/audio Movies": ".audio-banks, .audio-page > .alert",
};

/** Two animation frames: the layout of a resize or a route change has been drawn. */
function framesDrawn(page) {
  return page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

/**
 * The faults of the page at each size, each line naming the page and the
 * size; screenshots of each. `whole` (a locator) finds texts that must be
 * whole in their box even where a title holds them: a table's key column.
 */
async function walk(page, route, name, view = MAIN_VIEW[route], whole = null) {
  assert.ok(view, `${route} names its main view`);
  const found = [];
  for (const [w, h] of SIZES) {
    await resizeTo(page, w, h);
    await framesDrawn(page);
    for (const fault of await layoutFaults(page, view)) found.push(`${name} at ${w}×${h}: ${fault}`);
    if (whole) for (const [text, how] of await textsTooWide(whole)) found.push(`${name} at ${w}×${h}: “${text}” is cut: ${how}`);
    await screenshot(page, `sizes-${name}-${w}`);
  }
  return found;
}

/**
 * Every group of the Files page's tree (each sub-table, the Overworld and
 * Interiors chunks, the unreferenced extents, the null entry) opened in turn
 * and walked, its IDs whole in every row the list shows; the faults found.
 */
async function walkFileGroups(page, name) {
  const found = [];
  const items = page.getByRole("navigation", { name: "File table" }).locator(".tree-item");
  const labels = await items.evaluateAll((all) => all.map((b) => b.querySelector(".tree-label").textContent));
  assert.ok(labels.includes("Interiors") && labels.includes("Null entry"), `the tree's groups: ${labels.join(", ")}`);
  for (const [i, label] of labels.entries()) {
    await items.nth(i).click();
    await waitOn(page, `Files to list ${label}`, (n) => document.querySelectorAll(".files-tree .tree-item")[n]?.classList.contains("is-active") && document.querySelector(".files-table tbody tr"), i);
    await settled(page, `/p/files, its group ${label}`);
    // The ID column: second, after the edited marker (both always shown).
    const rows = page.locator(".files-table tbody td:nth-child(2)");
    found.push(...(await walk(page, "/p/files", `${name}-${label.replace(/\W+/g, "-").toLowerCase()}`, MAIN_VIEW["/p/files"], rows)));
  }
  return found;
}

/**
 * Waits a minute at most for `fn` to hold on the page; a timeout names what
 * was awaited (`what`), not only the limit.
 */
async function waitOn(page, what, fn, arg) {
  try {
    return await page.waitForFunction(fn, arg, { timeout: MINUTE });
  } catch (error) {
    if (error?.name !== "TimeoutError") throw error;
    throw new Error(`Waited a minute for ${what}`, { cause: error });
  }
}

/**
 * Waits for the page's own end: until nothing on it is still looking for
 * what to show (aria-busy), for as long as it goes on (what its busy regions
 * say changes), a minute at most without a change; then two frames. A page
 * that stays busy is named with what its busy regions say.
 */
async function settled(page, name) {
  let said; // what the busy regions said; null once there are none
  do {
    const changed = await waitOn(
      page,
      `${name} to find what to show; its busy regions still say “${said}”`,
      (before) => {
        const busy = [...document.querySelectorAll('.workspace-main [aria-busy="true"]')];
        const now = busy.length === 0 ? null : busy.map((b) => b.textContent).join("\n");
        return now !== before && { now };
      },
      said,
    );
    said = (await changed.jsonValue()).now;
  } while (said !== null);
  await framesDrawn(page);
}

/**
 * Each tab of the page but the one open, opened and walked (its own main
 * view, else the page's), then the first again; the faults found.
 */
async function walkTabs(page, route, name) {
  const found = [];
  const tabs = page.locator(".workspace-main [role=tab]");
  const labels = await tabs.evaluateAll((all) => all.map((t) => [t.textContent.trim(), t.getAttribute("aria-selected") === "true"]));
  for (const [label, open] of labels) {
    if (open) continue;
    await tabs.filter({ hasText: label }).first().click();
    const tab = `${route}, its tab ${label}`;
    await waitOn(page, `${tab} to be chosen`, (l) => [...document.querySelectorAll(".workspace-main [role=tab]")].some((t) => t.textContent.trim() === l && t.getAttribute("aria-selected") === "true"), label);
    await settled(page, tab);
    const view = TAB_VIEW[`${route} ${label}`] ?? MAIN_VIEW[route];
    await waitOn(page, `${tab} to show ${view}`, (v) => v.split(/,\s*/).some((one) => document.querySelector(one)), view);
    found.push(...(await walk(page, route, `${name}-${label.replace(/\W+/g, "-").toLowerCase()}`, view)));
  }
  if (labels.length > 0 && !labels[0][1]) await tabs.first().click();
  return found;
}

/**
 * The pointer on the World editor's map, near its corners: the status line
 * under it says the cell, and the map stays where it was (a line that grew
 * moved the map under the pointer, so a click landed on another cell).
 */
async function hoverKeepsMap(page, where) {
  const map = page.locator(".we-canvas");
  const before = await map.boundingBox();
  const status = page.getByRole("status", { name: "Cell under the pointer" });
  for (const [x, y] of [
    [0.1, 0.9],
    [0.9, 0.1],
  ]) {
    await page.mouse.move(before.x + x * before.width, before.y + y * before.height);
    await status.filter({ hasText: /^cell \d+, \d+ · height / }).waitFor({ timeout: MINUTE });
    await framesDrawn(page);
    assert.deepEqual(await map.boundingBox(), before, `the pointer on the map moves it ${where}`);
  }
  await page.mouse.move(0, 0);
  await status.filter({ hasText: /^Hover the chunk/ }).waitFor({ timeout: MINUTE });
  await framesDrawn(page);
  assert.deepEqual(await map.boundingBox(), before, `the pointer leaving the map moves it ${where}`);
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
        await waitOn(page, `${label} to open ${route}`, (r) => location.hash.replace(/^#/, "").startsWith(r), route);
        // The page's main view is there before it is measured; a page still
        // looking for what to show (aria-busy) is measured once it has found it.
        assert.ok(MAIN_VIEW[route], `${label} (${route}) names its main view`);
        await waitOn(page, `${route} to show ${MAIN_VIEW[route]}`, (view) => view.split(/,\s*/).some((one) => document.querySelector(one)), MAIN_VIEW[route]);
        await settled(page, route);
        const name = route.replace(/^\/(p\/)?/, "").replaceAll("/", "-") || "home";
        failures.push(...(await walk(page, route, name)));
        failures.push(...(await walkTabs(page, route, name)));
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
      // Outside, every tool's bar has the same room, so picking a tool leaves the plan where it was, and the tool's
      // hint sits right above the view: no empty band opens between them when a tool has few controls.
      for (const [w, h] of SIZES) {
        await resizeTo(page, w, h);
        let first = null;
        for (const key of ["v", "w", "e", "r", "b", "y", "x"]) {
          await page.locator("canvas.house-plan").hover();
          await page.keyboard.press(key);
          const plan = await page.locator("canvas.house-plan").boundingBox();
          if (first === null) first = plan;
          else assert.deepEqual(plan, first, `picking the ${key} tool moves the plan at ${w}×${h}`);
          const hint = await page.locator(".house-options > .house-hint").boundingBox();
          const view = await page.locator(".house-view").boundingBox();
          const band = Math.round(view.y - (hint.y + hint.height));
          if (band > 24) failures.push(`houses-plan at ${w}×${h}: ${band} px of empty bar between the ${key} tool's hint and the view`);
        }
      }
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
      // Every other table, filled.
      failures.push(...(await walkTabs(page, "/p/data", "data-filled")));
      await nav.getByRole("link", { name: "Files", exact: true }).click();
      await page.locator(".files-list tbody tr").first().waitFor({ timeout: MINUTE });
      await check("/p/files", "files-filled");
      failures.push(...(await walkFileGroups(page, "files-filled")));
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
        if (!(await tools.isVisible())) await page.getByRole("button", { name: /^Tools: / }).click();
        await tools.getByRole("radio", { name: /^Select/ }).click();
        const before = await page.locator(".we-canvas").boundingBox();
        assert.ok(before.x >= 0 && before.y >= 0 && before.x + before.width <= w && before.y + before.height <= h, `the map is whole at ${w}×${h}: ${JSON.stringify(before)}`);
        for (const fault of await layoutFaults(page, ".we-canvas")) failures.push(`world-edit at ${w}×${h}: ${fault}`);
        await screenshot(page, `sizes-world-edit-${w}`);
        for (const name of [/^Door/, /^Height brush/, /^Place actor/, /^Construction kit/]) {
          await tools.getByRole("radio", { name }).click();
          assert.deepEqual(await page.locator(".we-canvas").boundingBox(), before, `picking ${name} moves the map at ${w}×${h}`);
        }
        await hoverKeepsMap(page, `at ${w}×${h}`);
        // The kit's library is on the right of the map, as the hint says (on a narrow page behind the strip that names it).
        const library = page.getByRole("region", { name: "Library" });
        if (!(await library.isVisible())) await page.getByRole("button", { name: "Library: kit items to place" }).click();
        await library.waitFor({ timeout: MINUTE });
        // The column holding the library has one heading, the library's, not the inspector's over another.
        const column = page.getByRole("complementary", { name: "Actor inspector" });
        assert.deepEqual(await column.getByRole("heading", { name: /^(inspector|library)$/i }).allTextContents(), ["Library"], `the library column's headings at ${w}×${h}`);
        const shelf = await library.boundingBox();
        const map = await page.locator(".we-canvas").boundingBox();
        assert.ok(shelf.x >= map.x + map.width, `the library is right of the map at ${w}×${h}`);
        assert.ok(map.x >= 0 && map.y >= 0 && map.x + map.width <= w && map.y + map.height <= h, `the map is whole beside the library at ${w}×${h}`);
        assert.ok(shelf.y < h, `the library starts in the window at ${w}×${h}`);
        await hoverKeepsMap(page, `beside the library at ${w}×${h}`);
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

  test("an actor's program open on Events, a memory card open in the Save editor, a two-storey house", async () => {
    const failures = [];
    await withPage(session, "page-sizes-program", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-packs"]);
      await waitRoute(page, "/p/overview");
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Events", exact: true }).click();
      await page.getByRole("navigation", { name: "Event packs" }).getByRole("button", { name: /^npc\/3 / }).click();
      await page.getByRole("region", { name: "Pack" }).locator(".events-table tbody tr").nth(1).click();
      await page.getByRole("region", { name: "Program" }).getByLabel("Program source").waitFor({ timeout: MINUTE });
      await page.waitForFunction(() => document.querySelector(".events-script-status")?.textContent?.startsWith("No problems found."), null, { timeout: MINUTE });
      // The program runs on below the window at 800×600: where it starts,
      // its heading and mode switch, is whole, and its first lines show.
      failures.push(...(await walk(page, "/p/events", "events-program", ".events-script-modes")));
      for (const [w, h] of SIZES) {
        await resizeTo(page, w, h);
        await framesDrawn(page);
        const text = await page.getByLabel("Program source").boundingBox();
        if (!text || text.y + 60 > h) failures.push(`events-program at ${w}×${h}: the program's first lines are below the window (${JSON.stringify(text)})`);
      }
    });
    // A pack of seven actors and more, three of them added (a spot, a copy and a scene): the program of the last one open.
    await withPage(session, "page-sizes-program-added", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-scenes"]);
      await waitRoute(page, "/p/overview");
      if (!(await call(page, "project_current", {}))) await call(page, "project_create", { name: "Page sizes" });
      await call(page, "edits_spot_add", { chunk: 2, col: 64, row: 64, dir: 0, preset: { kind: "sign", line: "Keep out!" } });
      await call(page, "edits_actor_add", { chunk: 2, from: 2, col: 64, row: 70, dir: 0 });
      const scene = await call(page, "scene_create", { req: { chunk: 2, x: 64, z: 96, tree: [], cue: 0 } });
      assert.ok((await call(page, "events_pack", { index: 4 })).actors.length >= 7);
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Events", exact: true }).click();
      await page.getByRole("navigation", { name: "Event packs" }).getByRole("button", { name: /^npc\/4 / }).click();
      await page.getByRole("region", { name: "Pack" }).locator(".events-table tbody tr").last().click();
      await page.getByRole("heading", { name: `Program of actor ${scene.slot}` }).waitFor({ timeout: MINUTE });
      await page.getByRole("region", { name: "Program" }).getByLabel("Program source").waitFor({ timeout: MINUTE });
      failures.push(...(await walk(page, "/p/events", "events-program-added", ".events-script-modes")));
      for (const [w, h] of SIZES) {
        await resizeTo(page, w, h);
        await framesDrawn(page);
        const text = await page.getByLabel("Program source").boundingBox();
        if (!text || text.y + 60 > h) failures.push(`events-program-added at ${w}×${h}: the program's first lines are below the window (${JSON.stringify(text)})`);
      }
      // The same pack on Actors: its table whole, headings, speakers, programs and the added actors' state and Remove button.
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Actors", exact: true }).click();
      await page.getByRole("navigation", { name: "Packs" }).getByRole("button", { name: /^npc\/4 / }).click();
      const actors = page.getByRole("region", { name: "Pack actors" }).locator(".actors-table");
      await actors.getByRole("button", { name: "Remove" }).first().waitFor({ timeout: MINUTE });
      await settled(page, "/p/actors with npc/4 open");
      // The table runs on below the window at 800×600: where it starts, its headings, is whole.
      failures.push(...(await walk(page, "/p/actors", "actors-pack", ".actors-table thead", actors.locator("th, td"))));
    });
    await withPage(session, "page-sizes-card", [], async (page) => {
      const card = path.join(session.work.root, "page-sizes.mcd");
      await writeFile(card, cardWithOneSave());
      await openFromWelcome(session, page, session.discs["usa-tables"]);
      await waitRoute(page, "/p/overview");
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Save editor", exact: true }).click();
      await page.getByRole("button", { name: "Open card…" }).first().click();
      await page.getByLabel("Type the path of a memory card").fill(card);
      await page.getByRole("button", { name: "Open", exact: true }).click();
      // The save holds no Knight name and no level: it is listed plainly, not as "· Lv 0".
      await page.getByRole("list", { name: "Card blocks" }).getByText("(no name)", { exact: true }).waitFor({ timeout: MINUTE });
      assert.equal(await page.getByRole("list", { name: "Card blocks" }).getByText(/Lv 0/).count(), 0);
      await page.locator(".workspace-main [role=tab]").first().waitFor({ timeout: MINUTE });
      await settled(page, "/p/saves with a card open");
      failures.push(...(await walk(page, "/p/saves", "saves-card")));
      failures.push(...(await walkTabs(page, "/p/saves", "saves-card")));
    });
    await withPage(session, "page-sizes-storeys", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-house"]);
      await waitRoute(page, "/p/overview");
      if (!(await call(page, "project_current", {}))) await call(page, "project_create", { name: "Page sizes" });
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Houses", exact: true }).click();
      await page.getByRole("button", { name: /^Blank plan/ }).click();
      await page.locator("canvas.house-plan").waitFor({ timeout: MINUTE });
      // A wing drawn, then a storey put on it; walked outside and inside.
      await planSettled(page);
      await drag(page, [2, 2], [5, 2]);
      await page.getByTestId("plan-chip").filter({ hasText: /· 1 storey$/ }).waitFor({ timeout: MINUTE });
      await page.getByRole("button", { name: "More storeys" }).click();
      await page.getByTestId("plan-chip").filter({ hasText: /· 2 storeys$/ }).waitFor({ timeout: MINUTE });
      failures.push(...(await walk(page, "/p/houses", "houses-two-storeys")));
      await page.getByRole("radio", { name: "Inside", exact: true }).click();
      await page.locator("canvas.house-inside-plan").waitFor({ timeout: MINUTE });
      failures.push(...(await walk(page, "/p/houses", "houses-two-storeys-inside")));
    });
    noFaults(failures);
  });

  test("the walk sees a text cut by a fraction of a pixel, and a text that just fits as whole", async () => {
    const page = await session.browser.newPage();
    try {
      // Ids in boxes as the Files table's cells draw them: one box's content a quarter of a pixel narrower than its text,
      // one just as wide (rounded up), one wider; the browser rounds the cut box's scroll width to its client width.
      await page.setContent(`<style>
          div { font: 12.5px monospace; padding: 4px 8px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
        </style>
        <main><div id="cut">chunk/10</div><div id="fits">chunk/11</div><div id="wide">npc/1</div></main>`);
      const rounded = await page.evaluate(() => {
        const probe = document.createElement("span");
        probe.style.font = "12.5px monospace";
        probe.textContent = "chunk/10";
        document.body.append(probe);
        const text = probe.getBoundingClientRect().width;
        probe.remove();
        const [cut, fits, wide] = ["cut", "fits", "wide"].map((id) => document.getElementById(id));
        cut.style.width = `${text - 0.25}px`;
        fits.style.width = wide.style.width = `${Math.ceil(text)}px`;
        return { text, scroll: cut.scrollWidth - cut.clientWidth };
      });
      assert.ok(rounded.text % 1 !== 0 && rounded.scroll <= 1, `the fixture's cut is below a pixel: ${JSON.stringify(rounded)}`);
      const faults = await layoutFaults(page, "main");
      assert.equal(faults.filter((f) => f.includes("“chunk/10” is cut with an ellipsis")).length, 1, faults.join("\n"));
      assert.deepEqual(faults.filter((f) => /chunk\/11|npc\/1/.test(f)), []);
      assert.deepEqual((await textsTooWide(page.locator("div"))).map(([text]) => text), ["chunk/10"]);
    } finally {
      await page.close();
    }
  });

  test("a line open on the Text page, a texture drawn and a game playing", async () => {
    await holdGameSlot();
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
