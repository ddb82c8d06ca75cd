// A base that doesn't mount is never recorded: the overview builds on a base
// whose patch is damaged, the mount fails and the project is as it was. A
// project left recording such a base (as older versions left it) opens on
// the retail disc, and its overview names it, refuses to open it again once
// it no longer applies to the open disc, and removes it.

import assert from "node:assert/strict";
import { cp, open, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";
import { callInPage, makeTestBases, openFromWelcome, resizeTo, screenshot, useEditorSession, waitForAnswer, withPage } from "./harness.mjs";

const session = useEditorSession();
let broken;

/** The damaged copy of the test base, made once. */
async function brokenBase() {
  if (broken) return broken;
  const root = session.work.root;
  const made = await makeTestBases(session.discs.usa.replace(/\.cue$/, ".bin"), path.join(root, "server"));
  // The package as published, its patch damaged in the middle: it reads as a base but doesn't apply.
  broken = path.join(root, "broken-base");
  await cp(made.base, broken, { recursive: true });
  const bps = await open(path.join(broken, "base.bps"), "r+");
  const { size } = await bps.stat();
  const at = Math.floor(size / 2);
  const byte = Buffer.alloc(1);
  await bps.read(byte, 0, 1, at);
  byte[0] ^= 0xff;
  await bps.write(byte, 0, 1, at);
  await bps.close();
  return broken;
}

async function projectNow(page) {
  const current = await callInPage(page, "project_current");
  assert.ok(current.ok, JSON.stringify(current.error));
  return current.value;
}

describe("a base that doesn't mount", () => {
  test("a failed base mount leaves the project as it was", async () => {
    await withPage(session, "basemount-failed", [], async (page) => {
      await openFromWelcome(session, page, session.discs.usa);
      await page.waitForFunction(() => location.hash === "#/p/overview", null, { timeout: 60000 });
      const disc = page.getByRole("region", { name: "Disc" });
      await disc.getByText(/verified$/).waitFor();
      const before = await projectNow(page);
      assert.equal(before.base, null);

      await disc.getByRole("button", { name: "Build on a base…" }).click();
      const dialog = page.getByRole("dialog", { name: "Choose a base" });
      await dialog.getByRole("button", { name: "Choose a folder…" }).click();
      await dialog.getByLabel("Type the path of a base folder").fill(await brokenBase());
      await dialog.getByRole("button", { name: "Choose", exact: true }).click();

      const answer = await waitForAnswer(page, "project_mount_base");
      assert.equal(answer.ok, false, "the damaged base mounted");
      await dialog.getByRole("alert").waitFor();
      const said = (await dialog.getByRole("alert").textContent()) ?? "";
      assert.doesNotMatch(said, /\b[A-Z]+_[A-Z_]+\b/, `a code as the message: ${said}`);
      for (const width of [1024, 1280]) {
        await resizeTo(page, width, 860);
        await screenshot(page, `basemount-refused-${width}`);
      }

      const after = await projectNow(page);
      assert.equal(after.base, null, "the base was recorded though it didn't mount");
      assert.deepEqual(after.history, before.history);
      const summary = await callInPage(page, "disc_summary");
      assert.equal(summary.value.base, null);
      await dialog.getByRole("button", { name: "Cancel" }).click();
      await dialog.waitFor({ state: "detached" });
      await disc.getByRole("button", { name: "Build on a base…" }).waitFor();
      assert.equal(await disc.getByText(/^On base/).count(), 0);
    });
  });

  test("a project recording a base that never opened removes it from the overview", async () => {
    await withPage(session, "basemount-removed", [], async (page) => {
      await page.goto(`${session.editor.address}#/p/overview`);
      const disc = page.getByRole("region", { name: "Disc" });
      await disc.getByText(/verified$/).waitFor();
      // Recorded without a mount, as the overview did before it mounted first.
      const recorded = await callInPage(page, "project_set_base", { path: await brokenBase() });
      assert.ok(recorded.ok, JSON.stringify(recorded.error));
      await page.reload();

      const missing = disc.locator(".base-missing");
      // Named as the project's copy of the base names it.
      await missing.getByText(/^This project is built on Brimvale \(brimvale@1\.0\), but the base isn't open/).waitFor();
      for (const width of [1024, 1280]) {
        await resizeTo(page, width, 860);
        await screenshot(page, `basemount-missing-${width}`);
      }
      await missing.getByRole("button", { name: "Open the base again" }).click();
      const again = await waitForAnswer(page, "base_mount");
      assert.equal(again.ok, false);
      await page.getByText("The base brimvale@1.0 couldn't be opened", { exact: true }).waitFor();

      // A base made for another retail disc says so, and isn't opened again.
      const copy = path.join((await projectNow(page)).path, "base", "base.json");
      const manifest = JSON.parse(await readFile(copy, "utf8"));
      const crc = manifest.source.crc32;
      await writeFile(copy, JSON.stringify({ ...manifest, source: { ...manifest.source, crc32: "00000000" } }));
      await page.reload();
      const wrong = "brimvale@1.0 applies to the disc with CRC32 00000000; the open disc is different.";
      await missing.getByText(wrong, { exact: false }).waitFor();
      const reopen = missing.getByRole("button", { name: "Open the base again" });
      assert.equal(await reopen.isDisabled(), true);
      assert.equal(await reopen.getAttribute("title"), wrong);
      for (const [width, height] of [[800, 600], [1024, 860], [1280, 860]]) {
        await resizeTo(page, width, height);
        await screenshot(page, `basemount-wrong-disc-${width}`);
      }
      await writeFile(copy, JSON.stringify({ ...manifest, source: { ...manifest.source, crc32: crc } }));

      await missing.getByRole("button", { name: "Remove the base" }).click();
      const cleared = await waitForAnswer(page, "project_clear_base");
      assert.ok(cleared.ok, JSON.stringify(cleared.error));
      await missing.waitFor({ state: "detached" });
      assert.equal((await projectNow(page)).base, null);
      await disc.getByRole("button", { name: "Build on a base…" }).waitFor();
    });
  });
});
