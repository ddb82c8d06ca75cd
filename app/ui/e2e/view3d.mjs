// The World editor's 3D view as its browser tests see it: frames drawn, a
// settled overlay, and the colours of a photograph counted outside the
// browser that drew it.

import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { screenshotDir } from "./harness.mjs";

const MINUTE = 60000;

/** Waits until the 3D view has drawn more than `after` frames; answers the count. */
export async function drawn3d(page, after = 0) {
  const h = await page.waitForFunction(
    (n) => {
      const d = Number(document.querySelector(".we-3d-canvas")?.dataset.drawn ?? "0");
      return d > n ? d : null;
    },
    after,
    { timeout: MINUTE },
  );
  return h.jsonValue();
}

/** A frame after the next: the overlay shows the latest marks. */
export const settle = (page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

/**
 * Photographs the 3D stage and counts, with PIL (not the browser that drew
 * it), the pixels within `tolerance` of each colour; also gives the corners.
 * With `box` ([left, top, right, bottom] as shares of the picture) only the
 * pixels inside it count.
 */
export async function colours(page, name, wanted, tolerance = 14, box = [0, 0, 1, 1]) {
  fs.mkdirSync(screenshotDir(), { recursive: true });
  const file = path.join(screenshotDir(), `${name}.png`);
  await page.locator(".we-3d .world-3d-stage").screenshot({ path: file });
  const script = [
    "import sys, json",
    "from PIL import Image",
    "im = Image.open(sys.argv[1]).convert('RGB')",
    "w, h = im.size",
    "px = im.load()",
    "want = json.loads(sys.argv[2]); tol = int(sys.argv[3]); b = json.loads(sys.argv[4])",
    "counts = [0] * len(want)",
    "for y in range(int(b[1] * h), int(b[3] * h)):",
    "  for x in range(int(b[0] * w), int(b[2] * w)):",
    "    p = px[x, y]",
    "    for i, c in enumerate(want):",
    "      if all(abs(p[k] - c[k]) <= tol for k in range(3)): counts[i] += 1",
    "print(json.dumps({'counts': counts, 'corners': [list(px[4, 4]), list(px[w - 5, h - 5])]}))",
  ].join("\n");
  return JSON.parse(execFileSync("/usr/bin/python3", ["-c", script, file, JSON.stringify(wanted), String(tolerance), JSON.stringify(box)], { encoding: "utf8" }));
}
