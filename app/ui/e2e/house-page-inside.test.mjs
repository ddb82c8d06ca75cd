// The House workbench's inside mode walked from the side bar on the
// usa-house image: an inner wall drawn by a drag and turned into a doorway
// by a click, a storey added outside and stairs put up inside, someone put
// in a room and moved, refusals told as notices, Walk it sent once, the room's name, the
// inside scale, the cellar and its outline, the tools by key, undo, Escape
// and Delete; and in a plain browser, what needs the desktop says why.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callOk as call, openFromWelcome, useEditorSession, waitRoute, walkAtWidths, withPage, playsGame } from "./harness.mjs";

import { clearNotices, dragPoints, halfPoint, insidePixel, modulePoint, notice } from "./house-helpers.mjs";

const session = useEditorSession();
const MINUTE = 60000;

const clickHalf = async (page, hx, hz) => {
  const p = await halfPoint(page, hx, hz);
  await page.mouse.click(p.x, p.y);
};
const pressed = (page, label) => page.getByRole("button", { name: label, exact: true }).getAttribute("aria-pressed");

// Its tests play the game: each holds one of the machine's game slots.
playsGame();

describe("house workbench inside", () => {
  test("from the side bar: walls, doorways, stairs, people, rooms, scale, cellar, undo", async () => {
    await withPage(session, "house-inside", ["inproc_walk"], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-house"]);
      await waitRoute(page, "/p/overview");
      if ((await call(page, "project_current", {})) === null) await call(page, "project_create", { name: "House inside" });
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Houses", exact: true }).click();
      await waitRoute(page, "/p/houses");
      await page.getByRole("button", { name: /^Blank plan/ }).click();

      // A wing along x from module (3, 3) to (8, 3): half-modules x 6..17, z 6..9.
      const a = await modulePoint(page, 3, 3), b = await modulePoint(page, 8, 3);
      await dragPoints(page, a, b);
      await page.getByRole("navigation", { name: "Navigator" }).getByRole("button", { name: "Wing 1 6 × 2 · x" }).waitFor();

      // Walk it sends the open design to the house walk and waits for it, pressed once.
      await page.waitForFunction(() => [...document.querySelectorAll("button")].some((b) => b.textContent === "Walk it" && !b.disabled), null, { timeout: MINUTE });
      await page.getByRole("button", { name: "Walk it" }).click();
      const walking = page.getByRole("button", { name: "Walking…" });
      await walking.waitFor();
      assert.equal(await walking.isDisabled(), true);
      assert.equal(await walking.getAttribute("title"), "The walk is starting.");
      const sent = await page.evaluate(() => window.__tw.calls("inproc_walk"));
      assert.equal(sent.length, 1);
      assert.deepEqual(sent[0].design.wings, [{ at: [3, 3], length: 6, along: "x" }]);

      // Inside: the tools change, and there is no inside yet.
      await page.getByRole("radio", { name: "Inside" }).click();
      await page.locator("canvas.house-inside-plan").waitFor();
      await page.getByText("No inside yet", { exact: true }).waitFor();
      for (const tool of ["Select V", "Rooms I", "Stairs S", "Furniture F", "People N", "Erase X"]) await page.getByRole("button", { name: tool, exact: true }).waitFor();
      assert.equal(await page.getByRole("button", { name: "Wing W", exact: true }).count(), 0);
      const furniture = page.getByRole("button", { name: "Furniture F", exact: true });
      if (await furniture.isDisabled()) assert.match(await furniture.getAttribute("title"), /^The furniture (couldn't be read from the disc\. |can't be cut: )|^The disc's Interiors hold no furniture\.$/);
      await walkAtWidths(page, "house-inside-empty", [".house-inspector", ".house-nav"]);

      // Rooms by key: a drag along the grid line x = 12 across the wing parts it in two.
      await page.locator(".house-nav h3").first().click();
      await page.keyboard.press("i");
      assert.equal(await pressed(page, "Rooms I"), "true");
      await page.getByText("Drag along grid lines to draw an inner wall · click a wall for a doorway, again to close it").waitFor();
      await dragPoints(page, await halfPoint(page, 12, 6), await halfPoint(page, 12, 10));
      const nav = page.getByRole("navigation", { name: "Navigator" });
      await nav.getByRole("button", { name: "1 The ground floor · 2 rooms" }).waitFor();
      await nav.getByRole("button", { name: "Room 1 · 4.5 × 3" }).waitFor();
      await nav.getByRole("button", { name: "Room 2 · 4.5 × 3" }).waitFor();
      await page.getByText("The ground floor · 2 rooms · 0 doorways · 1.5×").waitFor();
      assert.equal(await page.getByText("No inside yet", { exact: true }).count(), 0);
      // A click on the wall makes a doorway; another closes it; a third opens it again.
      await clickHalf(page, 12, 7.5);
      await page.getByText("The ground floor · 2 rooms · 1 doorway · 1.5×").waitFor();
      await clickHalf(page, 12, 7.5);
      await page.getByText("The ground floor · 2 rooms · 0 doorways · 1.5×").waitFor();
      await clickHalf(page, 12, 7.5);
      await page.getByText("The ground floor · 2 rooms · 1 doorway · 1.5×").waitFor();

      // Stairs on a one-storey house are refused; with a second storey they go up.
      await page.keyboard.press("s");
      await page.getByText("No storey above or below").waitFor();
      await clickHalf(page, 8.5, 7.5);
      await notice(page, "The stairs won't go there").waitFor();
      await page.getByText("There's no storey above it.").first().waitFor();
      await page.getByRole("radio", { name: "Outside" }).click();
      await page.getByRole("button", { name: "More storeys" }).click();
      // An inside tool's key switches to inside mode with that tool.
      await page.locator(".house-nav h3").first().click();
      await page.keyboard.press("s");
      assert.equal(await page.locator(".house-page").getAttribute("data-mode"), "inside");
      assert.equal(await pressed(page, "Stairs S"), "true");
      await page.getByRole("button", { name: "Stairs S", exact: true }).click();
      await page.getByText("Up to the upper floor").waitFor();
      // R turns the rise.
      await page.getByRole("button", { name: "Rises ↑ north" }).waitFor();
      await page.keyboard.press("r");
      await page.getByRole("button", { name: "Rises → east" }).waitFor();
      await page.keyboard.press("r");
      await page.keyboard.press("r");
      await page.keyboard.press("r");
      await clickHalf(page, 8.5, 7.5);
      const stairs = page.getByRole("region", { name: "Stairs" });
      await stairs.getByText("The ground floor, Room 1").waitFor();
      await stairs.getByText("The upper floor, Room").waitFor();
      // A lock on the stairs takes a free flag and opens with the story.
      await stairs.getByText("Lock the stairs", { exact: true }).click();
      assert.match(await stairs.getByRole("textbox", { name: "Opens with flag" }).inputValue(), /^0x[0-9A-F]{3}$/);
      // 0x0F8 never sets: the check names the stairs on both their storeys (below).
      await stairs.getByRole("textbox", { name: "Opens with flag" }).fill("0x0F8");
      await stairs.getByRole("textbox", { name: "Opens with flag" }).press("Enter");
      await stairs.getByText("Stepping into the stairs, the Knight is told it's locked until the story sets the flag; then it works as any door. Leaving is never locked.").waitFor();
      // The storey buttons step through the inside's storeys.
      await page.getByRole("button", { name: "Storey above" }).click();
      await page.getByText("The upper floor 2/2").waitFor();
      assert.equal(await page.getByRole("button", { name: "Storey above" }).isDisabled(), true);
      await page.getByRole("button", { name: "Storey below" }).click();
      await page.getByText("The ground floor 1/2").waitFor();
      // Another stair over it is refused.
      await clickHalf(page, 8.5, 8.5);
      await notice(page, "The stairs won't go there").waitFor();
      await page.getByText("Another stair is there.").first().waitFor();
      await clearNotices(page);

      // People (N): someone in room 2, refused on the stairs' way; Select drags them.
      await page.keyboard.press("n");
      await clickHalf(page, 15.5, 7.5);
      const resident = page.getByRole("region", { name: "Resident" });
      await resident.getByRole("heading", { name: "Meg" }).waitFor();
      await resident.getByText("The ground floor, Room 2").waitFor();
      await clickHalf(page, 8.5, 6.5);
      await notice(page, "They won't stand there").waitFor();
      await page.getByText("They'd stand in the way of the stairs.").first().waitFor();
      await resident.getByRole("button", { name: "Turn an eighth" }).click();
      await resident.getByText("south-west").waitFor();
      // With no line the check names Meg's module, and the plan marks it in red on her storey only.
      const plan = page.locator("canvas.house-inside-plan");
      const red = ([r, g, b]) => r > 200 && g < 110 && b < 110;
      await resident.getByRole("textbox", { name: "Line" }).fill("");
      await resident.getByRole("textbox", { name: "Name" }).click();
      await page.getByText("Meg needs a line to say.").first().waitFor();
      // Meg's module and the stairs' (their lock's flag never sets).
      await page.waitForFunction(() => document.querySelector("canvas.house-inside-plan")?.dataset.problems === "2", null, { timeout: MINUTE });
      // Meg stands in module (7, 3): its mark runs just inside the module's west edge, half-module x 14.
      const u = Number(await plan.getAttribute("data-module"));
      assert.ok(red(await insidePixel(page, 14 + 2 / u, 7)), "the west edge of Meg's module is red");
      assert.ok(!red(await insidePixel(page, 14 - 4 / u, 7)), "the module beside it is not");
      await page.getByRole("button", { name: "Storey above" }).click();
      // Upstairs only the stairs' top is marked.
      await page.getByText("The upper floor 2/2").waitFor();
      await page.waitForFunction(() => document.querySelector("canvas.house-inside-plan")?.dataset.problems === "1", null, { timeout: MINUTE });
      assert.ok(!red(await insidePixel(page, 14 + 2 / u, 7)), "Meg's module upstairs has no mark");
      await page.getByRole("button", { name: "Storey below" }).click();
      await page.getByText("The ground floor 1/2").waitFor();
      await resident.getByRole("heading", { name: "Meg" }).waitFor();
      await resident.getByRole("textbox", { name: "Line" }).fill("<b>Hi</b> there");
      await resident.getByRole("textbox", { name: "Name" }).click();
      await page.waitForFunction(() => document.querySelector("canvas.house-inside-plan")?.dataset.problems === "1", null, { timeout: MINUTE });
      await resident.getByRole("textbox", { name: "Name" }).click();
      assert.equal(await page.locator(".house-inspector b").count(), 0, "a line stays text");
      // Route stops: two clicks on the floor, then Done; hovering the resident names them.
      await resident.getByRole("button", { name: "Add stops" }).click();
      await page.getByText("Click the floor for each stop, in order · they walk there and back the same way, over and over").waitFor();
      await clickHalf(page, 16.5, 8.5);
      await clickHalf(page, 14.5, 6.5);
      await resident.getByText("2/6").waitFor();
      await resident.getByRole("button", { name: "Done" }).click();
      const meg = await halfPoint(page, 15.5, 7.5);
      await page.mouse.move(meg.x, meg.y);
      await page.getByText(/ · Meg · npc\/6 actor 5 · walks 2 stops$/).waitFor();
      await clearNotices(page);
      await walkAtWidths(page, "house-inside-rooms", [".house-inspector", ".house-nav"]);

      // Escape clears the selection, Delete removes what is selected, Ctrl+Z brings it back.
      await page.locator(".house-nav h3").first().click();
      await page.keyboard.press("v");
      await clickHalf(page, 15.5, 7.5);
      await resident.waitFor();
      await page.keyboard.press("Escape");
      await resident.waitFor({ state: "detached" });
      await clickHalf(page, 15.5, 7.5);
      await page.keyboard.press("Delete");
      await resident.waitFor({ state: "detached" });
      await page.getByText("No one lives here yet: the People tool (N) puts someone in a room.").waitFor();
      await page.keyboard.press("Control+z");
      await page.getByRole("group", { name: "Residents" }).getByRole("button", { name: /^Meg · The ground floor/ }).waitFor();

      // A room by Select: its name, its tint.
      await clickHalf(page, 7.5, 8.5);
      const room = page.getByRole("region", { name: "Room" });
      await room.getByText("4.5 × 3 inside").waitFor();
      await room.getByRole("textbox", { name: "Name" }).fill("  Kitchen ");
      await room.getByRole("textbox", { name: "Name" }).press("Enter");
      await nav.getByRole("button", { name: "Kitchen · 4.5 × 3" }).waitFor();
      await room.getByRole("radio", { name: "Warm" }).click();
      assert.equal(await room.getByRole("radio", { name: "Warm" }).getAttribute("aria-checked"), "true");

      // The inside scale: 2× makes a module 8 inside cells and the rooms larger.
      await page.getByRole("region", { name: "Inside" }).getByRole("combobox", { name: "Inside scale" }).selectOption("200");
      await page.getByText("1 module = 8 inside cells at 2×").waitFor();
      await nav.getByRole("button", { name: "Kitchen · 6 × 4" }).waitFor();

      // Erase (X) takes one wall away: the two rooms become one, named as the kitchen was.
      await page.locator(".house-nav h3").first().click();
      await page.keyboard.press("x");
      await clickHalf(page, 12, 6.5);
      await nav.getByRole("button", { name: "1 The ground floor · 1 room" }).waitFor();
      await nav.getByRole("button", { name: "Kitchen · 12 × 4" }).waitFor();

            // The cellar: one rectangle under the house, its own storey, with an outline tool.
      await page.getByRole("region", { name: "Inside" }).getByText("Cellar", { exact: true }).click();
      assert.equal(await page.getByRole("region", { name: "Inside" }).getByRole("switch", { name: "Cellar" }).isChecked(), true);
      const cellar = nav.getByRole("button", { name: "−1 The cellar · 1 room" });
      await cellar.click();
      await page.keyboard.press("i");
      await page.getByRole("radiogroup", { name: "Rooms tool" }).getByRole("radio", { name: "Outline" }).click();
      await page.getByText("Drag over modules to add to the cellar's outline, up to 8 × 8 · Erase takes a rectangle away").waitFor();
      await page.getByRole("radiogroup", { name: "Rooms tool" }).getByRole("radio", { name: "Hatch" }).click();
      await clickHalf(page, 4.5, 4.5);
      await notice(page, "The hatch stands on the plot").waitFor();
      await clearNotices(page);
      await walkAtWidths(page, "house-inside-cellar", [".house-inspector", ".house-nav"]);

      // The inside goes as a whole, in one undo step.
      await page.getByRole("button", { name: "Remove the inside" }).click();
      await page.getByText("No inside yet", { exact: true }).waitFor();
      await page.keyboard.press("Control+z");
      await nav.getByRole("button", { name: /^−1 The cellar/ }).waitFor();

      // An outside tool's key goes back outside with that tool; the radio goes back inside with Select.
      await page.locator(".house-nav h3").first().click();
      await page.keyboard.press("w");
      assert.equal(await pressed(page, "Wing W"), "true");
      await page.getByRole("radio", { name: "Inside" }).click();
      assert.equal(await pressed(page, "Select V"), "true");
      await page.getByRole("radio", { name: "Outside" }).click();
      assert.equal(await pressed(page, "Select V"), "true");
      await page.getByRole("button", { name: "Wing W", exact: true }).waitFor();
    });
  });

  test("in a plain browser, furniture, templates and character pictures say they need the desktop app", async () => {
    await withPage(session, "house-inside-preview", [], async (page) => {
      const plain = new URL(session.editor.address);
      plain.search = "";
      await page.goto(`${plain.href.replace(/#.*$/, "")}#/p/houses?new`);
      await page.locator(".house-card").filter({ has: page.getByText("Cottage", { exact: true }) }).click();
      await page.getByRole("radio", { name: "Inside" }).click();
      const furniture = page.getByRole("button", { name: "Furniture F", exact: true });
      assert.equal(await furniture.isDisabled(), true);
      assert.equal(await furniture.getAttribute("title"), "The furniture is cut from your disc's Interiors in the desktop app.");
      await page.getByRole("radio", { name: "3D" }).click();
      await page.getByRole("heading", { name: "3D needs the desktop app" }).waitFor();
      await page.getByRole("radio", { name: "Plan" }).click();
      // The character picker draws no pictures without the desktop app, and says so.
      await page.keyboard.press("n");
      const who = page.getByRole("button", { name: "Who the tool puts down", exact: true });
      assert.equal(await who.locator(".house-who-thumb").getAttribute("title"), "Pictures of the characters need the desktop app.");
      await page.keyboard.press("v");
      const plan = page.locator("canvas.house-inside-plan");
      const box = await plan.boundingBox();
      // The first room of the ground floor, wherever the cottage stands.
      const rooms = page.getByRole("navigation", { name: "Navigator" }).locator(".house-subrow");
      await rooms.first().click();
      const room = page.getByRole("region", { name: "Room" });
      await room.waitFor();
      assert.equal(await room.getByText("The finishes are cut from your disc in the desktop app.").count(), 2, "floor and walls say why they are empty");
      await room.getByRole("button", { name: "Furnishes the room, largest piece first" }).click();
      await page.getByRole("menuitem").first().click();
      await notice(page, "Templates furnish the room in the desktop app").waitFor();
      assert.ok(box.width > 0);
      await walkAtWidths(page, "house-inside-preview", [".house-inspector", ".house-nav"]);
    });
  });
});
