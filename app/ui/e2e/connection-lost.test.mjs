// The editor going away under an open page, in Chromium: once `tarnwick
// --headless` is killed, a banner across the top says at once that the
// connection was lost and that the page keeps trying; Try now tries again and
// the banner stays while the editor is gone; a build asked for then says the
// editor closed. Photographed at 800, 1024 and 1280 px.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callInPage, openFromWelcome, SCREENS, useKillableEditors, waitRoute, walkAtWidths, watchCalls } from "./harness.mjs";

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

  test("a build asked for once the editor has gone says the editor closed, in one sentence", async () => {
    const editor = await killable.start();
    const page = await killable.browser.newPage();
    await watchCalls(page);
    await openFromWelcome({ editor }, page, killable.discs["usa-edit"]);
    await waitRoute(page, "/p/overview");
    const staged = await callInPage(page, "project_stage_file", {}, { headers: { "x-id": "sys/1" }, bytes: [...new Uint8Array(100).fill(7)] });
    assert.ok(staged.ok, `staging failed: ${JSON.stringify(staged.error)}`);
    await page.goto(`${editor.address}#/p/build`);
    await page.getByRole("cell", { name: "sys/1", exact: true }).waitFor({ timeout: 60000 });
    const build = page.getByRole("button", { name: "Build", exact: true });
    await page.waitForFunction(() => [...document.querySelectorAll("button")].some((b) => b.textContent === "Build" && !b.disabled), null, { timeout: 60000 });

    await killable.kill(editor);
    await page.getByRole("alert", { name: "Connection lost" }).waitFor({ timeout: 60000 });
    await build.click();
    const stopped = page.getByRole("alert").filter({ hasText: "The build stopped: the editor closed." });
    await stopped.waitFor({ timeout: 60000 });
    assert.match(await stopped.innerText(), /Start Tarnwick again, then build once more\./);
    assert.equal(await page.getByText("The build didn’t start").count(), 0);
    await walkAtWidths(page, "build-editor-closed", [], SCREENS);
    await page.close();
  });
});
