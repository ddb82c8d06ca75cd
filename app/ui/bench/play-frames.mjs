// The Play page's picture in headless Chromium on `tarnwick --headless` with
// the Play tests' game: 10 s of play, then the pictures drawn per second and
// the 95th percentile of the time from a message's build in the editor to its
// draw on the page. Goals: at least 59 shown a second, p95 under 33.3 ms. A
// benchmark, not a test: run it from app/ui with TW_BUILD_DIR naming the
// build folder, e.g. `TW_BUILD_DIR=../../build/default node bench/play-frames.mjs`.
// It also splits the latency into the transport (build to arrival on the
// page's socket) and the page's part (arrival to draw), counts the pictures
// drawn while the next one had already arrived (a picture queued behind
// another), and replays the arrivals as if each were drawn at the first
// display refresh after it, with no buffer. TW_PLAY_TRACE names a file that
// receives every arrival, draw and refresh of the run as JSON.
// With TW_BENCH_SMOKE=1 it plays 2 s only (`make test`).

import { writeFile } from "node:fs/promises";
import path from "node:path";
import { judgeGoal, p95, smoke } from "./frames.mjs";
import { makeTestDiscs, openFromWelcome, scratch, startBrowser, startEditor, waitRoute } from "../e2e/harness.mjs";

const SECONDS = smoke(10, 2);
const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => sorted(xs)[xs.length >> 1] ?? NaN;
const work = await scratch();
let editor;
let browser;
try {
  const discs = await makeTestDiscs(path.join(work.root, "discs"));
  if (!discs["usa-play"]) throw new Error("no usa-play image: the game was not compiled");
  editor = await startEditor(work.root);
  browser = await startBrowser(work.root);
  const page = await browser.newPage();
  // Every picture's arrival on the page's socket, every draw of one, and every
  // display refresh: when, and how long after its message was built.
  await page.addInitScript(() => {
    const put = CanvasRenderingContext2D.prototype.putImageData;
    window.__draws = [];
    window.__arrivals = new Map();
    window.__refreshes = [];
    CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
      const r = put.call(this, image, ...rest);
      if (this.canvas.hasAttribute("data-play-canvas")) {
        const v = new DataView(image.data.buffer);
        window.__draws.push({ at: performance.now(), latency: Date.now() - v.getFloat64(16, true), seq: v.getUint32(12, true) });
      }
      return r;
    };
    const Socket = window.WebSocket;
    window.WebSocket = class extends Socket {
      constructor(...args) {
        super(...args);
        // Added before the page's own listener: the arrival is taken before the page handles the message.
        this.addEventListener("message", (e) => {
          if (!(e.data instanceof ArrayBuffer) || e.data.byteLength < 37) return;
          const v = new DataView(e.data, 5);
          window.__arrivals.set(v.getUint32(12, true), { at: performance.now(), transport: Date.now() - v.getFloat64(16, true), emu: v.getFloat64(24, true) });
        });
      }
    };
    const tick = (t) => {
      window.__refreshes.push(performance.now());
      (window.__stamps ??= []).push(t);
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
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
  const { draws, view, arrivals, refreshes, stamps } = await page.evaluate(() => ({
    draws: window.__draws.slice(),
    view: window.__twPlay?.view,
    arrivals: Object.fromEntries(window.__arrivals),
    refreshes: window.__refreshes.slice(),
    stamps: window.__stamps.slice(),
  }));
  if (process.env.TW_PLAY_TRACE) await writeFile(process.env.TW_PLAY_TRACE, JSON.stringify({ from, draws, arrivals, refreshes, stamps }));
  if (draws.length === 0) throw new Error("no picture was drawn while the game played");
  const fps = draws.length / SECONDS;
  console.log(`shown fps ${fps.toFixed(1)} (goal >= 59)`);
  judgeGoal(fps >= 59, "at least 59 pictures shown a second");
  judgeGoal(p95(draws.map((d) => d.latency)) < 33.3, "p95 latency from message build to draw below 33.3 ms");
  console.log(`p95 latency ${p95(draws.map((d) => d.latency)).toFixed(1)} ms from message build to draw (goal < 33.3), median ${median(draws.map((d) => d.latency)).toFixed(1)} ms`);
  // Where the time goes: the transport, then the page (the jitter buffer's
  // hold, a queue behind an earlier picture, the wait for the refresh).
  const parts = draws.map((d) => ({ ...d, arrival: arrivals[d.seq] })).filter((d) => d.arrival);
  const transport = parts.map((d) => d.arrival.transport);
  const held = parts.map((d) => d.at - d.arrival.at);
  const queued = parts.filter((d) => arrivals[d.seq + 1] && arrivals[d.seq + 1].at < d.at).length;
  const unbuffered = Object.values(arrivals)
    .filter((a) => a.at >= from)
    .map((a) => {
      const next = refreshes.find((r) => r >= a.at);
      return next === undefined ? null : a.transport + (next - a.at);
    })
    .filter((x) => x !== null);
  console.log(`  transport: median ${median(transport).toFixed(1)} ms, p95 ${p95(transport).toFixed(1)} ms`);
  console.log(`  arrival to draw: median ${median(held).toFixed(1)} ms, p95 ${p95(held).toFixed(1)} ms`);
  console.log(`  drawn with the next picture already there: ${((100 * queued) / Math.max(parts.length, 1)).toFixed(0)} % of the pictures`);
  console.log(`  each drawn at the first refresh after its arrival: median ${median(unbuffered).toFixed(1)} ms, p95 ${p95(unbuffered).toFixed(1)} ms`);
  console.log(`last second on the page: ${JSON.stringify(view)}`);
} finally {
  await browser?.close();
  await editor?.stop();
  await work.dispose();
}
