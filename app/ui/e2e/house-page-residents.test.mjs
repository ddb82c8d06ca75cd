// The House workbench's character picker on the usa-interiors image, whose
// village chunk 78 and pack npc/8 offer two characters: Ned, listed with a
// picture of his model drawn in the page (read back from the picture and
// counted with PIL), one the field doesn't draw and the default character
// the disc doesn't have each shown as a plain box titled with why, the
// pictures drawn once, chosen by mouse and by key for the People tool and
// for a resident, and the picker walked at 1024 and 1280 px.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callOk as call, offBackgroundRows, openFromWelcome, useEditorSession, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

import { draftDesign, dragPoints, halfPoint, modulePoint } from "./house-helpers.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const OFFERED = ["Ned · actor 02 · npc/8", "npc/8 · actor 3"];

/** The share of an element's photographed pixels off its own background colour, counted by PIL. */
async function offBackground(locator, name) {
  const background = await locator.evaluate((el) => getComputedStyle(el).backgroundColor.match(/\d+/g).slice(0, 3).map(Number));
  const rows = await offBackgroundRows(locator, name, background);
  return rows.reduce((a, b) => a + b, 0) / rows.length;
}

/** The picture's own pixels read back through a 2D canvas, once decoded: how many are not see-through, of how many. */
const drawnPixels = (img) =>
  img.evaluate(async (el) => {
    await el.decode();
    const c = document.createElement("canvas");
    c.width = el.naturalWidth;
    c.height = el.naturalHeight;
    const g = c.getContext("2d");
    g.drawImage(el, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    let shown = 0;
    for (let i = 3; i < d.length; i += 4) if (d[i] > 0) shown++;
    return { shown, all: c.width * c.height };
  });

describe("house workbench character picker", () => {
  test("pictures of the disc's characters, a placeholder saying why, chosen by mouse and key", async () => {
    await withPage(session, "house-residents", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-interiors"]);
      await waitRoute(page, "/p/overview");
      if ((await call(page, "project_current", {})) === null) await call(page, "project_create", { name: "Residents" });
      const offered = await call(page, "chars_sources", {});
      assert.deepEqual(
        offered.map((c) => [c.pack, c.slot, c.name]),
        [
          [8, 2, "Ned"],
          [8, 3, null],
        ],
      );
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Houses", exact: true }).click();
      await waitRoute(page, "/p/houses");
      await page.getByRole("button", { name: /^Blank plan/ }).click();
      await dragPoints(page, await modulePoint(page, 3, 3), await modulePoint(page, 8, 3));
      await page.getByRole("navigation", { name: "Navigator" }).getByRole("button", { name: "Wing 1 6 × 2 · x" }).waitFor();

      // The People tool's picker: Meg's default look (npc/6 actor 5) first, since this disc doesn't offer it.
      await page.getByRole("radio", { name: "Inside" }).click();
      await page.locator("canvas.house-inside-plan").waitFor();
      await page.locator(".house-nav h3").first().click();
      await page.keyboard.press("n");
      const tool = page.getByRole("button", { name: "Who the tool puts down", exact: true });
      await tool.getByText("npc/6 · actor 5").waitFor();
      await tool.click();
      const list = page.getByRole("listbox", { name: "Who the tool puts down" });
      const options = list.getByRole("option");
      await page.waitForFunction((n) => document.querySelectorAll('[role="listbox"] [role="option"]').length === n, OFFERED.length + 1, { timeout: MINUTE });
      assert.deepEqual(await options.evaluateAll((els) => els.map((e) => e.getAttribute("aria-label"))), ["npc/6 · actor 5", ...OFFERED]);
      assert.equal(await list.getByRole("option", { selected: true }).getAttribute("aria-label"), "npc/6 · actor 5");

      // Every offered character gets a picture; the one the disc lacks a box titled with why.
      await page.waitForFunction(() => [...document.querySelectorAll('[role="listbox"] .house-who-thumb')].every((t) => t.dataset.state !== "waiting"), null, { timeout: MINUTE });
      const states = await list.locator(".house-who-thumb").evaluateAll((els) => els.map((e) => e.dataset.state));
      const whys = await list.locator(".house-who-thumb").evaluateAll((els) => els.map((e) => e.getAttribute("title")));
      assert.deepEqual(states, ["failed", "drawn", "failed"], JSON.stringify(whys));
      assert.match(whys[0], /^This character's model couldn't be read: .+\.$/);
      assert.equal(whys[2], "This character's model couldn't be read: Actor 3 of npc/8 has no model the field draws.");
      for (const i of [0, 2]) {
        const off = await offBackground(list.locator(".house-who-thumb").nth(i), `house-residents-placeholder-${i}`);
        assert.equal(off, 0, "the placeholder is plain");
      }
      const img = list.locator("img.house-who-thumb");
      assert.equal(await img.count(), 1);
      const read = await drawnPixels(img);
      assert.ok(read.shown > read.all / 20, `the picture is not blank: ${JSON.stringify(read)}`);
      const seen = await offBackground(img, "house-residents-thumb");
      assert.ok(seen > 0.05, `the picture shows on the page (${seen} of its pixels)`);
      // One read per character, posed as the field draws it with the village's textures.
      const reads = await page.evaluate(() => window.__tw.calls("render3d_actor"));
      assert.deepEqual(
        reads.map((a) => `${a.chunk} ${a.pack}/${a.slot} ${a.posed} ${a.preview}`).sort(),
        ["78 6/5 true false", "78 8/2 true false", "78 8/3 true false"],
      );
      await walkAtWidths(page, "house-residents-tool-list", [".house-inspector", ".house-nav"]);

      // By mouse: Ned; the list closes and the button shows the choice with its picture.
      await list.getByRole("option", { name: "Ned · actor 02 · npc/8" }).click();
      await list.waitFor({ state: "detached" });
      await tool.getByText("Ned", { exact: true }).waitFor();
      await tool.getByText("actor 02 · npc/8", { exact: true }).waitFor();
      assert.equal(await tool.locator(".house-who-thumb").getAttribute("data-state"), "drawn");

      // The People tool puts them down; the resident panel's picker shows them, its picture kept.
      const p = await halfPoint(page, 15.5, 7.5);
      await page.mouse.click(p.x, p.y);
      const resident = page.getByRole("region", { name: "Resident" });
      await resident.getByRole("heading", { name: "Ned" }).waitFor();
      const who = resident.getByRole("button", { name: "Who", exact: true });
      await who.getByText("actor 02 · npc/8", { exact: true }).waitFor();
      assert.equal(await who.locator(".house-who-thumb").getAttribute("data-state"), "drawn");
      let placed = await draftDesign(page, (d) => (d.inside?.residents ?? []).length === 1);
      assert.deepEqual([placed.inside.residents[0].pack, placed.inside.residents[0].slot, placed.inside.residents[0].name], [8, 2, "Ned"]);

      // By key: the list opens on the chosen one; Down and Enter choose the next, who keeps
      // the given name; Escape closes the list and keeps the resident selected.
      await who.click();
      const panelList = page.getByRole("listbox", { name: "Who" });
      await panelList.waitFor();
      await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Ned · actor 02 · npc/8", null, { timeout: MINUTE });
      await walkAtWidths(page, "house-residents-panel-list", [".house-inspector", ".house-nav"]);
      assert.equal(await panelList.locator('.house-who-thumb[data-state="waiting"]').count(), 0);
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("Enter");
      await panelList.waitFor({ state: "detached" });
      await who.getByText("npc/8 · actor 3").waitFor();
      assert.equal(await who.locator(".house-who-thumb").getAttribute("data-state"), "failed");
      placed = await draftDesign(page, (d) => d.inside?.residents?.[0]?.slot === 3);
      assert.deepEqual([placed.inside.residents[0].pack, placed.inside.residents[0].name], [8, "Ned"]);
      await who.click();
      await page.waitForFunction(() => document.activeElement?.getAttribute("role") === "option", null, { timeout: MINUTE });
      await page.keyboard.press("Escape");
      await panelList.waitFor({ state: "detached" });
      await resident.getByRole("heading", { name: "Ned" }).waitFor();
      await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Who", null, { timeout: MINUTE });
      // A click elsewhere closes it too.
      await who.click();
      await page.waitForFunction(() => document.activeElement?.getAttribute("role") === "option", null, { timeout: MINUTE });
      await resident.getByRole("heading", { name: "Ned" }).click();
      await panelList.waitFor({ state: "detached" });

      // Nothing was read again: each picture was drawn once for this project and disc.
      assert.equal(await page.evaluate(() => window.__tw.calls("render3d_actor").length), 3);
      await walkAtWidths(page, "house-residents-panel", [".house-inspector", ".house-nav"]);
    });
  });
});
