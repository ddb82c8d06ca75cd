// The House workbench's draft and a killed editor, on the usa-house image:
// a design never saved to the library is in the project's houses folder
// after the edit, and comes back (once) when a new editor opens the project.

import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";
import { callOk as call, noticeShown, openFromWelcome, recordNotices, screenshot, useKillableEditors, waitForSuccesses, waitRoute, watchCalls } from "./harness.mjs";

const MINUTE = 60000;
const killable = useKillableEditors();

async function openHouses(page) {
  await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Houses", exact: true }).click();
  await waitRoute(page, "/p/houses");
}

describe("house drafts and a killed editor", () => {
  test("an unsaved design survives SIGKILL and comes back once", async () => {
    const first = await killable.start();
    const page = await killable.browser.newPage();
    await watchCalls(page);
    await openFromWelcome({ editor: first }, page, killable.discs["usa-house"]);
    await waitRoute(page, "/p/overview");
    if ((await call(page, "project_current", {})) === null) await call(page, "project_create", { name: "Drafts" });
    const project = await call(page, "project_current", {});
    await openHouses(page);
    await page.getByRole("button", { name: /^Blank plan/ }).click();
    const name = page.getByRole("textbox", { name: "Design name" });
    const written = await page.evaluate(() => window.__tw.settled("house_draft_put").filter((s) => s.ok).length);
    await name.fill("Miller's barn");
    await name.press("Enter");
    await waitForSuccesses(page, "house_draft_put", written);
    const draft = path.join(project.path, "houses", "open-design.draft");
    assert.ok(existsSync(draft), "the draft is in the project's houses folder");
    assert.deepEqual(await call(page, "house_designs", {}), [], "the draft isn't a library design");
    await page.close();
    await killable.kill(first);

    const second = await killable.start();
    const again = await killable.browser.newPage();
    await watchCalls(again);
    await recordNotices(again);
    await again.goto(`${second.address}#/home`);
    await again.getByRole("region", { name: "Continue" }).getByRole("button", { name: /^Resume project/ }).click();
    await waitRoute(again, "/p/overview");
    await openHouses(again);
    await noticeShown(again, "Your unsaved design “Miller's barn” is back");
    assert.equal(await again.getByRole("textbox", { name: "Design name" }).inputValue(), "Miller's barn");
    assert.equal(await again.getByRole("button", { name: "Undo" }).isDisabled(), false, "the undo position came back");
    await screenshot(again, "house-draft-back");

    // Discarded through the leave guard: the draft goes and isn't offered again.
    await again.getByRole("button", { name: /^Design Miller's barn/ }).click();
    await again.getByRole("menuitem", { name: "New design…" }).click();
    await again.getByRole("dialog", { name: "Leave this design?" }).getByRole("button", { name: "Discard changes" }).click();
    await again.getByRole("heading", { name: "Start a house" }).waitFor();
    await again.waitForFunction(() => window.__tw.settled("house_draft_put").some((s) => s.ok));
    assert.equal(await call(again, "house_draft_get", {}), null);
    await again.reload();
    await again.getByRole("heading", { name: "Start a house" }).waitFor({ timeout: MINUTE });
    assert.equal(await again.getByRole("region", { name: "Notices" }).getByText(/is back$/).count(), 0);
    await again.close();
  });
});
