// Every page reaches what is built: each "Open in" entry of the Files page's
// row menu and the inspector's button land on their page with the file in
// the address; an address no page answers leads home; and a project whose
// manifest a crash cut short is recovered from the projects page.

import assert from "node:assert/strict";
import { truncate } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";
import { callInPage, openFromWelcome, resizeTo, screenshot, useEditorSession, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();

/** The route and query the page shows now. */
const where = (page) =>
  page.evaluate(() => {
    const [route, query = ""] = location.hash.replace(/^#/, "").split("?");
    return { route, query: Object.fromEntries(new URLSearchParams(query)) };
  });

// Each row's menu entries: the id, the entry, the page and what its address carries.
const LINKS = [
  ["npc/7", "Open in Events", "/p/events", { pack: "7" }],
  ["npc/7", "Open in Text", "/p/text", { pack: "7" }],
  ["toy/3", "Open in Models", "/p/models", { id: "toy/3" }],
  ["toy/3", "Open in Animations", "/p/animations", { id: "toy/3" }],
  ["enemy/17", "Open in Game data", "/p/data/enemies", { enemy: "17" }],
  ["knight/0", "Open Field Knight", "/p/models", { id: "sys/6#knight" }],
  ["pb/0", "Open Field Baby", "/p/models", { id: "sys/6#baby" }],
  ["fe/3", "Open in Textures", "/p/textures", { id: "fe/3" }],
  ["bgm/3", "Open in Audio", "/p/audio", { tab: "banks", bank: "bgm/3" }],
  ["movie/8", "Open in Audio · Movies", "/p/audio", { tab: "movies", movie: "8" }],
  ["chunk/400", "Open in World editor", "/p/world/edit", { chunk: "400" }],
  ["chunk/400", "Open in World map", "/p/world", { chunk: "400" }],
  ["bf/2", "Open in Models", "/p/models", { id: "bf/2" }],
];

describe("links between pages", () => {
  test("each Open in entry of the Files page lands on its page, on the file", async () => {
    await withPage(session, "files-links", [], async (page) => {
      await openFromWelcome(session, page, session.discs.usa);
      await waitRoute(page, "/p/overview");
      for (const [id, label, route, query] of LINKS) {
        await page.goto(`${session.editor.address}#/p/files?id=${encodeURIComponent(id)}`);
        const row = page.getByRole("region", { name: "Files" }).locator('tbody tr[aria-selected="true"]');
        await row.filter({ hasText: id }).waitFor();
        await row.click({ button: "right" });
        await page.getByRole("menuitem", { name: label, exact: true }).click();
        await waitRoute(page, route);
        assert.deepEqual(await where(page), { route, query }, `${id} · ${label}`);
        await page.locator("h1").first().waitFor();
        await screenshot(page, `files-link-${id.replace("/", "-")}-${route.split("/").at(-1)}`);
      }

      // The inspector's button: an NPC pack's file opens in Text. Seen at 800x600 too.
      await page.goto(`${session.editor.address}#/p/files?id=npc%2F7`);
      const inspector = page.getByRole("complementary", { name: "Inspector" });
      await inspector.getByRole("button", { name: "Open in Text" }).waitFor();
      await resizeTo(page, 800, 600);
      await screenshot(page, "files-links-inspector-800");
      await resizeTo(page, 1280, 1000);
      await inspector.getByRole("button", { name: "Open in Text" }).click();
      await waitRoute(page, "/p/text");
      assert.deepEqual(await where(page), { route: "/p/text", query: { pack: "7" } });
    });
  });

  test("an address no page answers goes home", async () => {
    await withPage(session, "unknown-address", [], async (page) => {
      for (const address of ["/p/nowhere", "/packs", "/p/field?who=knight", "/nothing/here"]) {
        await page.goto(`${session.editor.address}#${address}`);
        await waitRoute(page, "/home");
        await page.getByRole("heading", { name: "Welcome back" }).waitFor();
      }
      assert.equal(await page.getByText("This page isn't here yet").count(), 0);
    });
  });

  test("a project whose manifest a crash cut short is recovered from the projects page", async () => {
    await withPage(session, "project-recover", [], async (page) => {
      await openFromWelcome(session, page, session.discs.usa);
      await waitRoute(page, "/p/overview");
      const current = await callInPage(page, "project_current");
      assert.ok(current.ok && current.value, "a project is open from the first test");
      const folder = current.value.path;
      // A snapshot to come back from, then the manifest is cut short.
      assert.ok((await callInPage(page, "project_snapshot", { name: "before the crash" })).ok);
      await truncate(path.join(folder, "edits", "manifest.json"), 5);

      // Still listed, and selected as the project last opened: Resume meets the bad manifest.
      await page.goto(`${session.editor.address}#/home`);
      await page.getByRole("heading", { name: "Welcome back" }).waitFor();
      await page.getByRole("button", { name: "Resume project" }).click();
      const notice = page.getByRole("alert").filter({ hasText: `Couldn't open ${current.value.name}` });
      await notice.waitFor();
      assert.match(await notice.innerText(), /manifest\.json is not a valid project file/);
      await resizeTo(page, 1024, 768);
      await screenshot(page, "project-recover-offered-1024");
      await resizeTo(page, 800, 600);
      await screenshot(page, "project-recover-offered-800");
      await notice.getByRole("button", { name: "Recover project" }).click();
      await waitRoute(page, "/p/overview");
      await page.getByText(`Recovered “${current.value.name}”`).waitFor();
      await screenshot(page, "project-recover-done-1024");
      const after = await callInPage(page, "project_current");
      assert.equal(after.value?.path, folder);
    });
  });
});
