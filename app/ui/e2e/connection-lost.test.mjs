// The editor going away under an open page, in Chromium: once `tarnwick
// --headless` is killed, a banner across the top says at once that the
// connection was lost and that the page keeps trying; Try now tries again and
// the banner stays while the editor is gone. Photographed at 800, 1024 and 1280 px.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { openFromWelcome, SCREENS, useKillableEditors, waitRoute, walkAtWidths, watchCalls } from "./harness.mjs";

const killable = useKillableEditors();

describe("a lost connection to the editor", () => {
  test("shows a banner at once and keeps trying", async () => {
    const editor = await killable.start();
    const page = await killable.browser.newPage();
    await watchCalls(page);
    await openFromWelcome({ editor }, page, killable.discs["usa-edit"]);
    await waitRoute(page, "/p/overview");
    const banner = page.getByRole("alert", { name: "Connection lost" });

    assert.equal(await banner.count(), 0);
    await killable.kill(editor);
    await banner.waitFor({ timeout: 60000 });
    assert.match(await banner.innerText(), /The connection to Tarnwick was lost\. Trying to connect again/);
    await walkAtWidths(page, "connection-lost", [], SCREENS);

    await banner.getByRole("button", { name: "Try now" }).click();
    await banner.waitFor();
    await page.close();
  });
});
