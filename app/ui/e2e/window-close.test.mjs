// The window manager's close, as the page hears it from the shell: the World
// editor's edit still waiting for its save and the Game Data page's waiting
// commit are in the project before the page tells the shell to close; a page
// whose save is refused keeps the window open and asks.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callOk, openFromWelcome, screenshot, useEditorSession, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const centre = (c) => 32 * c - 2048 + 16;

/** The shell's close request for the main window, as the window manager's close sends it. */
async function closeFromWindowManager(page) {
  const heard = await page.evaluate(() => window.__tw.hear("tw://window-close-requested", "main"));
  assert.ok(heard > 0, "the page has no socket to hear the request on");
}

/** Waits for the page's answer to the close request: "close" or "keepOpen". */
async function answerOf(page) {
  const handle = await page.waitForFunction(
    () => (window.__tw.asked("shell:window_close") > 0 ? "close" : window.__tw.asked("shell:window_keep_open") > 0 ? "keepOpen" : null),
    null,
    { timeout: MINUTE },
  );
  return handle.jsonValue();
}

/** The calls the page made before it answered, by name. */
const callsBeforeClose = (page) =>
  page.evaluate(() => {
    const names = [];
    for (const cmd of ["edits_place_stage", "edits_trigger_stage"]) if (window.__tw.asked(cmd) > 0) names.push(cmd);
    return names;
  });

/** The Game Data page of a project on the tables image, item 3 chosen; answers its inspector. */
async function itemThree(page) {
  await openFromWelcome(session, page, session.discs["usa-tables"]);
  await waitRoute(page, "/p/overview");
  await page.goto(`${session.editor.address}#/p/data/items`);
  const list = page.getByRole("listbox", { name: "Items" });
  await list.getByRole("option").first().waitFor({ timeout: MINUTE });
  await list.focus();
  for (const key of ["Home", "ArrowDown", "ArrowDown"]) await page.keyboard.press(key);
  const inspector = page.getByRole("region", { name: "Item" });
  await inspector.getByText("item 3", { exact: true }).waitFor();
  return inspector;
}

describe("the window manager's close", () => {
  test("the World editor saves its waiting edit first", async () => {
    await withPage(session, "window-close-world", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-edit"]);
      await waitRoute(page, "/p/overview");
      await page.goto(`${session.editor.address}#/p/world/edit?chunk=2`);
      await page.reload();
      await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });
      // The page says it answers close requests once it listens.
      await page.waitForFunction(() => window.__tw.asked("shell:window_answers_close") > 0, null, { timeout: MINUTE });
      const before = (await callOk(page, "world_roster", { id: 2 })).moved.filter((m) => m.slot === 2);
      assert.deepEqual(before, [], "actor 02 starts where the disc has it");

      // Actor 02 nudged one cell east; the window closed before the save's quiet time ends.
      await page.getByRole("navigation", { name: "Actors" }).getByRole("button", { name: /^02 / }).click();
      await page.keyboard.press("m");
      await page.locator(".we-canvas").focus();
      await page.keyboard.press("ArrowRight");
      await page.getByRole("status").filter({ hasText: "Saving…" }).waitFor({ timeout: MINUTE });
      await closeFromWindowManager(page);
      assert.equal(await answerOf(page), "close");
      const moved = (await callOk(page, "world_roster", { id: 2 })).moved.filter((m) => m.slot === 2).map((m) => m.place);
      assert.deepEqual(moved, [{ x: centre(((100 + 2048) >> 5) + 1), h: -100, z: centre((200 + 2048) >> 5), dir: 0 }]);
      assert.deepEqual(await callsBeforeClose(page), ["edits_place_stage"]);
    });
  });

  test("the Game Data page runs its waiting commit first", async () => {
    await withPage(session, "window-close-gamedata", [], async (page) => {
      const inspector = await itemThree(page);
      await page.waitForFunction(() => window.__tw.asked("shell:window_answers_close") > 0, null, { timeout: MINUTE });

      const price = inspector.getByRole("textbox", { name: /^Price/ });
      await price.click();
      await price.fill("88");
      await price.press("Enter");
      await page.getByRole("status").filter({ hasText: "Saving…" }).waitFor({ timeout: MINUTE });
      await closeFromWindowManager(page);
      assert.equal(await answerOf(page), "close");
      const items = await callOk(page, "data_items");
      assert.equal(items.items[3].price, 88, "the waiting commit is in the project");
    });
  });

  test("a refused save keeps the window open and asks", async () => {
    await withPage(session, "window-close-unsaved", [], async (page) => {
      const inspector = await itemThree(page);
      // The item's name and description share one text: the editor refuses a new name alone.
      const name = inspector.getByRole("textbox", { name: /^Name/ });
      await name.click();
      await name.fill("Elixir");
      await name.press("Enter");
      await page.getByRole("status").filter({ hasText: "Saving…" }).waitFor({ timeout: MINUTE });
      await closeFromWindowManager(page);
      assert.equal(await answerOf(page), "keepOpen");
      const guard = page.getByRole("dialog", { name: "Some edits aren't saved" });
      await guard.waitFor({ timeout: MINUTE });
      await walkAtWidths(page, "window-close-unsaved", [".dialog"], [[800, 600], 1024, 1280]);
      await guard.getByRole("button", { name: "Stay" }).click();
      await guard.waitFor({ state: "detached", timeout: MINUTE });
      assert.equal(await page.evaluate(() => window.__tw.asked("shell:window_close")), 0);
      await screenshot(page, "window-close-stayed");
    });
  });
});
