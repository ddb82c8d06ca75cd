// The overview's content-pack panels on the test disc, whose files are not
// the retail ones the packs are made against: both panels show why the packs
// can't be used, offer only the retail pair, and never fetch in the background.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { openFromWelcome, resizeTo, screenshot, useEditorSession, waitForAnswer, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();

describe("content-pack panels", () => {
  test("both panels on a disc the packs don't fit", async () => {
    await withPage(session, "packs-panels", [], async (page) => {
      await openFromWelcome(session, page, session.discs.usa);
      await waitRoute(page, "/p/overview");
      await waitForAnswer(page, "packs_list");

      const playAs = page.getByRole("region", { name: "Play as" });
      await playAs.waitFor({ timeout: 60000 });
      const picker = playAs.getByLabel("Who you play");
      assert.deepEqual(await picker.locator("option").allTextContents(), ["Knight & Baby"]);
      await playAs.getByText(/^sys\/6 or a file it's made from/).waitFor();
      // With nothing else to pick, the picker is off and says why.
      assert.equal(await picker.isDisabled(), true);
      assert.match(await picker.getAttribute("title"), /^sys\/6 or a file it's made from/);

      const opening = page.getByRole("region", { name: "Opening" });
      await opening.getByText("The stork movie, then the bedroom").waitFor();
      await opening.getByText(/^ovr\/1 isn't the retail file this pack patches/).waitFor();
      assert.equal(await opening.getByRole("button").count(), 0, "an unusable pack offers no button");

      for (const width of [1024, 1280]) {
        await resizeTo(page, width, 900);
        await playAs.scrollIntoViewIfNeeded();
        await screenshot(page, `packs-panels-${width}`);
      }
      assert.equal(await page.evaluate(() => window.__tw.asked("pack_fetch")), 0, "an unusable pack was fetched");
      assert.ok((await page.evaluate(() => window.__tw.asked("packs_list"))) >= 1);
    });
  });
});
