// The World editor on a flat chunk with geometry, the usa-house image's
// village chunk 78 (one level ground quad over the whole chunk and a few
// small boxes): in Groups the map is black, and the map itself says why and
// offers the textured picture; the ground quad's outline along the chunk's
// edge is not drawn as a lone line down the map's side. At 800, 1024 and
// 1280 px.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { openFromWelcome, resizeTo, SCREENS, screenshot, useEditorSession, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const WHY = "Groups draws only polygon outlines, few on this chunk, and every cell is at the same height, so the map is black.";

/**
 * The map's pixels as the page drew them (the canvas is 660 by 680, the map 640 square from x 10, shown from
 * y 44): the mean brightness of the map, and how many pixels of its westmost column are red.
 */
const mapPixels = (page) =>
  page.evaluate(() => {
    const c = document.querySelector(".we-canvas");
    const d = c.getContext("2d").getImageData(10, 44, 640, 626).data;
    let sum = 0;
    for (let i = 0; i < d.length; i += 4) sum += (d[i] + d[i + 1] + d[i + 2]) / 3;
    let red = 0;
    for (let row = 0; row < 626; row++) {
      const o = row * 640 * 4;
      if (d[o] > 120 && d[o] > d[o + 1] + 60 && d[o] > d[o + 2] + 60) red++;
    }
    return { mean: sum / (d.length / 4), red };
  });

describe("the World editor on a flat chunk", () => {
  test("chunk 78: the map says why it is black, draws no lone edge line, and shows the textured ground on request", async () => {
    await withPage(session, "world-edit-flat", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-house"]);
      await waitRoute(page, "/p/overview");
      await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=78`);
      const note = page.getByRole("note", { name: "Why the map is black" });
      await note.getByText(WHY).waitFor({ timeout: MINUTE });
      const map = page.locator(".we-canvas");

      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        // The reason stands on the map, whole and in the window, whatever columns are folded.
        const [n, m] = [await note.boundingBox(), await map.boundingBox()];
        assert.ok(n.x >= m.x && n.x + n.width <= m.x + m.width && n.y >= m.y && n.y + n.height <= m.y + m.height, `${width} px: the reason lies on the map`);
        assert.ok(n.y + n.height <= height, `${width} px: the reason is in the window`);
        assert.equal(await note.evaluate((el) => el.scrollHeight <= el.clientHeight + 1 && el.scrollWidth <= el.clientWidth + 1), true, `${width} px: no text cut`);
        assert.equal(await note.getByRole("button", { name: "Show it textured" }).isVisible(), true);
        await screenshot(page, `world-edit-flat-${width}`);
      }

      // What the renderer drew agrees: a black map, and no red outline down its west edge.
      const groups = await mapPixels(page);
      assert.ok(groups.mean < 30, `the Groups map is black (mean ${groups.mean})`);
      assert.equal(groups.red, 0, "no lone red line down the map's west edge");

      await note.getByRole("button", { name: "Show it textured" }).click();
      await page.getByRole("radiogroup", { name: "Top-down picture" }).getByRole("radio", { name: "Textured", checked: true }).waitFor({ timeout: MINUTE });
      await note.waitFor({ state: "detached", timeout: MINUTE });
      await page.waitForFunction(
        () => {
          const d = document.querySelector(".we-canvas").getContext("2d").getImageData(60, 640, 1, 1).data;
          return d[0] > 40;
        },
        null,
        { timeout: MINUTE },
      );
      const textured = await mapPixels(page);
      assert.ok(textured.mean > groups.mean + 30, `the textured ground shows (mean ${textured.mean} against ${groups.mean})`);
      await screenshot(page, "world-edit-flat-textured");
    });
  });
});
