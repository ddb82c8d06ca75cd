// The World editor's 3D view on `tarnwick --headless` with the usa-edit image
// and a project, drawn by the pages' renderer on SwiftShader: the chunk with
// its actors, a door's first end, a click that picks an actor, and a walk
// started from the right-click menu, each found by its colour in the picture;
// the Game camera view; the layout at 1024 and 1280 px.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callOk as call, openFromWelcome, screenshot, useEditorSession, waitRoute, walkAtWidths, withPage, onMap, resizeTo } from "./harness.mjs";
import { colours, drawn3d, settle } from "./view3d.mjs";

const session = useEditorSession();
const MINUTE = 60000;

// The map's geometry: the whole chunk, 4096 units over 640 pixels from (10, 30).
const toMap = (x, z) => [10 + (x + 2048) / 6.4, 30 + (2048 - z) / 6.4];
const centre = (n) => 32 * n - 2048 + 16;

async function openProject(page) {
  await openFromWelcome(session, page, session.discs["usa-edit"]);
  await waitRoute(page, "/p/overview");
  if (!(await call(page, "project_current", {}))) await call(page, "project_create", { name: "World 3D" });
  await page.reload();
  await waitRoute(page, "/p/overview");
}

const DOOR = [56, 189, 248];
const SELECTED = [244, 63, 94];
const AMBER = [232, 162, 74];

describe("the World editor in 3D", () => {
  test("the chunk in 3D with its actors, a door's first end, picking and a walk from the right-click menu", async () => {
    await withPage(session, "world-edit-3d", [], async (page) => {
      await openProject(page);
      // A window roomy enough for the map at its own size: clicks land on the unit they aim at.
      await resizeTo(page, 1600, 1000);
      const gl = await page.evaluate(() => {
        const c = document.createElement("canvas").getContext("webgl2");
        const ext = c?.getExtension("WEBGL_debug_renderer_info");
        return c ? c.getParameter(ext ? ext.UNMASKED_RENDERER_WEBGL : c.RENDERER) : "no WebGL 2";
      });
      assert.match(gl, /SwiftShader/, `these pixel checks need SwiftShader's WebGL 2; the browser has ${gl}`);
      await page.getByRole("navigation").getByRole("link", { name: "World map" }).click();
      await waitRoute(page, "/p/world");
      await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=2`);
      await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });
      // Zoom: the buttons step through the levels about the middle, and the cell under the pointer follows.
      const zoom = page.getByRole("group", { name: "Zoom" });
      const fit = zoom.getByRole("button", { name: /%$/ });
      assert.equal(await fit.textContent(), "100%");
      assert.equal(await zoom.getByRole("button", { name: "Zoom out" }).isDisabled(), true);
      const status = page.getByRole("status", { name: "Cell under the pointer" });
      const map = await page.locator(".we-canvas").boundingBox();
      // (−1000, 16) lies inside cell (32, 64); at 200% the same pixel shows (−500, 8), inside cell (48, 64).
      const [qx, qy] = toMap(-1000, 16);
      await page.mouse.move(...onMap(map, qx, qy));
      await status.filter({ hasText: "cell 32, 64 ·" }).waitFor();
      await zoom.getByRole("button", { name: "Zoom in" }).click();
      await zoom.getByRole("button", { name: "Zoom in" }).click();
      assert.equal(await fit.textContent(), "200%");
      const again = await page.locator(".we-canvas").boundingBox();
      await page.mouse.move(...onMap(again, qx + 1, qy));
      await page.waitForFunction((el) => /^cell \d+, \d+ ·/.test(el.textContent), await status.elementHandle(), { timeout: MINUTE });
      assert.match(await status.textContent(), /^cell 48, 64 ·/, `at 200% the pointer is over ${await status.textContent()} (map moved from ${map.y} to ${again.y})`);
      // Ctrl with the wheel zooms about the pointer: the cell under it stays.
      await page.keyboard.down("Control");
      await page.mouse.wheel(0, -100);
      await page.keyboard.up("Control");
      await page.waitForFunction((el) => el.textContent === "544%", await fit.elementHandle(), { timeout: MINUTE });
      await page.mouse.move(...onMap(map, qx, qy));
      await status.filter({ hasText: "cell 48, 64 ·" }).waitFor();
      await screenshot(page, "world-edit-zoomed");
      await fit.click();
      assert.equal(await fit.textContent(), "100%");

      // Door boxes of the pack would share the door ends' colour: the Triggers layer goes off.
      await page.getByRole("checkbox", { name: /^Triggers/ }).uncheck();
      const roster = await call(page, "world_roster", { id: 2 });
      const walkers = roster.actors.filter((a) => a.branches[0]?.body.kind === "place" && !a.party && a.slot >= 2);
      assert.ok(walkers.length >= 2, "chunk 2 has two actors that stand");
      const nameOf = (a) => a.speaker ?? (a.object ? "object" : `actor ${String(a.slot).padStart(2, "0")}`);
      const list = page.getByRole("navigation", { name: "Actors" });
      const row = (a) => list.getByRole("button", { name: new RegExp(`^${String(a.slot).padStart(2, "0")} `) });
      await row(walkers[0]).click();

      // The 3D view: the view's colour in the corners, the selected actor's red dot, no door end yet.
      await page.getByRole("radiogroup", { name: "View" }).getByRole("radio", { name: "3D" }).click();
      let frames = await drawn3d(page);
      await settle(page);
      let seen = await colours(page, "world-edit-3d-actors", [DOOR, SELECTED, AMBER]);
      assert.deepEqual(seen.corners[0], [17, 17, 19], "the view's colour in the corner");
      assert.ok(seen.counts[1] >= 20, `the selected actor's dot is drawn (${seen.counts[1]} pixels)`);
      assert.equal(seen.counts[0], 0, "no door end yet");
      assert.ok(seen.counts[2] < 5, `no walk is drawn (${seen.counts[2]} amber pixels)`);
      await screenshot(page, "world-edit-3d");

      // A door's first end, set on the map, stands in 3D as a box in the door colour.
      await page.getByRole("radiogroup", { name: "View" }).getByRole("radio", { name: "Top" }).click();
      await page.locator(".we-canvas").focus();
      await page.keyboard.press("d");
      const box = await page.locator(".we-canvas").boundingBox();
      const [dx, dy] = toMap(centre(40), centre(64));
      await page.mouse.click(...onMap(box, dx, dy));
      await page.getByText("Door at chunk 2, cell 40, 64").last().waitFor();
      await page.getByRole("radiogroup", { name: "View" }).getByRole("radio", { name: "3D" }).click();
      frames = await drawn3d(page, frames);
      await settle(page);
      seen = await colours(page, "world-edit-3d-door", [DOOR, SELECTED]);
      assert.ok(seen.counts[0] >= 30, `the door end's box is drawn (${seen.counts[0]} pixels)`);
      await page.getByRole("button", { name: "Cancel" }).click();
      await page.locator(".we-3d-canvas").focus();
      await page.keyboard.press("v");

      // A click on another actor's marker selects it.
      const marks = JSON.parse(await page.locator(".we-3d-overlay").getAttribute("data-actors"));
      const other = marks.find(([slot]) => slot === walkers[1].slot);
      assert.ok(other, `actor ${walkers[1].slot} has a marker in 3D`);
      const stage = await page.locator(".we-3d-canvas").boundingBox();
      await page.mouse.click(stage.x + other[1], stage.y + other[2]);
      await page.waitForFunction((el) => el.getAttribute("aria-pressed") === "true", await row(walkers[1]).elementHandle(), { timeout: MINUTE });

      // Back to the first actor; a right-click on the ground offers its waypoint after the warp item.
      await row(walkers[0]).click();
      const name = nameOf(walkers[0]);
      const start = walkers[0].branches[0].body;
      const me = JSON.parse(await page.locator(".we-3d-overlay").getAttribute("data-actors")).find(([slot]) => slot === walkers[0].slot);
      // 120 pixels beside the actor, toward the view's middle: the chunk's ground spans the view.
      const [mx, my] = [me[1] + (me[1] < stage.width / 2 ? 120 : -120), me[2]];
      await page.mouse.click(stage.x + mx, stage.y + my, { button: "right" });
      const menu = page.getByRole("menu");
      await menu.getByRole("menuitem", { name: /^Warp emulator here/ }).waitFor({ timeout: MINUTE });
      await screenshot(page, "world-edit-3d-menu");
      await menu.getByRole("menuitem", { name: `Add waypoint for ${name} here` }).click();
      const inspector = page.getByRole("complementary", { name: "Actor inspector" });
      await inspector.getByRole("region", { name: `Edit ${name}'s walk` }).waitFor({ timeout: MINUTE });
      frames = await drawn3d(page, frames);
      await settle(page);
      seen = await colours(page, "world-edit-3d-walk", [AMBER]);
      assert.ok(seen.counts[0] >= 20, `the pending walk is drawn in amber (${seen.counts[0]} pixels)`);
      assert.ok(start, "the actor stands at a place");
      await inspector.getByRole("button", { name: "Cancel" }).click();

      // The game camera view without a running game says what would show it.
      await page.getByRole("radiogroup", { name: "View" }).getByRole("radio", { name: "Game camera" }).click();
      await page.getByRole("heading", { name: "Needs the emulator" }).waitFor();
      await page.getByRole("radiogroup", { name: "View" }).getByRole("radio", { name: "3D" }).click();
      await drawn3d(page, frames);
      await walkAtWidths(page, "world-edit-3d", [".we-body", ".we-view", ".we-inspector"]);
    });
  });

  test("actors in 3D as their models, or as markers", async () => {
    await withPage(session, "world-edit-3d-models", [], async (page) => {
      await openProject(page);
      await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=2`);
      await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });
      assert.equal(await page.getByRole("radiogroup", { name: "Actors in 3D" }).count(), 0, "the switch belongs to the 3D view");
      await page.getByRole("radiogroup", { name: "View" }).getByRole("radio", { name: "3D" }).click();
      await drawn3d(page);
      const look = page.getByRole("radiogroup", { name: "Actors in 3D" });
      assert.equal(await look.getByRole("radio", { name: "Models" }).getAttribute("aria-checked"), "true", "models come first");
      // The party members stand on the chunk: each is drawn as its model.
      const roster = await call(page, "world_roster", { id: 2 });
      const party = roster.actors.filter((a) => a.party).map((a) => a.slot);
      assert.ok(party.length > 0);
      const modelled = () => page.evaluate(() => JSON.parse(document.querySelector(".we-3d-overlay")?.dataset.models ?? "[]"));
      await page.waitForFunction((want) => want.every((s) => JSON.parse(document.querySelector(".we-3d-overlay")?.dataset.models ?? "[]").includes(s)), party, { timeout: MINUTE });
      await settle(page);
      const BACK = [17, 17, 19];
      const withModels = await colours(page, "world-edit-3d-models", [BACK], 0);
      await screenshot(page, "world-edit-3d-models-page");
      const n = await drawn3d(page);
      await look.getByRole("radio", { name: "Markers" }).click();
      await drawn3d(page, n);
      await page.waitForFunction(() => document.querySelector(".we-3d-overlay")?.dataset.models === "[]", null, { timeout: MINUTE });
      assert.deepEqual(await modelled(), []);
      await settle(page);
      const withMarkers = await colours(page, "world-edit-3d-markers", [BACK], 0);
      assert.notEqual(withModels.counts[0], withMarkers.counts[0], "the models change the picture");
      // Without the Actors layer there is nothing to switch.
      await page.getByRole("checkbox", { name: /^Actors/ }).uncheck();
      await look.waitFor({ state: "detached", timeout: MINUTE });
    });
  });

  test("an actor's talk triggers in its inspector, a row selecting the record, whose inspector says when it fires", async () => {
    await withPage(session, "world-edit-talk", [], async (page) => {
      await openProject(page);
      await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=2`);
      await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });
      // This image's talk record wakes actor 02 from (600, −600), far from its spot at (100, 200).
      const trig = await call(page, "world_triggers", { id: 2 });
      const talk = trig.groups.flatMap((g) => g.rungs.flatMap((r) => r.records)).find((r) => r.kind === "talk");
      assert.equal(talk.actor, 2);
      await page.getByRole("navigation", { name: "Actors" }).getByRole("button", { name: /^02 / }).click();
      const inspector = page.getByRole("complementary", { name: "Actor inspector" });
      const section = inspector.getByRole("region", { name: "Talk triggers" });
      await section.getByText("No talk trigger near object's spot · 1 scene trigger elsewhere on the chunk").waitFor({ timeout: MINUTE });
      await section.getByRole("button", { name: /x 600 · z −600.*fires now/ }).click();
      const record = page.getByRole("group", { name: "Trigger inspector" });
      await record.getByRole("heading", { name: "Talk trigger" }).waitFor();
      await record.getByRole("heading", { name: "When it fires" }).waitFor();
      await record.getByText("always · this record").waitFor();
      await record.scrollIntoViewIfNeeded();
      await screenshot(page, "world-edit-talk");
      // With another actor chosen, the record picked on the map: "Wakes" selects the actor it names.
      await page.getByRole("navigation", { name: "Actors" }).getByRole("button", { name: /^03 / }).click();
      await page.locator(".we-canvas").evaluate((c) => c.scrollIntoView({ block: "start" }));
      const map = await page.locator(".we-canvas").boundingBox();
      const [tx, ty] = toMap(600, -600);
      await page.mouse.click(...onMap(map, tx, ty));
      await record.getByLabel("Talk").getByRole("button", { name: /^02 / }).click();
      await page.waitForFunction(() => document.querySelector(".we-actor.is-on")?.textContent?.startsWith("02"), null, { timeout: MINUTE });
    });
  });

  test("the address marks a cell and zooms to it, and selects an actor, or says why it can't", async () => {
    await withPage(session, "world-edit-address", [], async (page) => {
      await openProject(page);
      const base = page.url().split("#")[0];
      await page.goto(`${base}#/p/world/edit?chunk=2&x=600&z=-600`);
      await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });
      const fit = page.getByRole("group", { name: "Zoom" }).getByRole("button", { name: /%$/ });
      await page.waitForFunction((el) => el.textContent === "300%", await fit.elementHandle(), { timeout: MINUTE });
      // The marked cell's white outline near the middle of the map (the talk record there drawn off).
      await page.getByRole("checkbox", { name: /^Triggers/ }).uncheck();
      await page.waitForFunction(
        () => {
          const d = document.querySelector(".we-canvas").getContext("2d").getImageData(300, 320, 60, 60).data;
          let n = 0;
          for (let i = 0; i < d.length; i += 4) if (d[i] === 255 && d[i + 1] === 255 && d[i + 2] === 255) n++;
          return n >= 20;
        },
        null,
        { timeout: MINUTE },
      );
      await screenshot(page, "world-edit-address-cell");
      await page.goto(`${base}#/p/world/edit?chunk=2&pack=4&actor=3`);
      const row = page.getByRole("navigation", { name: "Actors" }).getByRole("button", { name: /^03 / });
      await page.waitForFunction((el) => el.getAttribute("aria-pressed") === "true", await row.elementHandle(), { timeout: MINUTE });
      await page.goto(`${base}#/p/world/edit?chunk=2&pack=4&actor=9`);
      await page.getByText("Actor 9 of npc/4 isn't on chunk 2").waitFor({ timeout: MINUTE });
      await page.getByText("npc/4 homes no actor 9 here.").waitFor();
    });
  });

  test("a chunk with geometry: the textured top-down picture asked for alone, and in 3D it fills the middle and leaves the corners to the background", async () => {
    await withPage(session, "world-edit-3d-mesh", [], async (page) => {
      await openFromWelcome(session, page, session.discs["world"]);
      await waitRoute(page, "/p/overview");
      await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=326`);
      await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });
      // The Top view's two pictures: choosing the other asks for it alone, and the choice shows.
      const pictures = () => page.evaluate(() => window.__tw.asked("world_topdown"));
      await page.waitForFunction(() => window.__tw.asked("world_topdown") >= 1, null, { timeout: MINUTE });
      const before = await pictures();
      const choice = page.getByRole("radiogroup", { name: "Top-down picture" });
      await choice.getByRole("radio", { name: "Textured" }).click();
      await page.waitForFunction((n) => window.__tw.asked("world_topdown") === n + 1, before, { timeout: MINUTE });
      assert.equal(await choice.getByRole("radio", { name: "Textured" }).getAttribute("aria-checked"), "true");
      assert.equal(await pictures(), before + 1, "only the picture is asked for again");
      assert.equal((await page.evaluate(() => window.__tw.calls("world_topdown"))).at(-1).style, "textured");

      await page.getByRole("radiogroup", { name: "View" }).getByRole("radio", { name: "3D" }).click();
      await drawn3d(page);
      await settle(page);
      const BACK = [17, 17, 19];
      const seen = await colours(page, "world-edit-3d-mesh", [BACK], 0);
      const stage = await page.locator(".we-3d .world-3d-stage").boundingBox();
      const all = Math.round(stage.width) * Math.round(stage.height);
      assert.deepEqual(seen.corners, [BACK, BACK], "the view's colour in the corners");
      assert.ok(seen.counts[0] < all * 0.8, `the chunk covers the view's middle (${seen.counts[0]} of ${all} pixels are background)`);
      await screenshot(page, "world-edit-3d-mesh-page");
      assert.equal(await page.getByRole("checkbox", { name: /^Neighbours/ }).count(), 0, "an interior lists no neighbours");

      // An overworld chunk in 3D with its six neighbours; a neighbour's label opens it here.
      await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=39`);
      await page.getByRole("heading", { name: "chunk 39" }).waitFor({ timeout: MINUTE });
      await page.getByRole("checkbox", { name: /^Neighbours\s*3D/ }).waitFor();
      await page.waitForFunction(() => JSON.parse(document.querySelector(".we-3d-overlay")?.dataset.around ?? "[]").length === 6, null, { timeout: MINUTE });
      await settle(page);
      await screenshot(page, "world-edit-3d-neighbours");
      const around = JSON.parse(await page.locator(".we-3d-overlay").getAttribute("data-around"));
      assert.deepEqual(around.map(([id]) => id).sort((a, b) => a - b), [37, 38, 40, 41, 74, 76]);
      const view = await page.locator(".we-3d-canvas").boundingBox();
      const [id, lx, ly] = around.find(([, x, y]) => x > 20 && y > 20 && x < view.width - 20 && y < view.height - 20);
      await page.mouse.click(view.x + lx, view.y + ly);
      await page.waitForFunction((want) => location.hash === `#/p/world/edit?chunk=${want}`, id, { timeout: MINUTE });
      await page.getByRole("heading", { name: `chunk ${id}` }).waitFor({ timeout: MINUTE });
    });
  });
});
