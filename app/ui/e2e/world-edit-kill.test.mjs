// World editor edits and a killed editor, on the usa-edit image: an edit
// saved ("Autosaved") before SIGKILL is in the project when it opens again;
// an edit made just before SIGKILL, before its save ran, is offered back
// from the project's journal ("Restore 1 unsaved edit") and saved.

import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";
import { callOk as call, openFromWelcome, screenshot, useKillableEditors, waitForSuccesses, waitRoute, walkAtWidths, watchCalls } from "./harness.mjs";

const MINUTE = 60000;
const centre = (c) => 32 * c - 2048 + 16;

const killable = useKillableEditors();
const kill = (editor) => killable.kill(editor);

/** A new editor on the same home, its project resumed, the World editor on chunk 2. */
async function resume() {
  const editor = await killable.start();
  const page = await killable.browser.newPage();
  await watchCalls(page);
  await page.goto(`${editor.address}#/home`);
  await page.getByRole("region", { name: "Continue" }).getByRole("button", { name: /^Resume project/ }).click();
  await waitRoute(page, "/p/overview");
  await page.getByRole("region", { name: "Disc" }).waitFor({ timeout: MINUTE });
  await page.goto(`${editor.address}#/p/world/edit?chunk=2`);
  await page.reload();
  await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });
  return { editor, page };
}

/** Actor 02 chosen with the Move tool, nudged one cell east by the keyboard. */
async function nudge(page) {
  await page.getByRole("navigation", { name: "Actors" }).getByRole("button", { name: /^02 / }).click();
  await page.keyboard.press("m");
  await page.locator(".we-canvas").focus();
  await page.keyboard.press("ArrowRight");
}

const placeOf = async (page) => (await call(page, "world_roster", { id: 2 })).moved.filter((m) => m.slot === 2).map((m) => m.place);

describe("World editor edits and a killed editor", () => {
  test("a saved edit stays; an unsaved one comes back from the journal", async () => {
    const first = await killable.start();
    const page = await killable.browser.newPage();
    await openFromWelcome({ editor: first }, page, killable.discs["usa-edit"]);
    await waitRoute(page, "/p/overview");
    const project = await call(page, "project_current", {});
    assert.ok(project);
    await page.goto(`${first.address}#/p/world/edit?chunk=2`);
    await page.reload();
    await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });

    // Saved, then killed: the edit is in the project.
    await nudge(page);
    await page.getByRole("status").filter({ hasText: /^Autosaved/ }).waitFor({ timeout: MINUTE });
    const saved = { x: 100, h: -100, z: 200, dir: 0 };
    saved.x = centre(((100 + 2048) >> 5) + 1);
    saved.z = centre((200 + 2048) >> 5);
    assert.deepEqual(await placeOf(page), [saved]);
    await page.close();
    await kill(first);

    const second = await resume();
    assert.deepEqual(await placeOf(second.page), [saved]);
    await second.page.getByRole("complementary", { name: "Actor inspector" }).getByText(new RegExp(`^x ${saved.x} · h −?\\d+ · z ${saved.z}$`)).waitFor();
    assert.equal(await second.page.getByRole("button", { name: /^Restore/ }).count(), 0, "nothing to restore after a save");

    // Edited, killed before the save ran: the journal holds the edit.
    const appended = await second.page.evaluate(() => window.__tw.settled("edit_journal_append").filter((s) => s.ok).length);
    await nudge(second.page);
    const journal = path.join(project.path, "edit-journal.jsonl");
    await waitForSuccesses(second.page, "edit_journal_append", appended);
    assert.ok(existsSync(journal) && readFileSync(journal, "utf8").endsWith("\n"), "the journal is written before the save");
    await kill(second.editor);
    // The title bar's Close with the back end gone: the save can't run, and the page asks before losing the edit.
    await second.page.getByRole("button", { name: "Close", exact: true }).click();
    const guard = second.page.getByRole("dialog", { name: "Some edits aren't saved" });
    await guard.waitFor({ timeout: MINUTE });
    await guard.getByText("The page couldn't save its latest edits. Closing now loses them.").waitFor();
    await walkAtWidths(second.page, "world-edit-close-guard", [".dialog"]);
    await guard.getByRole("button", { name: "Stay" }).click();
    await guard.waitFor({ state: "detached", timeout: MINUTE });
    await second.page.close();

    const third = await resume();
    assert.deepEqual(await placeOf(third.page), [saved], "the unsaved edit isn't in the project");
    const restore = third.page.getByRole("button", { name: "Restore 1 unsaved edit" });
    await restore.waitFor({ timeout: MINUTE });
    await screenshot(third.page, "world-edit-restore");
    const cleared = await third.page.evaluate(() => window.__tw.settled("edit_journal_clear").filter((s) => s.ok).length);
    await restore.click();
    await third.page.getByRole("status").filter({ hasText: /^Autosaved/ }).waitFor({ timeout: MINUTE });
    assert.deepEqual(await placeOf(third.page), [{ ...saved, x: saved.x + 32 }]);
    await waitForSuccesses(third.page, "edit_journal_clear", cleared);
    assert.equal(existsSync(journal), false, "a save that holds everything empties the journal");
    await third.page.close();
  });
});
