// The Animation page walked from the side bar on the usa-models disc at 1024
// and 1280 px: toy/3's sequence 1 ([7, 8], [2, 0]) played on the canvas,
// stepped by key, edited entry by entry, saved and read back; the pose export
// and import through typed paths; a model that doesn't animate, with every
// control that can't work saying why.

import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";
import { callOk as call, openFromWelcome, useEditorSession, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

// Waits until the view has drawn frame `frame`, and gives the canvas's picture.
async function drawnAt(page, frame) {
  const canvas = page.locator(".anim-canvas");
  await page.waitForFunction((f) => document.querySelector(".anim-canvas")?.dataset.frame === String(f), frame, { timeout: MINUTE });
  // One more frame, so the picture taken is the one drawn.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  return canvas.screenshot();
}

const status = (page) => page.locator(".anim-status");

describe("the Animation page", () => {
  test("from the side bar: a toy's sequence played, edited, saved and read back; poses out and in", async () => {
    await withPage(session, "animation-page", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-models"]);
      await waitRoute(page, "/p/overview");
      if ((await call(page, "project_current", {})) === null) await call(page, "project_create", { name: "Animations" });
      const nav = page.getByRole("navigation", { name: "Workspace" });
      await nav.getByRole("link", { name: "Animations" }).click();
      await waitRoute(page, "/p/animations");
      assert.equal(await nav.getByRole("link", { name: "Animations" }).getAttribute("aria-current"), "page");
      const main = page.getByRole("region", { name: "Animation" });
      await main.getByRole("heading", { name: "toy/3" }).waitFor({ timeout: MINUTE });
      await page.getByText("10 poses · sparse ranges").waitFor({ timeout: MINUTE });
      await drawnAt(page, 0);
      await walkAtWidths(page, "animation-page", [".tex-tree", ".tex-main"]);

      // Poses out through a typed path; the rest shape with vertex 1 lowered by 3000 comes back as pose 1.
      const dir = path.join(session.work.root, "animation-page");
      await mkdir(dir, { recursive: true });
      await main.getByRole("button", { name: "Export poses" }).click();
      await page.getByLabel("Type the path of the OBJ to write").fill(path.join(dir, "toy_3"));
      await page.getByRole("button", { name: "Export", exact: true }).click();
      await page.getByText("Exported 10 poses").waitFor({ timeout: MINUTE });
      assert.ok(existsSync(path.join(dir, "toy_3_pose10.obj")));
      let seen = 0;
      const raised = (await readFile(path.join(dir, "toy_3.obj"), "utf8")).replace(/^v (\S+) (\S+) (.*)$/gm, (line, x, y, tail) =>
        seen++ === 1 ? `v ${x} ${Number(y) - 3000} ${tail}` : line,
      );
      const frame = path.join(dir, "raised_pose1.obj");
      await writeFile(frame, raised);
      await main.getByRole("button", { name: "Import poses…" }).click();
      await page.getByLabel("Type the path of a pose frame or glTF").fill(frame);
      await page.getByRole("button", { name: "Read", exact: true }).click();
      const dialog = page.getByRole("dialog", { name: "Import poses into toy/3" });
      await dialog.getByText("Each OBJ frame becomes a pose, in name order.", { exact: false }).waitFor();
      await dialog.getByText("10 → 10").waitFor({ timeout: MINUTE });
      await dialog.getByText("3000 units").waitFor();
      await dialog.getByText("Poses 2–10 stay as they are.").waitFor();
      await dialog.getByText("P1–P7").waitFor();
      await walkAtWidths(page, "animation-page-import", [], [1024]);
      await dialog.getByRole("button", { name: "Import", exact: true }).click();
      await page.getByText("Imported 1 pose(s) into toy/3").waitFor({ timeout: MINUTE });
      await page.getByText("Largest move 3000 units · pose block", { exact: false }).waitFor();

      // Slot 1, entry 0 on pose 1: 32 frames blending the raised pose into pose 2, then standing.
      const slot1 = main.getByRole("button", { name: /^1 · —/ });
      await slot1.click();
      assert.equal(await slot1.getAttribute("aria-pressed"), "true");
      const save = main.getByRole("button", { name: "Save", exact: true });
      assert.equal(await save.getAttribute("title"), "Nothing changed in this sequence");
      assert.equal(await main.getByRole("button", { name: "Remove" }).getAttribute("title"), "Pick an entry first");
      await main.getByRole("button", { name: "Entry 0: P7 speed 8" }).click();
      await main.getByLabel("Pose", { exact: true }).fill("1");
      await status(page).getByText("frame 0 / 32 · P1 → P2 0/256 · PSX accurate · Integer blend, same rounding as the game").waitFor({ timeout: MINUTE });
      // The console's depth table leaves out a model this far away (its box is thousands of units across): draw it clean.
      await main.getByRole("radio", { name: "Clean" }).click();
      await status(page).getByText("Clean · float blend, no >>12 truncation").waitFor();
      const first = await drawnAt(page, 0);
      assert.equal(await main.getByRole("switch", { name: "Loop on" }).isDisabled(), true);
      assert.equal(await page.locator("label.switch", { hasText: "Loop on" }).getAttribute("title"), "This sequence doesn't loop");
      await page.getByLabel("Rate", { exact: true }).selectOption("2");
      await main.getByRole("button", { name: "Play", exact: true }).click();
      await status(page).getByText("frame 32 / 32 · P2").waitFor({ timeout: MINUTE });
      await main.getByRole("button", { name: "Play", exact: true }).waitFor({ timeout: MINUTE });
      const last = await drawnAt(page, 32);
      assert.notDeepEqual(first, last, "the canvas changed between the first and the last frame");

      // The frame keys and the scrubber step; the onion skin and the ghost switch on.
      await main.getByRole("heading", { name: "toy/3" }).click();
      await page.keyboard.press(",");
      await status(page).getByText("frame 31 / 32").waitFor();
      await page.keyboard.press(".");
      await status(page).getByText("frame 32 / 32").waitFor();
      await main.getByRole("button", { name: "Previous frame" }).click();
      await status(page).getByText("frame 31 / 32").waitFor();
      await main.getByRole("button", { name: "Next frame" }).click();
      await status(page).getByText("frame 32 / 32").waitFor();
      const scrub = page.getByLabel("Frame", { exact: true });
      await scrub.focus();
      await page.keyboard.press("Home");
      await status(page).getByText("frame 0 / 32").waitFor();
      for (let i = 0; i < 16; i++) await page.keyboard.press("ArrowRight");
      await status(page).getByText("frame 16 / 32 · P1 → P2 128/256").waitFor();
      for (const name of ["Onion skin", "Base mesh ghost"]) {
        await page.locator("label.switch", { hasText: name }).click();
        assert.equal(await main.getByRole("switch", { name }).isChecked(), true, name);
      }
      await drawnAt(page, 16);
      await walkAtWidths(page, "animation-page-onion", [".tex-tree", ".tex-main"], [1280]);

      // More edits: an entry added and one removed, then another added, then saved.
      await main.getByRole("button", { name: "Add entry" }).click();
      await main.getByLabel("Speed", { exact: true }).fill("32");
      await main.getByRole("button", { name: "Entry 1: P1 speed 32" }).waitFor();
      await main.getByRole("button", { name: "Remove" }).click();
      await main.getByRole("button", { name: "Entry 1: P2 speed 0" }).waitFor();
      await main.getByRole("button", { name: "Add entry" }).click();
      await main.getByRole("button", { name: /^1 · —.*3 keys · ends/ }).waitFor();
      // The page closed and opened again still has the edit, marked unsaved.
      await nav.getByRole("link", { name: "Models" }).click();
      await waitRoute(page, "/p/models");
      await nav.getByRole("link", { name: "Animations" }).click();
      await waitRoute(page, "/p/animations");
      await main.getByRole("button", { name: /^1 · — •.*3 keys · ends/ }).click({ timeout: MINUTE });
      assert.equal(await save.isDisabled(), false);
      await save.click();
      await page.getByText("Saved sequence 1 of toy/3").waitFor({ timeout: MINUTE });
      await page.getByText(/^(Written in place|Moved to offset 0x[0-9A-F]+) · \d+ of \d+ B used\.$/).waitFor();
      const back = await call(page, "anim_sequences", { id: "toy/3" });
      assert.deepEqual(back.table.slots[1].pairs, [
        [1, 8],
        [2, 64],
        [2, 0],
      ]);
      assert.deepEqual(back.table.slots[0].pairs, [
        [7, 8],
        [2, 0],
      ]);
      assert.ok(JSON.stringify(await call(page, "project_manifest", {})).includes("toy/3"));
      await main.getByRole("button", { name: /^1 · —.*3 keys · ends/ }).waitFor({ timeout: MINUTE });
      assert.equal(await save.getAttribute("title"), "Nothing changed in this sequence");

      // An arena: nothing animates, and every control that needs a sequence says why.
      await page.getByLabel("Filter models").fill("bf/0");
      await page.getByRole("button", { name: "bf/0", exact: true }).click();
      await main.getByRole("heading", { name: "bf/0" }).waitFor();
      await main.getByText("Battle arenas don't animate").first().waitFor({ timeout: MINUTE });
      for (const [name, why] of [
        ["Play", "This sequence has no frames to play"],
        ["Import poses…", "Battle arenas don't animate"],
        ["Export poses", "Battle arenas don't animate"],
      ]) {
        const button = main.getByRole("button", { name, exact: true });
        assert.equal(await button.isDisabled(), true, name);
        assert.equal(await button.getAttribute("title"), why, name);
      }
      assert.equal(await page.locator("label.switch", { hasText: "Onion skin" }).getAttribute("title"), "No posed model to compare");
      assert.equal(await page.locator(".anim-canvas").isVisible(), false, "the toy's picture is gone");
      await walkAtWidths(page, "animation-page-arena", [".tex-tree", ".tex-main"], [1024]);

      // A battle model without a sequence table steps through every pose, read only; one that can't be read says so.
      const disabledWhy = async (name) => {
        const button = main.getByRole("button", { name, exact: true });
        return (await button.isDisabled()) ? await button.getAttribute("title") : null;
      };
      for (const [id, shown, why] of [
        ["enemy/2", "enemy/2 has no section header", "This file has no battle sequence table. This steps through every pose instead."],
        ["sys/6#knight", "address 0x801b74b0 is outside the executable", "The model could not be read"],
      ]) {
        await page.getByLabel("Filter models").fill(id);
        await page.getByRole("button", { name: new RegExp(`(^| )${id}$`) }).click();
        await main.getByRole("heading", { name: id }).waitFor();
        await main.getByText(shown).first().waitFor({ timeout: MINUTE });
        assert.equal(await disabledWhy("Import poses…"), why, id);
        assert.equal(await disabledWhy("Play"), "This sequence has no frames to play", id);
        if (id === "enemy/2") {
          await main.getByRole("button", { name: /^Every pose.*empty/ }).waitFor();
          assert.equal(await disabledWhy("Add entry"), why);
          assert.equal(await disabledWhy("Save"), why);
          await walkAtWidths(page, "animation-page-battle", [".tex-tree", ".tex-main"], [1280]);
        } else assert.equal(await main.getByRole("button", { name: "Add entry" }).count(), 0, "no sequence to edit");
      }

      // Back to the toy through the list, then out through the side bar.
      await page.getByLabel("Filter models").fill("toy/3");
      await page.getByRole("button", { name: /^Sermone toy\/3$/ }).click();
      await main.getByRole("button", { name: /^1 · —.*3 keys · ends/ }).waitFor({ timeout: MINUTE });
      await nav.getByRole("link", { name: "Overview" }).click();
      await waitRoute(page, "/p/overview");
    });
  });
});
