// The construction kit in a 1024 × 768 window, where the World editor folds
// its tool and library columns to strips: on usa-kit a modder reaches every
// step by clicking and by the tools' keys. K on the map chooses the kit and
// shows its settings; a stock rock placed on chunk 323 is picked in Arrange
// and saved as a kit item (the pick, made with the library open, leaves the
// map where it is; the tools' strip counts it and opens the tools where its
// bar is); the kit item, chosen from its shelf with its
// cost shown in the tools, is placed on chunk 111; the image is
// built, and the built image, opened again, holds chunk 111 as the project
// staged it; its mismatch page names it as the project's build and counts
// the moved files in its table row.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callInPage, callOk as call, editChunk, onMap, openFromWelcome, resizeTo, screenshot, useEditorSession, waitForAnswer, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

const toMap = (x, z) => [10 + (x + 2048) / 6.4, 30 + (2048 - z) / 6.4];
const centre = (c) => 32 * c - 2048 + 16;

async function clickCell(page, c, r, modifiers = []) {
  const box = await page.locator(".we-canvas").boundingBox();
  const [x, y] = onMap(box, ...toMap(centre(c), centre(r)));
  for (const m of modifiers) await page.keyboard.down(m);
  await page.mouse.click(x, y);
  for (const m of modifiers) await page.keyboard.up(m);
}

async function autosaved(page) {
  await page.getByRole("status").filter({ hasText: /^Autosaved/ }).waitFor({ timeout: MINUTE });
}

/** Every control of the element is inside the window: nothing of it is cut at the window's edges. */
async function inWindow(locator, what) {
  const box = await locator.boundingBox();
  const size = await locator.page().evaluate(() => [window.innerWidth, window.innerHeight]);
  assert.ok(box && box.x >= 0 && box.y >= 0 && box.x + box.width <= size[0] + 1 && box.y + box.height <= size[1] + 1, `${what} lies in the window: ${JSON.stringify(box)}`);
}

async function bytesOf(page, cmd, args) {
  const answer = await callInPage(page, cmd, args);
  assert.ok(answer.ok, `${cmd} failed: ${JSON.stringify(answer.error)}`);
  return answer.bytes ?? answer.value;
}

describe("the construction kit at 1024 × 768", () => {
  test("a group saved as a kit item, placed on another chunk, built and read back", async () => {
    await withPage(session, "kit-small-window", [], async (page) => {
      await resizeTo(page, 1024, 768);
      await openFromWelcome(session, page, session.discs["usa-kit"]);
      await waitRoute(page, "/p/overview");
      if (!(await call(page, "project_current", {}))) await call(page, "project_create", { name: "Kit at 1024" });
      await editChunk(page, 323);

      // Both columns are strips that say what they hold.
      const toolsStrip = page.getByRole("button", { name: "Tools: Select" });
      await toolsStrip.waitFor();
      assert.equal(await page.getByRole("radiogroup", { name: "Tools" }).count(), 0, "the tool column starts folded");
      await page.getByRole("button", { name: /^Inspector/ }).waitFor();
      await screenshot(page, "kit-small-window-folded");

      // K on the map chooses the kit and shows its settings.
      await clickCell(page, 100, 20);
      await page.keyboard.press("k");
      const tools = page.getByRole("radiogroup", { name: "Tools" });
      await tools.getByRole("radio", { name: /^Construction kit/, checked: true }).waitFor();
      const modes = page.getByRole("radiogroup", { name: "Kit mode" });
      await modes.getByRole("radio", { name: "Place", checked: true }).waitFor();
      await inWindow(modes, "Kit mode");

      // The library behind its strip: a stock rock into the project, then placed.
      await page.getByRole("button", { name: "Library: kit items to place" }).click();
      const library = page.getByRole("region", { name: "Library" });
      await library.getByRole("button", { name: /^Rock (● )?chunk/ }).click();
      await page.getByText("Added “Rock”").waitFor({ timeout: MINUTE });
      await page.getByRole("button", { name: "Tools: Construction kit" }).waitFor();
      await clickCell(page, 20, 20);
      await page.getByRole("button", { name: "1 edit", exact: true }).waitFor({ timeout: MINUTE });
      await autosaved(page);

      // Arrange, ⇧-click, Save as kit item. The pick made with the library open leaves the map where it is (more
      // ⇧-clicks may follow); the tools' strip counts it, and opens the tools, where its bar is.
      await page.getByRole("button", { name: "Tools: Construction kit" }).click();
      await modes.getByRole("radio", { name: "Arrange" }).click();
      await page.getByRole("button", { name: "Library: kit items to place" }).click();
      await library.waitFor();
      await clickCell(page, 20, 20, ["Shift"]);
      await page.getByRole("button", { name: "Tools: Construction kit · 1 picked" }).click();
      const pick = page.locator(".kit-pick-bar");
      await pick.getByText("1 picked").waitFor();
      const save = page.getByRole("button", { name: "Save as kit item…" });
      await inWindow(save, "Save as kit item…");
      await save.click();
      const dialog = page.getByRole("dialog", { name: "Save as kit item" });
      assert.equal(await dialog.getByRole("textbox", { name: "Name" }).inputValue(), "Rock copy");
      await dialog.getByRole("combobox", { name: "Shelf" }).selectOption({ label: "New shelf…" });
      await dialog.getByRole("textbox", { name: "New shelf" }).fill("Farmyard");
      await screenshot(page, "kit-small-window-save-item");
      await dialog.getByRole("button", { name: "Save to library" }).click();
      await page.getByText("Saved “Rock copy” to Farmyard").waitFor({ timeout: MINUTE });
      const item = (await call(page, "kit_prefabs", {})).find((p) => p.name === "Rock copy");
      assert.ok(item, "the kit item is in the library");

      // On chunk 111: the kit item chosen from its shelf and placed.
      await editChunk(page, 111);
      await clickCell(page, 100, 20);
      await page.keyboard.press("k");
      await tools.getByRole("radio", { name: /^Construction kit/, checked: true }).waitFor();
      await page.getByRole("button", { name: "Library: kit items to place" }).click();
      await library.getByRole("heading", { name: "Farmyard" }).waitFor({ timeout: MINUTE });
      await library.getByRole("button", { name: /^Rock copy/ }).click();
      // Chosen, its cost shows in the tools (the library folds to its strip).
      await library.getByRole("button", { name: /^Rock copy/, pressed: true }).waitFor({ timeout: MINUTE });
      await page.getByRole("button", { name: "Tools: Construction kit" }).click();
      await page.getByLabel("Placement cost").filter({ hasText: /^\+\d+ polys/ }).waitFor({ timeout: MINUTE });
      await clickCell(page, 20, 100);
      await page.getByRole("button", { name: "1 edit", exact: true }).waitFor({ timeout: MINUTE });
      await autosaved(page);
      const scene = await call(page, "kit_scene", { chunk: 111 });
      assert.deepEqual(scene.map((p) => p.prefab), [item.id]);
      await screenshot(page, "kit-small-window-placed");
      const staged = await bytesOf(page, "project_file", { id: "chunk/111", retail: false });

      // Built from the Build screen.
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Build", exact: true }).click();
      await waitRoute(page, "/p/build");
      await page.getByRole("cell", { name: "chunk/111", exact: true }).waitFor({ timeout: MINUTE });
      await page.getByRole("button", { name: "Build", exact: true }).click();
      const run = await waitForAnswer(page, "build_run");
      assert.ok(run.ok, `build_run failed: ${JSON.stringify(run.error)}`);
      await page.getByText(/^Build #1 · .* built$/).waitFor({ timeout: 120000 });
      const built = (await call(page, "build_list", {})).builds.find((b) => b.number === 1);
      const project = (await call(page, "project_current", {})).name;

      // The built image, opened: its mismatch page names the build it is, counts the moved files in its row, and holds the chunk as staged.
      await openFromWelcome(session, page, built.result.bin.path);
      await waitRoute(page, "/open/mismatch");
      const row = page.getByRole("row", { name: /Hidden file table/ });
      const actual = row.getByText(/^\d+ entries · (none past the end|\d+ moved)/);
      await actual.waitFor({ timeout: MINUTE });
      await page.locator(".diagnosis").getByText(`It is build #1 “${built.label}” of the project ${project}, made from your retail disc.`, { exact: false }).waitFor();
      await screenshot(page, "kit-small-window-mismatch");
      await page.getByRole("button", { name: "Open anyway, unverified" }).click();
      await waitRoute(page, "/p/overview");
      if (!(await call(page, "project_current", {}))) await call(page, "project_create", { name: "Built kit" });
      const read = await bytesOf(page, "project_file", { id: "chunk/111", retail: true });
      assert.ok(read.length > 0);
      assert.deepEqual(read, staged, "the built image holds chunk 111 as the project staged it");
    });
  });
});
