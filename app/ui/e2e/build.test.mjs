// The build and patch pages in Chromium against the headless editor: a BPS
// patch applied on /p/patcher, and builds started from the overview and the
// Build screen that show up in the build list.

import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";
import { callInPage, resizeTo, SCREENS, screenshot, textCut, useEditorSession, waitForAnswer, waitForHeld, watchCalls, withPage } from "./harness.mjs";

const session = useEditorSession();


/**
 * Opens the good USA dump from /welcome and makes a project of it under its
 * own name (the open is held until the name is typed, then opened with
 * "Open project"); ends on the overview.
 */
async function openProject(page, projectName) {
  await page.goto(`${session.editor.address}#/welcome`);
  await page.getByRole("button", { name: /^Open disc image/ }).click();
  await page.getByLabel("Type the path of a disc image").fill(session.discs.usa);
  await page.getByRole("button", { name: "Open", exact: true }).click();
  await waitForHeld(page, "disc_open");
  await page.getByLabel("Project name").fill(projectName);
  await page.evaluate(() => window.__tw.release());
  // A typed name waits for the project to be opened under it.
  await page.getByRole("button", { name: "Open project", exact: true }).click();
  await page.waitForFunction(() => location.hash === "#/p/overview", null, { timeout: 60000 });
  await page.getByRole("region", { name: "Disc" }).waitFor();
}

describe("build and patch pages", () => {
  test("a BPS patch applies on /p/patcher and writes the image and its cue sheet", async () => {
    await withPage(session, "patcher-applied", ["disc_open"], async (page) => {
      await openProject(page, "Patch test");
      await screenshot(page, "overview");
      await page.goto(`${session.editor.address}#/p/patcher?mode=apply`);
      await page.getByRole("button", { name: "Choose patch…" }).click();
      await page.getByLabel("Type the path of a patch").fill(session.discs["usa-patch"]);
      await page.getByRole("button", { name: "Load", exact: true }).click();

      const card = page.getByRole("region", { name: "Patch file" });
      await card.getByText("usa-patch.bps", { exact: true }).waitFor();
      await card.getByText("BPS", { exact: true }).waitFor();
      const size = readFileSync(session.discs.usa.replace(/\.cue$/, ".bin")).length;
      await card.getByText(`${size.toLocaleString("en-US")} B · CRC32 cdc72c62`, { exact: true }).waitFor();
      await card.getByText("Test patch: 16 bytes of sector 30", { exact: true }).waitFor();
      const source = page.getByRole("region", { name: "Source image" });
      await source.getByText("Matches what the patch needs · size and CRC32 cdc72c62", { exact: true }).waitFor();
      // The output is asked for once, where it is saved: no separate name field before it.
      assert.equal(await page.getByLabel("Output name").count(), 0);

      await page.getByRole("button", { name: "Apply patch" }).click();
      const out = page.getByLabel("Save patched image as");
      const proposed = path.join(path.dirname(session.discs.usa), "usa-patch.bin");
      assert.equal(await out.inputValue(), proposed);
      await page.getByRole("button", { name: "Save", exact: true }).click();
      await page.getByText("Applied usa-patch.bps", { exact: true }).waitFor({ timeout: 60000 });
      await page.getByText(/^usa-patch\.bin · [\d,]+ B · CRC32 [0-9a-f]{8} · from usa\.bin · \.cue written$/).waitFor();
      assert.ok(existsSync(proposed), "the patched image is on disk");
      assert.equal(readFileSync(proposed.replace(/\.bin$/, ".cue"), "utf8"), 'FILE "usa-patch.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n');
    });
  });

  test("the patch's apply shows its steps and progress while it runs, at every window size", async () => {
    await withPage(session, "patcher-progress", ["disc_open"], async (page) => {
      // The apply's answer is held back in the page until the test lets it in,
      // so the page shows the progress the channel sent while it is running.
      await page.addInitScript(() => {
        const ids = new Set();
        const waiting = [];
        let open = false;
        const send = WebSocket.prototype.send;
        WebSocket.prototype.send = function (data) {
          if (typeof data === "string" && data.includes('"patch_apply"')) {
            const call = JSON.parse(data);
            if (call.type === "call" && call.cmd === "patch_apply") ids.add(call.id);
          }
          return send.call(this, data);
        };
        const handler = Object.getOwnPropertyDescriptor(WebSocket.prototype, "onmessage");
        Object.defineProperty(WebSocket.prototype, "onmessage", {
          configurable: true,
          get() {
            return handler.get.call(this);
          },
          set(receive) {
            handler.set.call(
              this,
              receive &&
                ((event) => {
                  if (!open && typeof event.data === "string") {
                    const reply = JSON.parse(event.data);
                    if ((reply.type === "resolve" || reply.type === "reject") && ids.has(reply.id)) {
                      waiting.push(() => receive.call(this, event));
                      return;
                    }
                  }
                  receive.call(this, event);
                }),
            );
          },
        });
        window.__twLetApplyAnswer = () => {
          open = true;
          for (const deliver of waiting.splice(0)) deliver();
        };
      });
      await openProject(page, "Patch progress");
      await page.goto(`${session.editor.address}#/p/patcher?mode=apply`);
      await page.getByRole("button", { name: "Choose patch…" }).click();
      await page.getByLabel("Type the path of a patch").fill(session.discs["usa-patch"]);
      await page.getByRole("button", { name: "Load", exact: true }).click();
      await page.getByRole("region", { name: "Source image" }).getByText(/^Matches what the patch needs/).waitFor();
      await page.getByRole("button", { name: "Apply patch" }).click();
      // The output is named once, where it is saved.
      await page.getByLabel("Save patched image as").fill(path.join(path.dirname(session.discs.usa), "usa-progress.bin"));
      // The smallest window: the progress is brought into view when it starts.
      await resizeTo(page, 800, 600);
      await page.getByRole("button", { name: "Save", exact: true }).click();

      const progress = page.getByLabel("Progress");
      await progress.getByText("Applying the patch", { exact: true }).waitFor({ timeout: 60000 });
      for (const step of ["Read the source image", "Apply the patch", "Write the new image"]) {
        await progress.locator(".step.step-done", { hasText: step }).waitFor({ timeout: 60000 });
      }
      assert.equal(await page.getByRole("button", { name: "Applying…" }).isDisabled(), true, "the button waits for the answer");
      for (const [width, height] of [[800, 600], [1024, 768], [1280, 800]]) {
        await resizeTo(page, width, height);
        const box = await progress.boundingBox();
        assert.ok(box && box.y >= 0 && box.y + 40 <= height, `the progress's head is in view at ${width}x${height}`);
        await screenshot(page, `patcher-progress-${width}x${height}`);
      }

      await page.evaluate(() => window.__twLetApplyAnswer());
      await page.getByText("Applied usa-patch.bps", { exact: true }).waitFor({ timeout: 60000 });
      await progress.getByText("100%", { exact: true }).waitFor();
      assert.equal(await page.getByRole("button", { name: "Apply patch" }).isDisabled(), false, "another apply may start");
      await screenshot(page, "patcher-progress-done");
    });
  });

  test("a patch made for another source is refused when it is chosen, before any output path is asked", async () => {
    await withPage(session, "patcher-wrong-source", [], async (page) => {
      // The mismatching image, opened anyway: the test patch was made from the good dump.
      await page.goto(`${session.editor.address}#/welcome`);
      await page.getByRole("button", { name: /^Open disc image/ }).click();
      await page.getByLabel("Type the path of a disc image").fill(session.discs["usa-mismatch"]);
      await page.getByRole("button", { name: "Open", exact: true }).click();
      await page.getByRole("button", { name: "Open anyway, unverified" }).click();
      await page.waitForFunction(() => location.hash === "#/p/overview", null, { timeout: 60000 });

      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Patcher" }).click();
      await page.getByRole("tab", { name: "Apply a patch" }).click();
      await page.getByRole("button", { name: "Choose patch…" }).click();
      await page.getByLabel("Type the path of a patch").fill(session.discs["usa-patch"]);
      await page.getByRole("button", { name: "Load", exact: true }).click();

      const source = page.getByRole("region", { name: "Source image" });
      await source.getByText("This image isn't the one the patch was made from.", { exact: true }).waitFor();
      const apply = page.getByRole("button", { name: "Apply patch" });
      assert.equal(await apply.isDisabled(), true, "Apply patch is disabled");
      const size = readFileSync(session.discs.usa.replace(/\.cue$/, ".bin")).length;
      const reason = `This image isn't the one the patch was made from. It needs an image of ${size.toLocaleString("en-US")} B with CRC32 cdc72c62.`;
      await page.getByRole("alert").getByText(reason, { exact: true }).waitFor();
      assert.equal(await apply.locator("xpath=..").getAttribute("title"), reason);
      // No code stands in the words, and nothing asked where to save.
      assert.equal(await page.getByText(/PATCH_WRONG_SOURCE/).count(), 0);
      await apply.click({ force: true });
      assert.equal(await page.getByLabel("Save patched image as").count(), 0);
    });
  });

  test("builds from the overview and the Build screen finish and are listed", async () => {
    const page = await session.browser.newPage();
    await watchCalls(page, ["disc_open"]);
    try {
      await openProject(page, "Build test");
      // A missing command fails the run rather than skipping it.
      const probe = await callInPage(page, "build_list");
      assert.ok(probe.ok, `build_list failed: ${JSON.stringify(probe.error)}`);
      // Before anything is staged the Build button is off, and the sentence tied to it says why and how to change that.
      await page.goto(`${session.editor.address}#/p/build`);
      await page.getByText(/^No staged changes\./).waitFor({ timeout: 60000 });
      const off = page.getByRole("button", { name: "Build", exact: true });
      const nothingStaged = "Nothing is staged yet: the edits you make in the pages are staged here, and then you can build.";
      await page.locator("#build-off-reason").getByText(nothingStaged, { exact: true }).waitFor({ timeout: 60000 });
      assert.ok(await off.isDisabled());
      assert.equal(await off.evaluate((el) => document.getElementById(el.getAttribute("aria-describedby") ?? "")?.textContent), nothingStaged);
      assert.equal(await off.getAttribute("title"), nothingStaged);
      assert.equal(await page.getByText("Nothing to build: tick a staged file.").count(), 0);
      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        await off.scrollIntoViewIfNeeded();
        await screenshot(page, `build-nothing-staged-${width}`);
      }
      await page.goto(`${session.editor.address}#/p/overview`);
      await page.getByRole("region", { name: "Disc" }).waitFor();
      // One small staged edit that fits in place.
      const staged = await callInPage(page, "project_stage_file", {}, { headers: { "x-id": "sys/1" }, bytes: [...new Uint8Array(100).fill(7)] });
      assert.ok(staged.ok, `staging failed: ${JSON.stringify(staged.error)}`);
      await page.reload();

      await page.getByRole("button", { name: "Build patched disc" }).click();
      await page.waitForFunction(() => location.hash === "#/p/patcher");
      await page.getByRole("cell", { name: "sys/1", exact: true }).waitFor();
      await page.getByRole("button", { name: "Build", exact: true }).click();
      const first = await waitForAnswer(page, "build_run");
      assert.ok(first.ok, `build_run failed: ${JSON.stringify(first.error)}`);
      await page.getByText(/^Build #1 · .* built$/).waitFor({ timeout: 120000 });
      await page.locator('.build-row[data-number="1"]').getByText("Built", { exact: true }).waitFor();
      await screenshot(page, "build-from-overview");

      await page.goto(`${session.editor.address}#/p/build`);
      await page.getByRole("cell", { name: "sys/1", exact: true }).waitFor();
      // The verified source makes a patch by default; the user's choice stays when the page is left and after a reload.
      const bps = page.getByRole("switch", { name: "BPS patch" });
      const bpsLabel = page.locator("label.switch", { hasText: "BPS patch" });
      // The switch is usable once the disc and the plan are read.
      const bpsReady = () => page.locator("label.switch:not(.is-disabled)", { hasText: "BPS patch" }).waitFor({ timeout: 60000 });
      await bpsReady();
      assert.equal(await bps.isChecked(), true, "BPS is on for a verified source");
      await bpsLabel.click();
      assert.equal(await bps.isChecked(), false);
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Text", exact: true }).click();
      await page.waitForFunction(() => location.hash.startsWith("#/p/text"));
      await page.goBack();
      await bpsReady();
      assert.equal(await bps.isChecked(), false, "the BPS choice is kept when the page is left");
      await page.reload();
      await bpsReady();
      assert.equal(await bps.isChecked(), false, "the BPS choice is kept after a reload");
      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        await screenshot(page, `build-bps-kept-${width}`);
      }
      await bpsLabel.click();
      assert.equal(await bps.isChecked(), true);
      await page.getByLabel("Build name").fill("second");
      await page.getByRole("button", { name: "Build", exact: true }).click();
      await page.getByText("Build #2 · second built", { exact: true }).waitFor({ timeout: 120000 });
      // The finished run's head says it was built, not that it is building.
      await page.locator(".build-progress-head").getByText("Built second", { exact: true }).waitFor();
      await page.locator(".steps .step-done").first().waitFor();
      await page.locator('.build-row[data-number="2"]').getByText("Built", { exact: true }).waitFor();
      await page.locator('.build-row[data-number="1"]').waitFor();
      // Where the build wrote its files: each path whole at every size, wrapped rather than cut.
      const second = (await callInPage(page, "build_list")).value.builds.find((b) => b.number === 2);
      const written = [
        ["Folder", second.inputs.outDir || second.dir],
        ["Image", second.result.bin.path],
        ["Patch", second.result.bps.path],
      ];
      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        for (const [label, want] of written) {
          const shown = page.locator(".output-path").filter({ has: page.locator("dt", { hasText: label }) }).locator("dd");
          await shown.scrollIntoViewIfNeeded();
          assert.equal(await shown.innerText(), want, `the ${label} path at ${width}×${height}`);
          assert.equal(await textCut(shown), null, `the ${label} path is cut at ${width}×${height}`);
        }
        await screenshot(page, `build-paths-${width}`);
      }
      // The page scrolls inside its panel: nothing below the fold (the emulator card's switch) lengthens the window.
      assert.equal(await page.evaluate(() => document.documentElement.scrollHeight - window.innerHeight), 0, "the window scrolls");
      await screenshot(page, "build-screen");
      // The plan's columns at the narrow width too, for a person to look at.
      await resizeTo(page, 1024, 860);
      await screenshot(page, "build-screen-1024");

      // The patch the build wrote carries the build's record as its notes: the Patcher reads them as a sentence.
      const listed = await callInPage(page, "build_list");
      const patch = listed.value.builds.find((b) => b.number === 2)?.result?.bps?.path;
      assert.ok(patch, `build #2 wrote no patch: ${JSON.stringify(listed.value.builds.find((b) => b.number === 2))}`);
      await page.goto(`${session.editor.address}#/p/patcher?mode=apply`);
      await page.getByRole("button", { name: "Choose patch…" }).click();
      await page.getByLabel("Type the path of a patch").fill(patch);
      await page.getByRole("button", { name: "Load", exact: true }).click();
      const notes = page.getByRole("region", { name: "Patch file" }).locator("dd").filter({ hasText: /^Made by Tarnwick / });
      await notes.waitFor({ timeout: 60000 });
      assert.match(await notes.innerText(), /^Made by Tarnwick \S+: build #2 “second” of the project Build test\. Made against an image of [\d,]+ B · CRC32 [0-9a-f]{8}\.$/);
      assert.doesNotMatch(await page.getByRole("region", { name: "Patch file" }).innerText(), /[{}"]/, "no raw JSON in the patch's card");
      await screenshot(page, "patcher-build-notes");

      // The image the build wrote, opened as a disc: its mismatch page knows it for this project's build, and sends the user to
      // the retail dump or the project rather than to a re-dump.
      await page.goto(`${session.editor.address}#/welcome`);
      await page.getByRole("button", { name: /^Open disc image/ }).click();
      await page.getByLabel("Type the path of a disc image").fill(second.result.bin.path);
      await page.getByRole("button", { name: "Open", exact: true }).click();
      // The page's calls are watched with disc_open held from each load on: this open goes through.
      await waitForHeld(page, "disc_open");
      await page.evaluate(() => window.__tw.release());
      await page.waitForFunction(() => location.hash === "#/open/mismatch", null, { timeout: 60000 });
      const diagnosis = page.locator(".diagnosis");
      await diagnosis.getByText("This is an image Tarnwick built", { exact: true }).waitFor({ timeout: 60000 });
      await diagnosis
        .getByText(
          `It is build #2 “second” of the project Build test, made from your retail disc. Projects open the untouched retail dump and build from it: open that dump, or the project, to keep editing. To play the build, load this image in an emulator as it is.`,
          { exact: true },
        )
        .waitFor();
      assert.equal(await page.getByText(/re-dump/i).count(), 0);
      // What is known comes first: the build is named above the checksum's warning, whole in the window without scrolling.
      const warning = page.getByRole("alert").filter({ hasText: "The checksum isn't a known good dump" });
      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        const known = await diagnosis.boundingBox();
        const warned = await warning.boundingBox();
        assert.ok(known.y + known.height <= warned.y, `the build is named above the warning at ${width}×${height}: ${JSON.stringify({ known, warned })}`);
        assert.ok(known.y >= 0 && known.y + known.height <= height, `the build is named whole in the window at ${width}×${height}: ${JSON.stringify(known)}`);
        await screenshot(page, `build-opened-mismatch-${width}`);
      }
    } catch (error) {
      await screenshot(page, "build-failed").catch(() => {});
      throw error;
    } finally {
      await page.close();
    }
  });
});
