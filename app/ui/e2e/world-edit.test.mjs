// The World editor page on `tarnwick --headless` with the usa-edit image
// and a project: reached from the side bar's World map and back, an actor of
// chunk 2 (npc/4, flat floor at -100) moved with the mouse and with the keys,
// undone and redone, each step saved by itself ("Autosaved") and found again
// after a reload; a move refused off the floor; an edit made just before the
// page closes is in the project; a door link and a retail actor taken out,
// each undone and redone as steps of the page's undo (the link after the
// Overview and Back, and refused once another hand changed its pack); the
// construction kit's tools can be chosen too; the layout at 1024 and 1280
// px; and the Overview's New game card taking the story out of the whole
// game and putting it back.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { awayAndBack, callOk as call, openFromWelcome, resizeTo, screenshot, screenshotDir, undoOffers, useEditorSession, waitForHeld, waitRoute, walkAtWidths, withPage, onMap } from "./harness.mjs";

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

/** A new project made current, with chunk 2 open in the World editor. */
async function freshProject(page, name) {
  await call(page, "project_create", { name });
  await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=2`);
  await page.reload();
  await drawn(page);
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
  // The whole map in view: a tall inspector may have scrolled it away.
  await page.locator(".we-canvas").evaluate((c) => c.scrollIntoView({ block: "start" }));
  const box = await page.locator(".we-canvas").boundingBox();
  const [x0, y0] = toMap(...from);
  const [x1, y1] = toMap(...to);
  await page.mouse.move(...onMap(box, x0, y0));
  await page.mouse.down();
  await page.mouse.move(...onMap(box, (x0 + x1) / 2, (y0 + y1) / 2), { steps: 3 });
  await page.mouse.move(...onMap(box, x1, y1), { steps: 3 });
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
      await page.getByRole("complementary", { name: "Actor inspector" }).getByRole("heading", { name: "object", level: 3 }).waitFor();
      const drawnBefore = Number(await page.locator(".we-canvas").getAttribute("data-drawn"));
      await page.getByRole("checkbox", { name: /^Mesh/ }).uncheck();
      await page.waitForFunction((n) => Number(document.querySelector(".we-canvas").dataset.drawn) > n, drawnBefore);
      const pixels = await page.evaluate((points) => {
        const c = document.querySelector(".we-canvas").getContext("2d");
        return points.map(([x, y]) => Array.from(c.getImageData(Math.floor(x), Math.floor(y), 1, 1).data));
      }, [toMap(centre(40), centre(40)), toMap(centre(90), centre(90)), toMap(100, 200), [toMap(-600, 600)[0] - 4, toMap(-600, 600)[1]]]);
      const near = (got, want, what) => assert.ok(got.every((v, i) => Math.abs(v - want[i]) <= 2), `${what}: ${got} against ${want}`);
      near(pixels[0], [11, 11, 12, 255], "flat floor");
      near(pixels[1], [100, 100, 101, 255], "the blocked square");
      near(pixels[2], [0xf4, 0x3f, 0x5e, 255], "the selected actor's dot");
      near(pixels[3], [0x38, 0xbd, 0xf8, 255], "the door's round icon");
      await page.getByRole("checkbox", { name: /^Mesh/ }).check();

      // Every tool is there, the kit's too.
      const tools = page.getByRole("radiogroup", { name: "Tools" });
      for (const name of ["Construction kit", "Pieces", "Ground", "Sculpt", "Land", "Island"]) {
        const b = tools.getByRole("radio", { name: new RegExp(`^${name}`) });
        assert.equal(await b.isDisabled(), false, name);
      }
      assert.equal(await page.getByRole("button", { name: /^Undo/ }).isDisabled(), true);
      assert.equal(await page.getByRole("button", { name: /^Redo/ }).isDisabled(), true);
      // Keys choose tools.
      await page.locator(".we-canvas").focus();
      await page.keyboard.press("m");
      assert.equal(await tools.getByRole("radio", { name: /^Move actor/ }).getAttribute("aria-checked"), "true");
      await page.keyboard.press("k");
      assert.equal(await tools.getByRole("radio", { name: /^Construction kit/ }).getAttribute("aria-checked"), "true");
      await page.keyboard.press("v");
      assert.equal(await tools.getByRole("radio", { name: /^Select/ }).getAttribute("aria-checked"), "true");

      // The status bar reads the cell under the pointer.
      const box = await page.locator(".we-canvas").boundingBox();
      const [hx, hy] = toMap(centre(64), centre(64));
      await page.mouse.move(...onMap(box, hx, hy));
      await page.getByRole("status", { name: "Cell under the pointer" }).filter({ hasText: "cell 64, 64 · height −100 · walkable · step to neighbours ≤ 32 · zone" }).waitFor();
      await page.getByRole("checkbox", { name: /^Zones/ }).check();

      // At 1024 px the side columns start folded to strips; the inspector opens beside the map, the map
      // whole in the window; nothing scrolls sideways.
      await walkAtWidths(page, "world-edit", [".we-body", ".we-tools", ".we-inspector"]);
      await resizeTo(page, 1024, 860);
      if (await page.getByRole("button", { name: /^Inspector/ }).isVisible()) await page.getByRole("button", { name: /^Inspector/ }).click();
      const map = await page.locator(".we-canvas").boundingBox();
      const inspector = await page.getByRole("complementary", { name: "Actor inspector" }).boundingBox();
      assert.ok(inspector.x >= map.x + map.width, "the inspector is beside the map at 1024 px");
      assert.ok(map.y + map.height <= 860, "the map is whole in the window at 1024 px");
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
      // The page's name: the speaker, else what the actor is (this image's people are objects).
      const name = actor.speaker ?? (actor.object ? "object" : `actor ${String(actor.slot).padStart(2, "0")}`);
      const row = page.getByRole("navigation", { name: "Actors" }).getByRole("button", { name: new RegExp(`^${String(actor.slot).padStart(2, "0")} `) });
      const start = actor.branches[0].body;
      await row.click();
      await page.keyboard.press("m");

      // Dragged onto cell (80, 70): snapped to its centre, at the floor's height.
      // The move saves itself (with any talk trigger it carries along).
      const placeSaves = () => ["edits_place_stage", "edits_trigger_stage"].reduce((n, cmd) => n + window.__tw.settled(cmd).filter((s) => s.ok).length, 0);
      const savedBefore = await page.evaluate(placeSaves);
      await dragOnMap(page, [start.x, start.z], [centre(80), centre(70)]);
      await page.waitForFunction(
        (before) => ["edits_place_stage", "edits_trigger_stage"].reduce((n, cmd) => n + window.__tw.settled(cmd).filter((s) => s.ok).length, 0) > before,
        savedBefore,
        { timeout: MINUTE },
      );
      await autosaved(page);
      const there = { x: centre(80), h: -100, z: centre(70), dir: start.dir };
      assert.deepEqual((await movedOf(page, actor.slot)).map((m) => m.place), [there]);
      assert.equal(await page.getByRole("button", { name: "1 edit" }).count(), 1);
      // The kit's listings of the chunk hang on the chunk's reads, not on every save of the project.
      const kitReads = await page.evaluate(() => window.__tw.asked("kit_scene"));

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
      assert.equal(await page.evaluate(() => window.__tw.asked("kit_scene")), kitReads, "an actor's saves read the kit's listings again");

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
      await page.getByRole("complementary", { name: "Actor inspector" }).getByText(new RegExp(`^x ${nudged.x} · h −100 · z ${nudged.z}$`)).waitFor();

      // An edit made just before the page closes is in the project.
      await row.click();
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

  test("a chunk read lost with a dropped connection is made again once it is back", async () => {
    await withPage(session, "world-edit-dropped", ["world_layers"], async (page) => {
      await openProject(page);
      await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=2`);
      await waitForHeld(page, "world_layers");
      assert.equal(await page.evaluate(() => window.__tw.drop()), 1);
      await page.evaluate(() => window.__tw.unhold("world_layers"));
      await drawn(page);
      assert.ok((await page.evaluate(() => window.__tw.asked("world_layers"))) >= 2);
      assert.equal(await page.getByText("chunk/2 could not be read").count(), 0);
      await page.getByRole("radiogroup", { name: "Tools" }).waitFor();
    });
  });

  test("two doors linked on one chunk with the Door tool: the first end, R turns the facing, Escape drops it; the link undone and redone after the Overview and Back", async () => {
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
        await page.mouse.click(...onMap(box, x, y));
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

      // The link is a step of the editor's undo, kept through the Overview and Back: Undo takes both doors out, Ctrl+Shift+Z links them again.
      await awayAndBack(page, "Overview", "/p/overview", "Linked chunk 2 and chunk 2");
      await page.getByRole("button", { name: /^Undo/ }).click();
      await page.getByText("Undone: Linked chunk 2 and chunk 2", { exact: true }).waitFor({ timeout: MINUTE });
      assert.deepEqual(await call(page, "world_triggers", { id: 2 }), before, "both doors are out");
      await page.locator(".we-canvas").focus();
      await page.keyboard.press("Control+Shift+z");
      await page.getByText("Redone: Linked chunk 2 and chunk 2", { exact: true }).waitFor({ timeout: MINUTE });
      assert.deepEqual(await call(page, "world_triggers", { id: 2 }), after, "both doors are back");
      // Another hand changes npc/4 since: the link can't be taken back over that change, and the page keeps its undo.
      await call(page, "edits_remove_actors", { pack: 4, slots: [3], restore: false });
      await page.getByRole("button", { name: /^Undo/ }).click();
      await page.getByText("npc/4 has changed since the doors were linked, so they can't be taken out without losing that change.", { exact: true }).waitFor({ timeout: MINUTE });
      await undoOffers(page, "Linked chunk 2 and chunk 2");
      await screenshot(page, "world-edit-door-undo-refused");
      assert.deepEqual(await call(page, "world_triggers", { id: 2 }), after, "the refused step changed nothing");
      await call(page, "edits_remove_actors", { pack: 4, slots: [3], restore: true });

      // The added door's inspector says where it leads and removes both ends.
      // The door bar sits under the tool picker: the map stays where it was.
      await page.keyboard.press("v");
      await page.getByRole("combobox", { name: "Arrive facing" }).waitFor({ state: "detached" });
      const [sx, sy] = toMap(centre(40), centre(64));
      const moved = await page.locator(".we-canvas").boundingBox();
      await page.mouse.click(...onMap(moved, sx, sy));
      const inspector = page.getByRole("group", { name: "Trigger inspector" });
      const fields = inspector.getByLabel("Door").getByRole("definition");
      await inspector.getByText("This project added the door to table 2 of npc/4, in every rung of chunk 2's group, so it works in every story state. To move it, remove it and link it again.").waitFor();
      const [dest, arrival, , load] = await fields.allTextContents();
      assert.equal(dest, "chunk 2 →");
      assert.match(arrival, /^x −?\d+ · z −?\d+$/);
      assert.equal(load, "same chunk");
      await screenshot(page, "world-edit-door-inspector");
      await inspector.getByRole("button", { name: "Remove both doors" }).click();
      await page.getByText("Removed both doors").waitFor({ timeout: MINUTE });
      await page.getByText("Saved npc/4.").last().waitFor();
      await page.waitForFunction(() => !document.querySelector("[aria-label='Trigger inspector']"), null, { timeout: MINUTE });
      assert.deepEqual(await call(page, "world_triggers", { id: 2 }), before, "both doors are gone");
    });
  });

  test("a door of npc/4 sent elsewhere from the Events page's door inspector, checked first, and put back", async () => {
    await withPage(session, "world-edit-retarget", [], async (page) => {
      await openProject(page);
      await page.goto(`${page.url().split("#")[0]}#/p/events?pack=4`);
      await page.getByRole("button", { name: /^Door 1:/ }).click();
      const panel = page.getByRole("region", { name: "Door 1" });
      await panel.getByRole("heading", { name: "Door 1 · chunk 2" }).waitFor({ timeout: MINUTE });
      const status = panel.getByRole("status", { name: "Door status" });
      await status.filter({ hasText: "As saved" }).waitFor();
      const save = panel.getByRole("button", { name: "Save" });
      assert.equal(await save.isDisabled(), true);
      const destination = panel.getByRole("textbox", { name: "Destination" });
      // A chunk past the disc that the project lacks is refused before sending.
      await destination.fill("1400");
      await status.filter({ hasText: "Destination: 0–523 or one of the project's new areas." }).waitFor();
      assert.equal(await save.isDisabled(), true);
      // The blocked square of chunk 2 isn't ground to arrive on.
      await destination.fill("2");
      await panel.getByRole("textbox", { name: "Arrival x" }).fill(String(centre(90)));
      await panel.getByRole("textbox", { name: "Arrival z" }).fill(String(centre(90)));
      await status.filter({ hasText: "The arrival isn't walkable ground (height 0). Pick another spot." }).waitFor({ timeout: MINUTE });
      await panel.getByRole("textbox", { name: "Arrival x" }).fill(String(centre(64)));
      await panel.getByRole("textbox", { name: "Arrival z" }).fill(String(centre(64)));
      await status.filter({ hasText: "Ready to save" }).waitFor({ timeout: MINUTE });
      await screenshot(page, "events-door-inspector");
      await walkAtWidths(page, "events-door", [".events-door"]);
      await resizeTo(page, 1280, 860);
      await save.click();
      await page.getByText("Door retargeted").waitFor({ timeout: MINUTE });
      await page.getByText(`It now sends the Knight to chunk 2 (${centre(64)}, ${centre(64)}).`).waitFor();
      const door = async () => (await call(page, "world_triggers", { id: 2 })).groups.flatMap((g) => g.rungs.flatMap((r) => r.records)).find((r) => r.kind === "door");
      assert.deepEqual([(await door()).to, (await door()).tx, (await door()).tz], [2, centre(64), centre(64)]);
      // The panel now shows an edited door with the disc's destination.
      const again = page.getByRole("region", { name: "Door 1" });
      await again.getByText("Edited", { exact: true }).waitFor({ timeout: MINUTE });
      await again.getByRole("button", { name: "Put back retail" }).click();
      await page.getByText("Door put back").waitFor({ timeout: MINUTE });
      await page.getByRole("region", { name: "Door 1" }).getByRole("button", { name: "Close" }).waitFor({ timeout: MINUTE });
      assert.notEqual((await door()).tx, centre(64));
    });
  });

  test("examine spots added with the Place tool: a chest and its flag, a pack out of room, a bed and a sign", async () => {
    await withPage(session, "world-edit-spots", [], async (page) => {
      await openProject(page);
      // npc/4 of this image has room for one more record: each spot gets a fresh project.
      const fresh = async (name) => {
        await freshProject(page, name);
        await page.locator(".we-canvas").focus();
        await page.keyboard.press("p");
        await page.getByRole("combobox", { name: "Add" }).selectOption("spot");
      };
      const click = async (c, r) => {
        const box = await page.locator(".we-canvas").boundingBox();
        const [x, y] = toMap(centre(c), centre(r));
        await page.mouse.click(...onMap(box, x, y));
      };
      const spots = async () => (await call(page, "world_roster", { id: 2 })).actors.length;
      await fresh("Spots: chest");
      const before = await spots();
      await page.getByText(/Click where the Knight examines it: a bed asks to rest, then rests and offers the save \(INN on this chunk\)\. No character slot; npc\/4 has room for 1 more records\./).waitFor();

      // A sign needs its line first; nothing is sent.
      await page.getByRole("combobox", { name: "Preset" }).selectOption("sign");
      await click(52, 50);
      await page.getByText("Write the sign's line first").waitFor();

      // A chest takes a free flag of its own; the next chest is offered another.
      await page.getByRole("combobox", { name: "Preset" }).selectOption("chest");
      const flag = page.getByLabel("Chest flag");
      await flag.filter({ hasText: /^flag 0x[0-9A-F]{3}$/ }).waitFor({ timeout: MINUTE });
      // This image has no item table: the item is typed by its number.
      const item = page.getByRole("spinbutton", { name: "Item" });
      await item.fill("3");
      const first = await flag.textContent();
      await walkAtWidths(page, "world-edit-place-chest", [".we-body", ".we-view"]);
      await resizeTo(page, 1280, 860);
      await click(54, 50);
      await page.getByText(/ added at cell 54, 50$/).waitFor({ timeout: MINUTE });
      await page.getByText(new RegExp(`once \\(${first}\\)\\. Edit its script in Events\\.$`)).waitFor();
      await flag.filter({ hasText: /^flag 0x[0-9A-F]{3}$/ }).filter({ hasNotText: first }).waitFor({ timeout: MINUTE });
      assert.equal(await spots(), before + 1);

      // The pack is now full: the next spot is refused before anything is sent.
      await page.getByText("npc/4 has no room for more records (they take the bytes its trigger table 2 had).").waitFor({ timeout: MINUTE });
      await click(56, 50);
      await page.getByText("This pack can't take another record").waitFor();
      await page.getByText(/^npc\/4 has no room for more records: they take the bytes its trigger table 2 had\./).waitFor();
      assert.equal(await spots(), before + 1);
      // A copy of a character is refused too: it needs a record as well.
      await page.getByRole("combobox", { name: "Add" }).selectOption("character");
      await page.getByText(/Click a cell to add a copy of /).waitFor();
      await click(56, 50);
      await page.getByText("This pack can't take another character").waitFor();
      assert.equal(await spots(), before + 1);

      await fresh("Spots: bed");
      await click(50, 50);
      await page.getByText(/ added at cell 50, 50$/).waitFor({ timeout: MINUTE });
      await page.getByText(/It asks to rest, then rests and offers the save, waking at \(−?\d+, −?\d+\)\. Edit its script in Events\.$/).waitFor();

      await fresh("Spots: sign");
      await page.getByRole("combobox", { name: "Preset" }).selectOption("sign");
      await page.getByRole("textbox", { name: "What the sign says" }).fill("Keep out");
      await click(52, 50);
      await page.getByText(/ added at cell 52, 50$/).waitFor({ timeout: MINUTE });
      await page.getByText(/It shows its line\. Edit its script in Events\.$/).waitFor();
      await screenshot(page, "world-edit-place-sign");
      assert.equal(await spots(), before + 1);
      // The tests after this one start from a project without spots.
      await call(page, "project_create", { name: "World edits after spots" });
    });
  });

  test("an actor's placement ladder: a branch added with its checks, the last two kept from moving down, and back to retail", async () => {
    await withPage(session, "world-edit-branches", [], async (page) => {
      await openProject(page);
      await freshProject(page, "Branches");
      const branchesOf = async () => (await call(page, "world_roster", { id: 2 })).actors.find((a) => a.slot === 3).branches.map((b) => [b.cond, b.body.kind]);
      assert.deepEqual(await branchesOf(), [[0, "place"]]);
      const inspector = page.getByRole("complementary", { name: "Actor inspector" });
      await page.getByRole("navigation", { name: "Actors" }).getByRole("button", { name: /^03 / }).click();
      const section = inspector.getByRole("region", { name: "Where object stands" });
      await section.getByText("always", { exact: true }).waitFor();
      await section.getByText("active now").waitFor();
      await section.getByRole("button", { name: "+ Branch" }).click();
      const form = section.getByRole("group", { name: "New branch" });
      const flag = form.getByRole("textbox", { name: "While this flag is set" });
      await flag.fill("0x200");
      await form.getByText("Pick a flag from 0x001 to 0x1FF.").waitFor();
      assert.equal(await form.getByRole("button", { name: "Save" }).isDisabled(), true);
      await flag.fill("0x010");
      await form.getByRole("combobox", { name: "Then" }).selectOption("hidden");
      await form.getByText("Off the map: not drawn, can't be spoken to.").waitFor();
      await screenshot(page, "world-edit-branch-form");
      await form.getByRole("button", { name: "Save" }).click();
      await page.getByText("object: branch added").waitFor({ timeout: MINUTE });
      await page.getByText("Saved npc/4.").waitFor();
      assert.deepEqual(await branchesOf(), [[16, "absent"], [0, "place"]]);
      await section.getByText("otherwise", { exact: true }).waitFor({ timeout: MINUTE });
      // The second-to-last branch can't move down; the first can't move up.
      const downs = section.getByRole("button", { name: "Move down" });
      assert.deepEqual([await downs.nth(0).isDisabled(), await downs.nth(1).isDisabled()], [true, true]);
      assert.equal(await section.getByRole("button", { name: "Move up" }).first().isDisabled(), true);
      await section.getByRole("button", { name: "Revert to retail" }).click();
      await page.getByText("object: branches back to retail").waitFor({ timeout: MINUTE });
      assert.deepEqual(await branchesOf(), [[0, "place"]]);
      await call(page, "project_create", { name: "World edits after branches" });
    });
  });

  test("the actor list and inspector: a retail actor taken out (undone and redone, the step before kept) and put back, turned with a button, and the budgets", async () => {
    await withPage(session, "world-edit-actors", [], async (page) => {
      await openProject(page);
      await freshProject(page, "Actors");
      const list = page.getByRole("navigation", { name: "Actors" });
      await list.getByRole("heading", { name: "Actors · npc/4" }).waitFor();
      assert.deepEqual(await list.getByRole("list").getByRole("button").allTextContents(), ["00 Knightparty", "01 Babyparty", "02 object", "03 object", "04 object"]);
      await list.getByRole("button", { name: /^03 / }).click();
      const inspector = page.getByRole("complementary", { name: "Actor inspector" });
      await inspector.getByText("actor 03 · npc/4 · static object").waitFor();
      // This image's people have no walk words: no path is asked for.
      await inspector.getByRole("region", { name: "How object walks" }).getByText("object stands still at the spot above.").waitFor();
      const budgets = inspector.getByRole("region", { name: "Budgets" });
      await budgets.getByText("Character slots").waitFor();
      await budgets.getByText(/^\d+ \/ 80$/).waitFor();
      // This image's people are objects of no drawing slot: no crowd to count.
      assert.equal(await budgets.getByText("Drawn at once").count(), 0);
      await budgets.getByText("Chunk mesh").waitFor();
      await screenshot(page, "world-edit-actor-inspector");
      await inspector.scrollIntoViewIfNeeded();
      await walkAtWidths(page, "world-edit-actor-panels", [".we-body", ".we-tools", ".we-inspector", ".we-actors"]);
      await resizeTo(page, 1280, 860);

      // Turned with the button: one move entry, saved by itself.
      await inspector.getByRole("button", { name: "Turn 45° clockwise" }).click();
      await page.getByRole("button", { name: "1 edit" }).waitFor();
      await autosaved(page);
      const moved = (await call(page, "world_roster", { id: 2 })).moved.filter((m) => m.slot === 3);
      assert.deepEqual(moved.map((m) => m.place.dir), [1536]);
      await inspector.getByText("Moved", { exact: true }).waitFor();
      await inspector.getByRole("button", { name: "Revert" }).click();
      await page.waitForFunction(() => document.querySelector(".save-state")?.textContent !== "Autosaved");
      await autosaved(page);
      assert.deepEqual((await call(page, "world_roster", { id: 2 })).moved.filter((m) => m.slot === 3), []);

      // Taken out of the game: a step of the undo, which keeps the step before it; undone, redone, then put back.
      await inspector.getByRole("button", { name: "Remove from game" }).click();
      await page.getByText("Took object out of the game").waitFor({ timeout: MINUTE });
      assert.deepEqual((await call(page, "world_roster", { id: 2 })).removed, [3]);
      await undoOffers(page, "Took object out of the game");
      await page.getByRole("button", { name: /^Undo/ }).click();
      await page.getByText("Undone: Took object out of the game", { exact: true }).waitFor({ timeout: MINUTE });
      assert.deepEqual((await call(page, "world_roster", { id: 2 })).removed, []);
      await undoOffers(page, "object back to retail");
      await page.getByRole("button", { name: /^Redo/ }).click();
      await page.getByText("Redone: Took object out of the game", { exact: true }).waitFor({ timeout: MINUTE });
      assert.deepEqual((await call(page, "world_roster", { id: 2 })).removed, [3]);
      await inspector.getByRole("heading", { name: "Taken out of the game" }).waitFor({ timeout: MINUTE });
      await inspector.getByRole("button", { name: "Put object back" }).click();
      await page.getByText("Put object back").last().waitFor({ timeout: MINUTE });
      await inspector.getByRole("heading", { name: "Blank slate" }).waitFor({ timeout: MINUTE });
      assert.deepEqual((await call(page, "world_roster", { id: 2 })).removed, []);
      await call(page, "project_create", { name: "World edits after actors" });
    });
  });

  test("Chunk geometry: a new area from this chunk, and this chunk's story taken out and put back", async () => {
    await withPage(session, "world-edit-areas", [], async (page) => {
      await openProject(page);
      await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=2`);
      await drawn(page);
      const menu = page.getByRole("menu", { name: "Chunk geometry" });
      await page.getByRole("button", { name: "Chunk geometry" }).click();
      // No test image's base holds a variant table: the entry says why, and no chip shows.
      const info = await call(page, "variants_get", { chunk: 2 });
      assert.deepEqual([info.supported, info.this, info.variants], [false, null, []]);
      const variant = menu.getByRole("menuitem", { name: /^New variant of this chunk…/ });
      assert.equal(await variant.isDisabled(), true);
      assert.equal(await variant.getAttribute("title"), "Needs a Brimvale 1.2 base");
      assert.equal(await variant.locator(".we-menu-note").textContent(), "Needs a Brimvale 1.2 base");
      assert.equal(await page.getByRole("button", { name: /variants?$|^while 0x/ }).count(), 0);
      for (const width of [1024, 1280]) {
        await resizeTo(page, width, 860);
        await screenshot(page, `world-edit-geometry-menu-${width}`);
      }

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
      const onNew = menu.getByRole("menuitem", { name: /^New variant of this chunk…/ });
      assert.equal(await onNew.getAttribute("title"), "A new area has no variants");
      assert.equal(await onNew.locator(".we-menu-note").count(), 0, "a new area carries no base note");
      for (const width of [1024, 1280]) {
        await resizeTo(page, width, 860);
        await screenshot(page, `world-edit-new-area-menu-${width}`);
      }
      await page.keyboard.press("Escape");
      // The breadcrumb of a new area selects no chunk on the World map.
      await page.getByRole("button", { name: "World map" }).click();
      await waitRoute(page, "/p/world");
    });
  });

  test("the Groups picture labels each draw group with polygons by its index at its centre", async () => {
    await withPage(session, "world-edit-group-labels", [], async (page) => {
      // An interior of the world image with draw groups, framed to its polygons.
      await openFromWelcome(session, page, session.discs["world"]);
      await waitRoute(page, "/p/overview");
      await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=326`);
      await drawn(page);
      assert.equal(await page.getByRole("radio", { name: "Groups" }).getAttribute("aria-checked"), "true", "the Groups picture starts");
      await page.getByRole("status").filter({ hasText: /^Rendering chunk/ }).waitFor({ state: "detached", timeout: MINUTE });
      for (const layer of ["Collision", "Actors", "Triggers"]) {
        const box = page.getByRole("checkbox", { name: new RegExp(`^${layer}`) });
        if (!(await box.isChecked())) continue;
        const before = Number(await page.locator(".we-canvas").getAttribute("data-drawn"));
        await box.uncheck();
        await page.waitForFunction((n) => Number(document.querySelector(".we-canvas").dataset.drawn) > n, before, { timeout: MINUTE });
      }
      const mesh = await call(page, "world_mesh", { id: 326 });
      const groups = mesh.groups.filter((g) => g.count > 0);
      assert.ok(groups.length > 0, "the interior has draw groups");
      // The page's frame of an interior: its polygons' square, a tenth wider, in 64-unit steps.
      const [x0, z0, x1, z1] = mesh.bbox;
      const span = Math.min(4096, Math.max(512, Math.ceil((Math.max(x1 - x0, z1 - z0) * 1.1) / 64) * 64));
      const left = Math.min(2048 - span, Math.max(-2048, Math.round((x0 + x1) / 2 / 32) * 32 - span / 2));
      const top = Math.max(-2048 + span, Math.min(2048, Math.round((z0 + z1) / 2 / 32) * 32 + span / 2));
      const at = (x, z) => [10 + ((x - left) * 640) / span, 30 + ((top - z) * 640) / span];
      // The group lines are fully saturated; only the labels' white text is grey-white.
      const whites = await page.evaluate(
        (points) =>
          points.map(([x, y]) => {
            const d = document.querySelector(".we-canvas").getContext("2d").getImageData(Math.round(x) - 8, Math.round(y) - 7, 16, 14).data;
            let n = 0;
            for (let i = 0; i < d.length; i += 4) if (Math.min(d[i], d[i + 1], d[i + 2]) >= 150 && Math.max(d[i], d[i + 1], d[i + 2]) - Math.min(d[i], d[i + 1], d[i + 2]) <= 40) n++;
            return n;
          }),
        groups.map((g) => at(g.centre[0], g.centre[2])),
      );
      groups.forEach((g, i) => assert.ok(whites[i] >= 3, `group ${g.index}'s label at its centre (${whites[i]} white pixels)`));
      await screenshot(page, "world-edit-group-labels");
    });
  });

  test("trigger marks: round icons in the kind colour, and a talk record's box only while it is hovered", async () => {
    await withPage(session, "world-edit-trigger-marks", [], async (page) => {
      await openProject(page);
      // The address zooms to the talk record at (600, -600): a third of the chunk, so it sits in the map's middle.
      await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=2&x=600&z=-600`);
      await drawn(page);
      await page.waitForFunction(() => document.querySelector('button[aria-label="Zoom out"]')?.disabled === false, null, { timeout: MINUTE });
      const redraw = async (act) => {
        const before = Number(await page.locator(".we-canvas").getAttribute("data-drawn"));
        await act();
        await page.waitForFunction((n) => Number(document.querySelector(".we-canvas").dataset.drawn) > n, before, { timeout: MINUTE });
      };
      await redraw(() => page.getByRole("checkbox", { name: /^Mesh/ }).uncheck());
      const read = (points) =>
        page.evaluate((points) => {
          const c = document.querySelector(".we-canvas").getContext("2d");
          return points.map(([x, y]) => Array.from(c.getImageData(x, y, 1, 1).data));
        }, points);
      // The record lies at (330, 350): its box reaches 15 pixels out, its icon 8.
      const icon = [326, 346];
      const inBox = [[341, 335], [341, 360], [330, 362], [322, 362]];
      const [fill, ...idle] = await read([icon, ...inBox]);
      assert.ok(Math.abs(fill[0] - 0xfb) <= 3 && Math.abs(fill[1] - 0xbf) <= 3 && Math.abs(fill[2] - 0x24) <= 3, `the talk icon is amber: ${fill}`);
      await redraw(() => page.getByRole("checkbox", { name: /^Triggers/ }).uncheck());
      const bare = await read(inBox);
      await redraw(() => page.getByRole("checkbox", { name: /^Triggers/ }).check());
      // Where nothing else of the layer lies, the record adds nothing until hovered.
      const clear = inBox.map((_, i) => i).filter((i) => idle[i].every((v, j) => v === bare[i][j]));
      assert.ok(clear.length > 0, `the talk record's box is not drawn while it is not hovered: ${JSON.stringify(idle)} against ${JSON.stringify(bare)}`);
      await page.locator(".we-canvas").evaluate((c) => c.scrollIntoView({ block: "start" }));
      const box = await page.locator(".we-canvas").boundingBox();
      await redraw(() => page.mouse.move(...onMap(box, 330, 350)));
      await page.getByRole("tooltip").filter({ hasText: /^Talk · wakes/ }).waitFor({ timeout: MINUTE });
      const lit = await read(inBox);
      for (const i of clear) {
        assert.ok(lit[i][0] - bare[i][0] >= 40 && Math.abs(lit[i][2] - bare[i][2]) <= 20, `the hovered talk record's box tints ${inBox[i]} amber: ${lit[i]} over ${bare[i]}`);
      }
      await screenshot(page, "world-edit-trigger-hovered");
      await page.mouse.move(...onMap(box, 5, 5));
      await page.getByRole("tooltip").waitFor({ state: "detached", timeout: MINUTE });
      // The icons by name, for the keyboard: the talk record's selects it, as a press on its icon does.
      const talk = page.getByRole("list", { name: "Trigger marks" }).getByRole("button", { name: /^Talk trigger at D\+0x[0-9a-f]{4}$/i }).first();
      assert.equal(await talk.getAttribute("aria-pressed"), "false");
      await talk.focus();
      await page.keyboard.press("Enter");
      await page.waitForFunction((name) => [...document.querySelectorAll('ul[aria-label="Trigger marks"] button')].some((b) => b.textContent === name && b.getAttribute("aria-pressed") === "true"), await talk.textContent(), { timeout: MINUTE });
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
      // Moved: the head's badge, and Revert.
      await inspector.getByText("Moved", { exact: true }).waitFor();
      await inspector.getByRole("button", { name: "Revert" }).waitFor();
      await inspector.getByRole("heading", { name: "When it fires" }).waitFor();
      await screenshot(page, "world-edit-trigger-inspector");
      await inspector.getByRole("button", { name: "Remove from game" }).click();
      await inspector.getByRole("heading", { name: "Taken out of the game" }).waitFor();
      assert.equal(await inspector.getByRole("button", { name: "Revert" }).count(), 0, "no Revert on a taken-out record");
      await page.waitForFunction(() => document.querySelector(".save-state")?.textContent !== "Autosaved");
      await autosaved(page);
      assert.deepEqual(await movedOf(), [[28672, 28672]]);
      await inspector.getByRole("button", { name: "Put back" }).click();
      await page.waitForFunction(() => document.querySelector(".save-state")?.textContent !== "Autosaved");
      await autosaved(page);
      assert.deepEqual(await movedOf(), []);
      await inspector.getByRole("heading", { name: "Blank slate" }).waitFor();
      assert.equal(await inspector.getByRole("button", { name: "Revert" }).count(), 0, "no Revert at the retail place");
      // The edits list names the moves by the record.
      await page.getByRole("button", { name: /^\d+ edits?$/ }).click();
      await page.getByRole("menu", { name: "Edits vs retail" }).getByRole("menuitem", { name: /^Door → chunk \d+ put back/ }).waitFor();
      await page.keyboard.press("Escape");
    });
  });
});
