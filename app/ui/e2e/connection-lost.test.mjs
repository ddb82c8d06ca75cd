// The editor going away under an open page, in Chromium: once `tarnwick
// --headless` is killed, a banner across the top says at once that the
// connection was lost and that the page keeps trying; Try now tries again and
// the banner stays while the editor is gone; a build asked for then says the
// editor closed. Photographed at 800, 1024 and 1280 px.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { randomBytes } from "node:crypto";
import { callInPage, freePort, noticeShown, openFromWelcome, recordNotices, SCREENS, useKillableEditors, waitRoute, walkAtWidths, watchCalls } from "./harness.mjs";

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

  test("once the editor is started again at the page's address, the banner goes and the page works", async () => {
    // The second editor serves the address of the first (TW_PAGE_PORT, TW_PAGE_TOKEN).
    const port = await freePort();
    const token = randomBytes(16).toString("hex");
    const env = { TW_PAGE_PORT: String(port), TW_PAGE_TOKEN: token };
    const editor = await killable.start({ env });
    assert.equal(editor.address, `http://127.0.0.1:${port}/?token=${token}&label=main`);
    const page = await killable.browser.newPage();
    await watchCalls(page);
    await recordNotices(page);
    await openFromWelcome({ editor }, page, killable.discs["usa-edit"]);
    await waitRoute(page, "/p/overview");
    const banner = page.getByRole("alert", { name: "Connection lost" });
    await killable.kill(editor);
    await banner.waitFor({ timeout: 60000 });

    const again = await killable.start({ env });
    assert.equal(again.address, editor.address);
    // The page, never reloaded, connects on its own and opens its project again.
    await banner.waitFor({ state: "detached", timeout: 60000 });
    await noticeShown(page, "Reopened");
    const project = await callInPage(page, "project_current");
    assert.ok(project.ok && project.value, "the editor started again has the project open");
    // What the overview shows is the editor's again, and the other pages read the disc.
    const main = page.locator(".workspace-main");
    await main.getByText("No build plan").waitFor({ state: "detached", timeout: 60000 });
    // Every card that said the connection was lost reads the editor again (each
    // in its own time on a busy machine).
    await page.waitForFunction(() => !/connection to the editor was lost/.test(document.querySelector(".workspace-main")?.textContent ?? ""), null, { timeout: 60000 });
    await walkAtWidths(page, "connection-back", [], SCREENS);
    await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Files", exact: true }).click();
    await waitRoute(page, "/p/files");
    await page.getByRole("region", { name: "Files" }).locator("tbody tr").filter({ hasText: "npc/4" }).first().waitFor();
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
