// The Audio page's Music view on a base with the music player, walked at
// 1024 and 1280 px: the project is put on the base from the overview, a
// song is tried with a dry run, streamed in place of a bank's cue, played
// and previewed, and taken out again.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFile } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";
import { toneWav } from "./media_files.mjs";
import { callInPage, openFromWelcome, useEditorSession, waitForAnswer, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

describe("the Music view", () => {
  test("on a base with the music player: a song tried, streamed, played and taken out", async () => {
    // The bank list is held so the form first shows without it.
    await withPage(session, "music-page", ["audio_banks"], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-music"]);
      await waitRoute(page, "/p/overview");
      const disc = page.getByRole("region", { name: "Disc" });
      await disc.getByText(/verified$/).waitFor({ timeout: MINUTE });
      await disc.getByRole("button", { name: "Build on a base…" }).click();
      const dialog = page.getByRole("dialog", { name: "Choose a base" });
      await dialog.getByRole("button", { name: "Choose a folder…" }).click();
      await dialog.getByLabel("Type the path of a base folder").fill(session.discs["music-base"]);
      await dialog.getByRole("button", { name: "Choose", exact: true }).click();
      const mounted = await waitForAnswer(page, "project_mount_base");
      assert.equal(mounted.ok, true, JSON.stringify(mounted.error));
      await dialog.waitFor({ state: "detached", timeout: MINUTE });

      const nav = page.getByRole("navigation", { name: "Workspace" });
      await nav.getByRole("link", { name: "Audio" }).click();
      await waitRoute(page, "/p/audio");
      await page.getByRole("tab", { name: "Music" }).click();
      const music = page.getByRole("region", { name: "Music" });
      await music.getByText("0 of 3 streamed songs · 4 spare files free", { exact: true }).waitFor({ timeout: MINUTE });
      await music.getByText("No cue plays a streamed song yet.", { exact: true }).waitFor();

      // Each reason in turn, then a dry run's report.
      const form = music.getByRole("form", { name: "Stream a song" });
      const stream = form.getByRole("button", { name: "Stream", exact: true });
      assert.equal(await stream.isDisabled(), true);
      assert.equal(await stream.getAttribute("title"), "Reading the disc’s music banks…");
      assert.equal(await form.getByLabel("Bank").isDisabled(), true);
      await page.evaluate(() => window.__tw.release());
      await form.getByLabel("Bank").locator("option").first().waitFor({ state: "attached", timeout: MINUTE });
      assert.equal(await form.getByLabel("Bank").isDisabled(), false);
      assert.match((await stream.getAttribute("title")) ?? "", /audio file/);
      const wav = path.join(session.work.root, "Night Song.wav");
      await writeFile(wav, toneWav({ seconds: 1, hz: 330 }));
      await form.getByLabel("Audio file").fill(wav);
      // The bank shown is the one tried, though the list came after the form:
      // cue 1 of bgm/3 is a sound effect, and the dry run says why it can't be streamed.
      assert.equal(await form.getByLabel("Bank").inputValue(), "3");
      await form.getByText(/^Cue 1 of bgm\/3 isn't a song \(songs: \[2, 5\]\)\./).waitFor({ timeout: MINUTE });
      assert.equal(await stream.getAttribute("title"), "The file can't be streamed; see above.");
      await form.getByLabel("Cue").fill("x");
      assert.equal(await stream.getAttribute("title"), "The cue must be a whole number from 1 to 255.");
      await form.getByLabel("Cue").fill("2");
      await form.getByLabel("Rate (Hz)").fill("22050.5");
      assert.equal(await stream.getAttribute("title"), "The rate must be a whole number of hertz.");
      await form.getByLabel("Rate (Hz)").fill("22050");
      await form.getByLabel("Volume").fill("2");
      assert.equal(await stream.getAttribute("title"), "The volume must be a number from 0 to 1.");
      await form.getByLabel("Volume").fill("0.8");
      await form.getByLabel("Loop").selectOption("from");
      await form.getByLabel("Loop from (s)").fill("0.25");
      const report = form.getByRole("status");
      await report.getByText(/^Night Song: \d+\.\d s at 22050 Hz into new\/0, \d+ B, loops from 0\.\d\d s\./).waitFor({ timeout: MINUTE });
      assert.equal(await stream.isDisabled(), false);
      await walkAtWidths(page, "music-form", []);

      // Streamed: the song is listed with its spare file.
      await stream.click();
      await page.getByText("Streamed Night Song as bgm/3 cue 2").waitFor({ timeout: MINUTE });
      await music.getByText("1 of 3 streamed songs · 3 spare files free", { exact: true }).waitFor({ timeout: MINUTE });
      const row = music.getByRole("row").filter({ hasText: "Night Song" });
      await row.getByText("new/0", { exact: true }).waitFor();
      await row.getByText("cue 2", { exact: true }).waitFor();
      const listed = await callInPage(page, "music_list");
      assert.equal(listed.ok, true, JSON.stringify(listed.error));
      assert.deepEqual(listed.value.tracks.map((t) => [t.bgm, t.cue, t.file, t.title]), [[3, 2, "new/0", "Night Song"]]);
      await walkAtWidths(page, "music-streamed", []);

      // The preview is a WAV that FFmpeg reads; the page plays it and stops.
      const preview = await callInPage(page, "music_preview", { bgm: 3, cue: 2, again: 1 });
      assert.equal(preview.ok, true, JSON.stringify(preview.error));
      const previewFile = path.join(session.work.root, "preview.wav");
      await writeFile(previewFile, Buffer.from(preview.bytes));
      const probe = execFileSync("ffprobe", ["-v", "error", "-show_entries", "stream=codec_name,channels", "-of", "csv=p=0", previewFile]).toString();
      assert.equal(probe.trim(), "pcm_s16le,2");
      await row.getByRole("button", { name: "Play" }).click();
      await row.getByRole("button", { name: "Stop" }).click();
      await row.getByRole("button", { name: "Play" }).waitFor({ timeout: MINUTE });

      // Taken out: the cue plays its own song again and the spare file is free.
      await row.getByRole("button", { name: "Remove" }).click();
      await page.getByText("bgm/3 cue 2 plays its own song again").waitFor({ timeout: MINUTE });
      await music.getByText("0 of 3 streamed songs · 4 spare files free", { exact: true }).waitFor({ timeout: MINUTE });
      assert.equal(await music.getByRole("row").count(), 0);
      await walkAtWidths(page, "music-removed", []);

      await nav.getByRole("link", { name: "Overview" }).click();
      await waitRoute(page, "/p/overview");
    });
  });
});
