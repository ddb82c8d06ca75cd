// Replacing a movie on the movie disc: the command's dry run of 301 frames, a
// real run stopped at its first progress record staging nothing, and the
// Movies view's replace dialog walked from the side bar at 1024 and 1280 px
// (dry runs as the input and fit change, progress, stop, then a replacement
// saved).

import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";
import { rgbPng, toneWav } from "./media_files.mjs";
import { callOk as call, openFromWelcome, screenshot, useEditorSession, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

/**
 * `count` frames at `width` × `height` in a new folder: a square moving over
 * a ramp, or with `busy` a fine pattern that takes the encoder several tries
 * a frame (301 of them take seconds, so a stop lands while it works).
 */
async function frameFolder(name, count, { width = 320, height = 240, busy = false } = {}) {
  const dir = path.join(session.work.root, name);
  await mkdir(dir, { recursive: true });
  for (let f = 0; f < count; f++) {
    const at = (f * 3) % (width - 40);
    const rgb = busy
      ? (x, y) => [(x * f) & 255, (y + f) & 255, (x * y) & 255]
      : (x, y) => (x >= at && x < at + 40 && y >= 100 && y < 140 ? [240, 40, 60] : [x & 255, y & 255, 90]);
    await writeFile(path.join(dir, `frame${f + 1}.png`), rgbPng(width, height, rgb));
  }
  return dir;
}

async function openMovieDisc(page) {
  await openFromWelcome(session, page, session.discs["usa-movies"]);
  await waitRoute(page, "/p/overview");
  if ((await call(page, "project_current", {})) === null) await call(page, "project_create", { name: "Movies" });
}

/**
 * A real `movie_replace` on its own connection, asking `movie_replace_cancel`
 * on the same connection as soon as the first progress record arrives.
 */
function replaceCancelledAtFirstProgress(page, args) {
  return page.evaluate(
    (args) =>
      new Promise((resolve) => {
        const q = new URLSearchParams(location.search);
        const ws = new WebSocket(`ws://${location.host}/ipc?token=${q.get("token")}&label=main`);
        let progress = 0;
        ws.onopen = () => ws.send(JSON.stringify({ type: "call", id: 1, cmd: "movie_replace", args: { ...args, onEvent: { __channel: 9 } } }));
        ws.onmessage = (e) => {
          if (typeof e.data !== "string") return;
          const m = JSON.parse(e.data);
          if (m.type === "channel" && m.channel === 9 && m.message.kind === "progress" && progress++ === 0) {
            ws.send(JSON.stringify({ type: "call", id: 2, cmd: "movie_replace_cancel", args: {} }));
          }
          if (m.id !== 1 || (m.type !== "resolve" && m.type !== "reject")) return;
          ws.close();
          resolve({ ok: m.type === "resolve", value: m.value, error: m.error, progress });
        };
      }),
    args,
  );
}

describe("replacing a movie", () => {
  test("a dry run of 301 frames, and a real run stopped at its first progress record stages nothing", async () => {
    await withPage(session, "movie-replace-commands", [], async (page) => {
      await openMovieDisc(page);
      const before = await call(page, "project_manifest", {});
      const dir = await frameFolder("frames301", 301, { busy: true });
      const input = { kind: "frames", dir, wav: null };
      const dry = await call(page, "movie_replace", { id: 0, input, options: null, dryRun: true, onEvent: { __channel: 3 } });
      assert.equal(dry.project, null);
      assert.deepEqual(dry.files, []);
      const r = dry.report;
      assert.deepEqual([r.source, r.width, r.height, r.frames, r.sectors, r.audioSeconds], ["frames", 320, 240, 301, 3010, null]);
      assert.ok(Math.abs(r.seconds - 301 / 15) < 1e-9);
      assert.deepEqual(r.entries, [0, 1]);
      assert.equal(r.lastFrameBefore, 3);
      assert.equal(r.moves, r.sectors > r.sectorsBefore);
      assert.equal(r.moves, true);
      assert.ok(r.psnr > 10, `psnr ${r.psnr}`);

      const stopped = await replaceCancelledAtFirstProgress(page, { id: 0, input, options: { fit: "contain" }, dryRun: false });
      assert.equal(stopped.ok, false, JSON.stringify(stopped.value?.files));
      assert.deepEqual(stopped.error, { code: "CANCELLED", message: "The import was cancelled." });
      assert.ok(stopped.progress >= 1);
      assert.deepEqual(await call(page, "project_manifest", {}), before);
    });
  });

  test("the Movies view's replace dialog: dry runs, progress, stop, then a replacement saved", async () => {
    await withPage(session, "movie-replace-page", [], async (page) => {
      await openMovieDisc(page);
      const nav = page.getByRole("navigation", { name: "Workspace" });
      await nav.getByRole("link", { name: "Audio" }).click();
      await waitRoute(page, "/p/audio");
      await page.getByRole("tab", { name: "Movies" }).click();
      const view = page.getByRole("region", { name: "Movie" });
      await view.getByRole("heading", { name: "movie/0" }).waitFor({ timeout: MINUTE });
      await view.getByText(/^320 × 240 at [\d.]+ frames a second · 3 frames/).waitFor();

      await view.getByRole("button", { name: "Replace…" }).click();
      const dialog = page.getByRole("dialog", { name: "Replace movie/0" });
      const replace = dialog.getByRole("button", { name: "Replace", exact: true });
      assert.equal(await replace.getAttribute("title"), "Type the path of the folder of PNG frames first.");
      const small = await frameFolder("frames30", 30, { width: 160, height: 120 });
      await dialog.getByLabel("Folder of PNG frames").fill("frames30");
      assert.equal(await replace.getAttribute("title"), "Type the whole path, from the top of the disk.");
      await dialog.getByLabel("Folder of PNG frames").fill(small);
      const report = dialog.getByRole("status", { name: "What the replacement would be" });
      await report.getByText("30 frames, 2.0 s at 15 fps · no sound").waitFor({ timeout: MINUTE });
      await report.getByText("The game stops at frame 3 → 30 (also for movie/1)").waitFor();
      await report.getByText(/^It's longer than the old movie's \d+ sectors: the build moves it/).waitFor();

      // A sound much longer than the picture is said to be cut.
      const wav = path.join(session.work.root, "tone.wav");
      await writeFile(wav, toneWav({ seconds: 3, hz: 330, amplitude: 5000 }));
      await dialog.getByLabel("WAV file (none for silence)").fill(wav);
      await report.getByText("30 frames, 2.0 s at 15 fps · sound 3.0 s").waitFor({ timeout: MINUTE });
      await report.getByText("The sound is 1.0 s longer than the picture: its end is cut.").waitFor();
      // Another fit is tried again.
      const asked = await page.evaluate(() => window.__tw.asked("movie_replace"));
      await dialog.getByLabel("Frames of another size").selectOption("stretch");
      await page.waitForFunction((n) => window.__tw.asked("movie_replace") > n, asked, { timeout: MINUTE });
      await report.getByText(/ dB PSNR · \d+ B a frame$/).waitFor({ timeout: MINUTE });
      await walkAtWidths(page, "movie-replace-dialog", [".audio-bank-list", ".audio-bank-view"]);

      // An STR path of another kind is refused before any call.
      await dialog.getByLabel("STR file", { exact: true }).check();
      await dialog.getByLabel("Path of the STR file").fill(path.join(session.work.root, "movie.mp4"));
      assert.equal(await replace.getAttribute("title"), "Pick a movie file ending in .str, .bin, .mov or .xa.");
      await dialog.getByLabel("PNG frames").check();

      // The long folder shows frames done, and Stop saves nothing.
      const before = await call(page, "project_manifest", {});
      const long = await frameFolder("frames301-page", 301, { busy: true });
      await dialog.getByLabel("WAV file (none for silence)").fill("");
      await dialog.getByLabel("Folder of PNG frames").fill(long);
      await report.getByText("301 frames, 20.1 s at 15 fps · no sound").waitFor({ timeout: MINUTE });
      // Stop is pressed by the page itself in the same task that shows the
      // first frames done, so the stop reaches the editor while 300 frames
      // are still to encode, however fast the machine is.
      await page.evaluate(() => {
        const look = () => {
          const status = document.querySelector('[role="status"][aria-label="Encoding"]');
          const dialog = status?.closest('[role="dialog"]');
          const text = status?.textContent ?? "";
          const stop = [...(dialog?.querySelectorAll("button") ?? [])].find((b) => b.textContent?.trim() === "Stop");
          if (!/Encoding: [1-9]\d* of 301 frames done$/.test(text) || !stop) return false;
          stop.click();
          window.__movieStoppedAt = text;
          return true;
        };
        const watch = new MutationObserver(() => look() && watch.disconnect());
        watch.observe(document.body, { subtree: true, childList: true, characterData: true });
      });
      await replace.click();
      const stoppedAt = await page.waitForFunction(() => window.__movieStoppedAt, null, { timeout: MINUTE });
      assert.match(await stoppedAt.jsonValue(), /Encoding: [1-9]\d* of 301 frames done$/);
      await page.getByText("Replacement stopped").waitFor({ timeout: MINUTE });
      await screenshot(page, "movie-replace-stopped");
      assert.deepEqual(await call(page, "project_manifest", {}), before);

      // The short folder is saved: the movie and the player records.
      await dialog.getByLabel("Folder of PNG frames").fill(small);
      await report.getByText("30 frames, 2.0 s at 15 fps · no sound").waitFor({ timeout: MINUTE });
      await replace.click();
      await page.getByText("Replaced movie/0").waitFor({ timeout: MINUTE });
      await page.getByText("Saved movie/0, ovr/1").waitFor();
      await dialog.waitFor({ state: "detached" });
      await view.getByText("replaced", { exact: true }).waitFor({ timeout: MINUTE });
      await view.getByText(/^320 × 240 at 15\.00 frames a second · 30 frames, 2\.0 s$/).waitFor({ timeout: MINUTE });
      const staged = (await call(page, "project_manifest", {})).map((row) => row.id);
      assert.ok(staged.includes("movie/0") && staged.includes("ovr/1"), JSON.stringify(staged));

      await nav.getByRole("link", { name: "Overview" }).click();
      await waitRoute(page, "/p/overview");
    });
  });
});
