// What the page benchmarks share: a 1/60 s frame, the 95th percentile, and
// the display-frame intervals of a page while something drives it.

export const FRAME = 1000 / 60;

/**
 * TW_BENCH_SMOKE=1 runs a benchmark in its smoke mode: a few rounds only,
 * every check it makes kept and its figures printed, so `make test` sees a
 * benchmark that broke. `smoke(full, few)` is the count for the mode.
 */
export const SMOKE = process.env.TW_BENCH_SMOKE === "1";
export const smoke = (full, few) => (SMOKE ? few : full);

/**
 * A speed goal, judged as every benchmark judges one: the figure is printed
 * beside its goal, and a goal missed adds the line "goal missed: {what}",
 * which `make bench` gathers at its end (never in the smoke mode). A missed
 * goal never fails the run: only a benchmark that can't run or measures a
 * wrong result does.
 */
export function judgeGoal(met, what) {
  if (!met && !SMOKE) console.log(`goal missed: ${what}`);
}

export const p95 = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(0.95 * sorted.length))] ?? NaN;
};

/** Display-frame intervals (ms) while `drive` runs. */
export async function framesDuring(page, drive) {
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
