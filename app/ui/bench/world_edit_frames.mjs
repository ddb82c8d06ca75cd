// The World editor's frames in headless Chromium on `tarnwick --headless`
// with the usa-edit image: display-frame intervals on the top-down view of
// chunk 2 with every layer on while the selected actor is dragged about, as
// the 95th percentile against a 1/60 s frame ("editor p95 R frames", goal at
// most 1.25); and the planning of a save pass over 500 entries (500 arrow-key
// moves of the actor) against the same frame ("save pass F of a frame", goal
// at most 0.5). A benchmark, not a test: run it from app/ui with TW_BUILD_DIR
// naming the build folder, e.g.
// `TW_BUILD_DIR=../../build/default node bench/world_edit_frames.mjs`.
// With TW_BENCH_SMOKE=1 it drags and moves a few times only (`make test`).

import path from "node:path";
import { makeTestDiscs, openFromWelcome, resizeTo, scratch, startBrowser, startEditor, waitRoute } from "../e2e/harness.mjs";
import { FRAME, framesDuring, judgeGoal, p95, smoke } from "./frames.mjs";

const work = await scratch();
let editor;
let browser;

const DRAG_MOVES = smoke(240, 24);
const ENTRIES = smoke(500, 20);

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

  // Frames while the actor is dragged in circles with every layer drawn,
  // from where the page drew its mark.
  const canvas = page.locator(".we-canvas");
  const [sx, sy] = await canvas.evaluate((c) => {
    const at = JSON.parse(c.dataset.actorMarks ?? "{}")["2"];
    if (!at) throw new Error("the map shows no mark for actor 02");
    const r = c.getBoundingClientRect();
    return [r.left + at[0] * r.width, r.top + at[1] * r.height];
  });
  const frames = await framesDuring(page, async () => {
    await page.mouse.move(sx, sy);
    await page.mouse.down();
    for (let i = 0; i < DRAG_MOVES; i++) {
      const a = (i / 60) * 2 * Math.PI;
      await page.mouse.move(sx + 80 * Math.sin(a), sy + 80 * (1 - Math.cos(a)));
    }
    await page.mouse.up();
  });

  // The entries, then the pass that saves them.
  await page.getByRole("status").filter({ hasText: /^Autosaved/ }).waitFor({ timeout: 60000 });
  await page.evaluate(() => performance.clearMeasures("tw save pass plan"));
  await canvas.focus();
  for (let i = 0; i < ENTRIES; i++) await page.keyboard.press(i % 2 ? "ArrowLeft" : "ArrowUp");
  await page.waitForFunction(() => performance.getEntriesByName("tw save pass plan").length > 0, null, { timeout: 60000 });
  await page.getByRole("status").filter({ hasText: /^Autosaved/ }).waitFor({ timeout: 60000 });
  const plans = await page.evaluate(() => performance.getEntriesByName("tw save pass plan").map((e) => e.duration));
  if (frames.length === 0) throw new Error("no frame was drawn while the actor was dragged");
  if (plans.length === 0) throw new Error("no save pass was planned after the arrow-key moves");
  const plan = Math.max(...plans);

  console.log(`editor p95 ${(p95(frames) / FRAME).toFixed(2)} frames (goal <= 1.25; ${frames.length} frames while dragging)`);
  console.log(`save pass ${(plan / FRAME).toFixed(3)} of a frame (goal <= 0.5; ${plan.toFixed(2)} ms to plan ${ENTRIES} entries)`);
  judgeGoal(p95(frames) / FRAME <= 1.25, "editor p95 within 1.25 frames while dragging");
  judgeGoal(plan / FRAME <= 0.5, "save pass within half a frame");
} finally {
  await browser?.close();
  await editor?.stop();
  await work.dispose();
}
