// The Events page walked from the side bar on the packs disc at 1024 and 1280
// px: the pack list, npc/3's actors and text pool, an actor picked, and back.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { openFromWelcome, resizeTo, useEditorSession, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const walkWidths = (page, name) => walkAtWidths(page, `events-${name}`, [".events-list", ".events-detail"]);

describe("the Events page", () => {
  test("from the side bar: the packs, npc/3's actors and pool, an actor, and back", async () => {
    await withPage(session, "events-page", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-packs"]);
      await waitRoute(page, "/p/overview");

      const nav = page.getByRole("navigation", { name: "Workspace" });
      await nav.getByRole("link", { name: "Events", exact: true }).click();
      await waitRoute(page, "/p/events");
      const list = page.getByRole("navigation", { name: "Event packs" });
      const three = list.getByRole("button", { name: /^npc\/3 / });
      await three.waitFor({ timeout: MINUTE });
      assert.match(await three.textContent(), /^npc\/3 ?3 actors · \d+ lines/);
      await walkWidths(page, "list");

      await three.click();
      const detail = page.getByRole("region", { name: "Pack" });
      await detail.getByRole("heading", { name: "npc/3" }).waitFor({ timeout: MINUTE });
      assert.equal(await detail.locator(".events-table tbody tr").count(), 3);
      assert.ok(await detail.getByText("Hello there").first().isVisible());
      await detail.locator(".events-table tbody tr").nth(1).click();
      await page.waitForFunction(() => location.hash.includes("actor=1"));
      assert.equal(await detail.locator(".events-table tbody tr.is-selected td").first().textContent(), "1");
      await walkWidths(page, "pack");

      await page.keyboard.press("Alt+ArrowLeft");
      await page.waitForFunction(() => location.hash === "#/p/events");
      await page.keyboard.press("Alt+ArrowLeft");
      await waitRoute(page, "/p/overview");
      await resizeTo(page, 1280, 1000);
    });
  });
});
