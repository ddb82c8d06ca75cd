// The Play page's picture in headless Chromium on `tarnwick --headless` with
// the Play tests' game: 10 s of play, then the pictures drawn per second and
// the 95th percentile of the time from a message's build in the editor to its
// draw on the page. Goals: at least 59 shown a second, p95 under 33.3 ms. A
// benchmark, not a test: run it from app/ui with TW_BUILD_DIR naming the
// build folder, e.g. `TW_BUILD_DIR=../../build/default node bench/play-frames.mjs`.

import path from "node:path";
import { makeTestDiscs, openFromWelcome, scratch, startBrowser, startEditor, waitRoute } from "../e2e/harness.mjs";

const SECONDS = 10;
const work = await scratch();
let editor;
let browser;
try {
  const discs = await makeTestDiscs(path.join(work.root, "discs"));
  if (!discs["usa-play"]) throw new Error("no usa-play image: the game was not compiled");
  editor = await startEditor(work.root);
  browser = await startBrowser(work.root);
  const page = await browser.newPage();
  // Every draw of a picture: when, and how long after its message was built.
  await page.addInitScript(() => {
    const put = CanvasRenderingContext2D.prototype.putImageData;
    window.__draws = [];
    CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
      const r = put.call(this, image, ...rest);
      if (this.canvas.hasAttribute("data-play-canvas")) {
        const built = new DataView(image.data.buffer).getFloat64(16, true);
        window.__draws.push({ at: performance.now(), latency: Date.now() - built });
      }
      return r;
    };
  });
  await openFromWelcome({ editor }, page, discs["usa-play"]);
  await waitRoute(page, "/p/overview");
  await page.goto(`${editor.address}#/p/play`);
  await page.getByRole("button", { name: "Start" }).click();
  await page.getByRole("button", { name: "Pause" }).waitFor();
  await page.waitForFunction(() => window.__draws.length > 30);
  const from = await page.evaluate(() => {
    window.__draws.length = 0;
    return performance.now();
  });
  await page.waitForFunction((until) => performance.now() >= until, from + SECONDS * 1000, { polling: 200, timeout: 60000 });
  const { draws, view } = await page.evaluate(() => ({ draws: window.__draws.slice(), view: window.__twPlay?.view }));
  const latencies = draws.map((d) => d.latency).sort((a, b) => a - b);
  const p95 = latencies[Math.min(latencies.length - 1, Math.floor(0.95 * latencies.length))] ?? NaN;
  const fps = draws.length / SECONDS;
  console.log(`shown fps ${fps.toFixed(1)} (goal >= 59)`);
  console.log(`p95 latency ${p95.toFixed(1)} ms from message build to draw (goal < 33.3), median ${(latencies[latencies.length >> 1] ?? NaN).toFixed(1)} ms`);
  console.log(`last second on the page: ${JSON.stringify(view)}`);
} finally {
  await browser?.close();
  await editor?.stop();
  await work.dispose();
}
