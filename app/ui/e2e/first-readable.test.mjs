// Textures & VRAM and Animations opened from the side bar with no item in the
// address: each opens on the first item of its tree, across its groups, that
// the disc holds and that reads, with no read error shown; on a disc where
// nothing reads, each says so in one sentence with the last failure in its
// details line, instead of showing one item's failure as if it were picked.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { openFromWelcome, SCREENS, useEditorSession, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

/** Opens `disc` and goes to the page by the side bar's `link`. */
async function openPage(page, disc, link, route) {
  await openFromWelcome(session, page, session.discs[disc]);
  await waitRoute(page, "/p/overview");
  await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: link }).click();
  await waitRoute(page, route);
}

describe("a view opened on no item in particular", () => {
  // [disc, side-bar link, route, its main region, the heading it opens on, what shows it read]
  const opens = [
    // toy/3 doesn't read here; toy/22, further down the tree, does.
    ["usa-textures", "Animations", "/p/animations", "Animation", "toy/22", (main) => main.locator(".anim-canvas:not(.is-empty)")],
  ];
  for (const [disc, link, route, region, heading, read] of opens) {
    test(`${link} on ${disc} opens on ${heading}, which reads`, async () => {
      await withPage(session, `first-readable-${route.slice(3)}-${disc}`, [], async (page) => {
        await openPage(page, disc, link, route);
        const main = page.getByRole("region", { name: region });
        await main.getByRole("heading", { name: heading, exact: true }).waitFor({ timeout: MINUTE });
        await read(main).first().waitFor({ timeout: MINUTE });
        assert.equal(await main.getByRole("heading", { name: heading, exact: true }).count(), 1, "still on it once it read");
        assert.equal(await page.getByRole("alert").count(), 0, `no read error on ${heading}`);
        await walkAtWidths(page, `first-readable-${route.slice(3)}-${disc}`, []);
      });
    });
  }

  // [disc, side-bar link, route, the sentence, the page's tree]
  const none = [
    // Its system pages hold no texture.
    ["usa-kit", "Textures & VRAM", "/p/textures", "None of this disc's textures can be shown.", "Textures"],
    // It has no system pages at all.
    ["usa-models", "Textures & VRAM", "/p/textures", "None of this disc's textures can be shown.", "Textures"],
    ["usa-kit", "Animations", "/p/animations", "None of this disc's models can be played.", "Models"],
  ];
  for (const [disc, link, route, sentence, treeName] of none) {
    test(`${link} on ${disc}, where nothing reads, says so and shows no item as chosen`, async () => {
      await withPage(session, `first-readable-none-${route.slice(3)}-${disc}`, [], async (page) => {
        await openPage(page, disc, link, route);
        const alert = page.getByRole("alert").filter({ hasText: sentence });
        await alert.waitFor({ timeout: MINUTE });
        // What failed last is in the details line, not in the sentence.
        assert.match(await alert.innerText(), / · /);
        // The item that failed last is not the chosen one: nothing in the tree is.
        const tree = page.getByRole("navigation", { name: treeName });
        assert.ok((await tree.getByRole("button").count()) > 0, "the tree lists its items");
        assert.deepEqual(await tree.locator('[aria-current], .is-selected').allInnerTexts(), [], "no item is highlighted");
        await walkAtWidths(page, `first-readable-none-${route.slice(3)}-${disc}`, [], SCREENS);
      });
    });
  }
});
