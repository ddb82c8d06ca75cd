// The World editor's frames in headless Chromium on `tarnwick --headless`
// with the usa-edit image: display-frame intervals on the top-down view of
// chunk 2 with every layer on while the selected actor is dragged about, as
// the 95th percentile against a 1/60 s frame ("editor p95 R frames", goal at
// most 1.25); and the planning of a save pass over 500 entries (500 arrow-key
// moves of the actor) against the same frame ("save pass F of a frame", goal
// at most 0.5). A benchmark, not a test: run it from app/ui with TW_BUILD_DIR
// naming the build folder, e.g.
// `TW_BUILD_DIR=../../build/default node bench/world_edit_frames.mjs`.

import path from "node:path";
import { makeTestDiscs, openFromWelcome, resizeTo, scratch, startBrowser, startEditor, waitRoute } from "../e2e/harness.mjs";
import { FRAME, framesDuring, p95 } from "./frames.mjs";

const work = await scratch();
let editor;
let browser;

const toMap = (x, z) => [10 + (x + 2048) / 6.4, 30 + (2048 - z) / 6.4];

try {
  const discs = await makeTestDiscs(path.join(work.root, "discs"));
  editor = await startEditor(work.root);
  browser = await startBrowser(work.root);
  const page = await browser.newPage();
  await openFromWelcome({ editor }, page, discs["usa-edit"]);
  await waitRoute(page, "/p/overview");
  await page.goto(`${editor.address}#/p/world/edit?chunk=2`);
  await page.reload();
  await resizeTo(page, 1280, 900);
  await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: 60000 });
  await page.getByRole("checkbox", { name: /^Zones/ }).check();
  await page.getByRole("navigation", { name: "Actors" }).getByRole("button", { name: /^02 / }).click();
  await page.keyboard.press("m");

  // Frames while the actor is dragged in circles with every layer drawn.
  const box = await page.locator(".we-canvas").boundingBox();
  const [sx, sy] = toMap(100, 200);
  const frames = await framesDuring(page, async () => {
    await page.mouse.move(box.x + sx, box.y + sy);
    await page.mouse.down();
    for (let i = 0; i < 240; i++) {
      const a = (i / 60) * 2 * Math.PI;
      await page.mouse.move(box.x + sx + 80 * Math.sin(a), box.y + sy + 80 * (1 - Math.cos(a)));
    }
    await page.mouse.up();
  });

  // 500 entries, then the pass that saves them.
  await page.getByRole("status").filter({ hasText: /^Autosaved/ }).waitFor({ timeout: 60000 });
  await page.evaluate(() => performance.clearMeasures("tw save pass plan"));
  await page.locator(".we-canvas").focus();
  for (let i = 0; i < 500; i++) await page.keyboard.press(i % 2 ? "ArrowLeft" : "ArrowUp");
  await page.getByRole("status").filter({ hasText: /^Autosaved/ }).waitFor({ timeout: 60000 });
  const plans = await page.evaluate(() => performance.getEntriesByName("tw save pass plan").map((e) => e.duration));
  const plan = Math.max(...plans);

  console.log(`editor p95 ${(p95(frames) / FRAME).toFixed(2)} frames (goal <= 1.25; ${frames.length} frames while dragging)`);
  console.log(`save pass ${(plan / FRAME).toFixed(3)} of a frame (goal <= 0.5; ${plan.toFixed(2)} ms to plan 500 entries)`);
} finally {
  await browser?.close();
  await editor?.stop();
  await work.dispose();
}
