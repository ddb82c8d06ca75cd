// The House workbench walked from the side bar on the usa-house image: the
// start page, a wing drawn by mouse, walls, a chimney, a refused and a kept
// plot, undo and redo by key, the design check, saving, the draft that
// survives a reload, the 3D view on the pages' renderer, placing and
// "Update 1 place", export and import through the typed-path prompt, the
// leave guard, and back to the World editor.

import assert from "node:assert/strict";
import path from "node:path";
import { describe, test } from "node:test";
import { callOk as call, differenceFrom, offBackgroundRows, openFromWelcome, resizeTo, SCREENS, screenshot, useEditorSession, waitForHeld, waitForSuccesses, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

import { clearNotices, clickModule, drag, notice, planSettled } from "./house-helpers.mjs";

const session = useEditorSession();
const MINUTE = 60000;

describe("house workbench", () => {
  test("from the side bar: start, draw, check, save, draft, 3D, place, export, import, leave", async () => {
    await withPage(session, "house-page", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-house"]);
      await waitRoute(page, "/p/overview");
      if ((await call(page, "project_current", {})) === null) await call(page, "project_create", { name: "House page" });

      const nav = page.getByRole("navigation", { name: "Workspace" });
      await nav.getByRole("link", { name: "Houses", exact: true }).click();
      await waitRoute(page, "/p/houses");
      await page.getByRole("heading", { name: "Start a house" }).waitFor({ timeout: MINUTE });
      // The presets come from the back end, each with its chip.
      await page.locator(".house-card").nth(1).waitFor({ timeout: MINUTE });
      assert.equal(await page.title(), "House workbench");
      await walkAtWidths(page, "house-start", [".house-start"]);

      // A blank plan opens with the Wing tool; a drag from (3, 3) to (3, 9) draws a wing along z of length 7.
      await page.getByRole("button", { name: /^Blank plan/ }).click();
      await page.locator("canvas.house-plan").waitFor();
      assert.equal(await page.title(), "New house · house");
      assert.equal(await page.getByRole("button", { name: /^Wing W$/ }).getAttribute("aria-pressed"), "true");
      await page.getByText("No wings yet: draw one with the Wing tool (W).").waitFor();
      await drag(page, [3, 3], [3, 9]);
      const navigator = page.getByRole("navigation", { name: "Navigator" });
      await navigator.getByRole("button", { name: "Wing 1 2 × 7 · z" }).waitFor();
      assert.equal(await page.getByTestId("plan-chip").textContent(), "2 × 7 · 1 storey");
      assert.equal(await page.locator(".house-page").getAttribute("data-dirty"), "1");
      await page.getByRole("region", { name: "Wing 1" }).getByText("7 × 2").waitFor();

      // Walls by key (E): a click gives the south wall of (3, 3) the tool's kind, Door chosen first.
      await page.keyboard.press("e");
      assert.equal(await page.getByRole("button", { name: /^Walls E$/ }).getAttribute("aria-pressed"), "true");
      await page.getByRole("radiogroup", { name: "Wall kind" }).getByRole("radio", { name: "Door" }).click();
      await clickModule(page, 3, 3, 0.5, 0.05);
      const wall = page.getByRole("region", { name: "Wall module" });
      await wall.getByText("South wall of wing 1, module 1").waitFor();
      assert.equal(await wall.getByRole("radio", { name: "Door" }).getAttribute("aria-checked"), "true");
      // A shift-click on a logs wall steps back to a door too; a plain click on the door makes it logs again.
      await clickModule(page, 4, 3, 0.5, 0.05, ["Shift"]);
      assert.equal(await wall.getByRole("radio", { name: "Door" }).getAttribute("aria-checked"), "true");
      await clickModule(page, 4, 3, 0.5, 0.05);
      assert.equal(await wall.getByRole("radio", { name: "Logs" }).getAttribute("aria-checked"), "true");

      // A porch over the door by key (B); a wall that isn't a door is refused.
      await page.keyboard.press("b");
      await clickModule(page, 3, 3, 0.5, 0.05);
      await page.getByRole("region", { name: "Porch" }).getByText("A lean-to roof on two posts, half a module out, over a ground-floor door.").waitFor();
      await navigator.getByRole("button", { name: "Porch south · 1.1" }).waitFor();
      await clickModule(page, 4, 3, 0.5, 0.05);
      await notice(page, "A porch goes over a door").waitFor();

      // A chimney by mouse on the Roof · chimney tool, taken away again by Delete.
      await page.getByRole("button", { name: /^Roof · chimney R$/ }).click();
      await clickModule(page, 3, 6);
      const chimney = page.getByRole("region", { name: "Chimney" });
      await chimney.getByText("3, 6").waitFor();
      await page.keyboard.press("Delete");
      await chimney.waitFor({ state: "detached" });
      await clickModule(page, 3, 6);
      await chimney.waitFor();
      await page.keyboard.press("Escape");
      await chimney.waitFor({ state: "detached" });

      // A 13-module plot is refused; a smaller one is laid. Undo and redo by key.
      await page.keyboard.press("y");
      await drag(page, [0, 0], [12, 5]);
      await notice(page, "A plot is at most 12 modules on a side").waitFor();
      await drag(page, [1, 1], [6, 11]);
      const plot = page.getByRole("region", { name: "Plot" });
      await plot.getByText("6 × 11 modules · 24 × 44 cells").waitFor();
      await page.keyboard.press("Control+z");
      await plot.waitFor({ state: "detached" });
      await navigator.getByRole("button", { name: "Add a yard" }).waitFor();
      await page.keyboard.press("Control+Shift+z");
      await navigator.getByRole("button", { name: "Plot 6 × 11" }).waitFor();

      // A new plot is fenced: a click on its edge takes the fence down, another puts it up; a gate in it, a path tile laid and lifted.
      const yardTool = page.getByRole("radiogroup", { name: "Yard tool" });
      await yardTool.getByRole("radio", { name: "Fence" }).click();
      const fence = page.getByRole("switch", { name: "Log fence round the plot" });
      assert.equal(await fence.isChecked(), true);
      await clickModule(page, 2, 1, 0.5, 0.05);
      await page.waitForFunction((on) => [...document.querySelectorAll("label.switch")].find((l) => l.textContent === "Log fence round the plot")?.querySelector("input")?.checked === on, false, { timeout: MINUTE });
      await clickModule(page, 2, 1, 0.5, 0.05);
      await page.waitForFunction((on) => [...document.querySelectorAll("label.switch")].find((l) => l.textContent === "Log fence round the plot")?.querySelector("input")?.checked === on, true, { timeout: MINUTE });
      await navigator.getByRole("button", { name: "Fence none" }).waitFor();
      await yardTool.getByRole("radio", { name: "Gate" }).click();
      await clickModule(page, 2, 1, 0.5, 0.05);
      await navigator.getByRole("button", { name: "Fence 1 gate" }).waitFor();
      await yardTool.getByRole("radio", { name: "Path" }).click();
      await drag(page, [1, 2], [1, 4]);
      await navigator.getByRole("button", { name: "Path 3 tiles" }).waitFor();
      await clickModule(page, 1, 3);
      await navigator.getByRole("button", { name: "Path 2 tiles" }).waitFor();
      await yardTool.getByRole("radio", { name: "Plot" }).click();

      // The synthetic disc holds every yard prop: the Props tool is offered by key (house-page-props walks it).
      const propsTool = page.getByRole("button", { name: /^Props P$/ });
      await page.waitForFunction(() => [...document.querySelectorAll("button")].some((b) => b.textContent === "Props P" && !b.disabled), null, { timeout: MINUTE });
      assert.equal(await propsTool.getAttribute("title"), "Props (P)");
      await page.keyboard.press("p");
      assert.equal(await propsTool.getAttribute("aria-pressed"), "true");
      await page.keyboard.press("y");
      assert.equal(await page.getByRole("button", { name: /^Yard Y$/ }).getAttribute("aria-pressed"), "true");

      // The check runs on the back end; the cost shows once it has answered.
      const cost = page.getByRole("region", { name: "Cost" });
      await cost.locator(".house-polys").waitFor({ timeout: MINUTE });
      await cost.getByText("Footprint").waitFor();
      await page.getByRole("button", { name: "Walk it" }).waitFor();
      // With the disc open and no error, Walk it is there to press; its tooltip says what it does.
      assert.equal(await page.getByRole("button", { name: "Walk it" }).isDisabled(), false);
      assert.equal(await page.getByRole("button", { name: "Walk it" }).getAttribute("title"), "Play the house in the built-in emulator, the Knight at its door. Nothing is saved.");
      await walkAtWidths(page, "house-outside", [".house-inspector", ".house-nav"]);

      // A name with markup stays text; the unsaved design comes back after a reload, once.
      const name = page.getByRole("textbox", { name: "Design name" });
      await name.fill("<b>Mill</b> & co");
      await name.press("Enter");
      await page.waitForFunction(() => document.title === "<b>Mill</b> & co · house");
      await page.reload();
      await notice(page, "Your unsaved design “<b>Mill</b> & co” is back").waitFor({ timeout: MINUTE });
      assert.equal(await page.getByRole("textbox", { name: "Design name" }).inputValue(), "<b>Mill</b> & co");
      assert.equal(await page.locator(".house-page b").count(), 0);
      await navigator.getByRole("button", { name: "Wing 1 2 × 7 · z" }).waitFor();
      // The undo position came back with it.
      assert.equal(await page.getByRole("button", { name: "Undo" }).isDisabled(), false);

      // Saved by Ctrl+S once the check has answered: the draft goes.
      await cost.locator(".house-polys").waitFor({ timeout: MINUTE });
      await page.keyboard.press("Control+s");
      await notice(page, "Saved “<b>Mill</b> & co” to My houses").waitFor({ timeout: MINUTE });
      await page.waitForFunction(() => document.querySelector(".house-page")?.dataset.dirty === "0");
      assert.equal(await page.getByRole("button", { name: "Save to library" }).getAttribute("title"), "The design is unchanged since it was saved.");
      assert.equal(await call(page, "house_draft_get", {}), null);
      const [item] = await call(page, "house_designs", {});
      assert.equal(item.name, "<b>Mill</b> & co");

      // The 3D view on the pages' renderer, on SwiftShader: the house drawn over the background.
      const gl = await page.evaluate(() => {
        const c = document.createElement("canvas").getContext("webgl2");
        const ext = c?.getExtension("WEBGL_debug_renderer_info");
        return c ? c.getParameter(ext ? ext.UNMASKED_RENDERER_WEBGL : c.RENDERER) : "no WebGL 2";
      });
      assert.match(gl, /SwiftShader/, `these pixel checks need SwiftShader's WebGL 2; the browser has ${gl}`);
      await page.getByRole("radio", { name: "3D" }).click();
      const view = page.locator("canvas.house-3d-canvas");
      await page.waitForFunction(() => Number(document.querySelector("canvas.house-3d-canvas")?.dataset.drawn ?? "0") >= 1, null, { timeout: MINUTE });
      await page.getByText(/^Outside · 1 storey · ridge \d+ · eave \d+$/).waitFor();
      const rows = await offBackgroundRows(view, "house-3d", [17, 17, 19]);
      const middle = rows.slice(Math.floor(rows.length * 0.35), Math.floor(rows.length * 0.65));
      assert.ok(Math.max(...middle) > 0.05, `the house covers too little of the 3D view: ${Math.max(...middle)}`);
      assert.ok(rows[0] < 0.05, "the view's top row is background");
      // At yaw 30, as the stored picture was drawn.
      await clearNotices(page);
      const off3d = await differenceFrom(view, "house-3d-compare", "house-3d-yaw30.png");
      assert.ok(off3d >= 0 && off3d < 10, `the 3D view differs from the stored picture by ${off3d} a pixel`);
      await screenshot(page, "house-3d-view");

      // The game camera: the field camera's fixed view in the game's look on black, turned a quarter.
      await page.getByRole("radio", { name: "Game camera" }).click();
      const camera = page.getByRole("status", { name: "Game camera status" });
      await camera.getByText(/^Game camera · outside · (In sight everywhere he can stand \(\d+ cells\)|Out of sight in \d+ of \d+ cells · .+)$/).waitFor({ timeout: MINUTE });
      await page.waitForFunction(() => Number(document.querySelector("canvas.house-camera-canvas")?.dataset.drawn ?? "0") >= 1, null, { timeout: MINUTE });
      const filmed = await offBackgroundRows(page.locator("canvas.house-camera-canvas"), "house-camera", [0, 0, 0]);
      assert.ok(Math.max(...filmed) > 0.05, `the game camera shows too little: ${Math.max(...filmed)}`);
      await camera.getByText("Facing north-west").waitFor();
      // Every hidden cell the sight names is crossed out over the picture.
      const outOfSight = /Out of sight in (\d+) of/.exec(await camera.textContent());
      const crossed = Number(await page.locator("canvas.house-camera-overlay").getAttribute("data-crossed"));
      assert.equal(crossed, outOfSight ? Number(outOfSight[1]) : 0);
      await clearNotices(page);
      const offCamera = await differenceFrom(page.locator("canvas.house-camera-canvas"), "house-camera-compare", "house-camera-north-west.png");
      assert.ok(offCamera >= 0 && offCamera < 10, `the game camera differs from the stored picture by ${offCamera} a pixel`);
      // The Knight stands at the centre (here inside the house), and under the pointer on open ground, his walk cell outlined.
      const filming = page.locator("canvas.house-camera-canvas");
      const centre = await filming.getAttribute("data-knight");
      assert.match(centre, /^-?\d+,-?\d+$/, "the Knight's model is read from sys/6");
      const frame = await filming.boundingBox();
      await page.mouse.move(frame.x + frame.width * 0.2, frame.y + frame.height * 0.22);
      await page.waitForFunction((was) => { const at = document.querySelector("canvas.house-camera-canvas")?.dataset.knight; return !!at && at !== was; }, centre, { timeout: MINUTE });
      const withKnight = await differenceFrom(filming, "house-camera-knight", "house-camera-north-west.png");
      assert.ok(withKnight > 0.05, `the Knight on open ground changes the picture by only ${withKnight} a pixel`);
      await screenshot(page, "house-camera-knight-view");
      await page.mouse.move(frame.x - 20, frame.y - 20);
      const drawn = Number(await page.locator("canvas.house-camera-canvas").getAttribute("data-drawn"));
      await camera.getByRole("button", { name: "Turn right (R1)" }).click();
      await camera.getByText("Facing north-east").waitFor();
      await page.waitForFunction((n) => Number(document.querySelector("canvas.house-camera-canvas")?.dataset.drawn ?? "0") > n, drawn, { timeout: MINUTE });
      await screenshot(page, "house-camera-view");
      await page.getByRole("radio", { name: "Plan" }).click();

      // Placed in an area: the button updates the places, deleting is refused.
      await call(page, "edits_chunk_kit", {
        chunk: 1,
        placements: [{ id: "h1", prefab: item.prefab, col: 20, row: 20, rot: 0, lift: 0 }],
        heights: [],
        zones: [],
        ground: null,
        pieces: null,
        cuts: null,
      });
      await page.reload();
      await page.getByRole("button", { name: "Update 1 place" }).waitFor({ timeout: MINUTE });
      await page.getByRole("button", { name: "Design", exact: true }).click();
      const del = page.getByRole("menuitem", { name: "Delete design (it's placed)" });
      assert.equal(await del.getAttribute("aria-disabled"), "true");
      await page.keyboard.press("Escape");
      await page.getByRole("button", { name: /^Walls E$/ }).click();
      await page.getByRole("radiogroup", { name: "Wall kind" }).getByRole("radio", { name: "Window" }).click();
      await clickModule(page, 4, 9, 0.95, 0.5);
      await page.getByRole("region", { name: "Wall module" }).waitFor();
      await waitForSuccesses(page, "house_design_check", 0);
      await cost.locator(".house-polys").waitFor({ timeout: MINUTE });
      await page.getByRole("button", { name: "Update 1 place" }).click();
      await notice(page, "Updated 1 place").waitFor({ timeout: MINUTE });

      // Export and import through the typed path (no native dialog headless).
      const file = path.join(session.work.root, "mill.twhouse");
      await page.getByRole("button", { name: "Design", exact: true }).click();
      await page.getByRole("menuitem", { name: "Export design…" }).click();
      await page.getByLabel("Where to write the .twhouse file").fill(file);
      await page.getByRole("button", { name: "Export", exact: true }).click();
      await notice(page, "Exported “<b>Mill</b> & co”").waitFor({ timeout: MINUTE });
      await page.getByRole("button", { name: "Design", exact: true }).click();
      await page.getByRole("menuitem", { name: "Import design…" }).click();
      await page.getByLabel("The .twhouse file to import").fill(file);
      await page.getByRole("button", { name: "Import", exact: true }).click();
      await notice(page, "Imported “<b>Mill</b> & co”").waitFor({ timeout: MINUTE });
      assert.equal((await call(page, "house_designs", {})).length, 2);
      // The imported copy is placed nowhere, so it deletes.
      await page.getByRole("button", { name: "Design", exact: true }).click();
      await page.getByRole("menuitem", { name: "Delete design…" }).click();
      await page.getByRole("dialog", { name: "Delete “<b>Mill</b> & co”?" }).getByRole("button", { name: "Delete design" }).click();
      await notice(page, "Design deleted").waitFor({ timeout: MINUTE });
      assert.equal((await call(page, "house_designs", {})).length, 1);

      // A change not saved: leaving asks first, and Keep editing stays.
      await page.getByRole("heading", { name: "Start a house" }).waitFor();
      await page.locator(".house-card").first().click();
      await page.locator("canvas.house-plan").waitFor();
      // A preset opens as a new design, unsaved from the start.
      assert.equal(await page.locator(".house-page").getAttribute("data-dirty"), "1");
      await nav.getByRole("link", { name: "World map", exact: true }).click();
      const leave = page.getByRole("dialog", { name: "Leave this design?" });
      await leave.getByText("It has changes that aren't saved to the library. They'll be lost.").waitFor();
      await screenshot(page, "house-leave");
      await leave.getByRole("button", { name: "Keep editing" }).click();
      await waitRoute(page, "/p/houses");

      // Placed in opens the World editor on that chunk, and back; Discard lets the page go.
      await page.locator("canvas.house-plan").waitFor();
      await page.goto(`${session.editor.address}#/p/houses?design=${item.id}`);
      const discard = page.getByRole("dialog", { name: "Leave this design?" });
      await discard.getByRole("button", { name: "Discard changes" }).click();
      await page.getByRole("region", { name: "Placed in" }).getByRole("button", { name: "chunk 1 · 1 placement" }).click();
      await waitRoute(page, "/p/world/edit");
      assert.match(await page.evaluate(() => location.hash), /chunk=1\b/);
      await page.goBack();
      await waitRoute(page, "/p/houses");
      await page.getByRole("textbox", { name: "Design name" }).waitFor({ timeout: MINUTE });
    });
  });
  test("in a plain browser the built-in presets are listed and the desktop's controls say why they can't act", async () => {
    await withPage(session, "house-preview", [], async (page) => {
      const plain = new URL(session.editor.address);
      plain.search = "";
      await page.goto(`${plain.href.replace(/#.*$/, "")}#/p/houses?new`);
      await page.getByRole("heading", { name: "Start a house" }).waitFor({ timeout: MINUTE });
      await page.locator(".house-card", { hasText: "Log house · Knight's village" }).filter({ hasText: "2 × 2 · 1 storey" }).first().waitFor();
      assert.equal(await page.locator(".house-card").count(), 11, "ten presets and the blank plan");
      assert.equal(await page.getByRole("button", { name: "Import design…" }).count(), 0, "importing is for the desktop app");
      await walkAtWidths(page, "house-preview-start", [".house-start"]);
      await page.locator(".house-card").filter({ has: page.getByText("Cottage", { exact: true }) }).click();
      assert.equal(await page.getByRole("button", { name: "Walk it" }).count(), 0);
      await page.getByText("Log house · Knight's village · 1 storey").waitFor();
      await page.getByText("The cost is worked out from your disc in the desktop app.").waitFor();
      await page.getByRole("button", { name: "Design", exact: true }).click();
      for (const [item, why] of [
        ["Export design…", "Exporting needs the desktop app."],
        ["Import design…", "Importing needs the desktop app."],
      ])
        assert.equal(await page.getByRole("menuitem", { name: item }).getAttribute("title"), why);
      await page.keyboard.press("Escape");
      await page.getByRole("radio", { name: "3D" }).click();
      await page.getByRole("heading", { name: "3D needs the desktop app" }).waitFor();
      await page.getByText("The house is built from your disc's textures in Tarnwick.").waitFor();
      await page.getByRole("radio", { name: "Game camera" }).click();
      await page.getByRole("heading", { name: "The game camera needs the desktop app" }).waitFor();
      await page.getByRole("radio", { name: "Plan" }).click();
      // Tool keys; a roof colour takes the matching trim along, in one undo step.
      for (const [key, tool] of [["b", "Porch · balcony B"], ["x", "Erase X"], ["v", "Select V"]]) {
        await page.locator(".house-nav h3").first().click();
        await page.keyboard.press(key);
        assert.equal(await page.getByRole("button", { name: tool, exact: true }).getAttribute("aria-pressed"), "true", key);
      }
      const colours = page.getByRole("group", { name: "Colours" });
      assert.equal(await colours.getByRole("button", { name: "Trim: orange" }).getAttribute("aria-pressed"), "true");
      await colours.getByRole("button", { name: "Roof: red" }).click();
      assert.equal(await colours.getByRole("button", { name: "Trim: red" }).getAttribute("aria-pressed"), "true");
      assert.equal(await colours.getByRole("button", { name: "Custom…" }).first().getAttribute("title"), "Colours of your own are made from your disc's palettes: this needs the desktop app.");

      // The colour was edit 1; 200 renames make 201: the undo stack keeps the last 200, so the preset's own colours can't come back.
      const name = page.getByRole("textbox", { name: "Design name" });
      for (let i = 1; i <= 200; ++i) {
        await name.fill(`Cottage ${i}`);
        await name.press("Enter");
      }
      await page.locator(".house-nav h3").first().click();
      for (let i = 0; i < 200; ++i) await page.keyboard.press("Control+z");
      await page.waitForFunction(() => [...document.querySelectorAll("button")].find((b) => b.textContent === "Undo")?.disabled === true);
      assert.equal(await name.inputValue(), "Cottage");
      assert.equal(await colours.getByRole("button", { name: "Roof: red" }).getAttribute("aria-pressed"), "true", "the oldest step, the colour, was dropped");
      await page.keyboard.press("Control+Shift+z");
      await page.waitForFunction(() => document.querySelector('input[aria-label="Design name"]')?.value === "Cottage 1");

      // Saving only marks the design saved.
      await page.keyboard.press("Control+s");
      await notice(page, "Save to library").waitFor();
      await page.getByText("Designs are saved into the open project in the desktop app.").waitFor();
      await page.waitForFunction(() => document.querySelector(".house-page")?.dataset.dirty === "0");
      await walkAtWidths(page, "house-preview-plan", [".house-inspector", ".house-nav"]);
    });
  });
  test("while a save runs, save, import and delete can't be started again", async () => {
    await withPage(session, "house-busy", ["house_design_save"], async (page) => {
      await page.goto(`${session.editor.address}#/p/houses`);
      // The library's design opens; a change makes it savable.
      const name = page.getByRole("textbox", { name: "Design name" });
      await name.waitFor({ timeout: MINUTE });
      await page.getByRole("region", { name: "Cost" }).locator(".house-polys").waitFor({ timeout: MINUTE });
      await name.fill("Mill by the stream");
      await name.press("Enter");
      await waitForSuccesses(page, "house_design_check", 0);
      const save = page.getByRole("button", { name: /^Update 1 place$/ });
      await page.waitForFunction(() => [...document.querySelectorAll("button")].some((b) => b.textContent === "Update 1 place" && !b.disabled), null, { timeout: MINUTE });
      await save.click();
      await waitForHeld(page, "house_design_save");
      const saving = page.getByRole("button", { name: "Saving…" });
      assert.equal(await saving.isDisabled(), true);
      const why = "Wait for the running save, import or delete to end.";
      assert.equal(await saving.getAttribute("title"), why);
      await page.getByRole("button", { name: "Design", exact: true }).click();
      for (const item of ["Export design…", "Import design…"]) assert.equal(await page.getByRole("menuitem", { name: item }).getAttribute("title"), why, item);
      await page.keyboard.press("Escape");
      // A second Ctrl+S sends nothing while the first runs.
      await page.locator(".house-nav h3").first().click();
      await page.keyboard.press("Control+s");
      assert.equal(await page.evaluate(() => window.__tw.asked("house_design_save")), 1);
      await page.evaluate(() => window.__tw.release());
      await notice(page, "Updated 1 place").waitFor({ timeout: MINUTE });
      assert.equal(await page.evaluate(() => window.__tw.asked("house_design_save")), 1);
    });
  });
  test("a change the editor hasn't taken yet comes back after a reload, and then reaches it", async () => {
    await withPage(session, "house-draft-unsent", ["house_draft_put"], async (page) => {
      await page.goto(`${session.editor.address}#/p/overview`);
      const nav = page.getByRole("navigation", { name: "Workspace" });
      await nav.getByRole("link", { name: "Houses", exact: true }).click();
      await waitRoute(page, "/p/houses");
      const name = page.getByRole("textbox", { name: "Design name" });
      await name.waitFor({ timeout: MINUTE });
      // The write of the change is held: the editor never sees it before the reload.
      await name.fill("Mill at the ford");
      await name.press("Enter");
      await waitForHeld(page, "house_draft_put");
      await page.reload();
      await notice(page, "Your unsaved design “Mill at the ford” is back").waitFor({ timeout: MINUTE });
      assert.equal(await page.getByRole("textbox", { name: "Design name" }).inputValue(), "Mill at the ford");
      // It comes back unsaved, with its undo position: Undo acts, Redo has nothing to redo.
      assert.equal(await page.getByRole("button", { name: "Undo" }).isDisabled(), false);
      assert.equal(await page.getByRole("button", { name: "Redo" }).isDisabled(), true);
      assert.equal(await page.locator(".house-page").getAttribute("data-dirty"), "1");
      await walkAtWidths(page, "house-draft-back", [".house-inspector", ".house-nav"]);
      // Sent again once the page has it back; let through, it reaches the editor.
      await waitForHeld(page, "house_draft_put");
      await page.evaluate(() => window.__tw.release());
      const allAnswered = () => page.waitForFunction(() => window.__tw.settled("house_draft_put").length === window.__tw.asked("house_draft_put"), null, { timeout: MINUTE });
      await allAnswered();
      const kept = await call(page, "house_draft_get", {});
      assert.equal(JSON.parse(kept).history.design.name, "Mill at the ford");
      // Let go, so the draft is offered no more.
      const written = await page.evaluate(() => window.__tw.settled("house_draft_put").filter((s) => s.ok).length);
      await page.getByRole("button", { name: /^Design Mill at the ford/ }).click();
      await page.getByRole("menuitem", { name: "New design…" }).click();
      await page.getByRole("dialog", { name: "Leave this design?" }).getByRole("button", { name: "Discard changes" }).click();
      await page.getByRole("heading", { name: "Start a house" }).waitFor();
      await waitForSuccesses(page, "house_draft_put", written);
      await allAnswered();
      assert.equal(await call(page, "house_draft_get", {}), null);
      await nav.getByRole("link", { name: "Overview", exact: true }).click();
      await waitRoute(page, "/p/overview");
    });
  });

  test("a two-storey house: the plan is whole in the window and the storey switch says why a button is off, at each size", async () => {
    await withPage(session, "house-storeys", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-house"]);
      await waitRoute(page, "/p/overview");
      if ((await call(page, "project_current", {})) === null) await call(page, "project_create", { name: "House storeys" });
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Houses", exact: true }).click();
      await waitRoute(page, "/p/houses");
      await page.getByRole("button", { name: /^Blank plan/ }).click();
      await page.locator("canvas.house-plan").waitFor();
      await drag(page, [3, 3], [6, 3]);
      await page.getByRole("navigation", { name: "Navigator" }).getByRole("button", { name: "Wing 1 4 × 2 · x" }).waitFor();
      await page.getByRole("button", { name: "More storeys" }).click();

      /** The one storey switch a person sees, its off button's reason shown beside it and named as its description. */
      const switchReads = async (label, off, on, why) => {
        const group = page.getByRole("group", { name: "Storey shown" });
        await group.getByText(label, { exact: true }).waitFor({ timeout: MINUTE });
        assert.equal(await group.count(), 1, "one storey switch is shown");
        const offButton = group.getByRole("button", { name: off });
        assert.equal(await offButton.isDisabled(), true, `${off} is off`);
        assert.equal(await group.getByRole("button", { name: on }).isDisabled(), false, `${on} works`);
        const reason = group.getByText(why, { exact: true });
        assert.equal(await reason.isVisible(), true, `${why} is shown`);
        assert.equal(await offButton.getAttribute("aria-describedby"), await reason.getAttribute("id"));
        const [text, button] = [await reason.boundingBox(), await offButton.boundingBox()];
        assert.ok(text.width > 0 && text.y + text.height <= (await page.evaluate(() => innerHeight)), `${why} is in the window`);
        assert.ok(button.y + button.height <= (await page.evaluate(() => innerHeight)), `${off} is in the window`);
      };

      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        await planSettled(page);
        // The plan's drawing (16 modules and its margins) fits its canvas, and the canvas and the status under it fit the window.
        const plan = await page.evaluate(() => {
          const c = document.querySelector("canvas.house-plan");
          const r = c.getBoundingClientRect();
          const status = document.querySelector(".house-status").getBoundingClientRect();
          return { top: r.top, bottom: r.bottom, drawn: Number(c.dataset.module) * 16 + 84, height: r.height, status: status.bottom, window: innerHeight, scrolled: document.scrollingElement.scrollTop };
        });
        assert.ok(plan.drawn <= plan.height + 1, `${width}×${height}: the plan's ${plan.drawn} px fit its ${plan.height} px canvas`);
        assert.ok(plan.top >= 0 && plan.bottom <= plan.window && plan.status <= plan.window, `${width}×${height}: the plan (${plan.top}–${plan.bottom}) and its status (to ${plan.status}) are in the ${plan.window} px window`);
        assert.equal(plan.scrolled, 0);

        await switchReads("Ground floor 1/2", "Storey below", "Storey above", "Nothing below: the ground floor is the lowest storey.");
        await screenshot(page, `house-storeys-ground-${width}`);
        await page.getByRole("group", { name: "Storey shown" }).getByRole("button", { name: "Storey above" }).click();
        await switchReads("Upper floor 2/2", "Storey above", "Storey below", "Nothing above: the upper floor is the top storey.");
        await screenshot(page, `house-storeys-upper-${width}`);
        await page.getByRole("group", { name: "Storey shown" }).getByRole("button", { name: "Storey below" }).click();
        await page.getByRole("group", { name: "Storey shown" }).getByText("Ground floor 1/2", { exact: true }).waitFor();
      }

      // Inside, the same switch over the inside's storeys, and the inside plan whole in the window too.
      await page.getByRole("radiogroup", { name: "Outside or inside" }).getByRole("radio", { name: "Inside" }).click();
      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        await switchReads("The ground floor 1/2", "Storey below", "Storey above", "Nothing below: the ground floor is the lowest storey.");
        await page.getByRole("group", { name: "Storey shown" }).getByRole("button", { name: "Storey above" }).click();
        await switchReads("The upper floor 2/2", "Storey above", "Storey below", "Nothing above: the upper floor is the top storey.");
        const inside = await page.evaluate(() => {
          const r = document.querySelector("canvas.house-inside-plan").getBoundingClientRect();
          return { top: r.top, bottom: r.bottom, status: document.querySelector(".house-status").getBoundingClientRect().bottom, window: innerHeight };
        });
        assert.ok(inside.top >= 0 && inside.bottom <= inside.window && inside.status <= inside.window, `${width}×${height}: the inside plan (${inside.top}–${inside.bottom}) and its status (to ${inside.status}) are in the window`);
        await screenshot(page, `house-storeys-inside-${width}`);
        await page.getByRole("group", { name: "Storey shown" }).getByRole("button", { name: "Storey below" }).click();
      }
    });
  });
});
