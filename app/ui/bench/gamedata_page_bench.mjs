// The Game Data page in headless Chromium on `tarnwick --headless` with the
// `usa-tables` image (every game table file): the page's first paint with all
// its tables, from its first data command to the bestiary drawn, against the
// time the data commands' replies themselves took in the same run (from the
// first call to the last reply), printed as "first paint ratio P" (goal at
// most 4); and a price typed on the Items tab saved through `data_set`, its
// round trip from the page's call to the reply against a 1/60 s frame,
// printed as "data_set round trip F of a frame" (goal at most 1). Medians of
// several runs. A benchmark, not a test: run it from app/ui with TW_BUILD_DIR
// naming the build folder, e.g.
// `TW_BUILD_DIR=../../build/default node bench/gamedata_page_bench.mjs`.
// With TW_BENCH_SMOKE=1 it runs a few rounds only (`make test`).

import path from "node:path";
import { FRAME, judgeGoal, smoke } from "./frames.mjs";
import { makeTestDiscs, openFromWelcome, resizeTo, scratch, startBrowser, startEditor, waitRoute } from "../e2e/harness.mjs";

const ROUNDS = smoke(7, 1);
// A save waits on the disk, which a shared machine makes swing: more of them.
const SAVES = smoke(15, 2);
const work = await scratch();
let editor;
let browser;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? NaN;
};

try {
  const discs = await makeTestDiscs(path.join(work.root, "discs"));
  editor = await startEditor(work.root);
  browser = await startBrowser(work.root);
  const page = await browser.newPage();
  // Every call's send and reply time by command, and when the bestiary was first drawn.
  await page.addInitScript(() => {
    const sent = new Map();
    window.__calls = [];
    window.__painted = null;
    const send = WebSocket.prototype.send;
    WebSocket.prototype.send = function (data) {
      if (!this.__benchWatched) {
        this.__benchWatched = true;
        this.addEventListener("message", (e) => {
          if (typeof e.data !== "string") return;
          const id = JSON.parse(e.data).id;
          const call = sent.get(`${id}`);
          if (call && call.reply === undefined) call.reply = performance.now();
        });
      }
      if (typeof data === "string") {
        try {
          const call = JSON.parse(data);
          if (call.type === "call") {
            const entry = { cmd: call.cmd, sent: performance.now() };
            sent.set(`${call.id}`, entry);
            window.__calls.push(entry);
          }
        } catch {
          // Not a call.
        }
      }
      return send.call(this, data);
    };
    new MutationObserver(() => {
      if (window.__painted === null && document.querySelector('[aria-label="Enemies"] [role="option"]')) {
        requestAnimationFrame(() => (window.__painted ??= performance.now()));
      }
    }).observe(document, { subtree: true, childList: true });
  });
  await openFromWelcome({ editor }, page, discs["usa-tables"]);
  await waitRoute(page, "/p/overview");
  await resizeTo(page, 1280, 860);
  const nav = page.getByRole("navigation", { name: "Workspace" });

  const ratios = [];
  for (let round = 0; round < ROUNDS; round++) {
    await nav.getByRole("link", { name: "Overview", exact: true }).click();
    await waitRoute(page, "/p/overview");
    await page.evaluate(() => {
      window.__calls = [];
      window.__painted = null;
    });
    await nav.getByRole("link", { name: "Game data", exact: true }).click();
    await page.waitForFunction(() => window.__painted !== null, null, { timeout: 120000 });
    const { calls, painted } = await page.evaluate(() => ({ calls: window.__calls, painted: window.__painted }));
    const data = calls.filter((c) => c.cmd.startsWith("data_") && c.reply !== undefined);
    const first = Math.min(...data.map((c) => c.sent));
    const last = Math.max(...data.map((c) => c.reply));
    ratios.push((painted - first) / Math.max(0.001, last - first));
  }

  // Prices typed on the Items tab: each saved by itself through data_set.
  await page.getByRole("tablist", { name: "Data table" }).getByRole("tab", { name: "Items" }).click();
  await waitRoute(page, "/p/data/items");
  const price = page.getByRole("region", { name: "Item" }).getByRole("textbox", { name: /^Price/ });
  const trips = [];
  for (let round = 0; round < SAVES; round++) {
    await page.evaluate(() => (window.__calls = []));
    await price.fill(String(100 + round));
    await price.press("Enter");
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "data_set" && c.reply !== undefined), null, { timeout: 120000 });
    const call = await page.evaluate(() => window.__calls.find((c) => c.cmd === "data_set"));
    trips.push(call.reply - call.sent);
  }

  console.log(`first paint ratio ${median(ratios).toFixed(2)} (goal at most 4; runs ${ratios.map((r) => r.toFixed(2)).join(", ")})`);
  console.log(`data_set round trip ${(median(trips) / FRAME).toFixed(2)} of a frame (goal at most 1; ${trips.map((t) => t.toFixed(1)).join(", ")} ms)`);
  judgeGoal(median(ratios) <= 4, "first paint within 4 x the data commands' own time");
  judgeGoal(median(trips) <= FRAME, "data_set round trip within a frame");
} finally {
  await browser?.close();
  await editor?.stop();
  await work.dispose();
}
