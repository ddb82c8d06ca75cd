// Walks on the World editor page on `tarnwick --headless` with the usa-edit
// image and a project: an actor of chunk 2 (npc/4) that stands still is given
// a walk with the Walk tool, its leg re-aimed by dragging the leg's dot, the
// loop closed and the walk saved into its ladder branch; the inspector then
// reads the saved walk; an edited walk is not dropped unasked when another
// actor is chosen; the layout at 1024 and 1280 px.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callOk as call, openFromWelcome, screenshot, useEditorSession, waitRoute, walkAtWidths, withPage, onMap, resizeTo } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

// The map's geometry: the whole chunk, 4096 units over 640 pixels from (10, 30).
const toMap = (x, z) => [10 + (x + 2048) / 6.4, 30 + (2048 - z) / 6.4];

async function openProject(page) {
  await openFromWelcome(session, page, session.discs["usa-edit"]);
  await waitRoute(page, "/p/overview");
  if (!(await call(page, "project_current", {}))) await call(page, "project_create", { name: "World walks" });
  await page.reload();
  await waitRoute(page, "/p/overview");
}

async function drawn(page) {
  await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });
}

/** Waits until a field holds a value. */
async function valueIs(page, locator, value) {
  await page.waitForFunction(([el, v]) => el.value === v, [await locator.elementHandle(), value], { timeout: MINUTE });
}

// The branch's place in the pack moves when its walk grows: the branch is found by its order.
const walkOf = async (page, slot, index) => (await call(page, "world_roster", { id: 2 })).actors.find((a) => a.slot === slot).branches[index].walk;

describe("walks on the World editor", () => {
  test("a walk drawn with the Walk tool, re-aimed, looped and saved; an edited walk is kept until the user drops it", async () => {
    await withPage(session, "world-edit-walks", [], async (page) => {
      await openProject(page);
      // A window roomy enough for the map at its own size: clicks land on the unit they aim at.
      await resizeTo(page, 1600, 1000);
      await page.getByRole("navigation").getByRole("link", { name: "World map" }).click();
      await waitRoute(page, "/p/world");
      await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=2`);
      await drawn(page);
      const roster = await call(page, "world_roster", { id: 2 });
      const walkers = roster.actors.filter((a) => a.branches[0]?.body.kind === "place" && !a.party && a.slot >= 2);
      assert.ok(walkers.length >= 2, "chunk 2 has two actors that stand");
      const actor = walkers[0];
      const other = walkers[1];
      // Named as the page names them; chosen from the Actors list by their slot.
      const nameOf = (a) => a.speaker ?? (a.object ? "object" : `actor ${String(a.slot).padStart(2, "0")}`);
      const name = nameOf(actor);
      const otherName = nameOf(other);
      const list = page.getByRole("navigation", { name: "Actors" });
      const pick = (a) => list.getByRole("button", { name: new RegExp(`^${String(a.slot).padStart(2, "0")} `) }).click();
      const branch = actor.branches[0];
      const start = branch.body;
      const inspector = page.getByRole("complementary", { name: "Actor inspector" });
      await pick(actor);

      // The layer list counts the actors that walk; this one stands still.
      await page.getByRole("checkbox", { name: /^All walk paths/ }).waitFor();
      const section = inspector.getByRole("region", { name: `How ${name} walks` });
      await section.getByText(new RegExp(`^${name} (stands still|doesn't move) at|from the spot above`)).waitFor({ timeout: MINUTE });
      await section.getByRole("button", { name: "+ Walk" }).waitFor();

      // The Walk tool: a click 320 units along z (away from the chunk's edge) adds a head word and 80 steps at speed 4.
      await page.locator(".we-canvas").focus();
      await page.keyboard.press("w");
      const tools = page.getByRole("radiogroup", { name: "Tools" });
      assert.equal(await tools.getByRole("radio", { name: /^Walk/ }).getAttribute("aria-checked"), "true");
      await page.getByText(`Click the ground to start ${name}'s waypoints, or right-click in 3D: Add waypoint here. Click another actor to switch.`).waitFor();
      const dz = start.z > 0 ? -320 : 320;
      const dx = start.x > 0 ? -320 : 320;
      const box = await page.locator(".we-canvas").boundingBox();
      const [px, py] = toMap(start.x, start.z + dz);
      await page.mouse.click(...onMap(box, px, py));
      const editor = inspector.getByRole("region", { name: `Edit ${name}'s walk` });
      await editor.waitFor();
      const rows = await editor.locator(".we-walk-row").count();
      const last = rows;
      assert.equal(await editor.getByRole("combobox", { name: `Row ${last} kind` }).inputValue(), "walk");
      assert.equal(await editor.getByRole("spinbutton", { name: `Row ${last} steps` }).inputValue(), "80");
      assert.equal(await editor.getByRole("combobox", { name: `Row ${last - 1} facing` }).inputValue(), dz > 0 ? "0" : "4");
      // The walk is drawn in amber on the map, half-way along its leg.
      const mid = toMap(start.x, start.z + dz / 2);
      await page.waitForFunction(
        ([x, y]) => {
          const [r, g, b] = document.querySelector(".we-canvas").getContext("2d").getImageData(x, y, 1, 1).data;
          return Math.abs(r - 0xe8) <= 40 && Math.abs(g - 0xa2) <= 40 && Math.abs(b - 0x4a) <= 40;
        },
        [Math.floor(mid[0]), Math.floor(mid[1])],
        { timeout: MINUTE },
      );
      await screenshot(page, "world-edit-walk-drawn");

      // The leg's dot is named on hover and in the keyboard's list of handles.
      const [hx, hy] = toMap(start.x, start.z + dz);
      const [tx, ty] = toMap(start.x + dx, start.z);
      await page.mouse.move(...onMap(box, hx, hy));
      const legName = "End of leg 1: drag to re-aim it";
      await page.waitForFunction((n) => document.querySelector(".we-canvas")?.getAttribute("title") === n, legName, { timeout: MINUTE });
      const handle = page.getByRole("list", { name: "Walk leg handles" }).getByRole("button", { name: legName, exact: true });
      assert.equal(await handle.count(), 1);
      // An arrow key on it moves the leg's end one walk cell (32 units, 8 steps at speed 4) further along z.
      await handle.focus();
      await page.keyboard.press(dz > 0 ? "ArrowUp" : "ArrowDown");
      await valueIs(page, editor.getByRole("spinbutton", { name: `Row ${last} steps` }), "88");
      await page.keyboard.press(dz > 0 ? "ArrowDown" : "ArrowUp");
      await valueIs(page, editor.getByRole("spinbutton", { name: `Row ${last} steps` }), "80");

      // The leg's dot dragged to a point 320 units along x re-aims the leg there.
      await page.mouse.move(...onMap(box, hx, hy));
      await page.mouse.down();
      await page.mouse.move(...onMap(box, (hx + tx) / 2, (hy + ty) / 2), { steps: 3 });
      await page.mouse.move(...onMap(box, tx, ty), { steps: 3 });
      await page.mouse.up();
      await valueIs(page, editor.getByRole("combobox", { name: `Row ${last - 1} facing` }), String(dx > 0 ? 2 : 6));
      assert.equal(await editor.getByRole("spinbutton", { name: `Row ${last} steps` }).inputValue(), "80");

      // Close loop walks back to the spot: 80 steps the other way along x.
      await editor.getByRole("button", { name: "Close loop" }).click();
      await editor.getByText("Back to the spot, then it loops.").waitFor();
      assert.equal(await editor.getByRole("combobox", { name: "Then" }).inputValue(), "loop");
      await walkAtWidths(page, "world-edit-walk-editor", [".we-body", ".we-tools", ".we-inspector"]);

      // Saved into the branch's walk; the map reads the chunk again.
      await editor.getByRole("button", { name: "Save walk" }).click();
      await page.getByText(`${name}'s walk saved`).waitFor({ timeout: MINUTE });
      await page.getByText(/^Saved npc\/\d+\.$/).first().waitFor();
      const before = branch.walk.filter((w) => w !== 0 && w !== 0x4000);
      const headOut = 0x1000 | (dx > 0 ? 2 : 6);
      const headBack = 0x1000 | (dx > 0 ? 6 : 2);
      const saved = await walkOf(page, actor.slot, 0);
      assert.deepEqual(saved.slice(-5), [headOut, 0x2050, headBack, 0x2050, 0x4000], `saved ${saved} from ${before}`);
      const shown = inspector.getByRole("region", { name: `How ${name} walks` });
      await shown.getByRole("button", { name: "Edit walk" }).waitFor({ timeout: MINUTE });
      // The path the back end gives, or the words read as rows when it gives none.
      await shown.locator("li").filter({ hasText: /Walks 80 steps|Walk 80 steps/ }).first().waitFor({ timeout: MINUTE });
      // Once the answer is in (this image's game gives no path), the section no longer says it is working.
      await shown.getByText("Working out the walk…").waitFor({ state: "detached", timeout: MINUTE });
      await screenshot(page, "world-edit-walk-saved");

      // An edited walk is not dropped unasked when another actor is chosen.
      await shown.getByRole("button", { name: "Edit walk" }).click();
      await editor.waitFor();
      await editor.getByRole("button", { name: "Save walk" }).and(page.locator("[disabled]")).waitFor();
      await editor.getByRole("combobox", { name: "Add step" }).selectOption("wait");
      assert.equal(await editor.getByRole("button", { name: "Save walk" }).isDisabled(), false);
      await pick(other);
      const ask = page.getByRole("dialog", { name: `Discard ${name}'s unsaved walk?` });
      await ask.waitFor();
      await screenshot(page, "world-edit-walk-discard");
      await ask.getByRole("button", { name: "Keep editing" }).click();
      await editor.waitFor();
      await pick(other);
      await ask.getByRole("button", { name: "Discard" }).click();
      await inspector.getByRole("heading", { name: otherName, level: 3 }).waitFor();
      assert.equal(await editor.count(), 0);
      assert.deepEqual(await walkOf(page, actor.slot, 0), saved);

      // Back to the World map.
      await page.getByRole("button", { name: "World map" }).click();
      await waitRoute(page, "/p/world");
    });
  });
});
