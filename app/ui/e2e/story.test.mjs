// The Story page walked from the side bar on the story disc (two silent pages
// in npc/6 that set 0x041) at 1024 and 1280 px: its progress while the graph
// is built, the pages by chapter and layer, one page's flag opening the Flags
// page, and back to the story page; on a disc with the game tables, a page's
// items, toys, shops, zones and battles opening Game Data and back.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { openFromWelcome, resizeTo, useEditorSession, waitForHeld, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const walkWidths = (page, name) => walkAtWidths(page, `story-${name}`, [".story-chapters", ".story-detail"]);

describe("the Story page", () => {
  test("from the side bar: progress, pages by chapter and layer, a page's flag on the Flags page, and back", async () => {
    await withPage(session, "story-page", ["story_graph"], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-story"]);
      await waitRoute(page, "/p/overview");

      const nav = page.getByRole("navigation", { name: "Workspace" });
      await nav.getByRole("link", { name: "Story", exact: true }).click();
      await waitRoute(page, "/p/story");
      await waitForHeld(page, "story_graph");
      await page.getByRole("status").getByText("Building the story graph from every event pack…").waitFor();
      await page.evaluate(() => window.__tw.release());

      await page.getByRole("status").getByText(/^\d+ pages, \d+ links,/).waitFor({ timeout: MINUTE });
      const chips = page.locator(".story-chip");
      assert.deepEqual(await chips.locator(".mono").allTextContents(), ["6.2", "6.3"]);
      assert.ok((await page.locator(".story-chapter .section-title").allTextContents()).every((t) => /^(Chapter \d+|No chapter)$/.test(t)));
      await walkWidths(page, "pages");

      // One page: its detail beside the chapters, then a flag it touches on the Flags page.
      const first = chips.first();
      const id = (await first.locator(".mono").textContent()).trim();
      await first.click();
      const detail = page.getByRole("region", { name: "Story page" });
      await detail.getByRole("heading", { name: id, exact: true }).waitFor();
      assert.ok(new URL(page.url()).hash.includes(`page=${id}`));
      // Play in game is offered; with no game running there is no live preview.
      const playIt = detail.getByRole("button", { name: "Play in game" });
      assert.equal(await playIt.isEnabled(), true);
      assert.match(await playIt.locator("xpath=..").getAttribute("title"), /^Play this page in the game on the Play screen/);
      assert.equal(await detail.getByRole("figure", { name: "Live preview" }).count(), 0);
      await walkWidths(page, "detail");

      await detail.locator(".story-flag", { hasText: "0x041" }).click();
      await waitRoute(page, "/p/flags");
      await page.getByRole("region", { name: "Flag" }).getByRole("heading", { name: "0x041", exact: true }).waitFor();
      await page.keyboard.press("Alt+ArrowLeft");
      await waitRoute(page, "/p/story");
      await detail.getByRole("heading", { name: id, exact: true }).waitFor({ timeout: MINUTE });

      await detail.getByRole("button", { name: "Close" }).click();
      await detail.waitFor({ state: "detached" });
      await nav.getByRole("link", { name: "Overview", exact: true }).click();
      await waitRoute(page, "/p/overview");
      await resizeTo(page, 1280, 1000);
    });
  });

  // npc/9's page 9.2 gives item 5 and toy 3, opens shop 4 and starts zone 65's
  // battle and story battle 0x105; each opens its Game Data record, which
  // lists the page among its story uses, and "Back to Story" returns to it.
  test("a page's items, toys, shops, zones and battles open Game Data, and back", async () => {
    await withPage(session, "story-game-data", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-story-data"]);
      await waitRoute(page, "/p/overview");
      const nav = page.getByRole("navigation", { name: "Workspace" });
      await nav.getByRole("link", { name: "Story", exact: true }).click();
      await waitRoute(page, "/p/story");
      await page.locator(".story-chip", { hasText: "9.2" }).click({ timeout: MINUTE });
      const detail = page.getByRole("region", { name: "Story page" });
      await detail.getByRole("heading", { name: "9.2", exact: true }).waitFor({ timeout: MINUTE });
      const links = detail.locator(".story-data-link");
      assert.deepEqual(await links.allTextContents(), ["item 5", "toy 3", "shop 4", "zone 65", "battle 0x105"]);
      await walkWidths(page, "game-data-links");

      for (const [label, route, query, record, named] of [
        ["item 5", "/p/data/items", { item: "5" }, "Item", "item 5"],
        ["toy 3", "/p/data/toys", { toy: "3" }, "Toy", null],
        ["shop 4", "/p/data/shops", { shop: "4" }, "Shop", "Shop 4"],
        ["zone 65", "/p/data/encounters", { view: "zones", zone: "65" }, "Encounter", "Zone 65"],
        ["battle 0x105", "/p/data/encounters", { view: "story", battle: "261" }, "Encounter", "Battle 0x105"],
      ]) {
        await detail.locator(".story-data-link", { hasText: label }).click();
        await waitRoute(page, route);
        const asked = new URLSearchParams(new URL(page.url()).hash.split("?")[1]);
        assert.deepEqual(Object.fromEntries(asked), { ...query, story: "9.2" }, label);
        const inspector = page.getByRole("region", { name: record, exact: true });
        await inspector.waitFor({ timeout: MINUTE });
        if (named) await inspector.getByText(named, { exact: true }).first().waitFor({ timeout: MINUTE });
        if (label !== "toy 3") {
          const uses = inspector.getByRole("region", { name: "Used in the story" });
          await uses.getByRole("link", { name: "9.2", exact: true }).waitFor({ timeout: MINUTE });
        }
        if (label === "item 5") await walkAtWidths(page, "story-game-data-item", [".gamedata-page"]);
        await page.getByRole("button", { name: "← Back to Story" }).click();
        await waitRoute(page, "/p/story");
        assert.ok(new URL(page.url()).hash.includes("page=9.2"), label);
        await detail.getByRole("heading", { name: "9.2", exact: true }).waitFor({ timeout: MINUTE });
      }
    });
  });
});
