// Story variants on the World editor page. No synthetic image's executable
// holds a variant table, so the back end answers every `variants_get` with
// "not supported"; this file rewrites those answers on the page's socket so
// that chunk 2 has one variant (a new area copied from it, switched in on flag
// 0x1A0). The edits themselves still go to the back end, which refuses them,
// so the page's failure paths are what runs: notices with the command's
// message, the dialogs left open. Checked: the chip and its menu, the flag
// dialog's refused flags, the tools a variant keeps, the breadcrumb and its
// way back, at 1024 and 1280 px.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callOk as call, openFromWelcome, resizeTo, screenshot, useEditorSession, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

/** Routes the page's sockets, answering `variants_get` from `answer(chunk)` when it gives a reply. */
async function rewriteVariants(page, answer) {
  await page.routeWebSocket(/.*/, (ws) => {
    const server = ws.connectToServer();
    const asked = new Map();
    ws.onMessage((m) => {
      if (typeof m === "string") {
        try {
          const call = JSON.parse(m);
          if (call?.type === "call" && call.cmd === "variants_get") asked.set(call.id, call.args?.chunk);
        } catch {
          // Not JSON: not a call.
        }
      }
      server.send(m);
    });
    server.onMessage((m) => {
      if (typeof m === "string") {
        try {
          const reply = JSON.parse(m);
          if (reply?.type && asked.has(reply.id)) {
            const fake = answer(asked.get(reply.id));
            asked.delete(reply.id);
            if (fake) return ws.send(JSON.stringify({ type: "resolve", id: reply.id, value: fake }));
          }
        } catch {
          // Not JSON: passed on.
        }
      }
      ws.send(m);
    });
  });
}

const drawn = (page) => page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });
const notice = (page, title) => page.getByText(title, { exact: true }).first().waitFor({ timeout: MINUTE });

async function photographed(page, name) {
  for (const width of [1024, 1280]) {
    await resizeTo(page, width, 860);
    const sideways = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
    assert.ok(sideways <= 1, `${name} scrolls sideways at ${width} px`);
    await screenshot(page, `${name}-${width}`);
  }
}

describe("story variants on the World editor page", () => {
  test("the chip, its menu and dialogs, refused flags, the tools a variant keeps and the breadcrumb", async () => {
    await withPage(session, "world-edit-variants", [], async (page) => {
      let copy = -1;
      const entry = () => ({ variant: copy, flag: 0x1a0 });
      await rewriteVariants(page, (chunk) => {
        if (copy < 0) return null;
        if (chunk === 2) return { supported: true, capacity: 16, used: 1, chunk: 2, this: null, variants: [entry()] };
        if (chunk === copy) return { supported: true, capacity: 16, used: 1, chunk: 2, this: entry(), variants: [entry()] };
        return null;
      });
      await openFromWelcome(session, page, session.discs["usa-edit"]);
      await waitRoute(page, "/p/overview");
      await call(page, "project_create", { name: "Variants" });
      copy = (await call(page, "edits_new_area", { from: 2 })).chunk;
      await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=2`);
      await page.reload();
      await drawn(page);

      // The base: the chip and its menu.
      const chip = page.getByRole("button", { name: "1 variant" });
      await chip.waitFor({ timeout: MINUTE });
      assert.equal(await chip.locator("span").getAttribute("title"), "Versions of this chunk the story switches to");
      await chip.click();
      const menu = page.getByRole("menu", { name: "Story variants" });
      await menu.getByText("Story variants · chunk 2").waitFor();
      const self = menu.getByRole("menuitem", { name: /^Chunk 2(?!\d)/ });
      assert.equal(await self.isDisabled(), true);
      assert.equal(await self.locator(".we-menu-note").textContent(), "open");
      // The flag's text carries its name in the project's flag list.
      assert.match(await menu.getByRole("menuitem", { name: new RegExp(`^Chunk ${copy}`) }).locator(".we-menu-note").textContent(), /^while 0x1A0 · \S/);
      await photographed(page, "world-edit-variants-chip-menu");
      await page.keyboard.press("Escape");

      // "New variant of this chunk…": refused flags keep the button off; the back end's refusal is a notice and the dialog stays.
      await page.getByRole("button", { name: "Chunk geometry" }).click();
      const entryItem = page.getByRole("menu", { name: "Chunk geometry" }).getByRole("menuitem", { name: /^New variant of this chunk…/ });
      assert.equal(await entryItem.isDisabled(), false);
      await entryItem.click();
      const dialog = page.getByRole("dialog", { name: "New variant of chunk 2" });
      await dialog.waitFor();
      assert.equal(Math.round((await dialog.boundingBox()).width), 460);
      await dialog.getByText("While the flag is set, the game reads chunk 2's ground, buildings and walk heights from a copy you edit here. Its actors, doors and scenes stay on chunk 2.").waitFor();
      await dialog.getByText("The game switches at the next warp, field entry or battle's end. To switch in place, set the flag in a scene, then warp to chunk 2 where the Knight stands.").waitFor();
      const make = dialog.getByRole("button", { name: "Make the variant" });
      assert.equal(await make.isDisabled(), true, "no flag picked");
      const flag = dialog.getByLabel("Flag");
      await flag.fill("0x020");
      await dialog.getByText("Scratch flags (0x000–0x03F) are cleared when the story moves on, and the chunk would switch back. Pick a story flag.").waitFor();
      assert.equal(await make.isDisabled(), true, "a scratch flag");
      await photographed(page, "world-edit-variants-new-scratch");
      await flag.fill("0x0F5");
      await dialog.getByText("Flags 0x0F0–0x0FF are the engine's own. Pick a story flag.").waitFor();
      assert.equal(await make.isDisabled(), true, "an engine flag");
      await flag.fill("0x040");
      await page.waitForFunction(() => [...document.querySelectorAll("[role=dialog] button")].some((b) => b.textContent === "Make the variant" && !b.disabled), null, { timeout: MINUTE });
      await flag.press("Enter");
      await notice(page, "Couldn't make the variant");
      await page.getByText("Chunk variants need a Brimvale base with a variant table (1.2 or later). Put the project on one first.").first().waitFor();
      assert.equal(await dialog.isVisible(), true, "the dialog stays open after a failure");
      await dialog.getByRole("button", { name: "Cancel" }).click();

      // The Move tool, then the variant: it falls back to Select and keeps only the ground's tools.
      await page.getByRole("radio", { name: /^Move actor/ }).click();
      await chip.click();
      await menu.getByRole("menuitem", { name: new RegExp(`^Chunk ${copy}`) }).click();
      await page.getByRole("heading", { name: `chunk ${copy} · variant of 2` }).waitFor({ timeout: MINUTE });
      const onVariant = page.getByRole("button", { name: "while 0x1A0" });
      await onVariant.waitFor({ timeout: MINUTE });
      assert.match(await onVariant.locator("span").getAttribute("title"), /^Shown in place of chunk 2 while flag 0x1A0 · \S.* is set$/);
      await page.waitForFunction(() => document.querySelector(".we-tool.is-on span")?.textContent === "Select", null, { timeout: MINUTE });
      const move = page.getByRole("radio", { name: /^Move actor/ });
      assert.equal(await move.isDisabled(), true);
      assert.equal(await move.getAttribute("title"), "on a variant; actors, doors and scenes are chunk 2's");
      assert.equal(await page.getByRole("radio", { name: /^Ground/ }).getAttribute("title"), "on a variant; change its ground with the kit, Pieces and the Height and Zone brushes");
      assert.equal(await page.getByRole("radio", { name: /^Height brush/ }).isDisabled(), false);
      // Its actors are the base chunk's: the list and the inspector say where to edit them.
      const standsIn = `Chunk ${copy} stands in for chunk 2 while its flag is set. Its actors, doors and scenes are chunk 2's: edit them there.`;
      await page.getByRole("navigation", { name: "Actors" }).getByText(standsIn, { exact: true }).waitFor({ timeout: MINUTE });
      const noActors = page.getByRole("complementary", { name: "Actor inspector" });
      await noActors.getByRole("heading", { name: "No actors" }).waitFor({ timeout: MINUTE });
      await noActors.getByText(standsIn, { exact: true }).waitFor();
      await photographed(page, "world-edit-variants-on-variant");

      // Its menu: the base while no flag is set; the flag changed and the variant removed, each refused and said.
      await onVariant.click();
      const base = menu.getByRole("menuitem", { name: /^Chunk 2(?!\d)/ });
      assert.equal(await base.isDisabled(), false);
      assert.equal(await base.locator(".we-menu-note").textContent(), "while no flag is set");
      await menu.getByRole("menuitem", { name: "Change its flag…" }).click();
      const change = page.getByRole("dialog", { name: `Chunk ${copy}: when it shows` });
      await change.waitFor();
      assert.equal(await change.getByLabel("Flag").inputValue(), "0x1A0");
      await change.getByText(`While the flag is set, the game reads chunk 2's ground, buildings and walk heights from chunk ${copy}. Its actors, doors and scenes stay on chunk 2.`).waitFor();
      await change.getByRole("button", { name: "Use this flag" }).click();
      await notice(page, "Couldn't change the flag");
      await change.getByRole("button", { name: "Cancel" }).click();
      await onVariant.click();
      await menu.getByRole("menuitem", { name: "Remove this variant…" }).click();
      const remove = page.getByRole("dialog", { name: `Remove chunk ${copy}?` });
      await remove.getByText("Chunk 2 stops switching to it, and the copy goes with everything built on it. Chunk 2 itself doesn't change.").waitFor();
      await photographed(page, "world-edit-variants-remove");
      await remove.getByRole("button", { name: `Remove chunk ${copy}` }).click();
      await notice(page, "Couldn't remove the variant");
      assert.equal(await remove.isVisible(), true);
      await remove.getByRole("button", { name: "Cancel" }).click();

      // The breadcrumb goes back to the World map with the base chunk chosen.
      await page.getByRole("button", { name: "World map" }).click();
      await waitRoute(page, "/p/world");
      assert.match(await page.evaluate(() => location.hash), /[?&]chunk=2(&|$)/);
    });
  });
});
