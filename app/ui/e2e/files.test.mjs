// The Files page in Chromium against the headless editor: a synthetic USA disc
// opened from /welcome, its hidden file table on /p/files, and a selected
// file's table entry and first bytes in the inspector; then both views, a
// file's hex against the image, an export, a replacement staged in the
// project, and a whole sub-table extracted with its progress records.

import assert from "node:assert/strict";
import { readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";
import { dragColumnEdge, resizeTo, SCREENS, screenshot, textCut, walkAtWidths, useEditorSession, waitForAnswer, waitForHeld, watchCalls } from "./harness.mjs";

const session = useEditorSession();

describe("the Files page", () => {
  test("lists the hidden table and shows a selected file's entry and first bytes", async () => {
    const page = await session.browser.newPage();
    await watchCalls(page, ["disc_open"]);
    try {
      await page.goto(`${session.editor.address}#/welcome`);
      await page.getByRole("button", { name: /^Open disc image/ }).click();
      await page.getByLabel("Type the path of a disc image").fill(session.discs.usa);
      await page.getByRole("button", { name: "Open", exact: true }).click();
      await waitForHeld(page, "disc_open");
      await page.getByLabel("Project name").fill("Files test");
      await page.evaluate(() => window.__tw.release());
      // A typed name waits for the project to be opened under it.
      await page.getByRole("button", { name: "Open project", exact: true }).click();
      await page.waitForFunction(() => location.hash === "#/p/overview", null, { timeout: 60000 });

      await page.evaluate(() => {
        location.hash = "#/p/files?table=toy";
      });
      const table = await waitForAnswer(page, "fs_table");
      assert.ok(table.ok, `fs_table failed: ${JSON.stringify(table.error)}`);

      const list = page.getByRole("region", { name: "Files" });
      await list.getByRole("heading", { name: /^Zazizi Ruzs/ }).waitFor();
      await list.locator("tbody tr", { hasText: "toy/0" }).first().waitFor();
      assert.equal(await list.locator("tbody tr").count(), 73);

      await list.locator("tbody tr", { hasText: "toy/3" }).first().click();
      const inspector = page.getByRole("complementary", { name: "Inspector" });
      await inspector.getByText("Table entry · as stored").waitFor();
      await inspector.getByText("global #291", { exact: true }).waitFor();
      const read = await waitForAnswer(page, "fs_read");
      assert.ok(read.ok, `fs_read failed: ${JSON.stringify(read.error)}`);
      const lines = inspector.getByLabel("First bytes").locator(".hex-line");
      await lines.first().waitFor();
      assert.equal(await lines.count(), 6);
      assert.match(await lines.first().locator(".hex-offset").textContent(), /^0000$/);
      assert.match(await lines.first().locator(".hex-bytes").textContent(), /^([0-9A-F]{2} ){7}[0-9A-F]{2}$/);
      assert.equal(await page.locator(".crumbs").textContent(), "Files›Zazizi Ruzs›toy/3");

      // A column's edge dragged in a wide window (the columns share out the room beyond their narrowest):
      // the column grows, and the page is marked resizing only while the button is down.
      await resizeTo(page, 1800, 1000);
      const lba = list.locator("thead th", { hasText: "LBA" });
      const drag = await dragColumnEdge(page, lba, lba.locator(".col-resize"), 120);
      assert.ok(drag.after >= drag.before + 20, `the LBA column went from ${drag.before} to ${drag.after} px`);
      assert.deepEqual([drag.during, drag.left], [true, false]);
      await walkAtWidths(page, "files-toy", [".files-toolbar", ".files-columns", ".files-tree", ".files-list"]);
      await resizeTo(page, 1280, 1000);
      await screenshot(page, "files-toy");

      // A named pack's old file name stays whole beside its name at every size: it tells the packs apart.
      await page.evaluate(() => {
        location.hash = "#/p/files?table=npc";
      });
      const pack = list.locator("tbody tr", { hasText: "npc/7" }).first();
      await pack.waitFor({ timeout: 60000 });
      const old = pack.locator("td.cell-name").getByText("NPC08.BIN");
      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        await old.scrollIntoViewIfNeeded();
        assert.match(await pack.locator("td.cell-name").innerText(), /^\S.* · NPC08\.BIN$/s, `npc/7's name and old file name at ${width}×${height}`);
        assert.equal(await textCut(old), null, `NPC08.BIN is cut at ${width}×${height}`);
        await screenshot(page, `files-npc-${width}`);
      }
    } catch (error) {
      await screenshot(page, "files-failed").catch(() => {});
      throw error;
    } finally {
      await page.close();
    }
  });
  // The editor keeps the disc and the project the first test opened.
  test("browses both views, exports, replaces and extracts a sub-table with progress", async () => {
    const page = await session.browser.newPage();
    await watchCalls(page, ["files_extract_all"]);
    // Channel records as they arrive, to see the extraction's progress.
    await page.addInitScript(() => {
      const send = WebSocket.prototype.send;
      window.__twChannel = [];
      WebSocket.prototype.send = function (data) {
        if (!this.__twChannelWatched) {
          this.__twChannelWatched = true;
          this.addEventListener("message", (event) => {
            if (typeof event.data !== "string") return;
            const m = JSON.parse(event.data);
            if (m.type === "channel") window.__twChannel.push(m.message);
          });
        }
        return send.call(this, data);
      };
    });
    const image = await readFile(session.discs.usa.replace(/\.cue$/, ".bin"));
    const userData = (lba, length) => image.subarray(lba * 2352 + 24, lba * 2352 + 24 + length);
    const notice = (title) => page.getByRole("region", { name: "Notices" }).locator(".notice", { hasText: title });
    const typePath = async (label, value, submit) => {
      const dialog = page.getByRole("dialog");
      await dialog.getByLabel(label).fill(value);
      await dialog.getByRole("button", { name: submit, exact: true }).click();
    };
    try {
      await page.goto(`${session.editor.address}#/p/files?table=toy&id=toy/3`);
      const table = await waitForAnswer(page, "fs_table");
      assert.ok(table.ok, `fs_table failed: ${JSON.stringify(table.error)}`);
      const list = page.getByRole("region", { name: "Files" });
      const inspector = page.getByRole("complementary", { name: "Inspector" });
      await inspector.getByText("global #291", { exact: true }).waitFor();

      // The ISO view lists what an ISO tool sees; the table view comes back.
      await page.getByRole("tab", { name: /^ISO9660 \(decoy\)/ }).click();
      const iso = page.getByRole("region", { name: "ISO9660 (decoy)" });
      await iso.locator("tbody tr", { hasText: "SYSTEM.CNF" }).first().waitFor();
      assert.equal(await page.locator(".crumbs").textContent(), "Files›ISO9660 (decoy)");
      await screenshot(page, "files-iso");
      await page.getByRole("tab", { name: /^Hidden table/ }).click();
      await list.locator("tbody tr", { hasText: "toy/3" }).first().waitFor();

      // The hex view shows the image's bytes at the entry's LBA.
      const decoded = await inspector.locator("dt", { hasText: /^Decoded$/ }).locator("xpath=following-sibling::dd[1]").textContent();
      const [, lba, sectors] = decoded.match(/^LBA (\d+) · (\d+) sectors$/).map(Number);
      const lines = inspector.getByLabel("First bytes").locator(".hex-line");
      await lines.first().waitFor();
      const shown = (await lines.locator(".hex-bytes").allTextContents()).join(" ").trim().split(/\s+/);
      assert.deepEqual(shown, [...userData(lba, 48)].map((b) => b.toString(16).toUpperCase().padStart(2, "0")));

      // Export raw: the disc's bytes of the file, no more than its sectors.
      const exported = path.join(session.work.root, "toy_3.bin");
      await page.getByRole("button", { name: "Export raw", exact: true }).click();
      await typePath("Type the path of a file", exported, "Save");
      await notice("Exported toy_3.bin").waitFor();
      const out = await readFile(exported);
      assert.ok(out.length > 0 && out.length <= sectors * 2048);
      assert.deepEqual(out, userData(lba, out.length));

      // Replace: the chosen file is staged in the project and the row is marked edited.
      const replacement = Buffer.alloc(3000);
      for (let i = 0; i < replacement.length; i++) replacement[i] = (i * 31 + 7) & 0xff;
      const chosen = path.join(session.work.root, "new-toy.bin");
      await writeFile(chosen, replacement);
      await inspector.getByRole("button", { name: "Replace…", exact: true }).click();
      await typePath("Type the path of a file", chosen, "Open");
      const check = await waitForAnswer(page, "files_replace_check");
      assert.ok(check.ok, `files_replace_check failed: ${JSON.stringify(check.error)}`);
      // Random bytes are no Zazizi Ruz: the header warning asks first.
      const confirm = page.getByRole("dialog", { name: "Replace toy/3 with new-toy.bin?" });
      await confirm.getByText(/^The header doesn't look like a Zazizi Ruz/).waitFor();
      await confirm.getByRole("button", { name: "Replace anyway" }).click();
      const replaced = await waitForAnswer(page, "files_replace");
      assert.ok(replaced.ok, `files_replace failed: ${JSON.stringify(replaced.error)}`);
      await notice("Replaced toy/3").waitFor();
      await list.locator("tbody tr", { hasText: "toy/3" }).first().getByLabel("edited").waitFor();

      // Extract all of the sub-table: the panel shows the job while it runs,
      // the records stream over the channel, and the folder holds each file.
      const folder = path.join(session.work.root, "extracted", "toys");
      await page.getByRole("navigation", { name: "File table" }).getByRole("button", { name: /^Zazizi Ruzs/ }).click({ button: "right" });
      await page.getByRole("menuitem", { name: "Extract all to folder…" }).click();
      await typePath("Type the path of a folder", folder, "Save");
      await waitForHeld(page, "files_extract_all");
      const panel = page.getByRole("status", { name: "Extraction" });
      await panel.getByText("Extracting Zazizi Ruzs").waitFor();
      await page.evaluate(() => window.__tw.release());
      const extracted = await waitForAnswer(page, "files_extract_all");
      assert.ok(extracted.ok, `files_extract_all failed: ${JSON.stringify(extracted.error)}`);
      await notice(/^Extracted \d+ files/).waitFor();
      await panel.waitFor({ state: "detached" });

      const index = JSON.parse(await readFile(path.join(folder, "index.json"), "utf8"));
      assert.equal(index.version, "current");
      assert.equal(index.cancelled, false);
      assert.equal(index.files.length, 73);
      const events = await page.evaluate(() => window.__twChannel);
      const kinds = events.map((e) => e.kind);
      assert.equal(kinds[0], "started");
      assert.equal(kinds.at(-1), "finished");
      const progress = events.filter((e) => e.kind === "progress" && e.detail);
      // Progress is coalesced (at most ~20 records a second): fewer records than files, in order, each naming its file.
      assert.ok(progress.length >= 1 && progress.length <= 73, `${progress.length} progress records`);
      const done = progress.map((e) => e.done);
      assert.deepEqual(done, [...done].sort((x, y) => x - y), "progress never goes back");
      assert.equal(new Set(done).size, done.length);
      for (const e of progress) assert.equal(e.detail, index.files[e.done].path);

      // The staged file comes out as staged; the others as on the disc.
      for (const f of index.files) {
        const bytes = await readFile(path.join(folder, f.path));
        assert.equal(bytes.length, f.bytes, f.id);
        if (f.id === "toy/3") {
          assert.equal(f.staged, true);
          assert.deepEqual(bytes, replacement);
        } else {
          assert.equal(f.staged, false, f.id);
        }
      }
      await screenshot(page, "files-extracted");
    } catch (error) {
      await screenshot(page, "files-actions-failed").catch(() => {});
      throw error;
    } finally {
      await page.close();
    }
  });
});
