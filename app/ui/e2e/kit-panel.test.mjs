// The construction kit's tools on the World editor page, `tarnwick
// --headless` with the usa-kit image and a project: reached from the side
// bar's World map; a stock rock added from the Library and placed on chunk
// 323 with its cost line shown and its ghost following the pointer in the
// 3D view, turned in Arrange, the turn undone, and
// dragged, each step autosaved and read back with `kit_scene`; the rock
// picked and saved as a kit item on a new shelf; the two boxes harvested
// with a box; the Pieces tool's listing and mesh meter and a box moved; the
// Ground tool's sentence on a chunk that isn't a new area and grass painted
// on a blank one; a Sculpt stroke saved through the terrain write; Land
// refused on a chunk without sea, painted over chunk 0's open sea and given
// a dock; an island with rocks scattered on it and one at the chunk's edge;
// chunk 111's rock harvested by picking it; every tool at 1024 and 1280 px.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callOk as call, openFromWelcome, screenshot, useEditorSession, waitRoute, walkAtWidths, withPage, onMap } from "./harness.mjs";
import { colours, drawn3d, settle } from "./view3d.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const GHOST = [74, 222, 128];

const toMap = (x, z) => [10 + (x + 2048) / 6.4, 30 + (2048 - z) / 6.4];
const centre = (c) => 32 * c - 2048 + 16;

async function drawn(page) {
  await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });
}

/**
 * Waits for the save of the last edit to land. The edit is already in the
 * log (the caller waited for it to show), so its save is scheduled: the
 * indicator reads "Autosaved" again only once that save has run.
 */
async function autosaved(page) {
  await page.getByRole("status").filter({ hasText: /^Autosaved/ }).waitFor({ timeout: MINUTE });
}

/** The number of edits the log holds, from the toolbar's edits button. */
async function editCount(page) {
  const text = await page.getByRole("button", { name: /^\d+ edits?$/ }).textContent();
  return Number(/\d+/.exec(text)[0]);
}

/**
 * Waits until the edits button counts more than `n`: after a chunk's land
 * is saved, the list also counts the saved chunk's changes against the
 * disc's, so a new edit can add more than one line.
 */
async function editsAbove(page, n) {
  await page.waitForFunction(
    (n) =>
      [...document.querySelectorAll("button")].some((b) => {
        const m = /^(\d+) edits?$/.exec((b.textContent ?? "").trim());
        return m !== null && Number(m[1]) > n;
      }),
    n,
    { timeout: MINUTE },
  );
}

/** Waits until the log holds `n` edits. */
async function edits(page, n) {
  await page.getByRole("button", { name: n === 1 ? "1 edit" : `${n} edits`, exact: true }).waitFor({ timeout: MINUTE });
}

async function mapPoint(page, c, r) {
  await page.locator(".we-canvas").evaluate((el) => el.scrollIntoView({ block: "start" }));
  const box = await page.locator(".we-canvas").boundingBox();
  const [x, y] = toMap(centre(c), centre(r));
  return [...onMap(box, x, y)];
}

async function clickCell(page, c, r) {
  const [x, y] = await mapPoint(page, c, r);
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.up();
}

async function dragCells(page, from, to) {
  const [x0, y0] = await mapPoint(page, ...from);
  const [x1, y1] = await mapPoint(page, ...to);
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  await page.mouse.move(x1, y1, { steps: 6 });
  await page.mouse.up();
}

async function chooseTool(page, key, name) {
  await page.locator(".we-canvas").focus();
  await page.keyboard.press(key);
  const radio = page.getByRole("radiogroup", { name: "Tools" }).getByRole("radio", { name: new RegExp(`^${name}`) });
  assert.equal(await radio.getAttribute("aria-checked"), "true", name);
}

const hint = (page) => page.locator(".we-hint");

/** The map and the tool's bar in view, at both widths. */
async function walk(page, name) {
  await page.locator(".we-view").evaluate((el) => el.scrollIntoView({ block: "start" }));
  await walkAtWidths(page, name, [".we-inspector", ".we-view", ".kit-library"]);
}

describe("the construction kit's panel", () => {
  test("every tool, the cost line, autosave and the Library", async () => {
    await withPage(session, "kit-panel", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-kit"]);
      await waitRoute(page, "/p/overview");
      if (!(await call(page, "project_current", {}))) await call(page, "project_create", { name: "Kit panel" });
      await page.reload();
      await waitRoute(page, "/p/overview");

      // From the side bar to chunk 323's editor.
      await page.getByRole("navigation").getByRole("link", { name: "World map" }).click();
      await waitRoute(page, "/p/world");
      await page.goto(`${page.url().split("#")[0]}#/p/world?chunk=323`);
      await page.reload();
      await page.getByRole("complementary", { name: "Chunk inspector" }).getByRole("heading", { name: "chunk 323" }).waitFor({ timeout: MINUTE });
      await page.getByRole("button", { name: "Edit chunk" }).click();
      await waitRoute(page, "/p/world/edit");
      await drawn(page);

      // The kit tool and its Library: nothing chosen yet.
      await chooseTool(page, "k", "Construction kit");
      await hint(page).filter({ hasText: "Choose a prefab in the library on the right first." }).waitFor();
      await page.getByText("Writes chunk/n geometry, texture page, layer A").waitFor();
      const library = page.getByRole("region", { name: "Library" });
      await library.getByRole("heading", { name: "Rocks & plants" }).waitFor({ timeout: MINUTE });
      await library.getByRole("heading", { name: "Build a log house" }).waitFor();
      await clickCell(page, 20, 20);
      await page.getByText("Nothing to place").waitFor();

      // A stock rock into the project, chosen, with its cost line.
      await library.getByRole("button", { name: /^Rock (● )?chunk/ }).click();
      await page.getByText("Added “Rock”").waitFor({ timeout: MINUTE });
      const cost = page.getByLabel("Placement cost");
      await cost.filter({ hasText: /^\+\d+ polys · mesh \d+\.\d% → \d+\.\d% · \d+ tiles?/ }).waitFor({ timeout: MINUTE });
      assert.equal(await cost.getAttribute("title"), "What the drop adds to this chunk");
      assert.equal((await call(page, "kit_prefabs", {})).filter((p) => p.id === "stock-rock").length, 1);
      await walk(page, "kit-panel-place");

      // In 3D the chosen rock's ghost follows the pointer, green while it fits.
      await page.getByRole("radiogroup", { name: "View" }).getByRole("radio", { name: "3D" }).click();
      await drawn3d(page);
      await settle(page);
      const middle = [0.45, 0.45, 0.55, 0.55];
      const before = (await colours(page, "kit-panel-3d", [GHOST], 14, middle)).counts[0];
      assert.equal(before, 0, "the ghost stands where the map's pointer left it, away from the middle");
      const stage = await page.locator(".we-3d-canvas").boundingBox();
      await page.mouse.move(stage.x + stage.width / 2, stage.y + stage.height / 2);
      let ghost = 0;
      for (const until = Date.now() + MINUTE; ghost < 5 && Date.now() < until; ) {
        await settle(page);
        ghost = (await colours(page, "kit-panel-3d-ghost", [GHOST], 14, middle)).counts[0];
      }
      assert.ok(ghost >= 5, `the rock's ghost is drawn in green under the pointer (${ghost} pixels)`);
      await page.getByRole("radiogroup", { name: "View" }).getByRole("radio", { name: "Top" }).click();

      // Placed, autosaved, read back.
      await clickCell(page, 20, 20);
      await page.getByRole("button", { name: "1 edit" }).waitFor();
      await autosaved(page);
      let scene = await call(page, "kit_scene", { chunk: 323 });
      assert.equal(scene.length, 1);
      assert.equal(scene[0].prefab, "stock-rock");
      assert.equal(scene[0].rot, 0);

      // Arrange: select it, turn it with R, undo the turn.
      await page.getByRole("radiogroup", { name: "Kit mode" }).getByRole("radio", { name: "Arrange" }).click();
      await hint(page).filter({ hasText: /^Construction kit · Click a placed building/ }).waitFor();
      await clickCell(page, 20, 20);
      await page.locator(".kit-selected").getByText("Rock", { exact: true }).waitFor();
      await hint(page).filter({ hasText: "Drag to move. R turns, [ ] lift, Delete removes." }).waitFor();
      await page.locator(".we-canvas").focus();
      await page.keyboard.press("r");
      await page.locator(".kit-selected").getByText(/· 90° ·/).waitFor();
      await autosaved(page);
      scene = await call(page, "kit_scene", { chunk: 323 });
      assert.equal(scene[0].rot, 1);
      await page.keyboard.press("Control+z");
      await page.locator(".kit-selected").getByText(/· 0° ·/).waitFor();
      await autosaved(page);
      scene = await call(page, "kit_scene", { chunk: 323 });
      assert.equal(scene[0].rot, 0);
      // Dragged 4 cells east.
      await dragCells(page, [20, 20], [24, 20]);
      await page.locator(".kit-selected").getByText(/^cell 24, 20 ·/).waitFor();
      await autosaved(page);
      scene = await call(page, "kit_scene", { chunk: 323 });
      assert.deepEqual([scene[0].col, scene[0].row], [24, 20]);
      await walk(page, "kit-panel-arrange");

      // ⇧-click picks the rock; Save as kit item keeps it as a library item.
      await page.keyboard.down("Shift");
      await clickCell(page, 24, 20);
      await page.keyboard.up("Shift");
      await page.locator(".kit-pick-bar").getByText("1 picked").waitFor();
      await page.locator(".kit-pick-bar").getByText("1 building · 0 pieces").waitFor();
      await page.getByRole("button", { name: "Save as kit item…" }).click();
      const dialog = page.getByRole("dialog", { name: "Save as kit item" });
      assert.equal(await dialog.getByRole("textbox", { name: "Name" }).inputValue(), "Rock copy");
      await dialog.getByRole("combobox", { name: "Shelf" }).selectOption({ label: "New shelf…" });
      assert.equal(await dialog.getByRole("button", { name: "Save to library" }).isDisabled(), true);
      await dialog.getByRole("textbox", { name: "New shelf" }).fill("Farmyard");
      await screenshot(page, "kit-panel-save-item");
      await dialog.getByRole("button", { name: "Save to library" }).click();
      await page.getByText("Saved “Rock copy” to Farmyard").waitFor({ timeout: MINUTE });
      assert.ok((await call(page, "kit_prefabs", {})).some((p) => p.name === "Rock copy" && p.category === "Farmyard"));
      await library.getByRole("heading", { name: "Farmyard" }).waitFor({ timeout: MINUTE });
      await page.getByRole("radiogroup", { name: "Kit mode" }).getByRole("radio", { name: "Place", checked: true }).waitFor();

      // Harvest: a box around the two boxes becomes a prefab of the project.
      await page.getByRole("radiogroup", { name: "Kit mode" }).getByRole("radio", { name: "Harvest" }).click();
      await page.getByRole("textbox", { name: "Name" }).fill("twin boxes");
      await hint(page).filter({ hasText: "Drag a box around a building to keep it as a prefab." }).waitFor();
      await dragCells(page, [39, 39], [44, 42]);
      await page.getByText("Saved prefab “twin boxes”").waitFor({ timeout: MINUTE });
      await library.getByRole("heading", { name: "In this project" }).waitFor({ timeout: MINUTE });
      await library.getByRole("button", { name: /^twin boxes/ }).waitFor();
      assert.ok((await call(page, "kit_prefabs", {})).some((p) => p.name === "twin boxes"));

      // Pieces: the listing's sentence and the mesh meter.
      await chooseTool(page, "b", "Pieces");
      await hint(page).filter({ hasText: /Hover a house, sign, barrel or tree/ }).waitFor({ timeout: MINUTE });
      await page.locator(".kit-meter").filter({ hasText: /[\d,]+ \/ 174,080 bytes/ }).waitFor({ timeout: MINUTE });
      // A box dragged 4 cells north is one piece move, saved with the chunk.
      await dragCells(page, [40, 40], [40, 44]);
      await page.locator(".kit-selected").getByText("Piece 0").waitFor();
      // The map stays put under the drag: the pointer ends on the cell it was let go on.
      await page.getByRole("status", { name: "Cell under the pointer" }).filter({ hasText: "cell 40, 44 ·" }).waitFor();
      await autosaved(page);
      const listing = await call(page, "kit_pieces", { chunk: 323, cuts: null });
      assert.equal(listing.moves.length, 1);
      assert.deepEqual([listing.moves[0].index, listing.moves[0].dc, listing.moves[0].dr], [0, 0, 4]);
      assert.equal((await call(page, "kit_scene", { chunk: 323 })).length, 1, "the rock stays placed");
      await walk(page, "kit-panel-pieces");

      // Ground: only a blank new area takes it.
      await chooseTool(page, "t", "Ground");
      await hint(page).filter({ hasText: "Ground painting builds a new area's terrain: open a blank one (⋯ → New blank area)." }).waitFor({ timeout: MINUTE });

      // Sculpt: one stroke raises the ground, saved through the terrain write.
      await chooseTool(page, "s", "Sculpt");
      await page.getByRole("radiogroup", { name: "Sculpt mode" }).getByRole("radio", { name: "Raise" }).waitFor();
      // The stroke asks the touched chunks first, so it reaches the log later.
      const beforeStroke = await editCount(page);
      await clickCell(page, 64, 64);
      await edits(page, beforeStroke + 1);
      await autosaved(page);
      const [sculpted] = await call(page, "kit_sculpt", { chunks: [323] });
      assert.equal(sculpted.editable, true);
      assert.ok(sculpted.points.some((v) => v > 0), "the stroke raised points");
      await walk(page, "kit-panel-sculpt");

      // Land: this chunk has no sea.
      await chooseTool(page, "l", "Land");
      await hint(page).filter({ hasText: "This chunk has no sea to paint land on." }).waitFor({ timeout: MINUTE });

      // Island: its prop sets.
      await chooseTool(page, "i", "Island");
      await page.getByRole("radiogroup", { name: "Props" }).getByRole("radio", { name: "Meadow" }).waitFor();
      await walk(page, "kit-panel-island");

      // Chunk 0's open sea takes land.
      await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=0`);
      await page.reload();
      await drawn(page);
      await chooseTool(page, "l", "Land");
      await hint(page).filter({ hasText: "Drag over the sea to paint new land" }).waitFor({ timeout: MINUTE });
      await dragCells(page, [60, 60], [68, 60]);
      await page.getByRole("button", { name: "1 edit" }).waitFor();
      await autosaved(page);
      const [land] = await call(page, "kit_land", { chunks: [0] });
      assert.ok(land.map, "a land map is stored");
      assert.ok(land.map.tiles.some((t) => t.material === 1), "grass painted");
      // Dock 1 on the new land's east shore, open water to the east, once the saved land is read again.
      await hint(page).filter({ hasText: "Drag over the sea to paint new land" }).waitFor({ timeout: MINUTE });
      await page.getByRole("radiogroup", { name: "Land mode" }).getByRole("radio", { name: "Dock" }).click();
      await page.getByRole("combobox", { name: "Open water to the" }).selectOption({ label: "east" });
      const before2 = await editCount(page);
      await clickCell(page, 73, 61);
      await editsAbove(page, before2);
      await autosaved(page);
      const [docked] = await call(page, "kit_land", { chunks: [0] });
      assert.deepEqual(docked.map.docks, [{ slot: 0, col: 18, row: 15, side: 1 }]);
      await walk(page, "kit-panel-land");

      // Island: open sea raised as land with rocks scattered on it, saved as the chunk's terrain write.
      await chooseTool(page, "i", "Island");
      await page.getByRole("radiogroup", { name: "Props" }).getByRole("radio", { name: "Rocks" }).click();
      const before3 = await editCount(page);
      await clickCell(page, 30, 96);
      await editsAbove(page, before3);
      await autosaved(page);
      const [island] = await call(page, "kit_land", { chunks: [0] });
      assert.ok(island.map.tiles[24 * 32 + 7].material === 1, "the island's middle tile is grass");
      const rocks = await call(page, "kit_scene", { chunk: 0 });
      assert.ok(rocks.length > 0, "rocks scattered on the island");
      assert.ok(rocks.every((p) => p.prefab === "stock-rock" && p.lift === 0));
      // At the chunk's east edge the island runs on into the neighbour: this chunk's part of it is painted and saved.
      const before4 = await editCount(page);
      await clickCell(page, 126, 40);
      await editsAbove(page, before4);
      await autosaved(page);
      const [edge] = await call(page, "kit_land", { chunks: [0] });
      assert.deepEqual([29, 30, 31].map((c) => edge.map.tiles[10 * 32 + c].material), [1, 1, 1], "the edge tiles are grass");
      assert.equal(edge.map.tiles[10 * 32 + 28].material, 0, "the island is five tiles wide");
      await walk(page, "kit-panel-island-sea");

      // A blank new area takes ground: grass painted along a row.
      const made = await call(page, "edits_new_area", { from: null });
      await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=${made.chunk}`);
      await page.reload();
      await drawn(page);
      await chooseTool(page, "t", "Ground");
      await page.getByRole("radiogroup", { name: "Ground material" }).getByRole("radio", { name: /Grass/ }).waitFor({ timeout: MINUTE });
      await dragCells(page, [40, 64], [80, 64]);
      await page.getByRole("button", { name: "1 edit" }).waitFor();
      await autosaved(page);
      const ground = await call(page, "kit_ground", { chunk: made.chunk });
      assert.equal(ground.paintable, true);
      assert.equal(ground.map.tiles.length, 1024);
      // Every tile on the stroke's way, however fast the pointer went.
      for (let c = 10; c <= 20; c += 1) assert.deepEqual(ground.map.tiles[16 * 32 + c], { material: 1, level: 0, ramp: 0 }, `tile ${c}, 16`);
      assert.deepEqual(ground.map.tiles[0], { material: 0, level: 0, ramp: 0 });
      await walk(page, "kit-panel-ground");

      // Harvest by picking: bare ground holds no prop; chunk 111's rock is kept whole.
      await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=111`);
      await page.reload();
      await drawn(page);
      await chooseTool(page, "k", "Construction kit");
      await page.getByRole("radiogroup", { name: "Kit mode" }).getByRole("radio", { name: "Harvest" }).click();
      await page.getByRole("combobox", { name: "Harvest by" }).selectOption({ label: "Pick a prop" });
      await hint(page).filter({ hasText: "Click a tree, a rock or a building: it is kept whole, without the ground under it." }).waitFor();
      await page.getByRole("textbox", { name: "Name" }).fill("picked rock");
      await clickCell(page, 20, 100);
      await page.getByText("There is no prop there (only terrain). Click a tree, a rock or a building.").waitFor({ timeout: MINUTE });
      await clickCell(page, 54, 62);
      await page.getByText("Saved prefab “picked rock”").waitFor({ timeout: MINUTE });
      assert.ok((await call(page, "kit_prefabs", {})).some((p) => p.name === "picked rock" && p.sourceChunk === 111));

      // And back to the World map.
      await page.getByRole("button", { name: "World map" }).click();
      await waitRoute(page, "/p/world");
    });
  });
});
