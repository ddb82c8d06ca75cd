// The Height and Zone brushes on `tarnwick --headless` with the usa-edit
// image and a project: chunk 2's flat floor (−100) painted with the Height
// brush and the Zone brush, each stroke saved by itself ("Autosaved") and
// read back after a reload; Alt-click picks a cell's height; undo takes a
// stroke back; the geometry menu's re-bake finds nothing to do on the retail
// geometry; an import of a chunk without faces is refused with its reason;
// on the world image a chunk's own export imported back re-bakes no cell;
// the bars at 1024 and 1280 px.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";
import { callOk as call, openFromWelcome, screenshot, setHeightBrush, useEditorSession, waitForSuccesses, waitRoute, walkAtWidths, withPage, onMap } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

const toMap = (x, z) => [10 + (x + 2048) / 6.4, 30 + (2048 - z) / 6.4];
const centre = (c) => 32 * c - 2048 + 16;

async function openChunk(page) {
  await openFromWelcome(session, page, session.discs["usa-edit"]);
  await waitRoute(page, "/p/overview");
  if (!(await call(page, "project_current", {}))) await call(page, "project_create", { name: "World brushes" });
  await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=2`);
  await page.reload();
  await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });
}

/** Runs `edit`, then waits until the layer writes it leads to are answered and the page says "Autosaved". */
async function autosaved(page, edit) {
  const seen = await page.evaluate(() => window.__tw.settled("edits_chunk_layers").filter((s) => s.ok).length);
  await edit();
  await waitForSuccesses(page, "edits_chunk_layers", seen);
  await page.getByRole("status").filter({ hasText: /^Autosaved/ }).waitFor({ timeout: MINUTE });
}

/** Hovers a cell and gives the status bar's text. */
async function cellText(page, c, r) {
  const box = await page.locator(".we-canvas").boundingBox();
  const [x, y] = toMap(centre(c), centre(r));
  await page.mouse.move(...onMap(box, x, y));
  const bar = page.getByRole("status", { name: "Cell under the pointer" });
  await bar.filter({ hasText: `cell ${c}, ${r} ·` }).waitFor();
  return bar.textContent();
}

async function stroke(page, from, to, modifiers = {}) {
  const box = await page.locator(".we-canvas").boundingBox();
  const [x0, y0] = toMap(centre(from[0]), centre(from[1]));
  const [x1, y1] = toMap(centre(to[0]), centre(to[1]));
  if (modifiers.alt) await page.keyboard.down("Alt");
  await page.mouse.move(...onMap(box, x0, y0));
  await page.mouse.down();
  await page.mouse.move(...onMap(box, x1, y1), { steps: 6 });
  await page.mouse.up();
  if (modifiers.alt) await page.keyboard.up("Alt");
}

describe("the World editor's brushes", () => {
  test("heights and zones painted, picked, undone, saved and read back; re-bake on retail geometry", async () => {
    await withPage(session, "world-edit-brushes", [], async (page) => {
      await openChunk(page);
      const tools = page.getByRole("radiogroup", { name: "Tools" });
      await page.locator(".we-canvas").focus();
      await page.keyboard.press("h");
      assert.equal(await tools.getByRole("radio", { name: /^Height brush/ }).getAttribute("aria-checked"), "true");
      const bar = page.getByRole("group", { name: "Height brush" });
      await bar.getByText("Raising subtracts (Y is down). Alt-click picks.").waitFor();
      await bar.getByText(/^layer A \d+\.\d%$/).waitFor();

      // Set −60 with radius 1 along a row: 3 rows of cells 30 to 34.
      await bar.getByRole("radio", { name: "Set" }).click();
      await bar.getByRole("spinbutton", { name: "Value" }).fill("-60");
      await bar.getByRole("spinbutton", { name: "Radius" }).fill("1");
      await autosaved(page, () => stroke(page, [31, 40], [33, 40]));
      assert.match(await cellText(page, 32, 40), /height −60/);
      assert.match(await cellText(page, 30, 41), /height −60/);
      assert.match(await cellText(page, 35, 40), /height −100/);
      await page.getByRole("button", { name: "1 edit" }).click();
      await page.getByRole("menu", { name: "Edits vs retail" }).getByRole("menuitem", { name: /^15 cells set to -60/ }).waitFor();
      await page.keyboard.press("Escape");

      // Alt-click picks a cell's height into the value.
      await bar.getByRole("spinbutton", { name: "Value" }).fill("-10");
      await stroke(page, [50, 50], [50, 50], { alt: true });
      assert.equal(await bar.getByRole("spinbutton", { name: "Value" }).inputValue(), "-100");

      // The Zone brush paints zone 68 (the choice lists it) with radius 0.
      await page.locator(".we-canvas").focus();
      await page.keyboard.press("z");
      const zbar = page.getByRole("group", { name: "Zone brush" });
      await zbar.getByRole("combobox", { name: "Zone" }).selectOption("68");
      await zbar.getByRole("spinbutton", { name: "Radius" }).fill("0");
      await autosaved(page, () => stroke(page, [60, 60], [62, 60]));
      assert.match(await cellText(page, 61, 60), /zone 68/);
      assert.match(await cellText(page, 63, 60), /zone 0/);
      await walkAtWidths(page, "world-edit-brushes", [".we-body", ".we-tools", ".we-inspector"]);

      // Undo takes the zone stroke back; the project follows.
      await page.locator(".we-canvas").focus();
      await autosaved(page, () => page.keyboard.press("Control+z"));
      assert.match(await cellText(page, 61, 60), /zone 0/);

      // After a reload the saved heights are read from the project.
      await page.reload();
      await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });
      assert.match(await cellText(page, 32, 40), /height −60/);
      assert.match(await cellText(page, 61, 60), /zone 0/);

      // The retail geometry: nothing to re-bake.
      await page.getByRole("button", { name: "Chunk geometry" }).click();
      await page.getByRole("menuitem", { name: "Re-bake heights under changed geometry" }).click();
      await page.getByText(/^(Nothing to re-bake|Re-bake heights)$/).first().waitFor({ timeout: MINUTE });
      await screenshot(page, "world-edit-rebake");

      // This image's chunk 2 has no faces to export: the import says so and changes nothing.
      const out = path.join(session.work.root, "obj-empty");
      fs.mkdirSync(out, { recursive: true });
      await page.getByRole("button", { name: "Chunk geometry" }).click();
      await page.getByRole("menuitem", { name: "Export OBJ…" }).click();
      await page.getByLabel("Type the folder to export chunk 2 to").fill(out);
      await page.getByRole("button", { name: "Export", exact: true }).click();
      await page.getByText("Exported chunk/2").waitFor({ timeout: MINUTE });
      await page.getByRole("button", { name: "Chunk geometry" }).click();
      await page.getByRole("menuitem", { name: "Import OBJ…" }).click();
      await page.getByLabel("Type the path of the OBJ to import into chunk 2").fill(path.join(out, "chunk-002", "map.obj"));
      await page.getByRole("button", { name: "Import", exact: true }).click();
      await page.getByText("Import failed").waitFor({ timeout: MINUTE });
      await page.getByText("map.obj has no faces").waitFor();
      assert.match(await cellText(page, 32, 40), /height −60/);
    });
  });

  test("a door goes on floor the Height brush painted, where the status bar calls it walkable, and the map shows where doors go; a zone stroke that changes nothing says so", async () => {
    await withPage(session, "world-edit-door-floor", [], async (page) => {
      // The world image's chunk 0 has no ground at all (every height 0).
      await openFromWelcome(session, page, session.discs["world"]);
      await waitRoute(page, "/p/overview");
      await call(page, "project_create", { name: "Door on painted floor" });
      await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=0`);
      await page.reload();
      await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });
      const canvas = page.locator(".we-canvas");
      await canvas.focus();
      await page.keyboard.press("d");
      const doorBar = page.locator(".we-door-legend");
      await doorBar.getByText("No cell here takes a door: the Knight stands nowhere on this chunk.").waitFor({ timeout: MINUTE });
      assert.match(await cellText(page, 64, 64), /no ground · height 0/);

      // A zone stroke with the zone the brush starts with, over cells that have it, says it changed nothing.
      await canvas.focus();
      await page.keyboard.press("z");
      await stroke(page, [10, 10], [12, 10]);
      await page.getByText("Every cell the stroke covered already has this zone. Pick another zone in the bar to change them.").last().waitFor({ timeout: MINUTE });
      assert.equal(await page.getByRole("button", { name: "0 edits", exact: true }).count(), 1);

      // A floor of 7 × 7 cells at −100, painted and saved.
      await setHeightBrush(page, -100, 3);
      await autosaved(page, () => stroke(page, [64, 64], [64, 64]));
      assert.match(await cellText(page, 64, 64), /height −100 ·\s+walkable · step to neighbours ≤ 32/);

      // The Door tool takes the cell the status bar calls walkable.
      await canvas.focus();
      await page.keyboard.press("d");
      await doorBar.getByText(/Blue cells take a door \(\d+ of 16384\): the Knight stands within 32 of them\.$/).waitFor({ timeout: MINUTE });
      assert.match(await cellText(page, 64, 64), /walkable/);
      await page.mouse.down();
      await page.mouse.up();
      await page.getByText("Door at chunk 0, cell 64, 64").last().waitFor({ timeout: MINUTE });
      assert.equal(await page.getByText("Out of the Knight's reach").count(), 0);
      await page.getByText("First door: chunk 0 · cell 64, 64. Click the other door here, or open the chunk it leads to.").waitFor();
      // A cell far from the floor is refused, in the bar's words and the tool's.
      assert.match(await cellText(page, 20, 20), /no ground/);
      await page.mouse.down();
      await page.mouse.up();
      await page.getByText("Out of the Knight's reach").last().waitFor({ timeout: MINUTE });
      await screenshot(page, "world-edit-door-floor");
    });
  });

  test("a chunk's own export imported back re-bakes no walk cell", async () => {
    await withPage(session, "world-edit-import", [], async (page) => {
      await openFromWelcome(session, page, session.discs["world"]);
      await waitRoute(page, "/p/overview");
      if (!(await call(page, "project_current", {}))) await call(page, "project_create", { name: "World import" });
      await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=1`);
      await page.reload();
      await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });

      // The chunk's own export, imported again, re-bakes no walk cell.
      const out = path.join(session.work.root, "obj-out");
      fs.mkdirSync(out, { recursive: true });
      await page.getByRole("button", { name: "Chunk geometry" }).click();
      await page.getByRole("menuitem", { name: "Export OBJ…" }).click();
      await page.getByLabel("Type the folder to export chunk 1 to").fill(out);
      await page.getByRole("button", { name: "Export", exact: true }).click();
      await page.getByText("Exported chunk/1").waitFor({ timeout: MINUTE });
      const obj = path.join(out, "chunk-001", "map.obj");
      assert.ok(fs.existsSync(obj));
      // A second export to the same folder asks first: kept, the earlier files stay; replaced, they are written again.
      const marker = path.join(out, "chunk-001", "kept.txt");
      fs.writeFileSync(marker, "mine");
      const exportAgain = async () => {
        await page.getByRole("button", { name: "Chunk geometry" }).click();
        await page.getByRole("menuitem", { name: "Export OBJ…" }).click();
        await page.getByLabel("Type the folder to export chunk 1 to").fill(out);
        await page.getByRole("button", { name: "Export", exact: true }).click();
        const ask = page.getByRole("dialog", { name: "Replace the export?" });
        await ask.getByText("chunk-001 is already in that folder. Replace it?").waitFor({ timeout: MINUTE });
        return ask;
      };
      let ask = await exportAgain();
      await screenshot(page, "world-edit-export-replace");
      await ask.getByRole("button", { name: "Keep it" }).click();
      await ask.waitFor({ state: "detached" });
      assert.ok(fs.existsSync(marker), "keeping the export leaves its folder alone");
      ask = await exportAgain();
      await ask.getByRole("button", { name: "Replace" }).click();
      await page.getByText("Exported chunk/1").first().waitFor({ timeout: MINUTE });
      assert.ok(fs.existsSync(obj), "the replaced export holds its map");
      await page.getByRole("button", { name: "Chunk geometry" }).click();
      await page.getByRole("menuitem", { name: "Import OBJ…" }).click();
      await page.getByLabel("Type the path of the OBJ to import into chunk 1").fill(obj);
      await page.getByRole("button", { name: "Import", exact: true }).click();
      await page.getByText("Imported geometry into chunk/1").waitFor({ timeout: MINUTE });
      await page.getByText(/ groups · \d+ polygons · \d+ vertices · mesh \d+% of the budget.*\. No walk cells needed re-baking\./).waitFor();
      await screenshot(page, "world-edit-import");
    });
  });

  test("keyboard only: the arrows move the cell cursor, Enter paints there with the brush and adds a walk leg with the Walk tool", async () => {
    await withPage(session, "world-edit-keys", [], async (page) => {
      await openChunk(page);
      const canvas = page.locator(".we-canvas");
      const bar = page.getByRole("status", { name: "Cell under the pointer" });
      const cell = async () => {
        const m = /cell (\d+), (\d+) ·/.exec(await bar.textContent());
        return m ? [Number(m[1]), Number(m[2])] : null;
      };
      await canvas.focus();
      await page.keyboard.press("h");
      await page.keyboard.press("ArrowRight");
      await bar.filter({ hasText: /^cell \d+, \d+ ·/ }).waitFor();
      const [c, r] = await cell();
      // Shift moves 8 cells; up is north, a row higher.
      await page.keyboard.press("Shift+ArrowUp");
      await bar.filter({ hasText: `cell ${c}, ${r + 8} ·` }).waitFor();
      const before = /height (\S+)/.exec(await bar.textContent())[1];
      assert.equal(before, "−100", "chunk 2's floor");
      // Raise by 16 with radius 2 at the cursor.
      await autosaved(page, () => page.keyboard.press("Enter"));
      await bar.filter({ hasText: "height −116" }).waitFor({ timeout: MINUTE });
      await page.getByRole("button", { name: "1 edit" }).click();
      await page.getByRole("menu", { name: "Edits vs retail" }).getByRole("menuitem", { name: /^25 cells raised by 16/ }).waitFor();
      await page.keyboard.press("Escape");

      // The Walk tool: an actor chosen from the list with the keyboard, a leg added where the cursor stands.
      const roster = await call(page, "world_roster", { id: 2 });
      const walker = roster.actors.find((a) => a.branches[0]?.body.kind === "place" && !a.party && a.slot >= 2);
      const name = walker.speaker ?? (walker.object ? "object" : `actor ${String(walker.slot).padStart(2, "0")}`);
      const row = page.getByRole("navigation", { name: "Actors" }).getByRole("button", { name: new RegExp(`^${String(walker.slot).padStart(2, "0")} `) });
      await row.focus();
      await page.keyboard.press("Enter");
      await page.waitForFunction((el) => el.getAttribute("aria-pressed") === "true", await row.elementHandle(), { timeout: MINUTE });
      await canvas.focus();
      await page.keyboard.press("w");
      for (let k = 0; k < 3; k++) await page.keyboard.press("Shift+ArrowRight");
      await page.keyboard.press("Enter");
      const editor = page.getByRole("complementary", { name: "Actor inspector" }).getByRole("region", { name: `Edit ${name}'s walk` });
      await editor.waitFor({ timeout: MINUTE });
      await editor.getByText(/steps?/).first().waitFor();
      await screenshot(page, "world-edit-keys");
    });
  });
});
