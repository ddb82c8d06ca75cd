// Clicks on the World editor's map land on the map (usa-kit, chunk 323). With
// the tool column open and Land's Paint chosen, each click on this chunk,
// which has no sea, is refused with the same notice: it shows once, however
// often the click is made, and stands clear of the map at 800×600, 1024×768
// and 1280×800, so that every aim over the map finds the map. In Arrange with
// the library open, ⇧-clicks that pick buildings leave the map where it is,
// its place and size, so that the next ⇧-click picks the building aimed at;
// the tools' strip counts the picks and opens the tools with their bar.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callOk as call, editChunk, onMap, openFromWelcome, recordNotices, resizeTo, SCREENS, screenshot, useEditorSession, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const REFUSED = "No land painted";

const toMap = (x, z) => [10 + (x + 2048) / 6.4, 30 + (2048 - z) / 6.4];
const centre = (c) => 32 * c - 2048 + 16;
const map = (page) => page.locator(".we-canvas");
const rect = (page) => map(page).evaluate((el) => el.getBoundingClientRect().toJSON());

async function drawn(page) {
  await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });
}

async function clickCell(page, c, r, modifiers = []) {
  const [x, y] = onMap(await map(page).boundingBox(), ...toMap(centre(c), centre(r)));
  for (const m of modifiers) await page.keyboard.down(m);
  await page.mouse.click(x, y);
  for (const m of modifiers) await page.keyboard.up(m);
}

/** Aims over the map, a grid of 50 points inside it: the ones where a person would find something else than the map. */
const missedAims = (page) =>
  map(page).evaluate((canvas) => {
    const r = canvas.getBoundingClientRect();
    const missed = [];
    for (let i = 0; i < 10; i++)
      for (let j = 0; j < 5; j++) {
        const x = r.left + (r.width * (i + 0.5)) / 10;
        const y = r.top + (r.height * (j + 0.5)) / 5;
        const hit = document.elementFromPoint(x, y);
        if (hit !== canvas) missed.push(`${Math.round(x)},${Math.round(y)}: ${hit?.className ?? "nothing"}`);
      }
    return missed;
  });

/** The notices showing, and whether any of them lies over the map. */
const notices = (page) =>
  page.evaluate(() => {
    const m = document.querySelector(".we-canvas").getBoundingClientRect();
    return [...document.querySelectorAll(".notices .notice")].map((n) => {
      const b = n.getBoundingClientRect();
      return { text: n.textContent, overMap: b.left < m.right && b.right > m.left && b.top < m.bottom && b.bottom > m.top };
    });
  });

/** Opens the tool column when it is folded to its strip. */
async function openTools(page) {
  const strip = page.getByRole("button", { name: /^Tools: / });
  if (await strip.count()) await strip.click();
  await page.getByRole("radiogroup", { name: "Tools" }).waitFor();
}

describe("clicks on the World editor's map", () => {
  test("a refusal repeated shows once, clear of the map; picks leave the map where it is", async () => {
    await withPage(session, "world-edit-clicks", [], async (page) => {
      await recordNotices(page);
      await resizeTo(page, 800, 600);
      await openFromWelcome(session, page, session.discs["usa-kit"]);
      await waitRoute(page, "/p/overview");
      if (!(await call(page, "project_current", {}))) await call(page, "project_create", { name: "Clicks" });
      await editChunk(page, 323);

      // Land's Paint on a chunk without sea, the tool column open: the tool says so, and every click is refused.
      await map(page).focus();
      await page.keyboard.press("l");
      await openTools(page);
      await page.getByRole("radiogroup", { name: "Tools" }).getByRole("radio", { name: /^Land/, checked: true }).waitFor();
      await page.locator(".we-hint").filter({ hasText: "This chunk has no sea to paint land on." }).waitFor({ timeout: MINUTE });
      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        await openTools(page);
        await drawn(page);
        for (let click = 1; click <= 3; click++) {
          await clickCell(page, 40 + 10 * click, 60, ["Shift"]);
          await page.locator(".notices .notice").filter({ hasText: REFUSED }).waitFor({ timeout: MINUTE });
          const shown = await notices(page);
          const refused = shown.filter((n) => n.text.includes(REFUSED));
          assert.equal(refused.length, 1, `${width}: click ${click} shows the refusal once: ${JSON.stringify(shown)}`);
          assert.match(refused[0].text, /Chunk 323: This chunk has no sea to paint land on\./);
          assert.deepEqual(shown.filter((n) => n.overMap), [], `${width}: click ${click}: no notice lies over the map`);
          assert.deepEqual(await missedAims(page), [], `${width}: click ${click}: every aim over the map finds the map`);
        }
        await screenshot(page, `world-edit-clicks-refused-${width}`);
      }
      const seen = await page.evaluate(() => window.__twNoticesSeen.filter((t) => t.includes("No land painted")).map((t) => t.split("No land painted").length - 1));
      assert.ok(seen.length > 0 && seen.every((n) => n === 1), `the refusal never shows twice at once: ${JSON.stringify(seen)}`);

      // Two rocks placed, then picked one after the other with ⇧ in Arrange, the library open, at 800×600.
      await resizeTo(page, 800, 600);
      await map(page).focus();
      await page.keyboard.press("k");
      await page.getByRole("button", { name: "Library: kit items to place" }).click();
      const library = page.getByRole("region", { name: "Library" });
      await library.getByRole("button", { name: /^Rock (● )?chunk/ }).click();
      await page.getByText("Added “Rock”").waitFor({ timeout: MINUTE });
      const cells = [
        [30, 30],
        [90, 30],
      ];
      for (const [i, cell] of cells.entries()) {
        await clickCell(page, ...cell);
        await page.getByRole("button", { name: i === 0 ? "1 edit" : "2 edits", exact: true }).waitFor({ timeout: MINUTE });
      }
      await page.getByRole("status").filter({ hasText: /^Autosaved/ }).waitFor({ timeout: MINUTE });
      await openTools(page);
      await page.getByRole("radiogroup", { name: "Kit mode" }).getByRole("radio", { name: "Arrange" }).click();
      await page.getByRole("button", { name: "Library: kit items to place" }).click();
      await library.waitFor();
      const before = await rect(page);
      for (const [i, cell] of cells.entries()) {
        await clickCell(page, ...cell, ["Shift"]);
        // Picked, wherever the page shows it: the map has stayed where it was, and the strip counts the pick.
        await page.locator(".kit-pick-bar, .we-folded").filter({ hasText: `${i + 1} picked` }).waitFor({ timeout: MINUTE });
        assert.deepEqual(await rect(page), before, `the map stays where it was after pick ${i + 1}`);
        await page.getByRole("button", { name: `Tools: Construction kit · ${i + 1} picked` }).waitFor();
        assert.ok(await library.isVisible(), "the library stays open");
      }
      await screenshot(page, "world-edit-clicks-picked-800");
      // Both picked, as the bar in the tools says.
      await page.getByRole("button", { name: "Tools: Construction kit · 2 picked" }).click();
      await page.locator(".kit-pick-bar").getByText("2 picked").waitFor();
      assert.match(await page.locator(".kit-pick-bar").textContent(), /2 picked/);
      await screenshot(page, "world-edit-clicks-pick-bar-800");
    });
  });
});
