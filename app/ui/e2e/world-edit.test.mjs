// The World editor page on `tarnwick --headless` with the usa-edit image
// and a project: reached from the side bar's World map and back, an actor of
// chunk 2 (npc/4, flat floor at -100) moved with the mouse and with the keys,
// undone and redone, each step saved by itself ("Autosaved") and found again
// after a reload; a move refused off the floor; an edit made just before the
// page closes is in the project; the tools that wait for the construction
// kit say so; the layout at 1024 and 1280 px; and the Overview's New game
// card taking the story out of the whole game and putting it back.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callOk as call, openFromWelcome, resizeTo, screenshot, screenshotDir, useEditorSession, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

// The map's geometry: the whole chunk, 4096 units over 640 pixels from (10, 30).
const toMap = (x, z) => [10 + (x + 2048) / 6.4, 30 + (2048 - z) / 6.4];
const centre = (c) => 32 * c - 2048 + 16;

async function openProject(page) {
  await openFromWelcome(session, page, session.discs["usa-edit"]);
  await waitRoute(page, "/p/overview");
  if (!(await call(page, "project_current", {}))) await call(page, "project_create", { name: "World edits" });
  await page.reload();
  await waitRoute(page, "/p/overview");
}

const movedOf = async (page, slot) => (await call(page, "world_roster", { id: 2 })).moved.filter((m) => m.slot === slot);

async function drawn(page) {
  await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });
}

async function autosaved(page) {
  await page.getByRole("status").filter({ hasText: /^Autosaved/ }).waitFor({ timeout: MINUTE });
}

/** Drags on the map canvas from one world point to another. */
async function dragOnMap(page, from, to) {
  const box = await page.locator(".we-canvas").boundingBox();
  const [x0, y0] = toMap(...from);
  const [x1, y1] = toMap(...to);
  await page.mouse.move(box.x + x0, box.y + y0);
  await page.mouse.down();
  await page.mouse.move(box.x + (x0 + x1) / 2, box.y + (y0 + y1) / 2, { steps: 3 });
  await page.mouse.move(box.x + x1, box.y + y1, { steps: 3 });
  await page.mouse.up();
}

describe("the World editor", () => {
  test("side bar → World map → Edit chunk and back; tools, layout and the story card", async () => {
    await withPage(session, "world-edit-walk", [], async (page) => {
      await openProject(page);
      // The New game card: the retail story, taken out of the whole game and put back.
      const card = page.getByRole("region", { name: "New game" });
      await card.getByText("Retail story", { exact: true }).waitFor({ timeout: MINUTE });
      await card.getByRole("button", { name: "Blank slate…" }).click();
      const dialog = page.getByRole("dialog", { name: "Start a new game from a blank slate" });
      await dialog.getByText("Start an empty flag list").waitFor();
      await dialog.getByText("Add a starter scene").waitFor();
      await screenshot(page, "world-edit-blank-dialog");
      // This image's npc/7 has no director to copy for a starter scene.
      await dialog.getByRole("checkbox", { name: /^Add a starter scene/ }).uncheck();
      await dialog.getByRole("button", { name: "Take the story out" }).click();
      await page.getByText(/^Took the story out of the whole game$/).waitFor({ timeout: MINUTE });
      await card.getByText(/^Blank slate · \d+ packs?$/).waitFor({ timeout: MINUTE });
      await card.getByRole("button", { name: "Put the story back" }).click();
      await page.getByText("Put the story back in the whole game").waitFor({ timeout: MINUTE });
      await card.getByText("Retail story", { exact: true }).waitFor({ timeout: MINUTE });
      await walkAtWidths(page, "overview-new-game", []);
      for (const width of [1024, 1280]) {
        await resizeTo(page, width, 860);
        await card.scrollIntoViewIfNeeded();
        await card.screenshot({ path: `${screenshotDir()}/overview-new-game-card-${width}.png` });
      }

      await page.getByRole("navigation").getByRole("link", { name: "World map" }).click();
      await waitRoute(page, "/p/world");
      // The map opens on the address's chunk.
      await page.goto(`${page.url().split("#")[0]}#/p/world?chunk=2`);
      await page.reload();
      await page.getByRole("complementary", { name: "Chunk inspector" }).getByRole("heading", { name: "chunk 2" }).waitFor({ timeout: MINUTE });
      await page.getByRole("button", { name: "Edit chunk" }).click();
      await waitRoute(page, "/p/world/edit");
      assert.equal(new URL(page.url()).hash, "#/p/world/edit?chunk=2");
      await drawn(page);
      // Still under the side bar's World map entry.
      assert.equal(await page.getByRole("navigation").getByRole("link", { name: "World map" }).getAttribute("aria-current"), "page");
      await page.getByRole("heading", { name: "chunk 2" }).waitFor();

      // Pixels: with the mesh off, the collision picture over the dark map at
      // 35% (the flat floor black, the blocked square at height 0 white) and
      // the selected actor's dot at its place.
      await page.getByRole("complementary", { name: "Actor inspector" }).getByRole("heading", { name: "Actor 2", level: 3 }).waitFor();
      const drawnBefore = Number(await page.locator(".we-canvas").getAttribute("data-drawn"));
      await page.getByRole("checkbox", { name: /^Mesh/ }).uncheck();
      await page.waitForFunction((n) => Number(document.querySelector(".we-canvas").dataset.drawn) > n, drawnBefore);
      const pixels = await page.evaluate((points) => {
        const c = document.querySelector(".we-canvas").getContext("2d");
        return points.map(([x, y]) => Array.from(c.getImageData(Math.floor(x), Math.floor(y), 1, 1).data));
      }, [toMap(centre(40), centre(40)), toMap(centre(90), centre(90)), toMap(100, 200)]);
      const near = (got, want, what) => assert.ok(got.every((v, i) => Math.abs(v - want[i]) <= 2), `${what}: ${got} against ${want}`);
      near(pixels[0], [11, 11, 12, 255], "flat floor");
      near(pixels[1], [100, 100, 101, 255], "the blocked square");
      near(pixels[2], [0xf4, 0x3f, 0x5e, 255], "the selected actor's dot");
      await page.getByRole("checkbox", { name: /^Mesh/ }).check();

      // Every tool is there; the kit's and the later ones say why they can't be chosen.
      const tools = page.getByRole("radiogroup", { name: "Tools" });
      for (const name of ["Construction kit", "Pieces", "Ground", "Sculpt", "Land", "Island"]) {
        const b = tools.getByRole("radio", { name: new RegExp(`^${name}`) });
        assert.equal(await b.isDisabled(), true, name);
        assert.equal(await b.getAttribute("title"), "Comes with the construction kit", name);
      }
      for (const name of ["Place actor"]) {
        const b = tools.getByRole("radio", { name: new RegExp(`^${name}`) });
        assert.equal(await b.isDisabled(), true, name);
        assert.ok(await b.getAttribute("title"), name);
      }
      assert.equal(await page.getByRole("button", { name: /^Undo/ }).isDisabled(), true);
      assert.equal(await page.getByRole("button", { name: /^Redo/ }).isDisabled(), true);
      // Keys choose tools; the kit's letter does nothing.
      await page.locator(".we-canvas").focus();
      await page.keyboard.press("m");
      assert.equal(await tools.getByRole("radio", { name: /^Move actor/ }).getAttribute("aria-checked"), "true");
      await page.keyboard.press("k");
      assert.equal(await tools.getByRole("radio", { name: /^Move actor/ }).getAttribute("aria-checked"), "true");
      await page.keyboard.press("v");
      assert.equal(await tools.getByRole("radio", { name: /^Select/ }).getAttribute("aria-checked"), "true");

      // The status bar reads the cell under the pointer.
      const box = await page.locator(".we-canvas").boundingBox();
      const [hx, hy] = toMap(centre(64), centre(64));
      await page.mouse.move(box.x + hx, box.y + hy);
      await page.getByRole("status", { name: "Cell under the pointer" }).filter({ hasText: "cell 64, 64 · height −100 · walkable · step to neighbours ≤ 32 · zone" }).waitFor();
      await page.getByRole("checkbox", { name: /^Zones/ }).check();

      // The inspector goes under the map at 1024 px; nothing scrolls sideways.
      await walkAtWidths(page, "world-edit", [".we-body", ".we-tools", ".we-inspector"]);
      await resizeTo(page, 1024, 860);
      const map = await page.locator(".we-canvas").boundingBox();
      const inspector = await page.getByRole("complementary", { name: "Actor inspector" }).boundingBox();
      assert.ok(inspector.y >= map.y + map.height, "the inspector is under the map at 1024 px");
      await resizeTo(page, 1280, 860);

      await page.getByRole("button", { name: "World map" }).click();
      await waitRoute(page, "/p/world");
      await page.getByRole("complementary", { name: "Chunk inspector" }).getByRole("heading", { name: "chunk 2" }).waitFor();
    });
  });

  test("an actor moved, undone, redone and nudged by keys; each saves itself and is there after a reload", async () => {
    await withPage(session, "world-edit-move", [], async (page) => {
      await openProject(page);
      await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=2`);
      await drawn(page);
      const roster = await call(page, "world_roster", { id: 2 });
      const actor = roster.actors.find((a) => a.branches[0]?.body.kind === "place" && !a.party);
      const name = actor.speaker ?? `Actor ${actor.slot}`;
      const start = actor.branches[0].body;
      await page.getByRole("complementary", { name: "Actor inspector" }).getByRole("button", { name: new RegExp(`^${name}`) }).first().click();
      await page.keyboard.press("m");

      // Dragged onto cell (80, 70): snapped to its centre, at the floor's height.
      await dragOnMap(page, [start.x, start.z], [centre(80), centre(70)]);
      await page.getByText(`${name} moved`).first().waitFor({ state: "attached" }).catch(() => {});
      await autosaved(page);
      const there = { x: centre(80), h: -100, z: centre(70), dir: start.dir };
      assert.deepEqual((await movedOf(page, actor.slot)).map((m) => m.place), [there]);
      assert.equal(await page.getByRole("button", { name: "1 edit" }).count(), 1);

      // Undo puts the retail place back in the project; redo moves it again.
      await page.locator(".we-canvas").focus();
      await page.keyboard.press("Control+z");
      await page.waitForFunction(() => document.querySelector(".save-state")?.textContent !== "Autosaved");
      await autosaved(page);
      assert.deepEqual(await movedOf(page, actor.slot), []);
      await page.getByRole("button", { name: /^Redo/ }).click();
      await page.waitForFunction(() => document.querySelector(".save-state")?.textContent !== "Autosaved");
      await autosaved(page);
      assert.deepEqual((await movedOf(page, actor.slot)).map((m) => m.place), [there]);

      // A drop on the blocked square is refused with its reason and sends nothing.
      await dragOnMap(page, [there.x, there.z], [centre(90), centre(90)]);
      await page.getByText(`${name} can't stand there`).waitFor();
      await page.locator(".notice-body", { hasText: "cell 90, 90 · no ground · height 0" }).waitFor();

      // The arrow keys nudge the actor a cell with the Move tool; R turns it.
      await page.locator(".we-canvas").focus();
      await page.keyboard.press("ArrowRight");
      await page.keyboard.press("r");
      await autosaved(page);
      const nudged = { ...there, x: centre(81), dir: (Math.round(start.dir / 512) % 8 + 1) % 8 * 512 };
      assert.deepEqual((await movedOf(page, actor.slot)).map((m) => m.place), [nudged]);
      await page.getByRole("button", { name: "3 edits" }).click();
      await page.getByRole("menu", { name: "Edits vs retail" }).getByRole("menuitem", { name: new RegExp(`^${name} moved`) }).first().waitFor();
      await screenshot(page, "world-edit-edits-menu");
      await page.keyboard.press("Escape");

      // After a reload the page shows the saved place.
      await page.reload();
      await drawn(page);
      await page.getByRole("complementary", { name: "Actor inspector" }).getByRole("button", { name: new RegExp(`^${name}.*${nudged.x}, ${nudged.z}`) }).first().waitFor();

      // An edit made just before the page closes is in the project.
      await page.getByRole("complementary", { name: "Actor inspector" }).getByRole("button", { name: new RegExp(`^${name}`) }).first().click();
      await page.keyboard.press("m");
      await page.locator(".we-canvas").focus();
      await page.keyboard.press("ArrowUp");
      await page.goto("about:blank");
      const again = await session.browser.newPage();
      try {
        await again.goto(`${session.editor.address}#/home`);
        const want = { ...nudged, z: nudged.z + 32 };
        let last = null;
        for (let i = 0; i < 600; i++) {
          last = (await movedOf(again, actor.slot)).map((m) => m.place);
          if (JSON.stringify(last) === JSON.stringify([want])) break;
          await again.waitForTimeout(100);
        }
        assert.deepEqual(last, [want]);
      } finally {
        await again.close();
      }
    });
  });

  test("two doors linked on one chunk with the Door tool: the first end, R turns the facing, Escape drops it", async () => {
    await withPage(session, "world-edit-doors", [], async (page) => {
      await openProject(page);
      await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=2`);
      await drawn(page);
      const before = await call(page, "world_triggers", { id: 2 });
      await page.locator(".we-canvas").focus();
      await page.keyboard.press("d");
      const tools = page.getByRole("radiogroup", { name: "Tools" });
      assert.equal(await tools.getByRole("radio", { name: /^Door/ }).getAttribute("aria-checked"), "true");
      assert.equal(await page.getByRole("combobox", { name: "Arrive facing" }).inputValue(), "4");
      const box = await page.locator(".we-canvas").boundingBox();
      const click = async (c, r) => {
        const [x, y] = toMap(centre(c), centre(r));
        await page.mouse.click(box.x + x, box.y + y);
      };
      // A first end, dropped by Escape, then made again.
      await click(40, 64);
      await page.getByText("First door: chunk 2 · cell 40, 64. Click the other door here, or open the chunk it leads to.").waitFor();
      await page.keyboard.press("Escape");
      await page.getByText(/Click a cell for one door/).waitFor();
      await click(40, 64);
      await page.getByText("Door at chunk 2, cell 40, 64").last().waitFor();
      // R turns only the second end's facing.
      await page.keyboard.press("r");
      assert.equal(await page.getByRole("combobox", { name: "Arrive facing" }).inputValue(), "5");
      await screenshot(page, "world-edit-door-first");
      await click(70, 64);
      await page.getByText("Linked chunk 2 and chunk 2").waitFor({ timeout: MINUTE });
      await page.getByText("A door at each end, saved in npc/4. Build the disc (or push) to walk through them.").waitFor();
      await page.getByText(/Click a cell for one door/).waitFor();
      const after = await call(page, "world_triggers", { id: 2 });
      assert.notDeepEqual(after, before, "the chunk's triggers hold the new doors");
    });
  });

  test("Chunk geometry: a new area from this chunk, and this chunk's story taken out and put back", async () => {
    await withPage(session, "world-edit-areas", [], async (page) => {
      await openProject(page);
      await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=2`);
      await drawn(page);
      const menu = page.getByRole("menu", { name: "Chunk geometry" });
      await page.getByRole("button", { name: "Chunk geometry" }).click();
      const variant = menu.getByRole("menuitem", { name: /^New variant of this chunk…/ });
      assert.equal(await variant.isDisabled(), true);
      assert.equal(await variant.getAttribute("title"), "Needs a Brimvale 1.2 base");
      await screenshot(page, "world-edit-geometry-menu");

      // The story of chunk 2 only: no flag list or starter scene to offer.
      await menu.getByRole("menuitem", { name: "Clear this chunk's story…" }).click();
      const dialog = page.getByRole("dialog", { name: "Clear the story of chunk 2" });
      await dialog.waitFor();
      assert.equal(await dialog.getByText("Start an empty flag list").count(), 0);
      assert.equal(await dialog.getByText("Add a starter scene").count(), 0);
      await dialog.getByRole("button", { name: "Take the story out" }).click();
      await page.getByText("Took the story out of chunk 2").waitFor({ timeout: MINUTE });
      await page.getByRole("button", { name: "Chunk geometry" }).click();
      await menu.getByRole("menuitem", { name: "Put this chunk's story back" }).click();
      await page.getByText("Put the story back in chunk 2").waitFor({ timeout: MINUTE });

      // A copy of chunk 2 past the retail disc, opened in the editor.
      await page.getByRole("button", { name: "Chunk geometry" }).click();
      await menu.getByRole("menuitem", { name: "New area from this chunk" }).click();
      const made = page.getByText(/^Made chunk \d+$/);
      await made.waitFor({ timeout: MINUTE });
      const id = Number((await made.textContent()).match(/\d+/)[0]);
      assert.ok(id >= 1328, `new area ${id}`);
      await page.getByText(`A copy of chunk 2. Building the disc adds it past the end of the retail image; warp there from the game to walk it.`).waitFor();
      await page.waitForFunction((want) => location.hash === `#/p/world/edit?chunk=${want}`, id);
      await page.getByRole("heading", { name: `chunk ${id} · new area` }).waitFor({ timeout: MINUTE });
      await page.getByRole("button", { name: "Chunk geometry" }).click();
      const open = menu.getByRole("menuitem", { name: new RegExp(`^Open chunk ${id}`) });
      assert.equal(await open.isDisabled(), true);
      assert.equal(await menu.getByRole("menuitem", { name: /^New variant of this chunk…/ }).getAttribute("title"), "A new area has no variants");
      await page.keyboard.press("Escape");
    });
  });

  test("a trigger record dragged with the Move tool, taken out and put back, each saved by itself", async () => {
    await withPage(session, "world-edit-triggers", [], async (page) => {
      await openProject(page);
      await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=2`);
      await drawn(page);
      const movedOf = async () => (await call(page, "world_triggers", { id: 2 })).moved.map(({ x, z }) => [x, z]);
      // The door of npc/4 at (-600, 600), dragged onto cell (80, 80).
      await page.locator(".we-canvas").focus();
      await page.keyboard.press("m");
      await dragOnMap(page, [-600, 600], [centre(80), centre(80)]);
      await autosaved(page);
      const inspector = page.getByRole("group", { name: "Trigger inspector" });
      await inspector.getByText(`x ${centre(80)} · z ${centre(80)}`).waitFor();
      assert.deepEqual(await movedOf(), [[centre(80), centre(80)]]);
      await inspector.getByRole("button", { name: "Take out" }).click();
      await inspector.getByText("taken out of the game").waitFor();
      await page.waitForFunction(() => document.querySelector(".save-state")?.textContent !== "Autosaved");
      await autosaved(page);
      assert.deepEqual(await movedOf(), [[28672, 28672]]);
      await inspector.getByRole("button", { name: "Put it back" }).click();
      await page.waitForFunction(() => document.querySelector(".save-state")?.textContent !== "Autosaved");
      await autosaved(page);
      assert.deepEqual(await movedOf(), []);
      assert.equal(await inspector.getByRole("button", { name: "Move back to retail" }).isDisabled(), true);
    });
  });
});
