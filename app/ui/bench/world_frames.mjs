// The World page's frames in headless Chromium on `tarnwick --headless` with
// the `world` image (all 524 chunks): display-frame intervals while the
// overworld map is panned and zoomed with every layer on, and while the
// interiors grid is scrolled and resized, as the 95th percentile against a
// 1/60 s frame (goal at most 1.25 each); and how many display frames pass from
// the `world_contents` reply to the map's first draw (goal at most 6) and from
// the `world_overview` reply to the draw that holds its picture (goal at most
// 30). A benchmark, not a test: run it from app/ui with TW_BUILD_DIR naming
// the build folder, e.g. `TW_BUILD_DIR=../../build/default node bench/world_frames.mjs`.

import path from "node:path";
import { makeTestDiscs, openFromWelcome, resizeTo, scratch, startBrowser, startEditor, waitRoute } from "../e2e/harness.mjs";

const FRAME = 1000 / 60;
const work = await scratch();
let editor;
let browser;

const p95 = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(0.95 * sorted.length))] ?? NaN;
};

/** Display-frame intervals (ms) while `drive` runs. */
async function framesDuring(page, drive) {
  await page.evaluate(() => {
    window.__intervals = [];
    let last = performance.now();
    window.__counting = true;
    const tick = (now) => {
      window.__intervals.push(now - last);
      last = now;
      if (window.__counting) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  await drive();
  return page.evaluate(() => {
    window.__counting = false;
    return window.__intervals.slice(1);
  });
}

try {
  const discs = await makeTestDiscs(path.join(work.root, "discs"));
  editor = await startEditor(work.root);
  browser = await startBrowser(work.root);
  const page = await browser.newPage();
  // When each reply arrived (by command), every display frame, and when the map was drawn first and with its picture.
  await page.addInitScript(() => {
    const sent = new Map();
    window.__replies = {};
    window.__frames = [];
    window.__marks = {};
    const frame = (now) => {
      window.__frames.push(now);
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    const send = WebSocket.prototype.send;
    WebSocket.prototype.send = function (data) {
      if (!this.__benchWatched) {
        this.__benchWatched = true;
        this.addEventListener("message", (e) => {
          const now = performance.now();
          let id = null;
          if (typeof e.data === "string") id = JSON.parse(e.data).id;
          else if (e.data instanceof ArrayBuffer && new Uint8Array(e.data)[0] === 2) id = new DataView(e.data).getUint32(1, true);
          const cmd = sent.get(`${id}`);
          if (cmd && !(cmd in window.__replies)) window.__replies[cmd] = now;
        });
      }
      if (typeof data === "string") {
        try {
          const call = JSON.parse(data);
          if (call.type === "call") sent.set(`${call.id}`, call.cmd);
        } catch {
          // Not a call.
        }
      }
      return send.call(this, data);
    };
    new MutationObserver((records) => {
      for (const r of records) {
        const el = r.target;
        if (!(el instanceof HTMLCanvasElement) || !el.classList.contains("world-map-canvas")) continue;
        if (r.attributeName === "data-drawn" && !window.__marks.drawn) window.__marks.drawn = performance.now();
        if (r.attributeName === "data-painted" && !window.__marks.painted) window.__marks.painted = performance.now();
      }
    }).observe(document, { subtree: true, attributes: true, attributeFilter: ["data-drawn", "data-painted"] });
  });
  await openFromWelcome({ editor }, page, discs.world);
  await waitRoute(page, "/p/overview");
  await resizeTo(page, 1280, 860);
  await page.getByRole("navigation").getByRole("link", { name: "World map" }).click();
  await page.waitForFunction(() => window.__marks.painted && window.__marks.drawn, null, { timeout: 120000 });
  const timing = await page.evaluate(() => ({ replies: window.__replies, marks: window.__marks, frames: window.__frames }));
  const between = (from, to) => timing.frames.filter((t) => t > from && t <= to).length;
  const firstPaint = between(timing.replies.world_contents, timing.marks.drawn);
  const picturePaint = between(timing.replies.world_overview, timing.marks.painted);

  // Every layer on, then pan by dragging and zoom with Ctrl and the wheel.
  for (const name of ["Chunk grid", "Encounter zones", "Collision heights"]) await page.getByRole("checkbox", { name }).check();
  const box = await page.locator(".world-map-canvas").boundingBox();
  const cx = box.x + box.width / 2, cy = box.y + box.height / 2;
  const map = await framesDuring(page, async () => {
    for (let round = 0; round < 3; round++) {
      await page.mouse.move(cx, cy);
      await page.mouse.down();
      for (let i = 1; i <= 60; i++) await page.mouse.move(cx + 4 * i * (round % 2 ? -1 : 1), cy + 2 * i);
      await page.mouse.up();
      await page.keyboard.down("Control");
      for (let i = 0; i < 20; i++) await page.mouse.wheel(0, round % 2 ? 40 : -40);
      await page.keyboard.up("Control");
    }
  });

  await page.getByRole("button", { name: "Overworld", exact: true }).click();
  await page.getByRole("menuitemradio", { name: "Interiors · 200 chunks" }).click();
  await page.locator(".world-tile img").first().waitFor();
  const grid = await page.locator(".world-interiors-scroll").boundingBox();
  const interiors = await framesDuring(page, async () => {
    await page.mouse.move(grid.x + grid.width / 2, grid.y + grid.height / 2);
    for (let round = 0; round < 4; round++) {
      for (let i = 0; i < 30; i++) await page.mouse.wheel(0, round % 2 ? -120 : 120);
      await page.setViewportSize({ width: round % 2 ? 1280 : 1024, height: 860 });
    }
  });

  console.log(`map p95 ${(p95(map) / FRAME).toFixed(2)} frames (goal <= 1.25; ${map.length} frames)`);
  console.log(`interiors p95 ${(p95(interiors) / FRAME).toFixed(2)} frames (goal <= 1.25; ${interiors.length} frames)`);
  console.log(`first paint ${firstPaint} frames (goal <= 6)`);
  console.log(`picture paint ${picturePaint} frames (goal <= 30)`);
} finally {
  await browser?.close();
  await editor?.stop();
  await work.dispose();
}
