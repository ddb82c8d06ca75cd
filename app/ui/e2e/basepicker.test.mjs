// The base picker against a real catalogue: a slow local HTTPS server serves
// the bases catalogue and one real base for the synthetic USA disc. From the
// opening page: the catalogue is listed, a download shows its progress, can
// be stopped and is then finished and used. With the server gone: the project
// overview lists the downloaded base and builds the project on it.

import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import {
  makeTestBases,
  makeTestDiscs,
  openFromWelcome,
  scratch,
  screenshot,
  startBrowser,
  startEditor,
  startFakeHttps,
  waitForAnswer,
  waitForHeld,
  withPage,
} from "./harness.mjs";

// About four seconds for the package: long enough to see and stop a download.
const BYTES_PER_SECOND = 250_000;

const session = { work: undefined, discs: undefined, catalogue: undefined, server: undefined, editor: undefined, browser: undefined };

before(async () => {
  session.work = await scratch();
  const root = session.work.root;
  session.discs = await makeTestDiscs(path.join(root, "discs"));
  const usaBin = session.discs.usa.replace(/\.cue$/, ".bin");
  const made = await makeTestBases(usaBin, path.join(root, "server"));
  session.catalogue = JSON.parse(await readFile(made.catalogue, "utf8"));
  const certFile = path.join(root, "server-cert.pem");
  session.server = await startFakeHttps(path.join(root, "server"), certFile, { bytesPerSecond: BYTES_PER_SECOND });
  session.editor = await startEditor(root, {
    env: { TW_BASES_URL: `${session.server.url}/bases/index.json`, TW_TLS_CA_FILE: certFile },
  });
  session.browser = await startBrowser(root);
});

after(async () => {
  await session.browser?.close();
  const ended = await session.editor?.stop();
  await session.server?.stop();
  await session.work?.dispose();
  if (ended) assert.equal(ended.signal === "SIGKILL", false, "tarnwick had to be killed");
});



const host = () => new URL(session.server.url).host;
const megabytes = (bytes) => `${(bytes / 1_000_000).toFixed(1)} MB`;

/** The download display's "done / total" figure, as bytes-in-megabytes numbers. */
async function downloadFigure(dialog) {
  const text = (await dialog.locator(".base-picker-job-figure").textContent({ timeout: 60000 })) ?? "";
  const m = /^(\d+\.\d) MB \/ (\d+\.\d) MB$/.exec(text);
  assert.ok(m, `unexpected progress figure "${text}"`);
  return { done: Number(m[1]), total: Number(m[2]) };
}

/** Waits until the download display shows a part of the package, not all of it. */
async function waitForPartialDownload(page) {
  await page.waitForFunction(() => {
    const text = document.querySelector(".base-picker-job-figure")?.textContent ?? "";
    const m = /^(\d+\.\d) MB \/ (\d+\.\d) MB$/.exec(text);
    return m !== null && Number(m[1]) > 0 && Number(m[1]) < Number(m[2]);
  });
}

describe("the base picker", () => {
  test("lists the catalogue, shows a download's progress, stops it, then downloads and uses the base", async () => {
    // The disc open is held, so the page stays on the opening and nothing is created behind the dialog.
    await withPage(session, "basepicker-used", ["disc_open"], async (page) => {
      await openFromWelcome(session, page, session.discs.usa);
      await waitForHeld(page, "disc_open");
      const builtOn = page.locator(".built-on");
      await builtOn.getByText("The retail disc", { exact: true }).waitFor();
      await builtOn.getByRole("button", { name: "Choose a base…" }).click();

      const dialog = page.getByRole("dialog", { name: "Choose a base" });
      await dialog.getByRole("heading", { name: "Published bases" }).waitFor();
      await dialog.getByText(host(), { exact: true }).waitFor();

      const [brimvale, ashfall] = session.catalogue.bases;
      const bytes = brimvale.files.reduce((t, f) => t + f.size, 0);
      const fits = page.getByRole("radio", { name: "Brimvale brimvale@1.0" });
      const tooNew = page.getByRole("radio", { name: "Ashfall ashfall@2.0" });
      assert.equal(await fits.isChecked(), true, "the first base that fits is selected");
      assert.equal(await tooNew.isDisabled(), true, "a base for a newer editor cannot be chosen");
      await dialog.getByText(`${megabytes(bytes)} · 2 files · 2026-12-01`, { exact: true }).waitFor();
      await dialog.getByText("The USA disc with one more file.", { exact: true }).waitFor();
      await dialog.getByText("Needs Tarnwick 99.0", { exact: true }).waitFor();
      assert.equal(await dialog.locator("label", { has: tooNew }).getAttribute("title"), `${ashfall.id}@${ashfall.version} needs Tarnwick 99.0 or newer`);
      assert.equal(await dialog.locator("label", { has: fits }).getAttribute("title"), "base.json, base.bps");
      await screenshot(page, "basepicker-catalogue");

      // Started, then stopped half-way: back to the list without an error line.
      await dialog.getByRole("button", { name: "Download and use it" }).click();
      await dialog.getByRole("button", { name: "Downloading…" }).waitFor();
      await dialog.getByText(`Downloading ${brimvale.id}@${brimvale.version}`, { exact: true }).waitFor();
      await waitForPartialDownload(page);
      await dialog.getByText(/^Downloading · base\.(json|bps)$/).waitFor();
      assert.equal(await dialog.getByRole("button", { name: "Cancel" }).count(), 0);
      await screenshot(page, "basepicker-downloading");
      await dialog.getByRole("button", { name: "Stop", exact: true }).click();
      await dialog.getByRole("button", { name: "Download and use it" }).waitFor();
      const stopped = await waitForAnswer(page, "base_download");
      assert.equal(stopped.ok, false);
      assert.equal(stopped.error?.code, "CANCELLED");
      assert.equal(await dialog.locator(".error-text").count(), 0);
      assert.equal(await dialog.locator(".base-picker-job").count(), 0);

      // Again, to the end: the progress climbs and the dialog hands the package folder to the page.
      await dialog.getByRole("button", { name: "Download and use it" }).click();
      await waitForPartialDownload(page);
      const first = await downloadFigure(dialog);
      assert.equal(first.total, Number(megabytes(bytes).split(" ")[0]));
      await dialog.waitFor({ state: "detached", timeout: 60000 });
      await builtOn.getByText("Brimvale", { exact: true }).waitFor();
      await builtOn.getByText("brimvale@1.0", { exact: true }).waitFor();
      await builtOn.getByRole("button", { name: "Change" }).waitFor();
    });
  });

  test("without the server, the overview builds the project on the downloaded base", async () => {
    await session.server.stop();
    await withPage(session, "basepicker-built-on", [], async (page) => {
      // A project on the retail disc, made as the opening page makes it.
      await openFromWelcome(session, page, session.discs.usa);
      await page.waitForFunction(() => location.hash === "#/p/overview", null, { timeout: 60000 });
      const disc = page.getByRole("region", { name: "Disc" });
      await disc.getByText(/verified$/).waitFor();
      const build = disc.getByRole("button", { name: "Build on a base…" });
      assert.equal(await build.getAttribute("title"), "Build this project on a patched game: a published base such as Brimvale, or a package folder");
      await build.click();

      const dialog = page.getByRole("dialog", { name: "Choose a base" });
      await dialog.getByRole("heading", { name: "Downloaded bases" }).waitFor();
      await dialog
        .getByText(
          `Couldn’t reach ${host()}. Check your connection and try again. Bases you downloaded earlier are below, checked again before use.`,
          { exact: true },
        )
        .waitFor();
      await dialog.getByRole("button", { name: "Try again" }).waitFor();
      assert.equal(await dialog.getByRole("radio").count(), 1, "only the downloaded base is listed");
      assert.equal(await dialog.getByRole("radio", { name: "Brimvale brimvale@1.0" }).isChecked(), true);
      await dialog.getByText("Downloaded", { exact: true }).waitFor();
      await screenshot(page, "basepicker-offline");

      await dialog.getByRole("button", { name: "Build on it", exact: true }).click();
      await dialog.waitFor({ state: "detached", timeout: 60000 });
      for (const cmd of ["base_open_downloaded", "project_mount_base"]) {
        const answer = await waitForAnswer(page, cmd);
        assert.ok(answer.ok, `${cmd} failed: ${JSON.stringify(answer.error)}`);
      }
      await disc.getByText("On base brimvale@1.0", { exact: true }).waitFor();
      assert.equal(await disc.getByRole("button", { name: "Build on a base…" }).count(), 0);
    });
  });
});
