// The page renderer's frame time for 20,000 triangles in headless Chromium on
// SwiftShader: 120 frames of an orbiting camera over a grid of 10,000 quads in
// console mode, the 95th percentile printed beside the median. A benchmark,
// not a test: `make bench` runs it, or `node bench/render3d-frames.mjs` from
// app/ui (Node 20 or later). With TW_BENCH_SMOKE=1 it draws 10 frames only
// (`make test`).

import path from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";
import { chromium } from "playwright-core";
import { smoke } from "./frames.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const bundle = await build({
  entryPoints: [path.join(here, "..", "src", "render3d", "index.ts")],
  bundle: true,
  format: "iife",
  globalName: "TW3D",
  write: false,
});
const browser = await chromium.launch({
  executablePath: process.env.TW_CHROMIUM || "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader"],
});
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  await page.setContent(`<canvas id="c" width="1280" height="720"></canvas>`);
  await page.addScriptTag({ content: bundle.outputFiles[0].text });
  const times = await page.evaluate((frames) => {
    const side = 100, P = side * side, V = 4 * P;
    const b = new Uint8Array(64 + 8 * V + 64 * P + 64);
    const d = new DataView(b.buffer);
    b.set([0x54, 0x57, 0x33, 0x44]);
    [V, 0, P, 0, 0, 16, 1].forEach((v, i) => d.setUint32(8 + 4 * i, v, true));
    for (let i = 0; i < P; i++) {
      const x = (i % side) * 40 - 2000, z = Math.floor(i / side) * 40 - 2000;
      [[x, 0, z], [x + 36, 0, z], [x, 0, z + 36], [x + 36, 0, z + 36]].forEach((c, k) =>
        c.forEach((v, a) => d.setInt16(64 + 8 * (4 * i + k) + 2 * a, v, true)),
      );
      const p = 64 + 8 * V + 64 * i;
      b.set([4, i % 7 === 0 ? 2 : 0, i % 4, 0], p);
      d.setUint16(p + 14, 0xffff, true);
      for (let k = 0; k < 4; k++) {
        d.setUint16(p + 16 + 2 * k, 4 * i + k, true);
        d.setUint16(p + 24 + 2 * k, 0xffff, true);
        b.set([(i * 13) & 255, (i * 7) & 255, (i * 3) & 255, 0], p + 32 + 4 * k);
      }
    }
    const r = new window.TW3D.Renderer(document.getElementById("c"));
    r.setMesh(window.TW3D.decodeMesh(b));
    const times = [];
    for (let f = 0; f < frames; f++) {
      r.camera = { target: [0, 0, 0], yaw: f * 0.05, pitch: -0.6, distance: 3500 };
      const t0 = performance.now();
      r.render();
      r.gl.finish();
      times.push(performance.now() - t0);
    }
    return times;
  }, smoke(120, 10));
  if (times.length === 0) throw new Error("no frame was drawn");
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  console.log(`render3d frames: 20000 triangles, median ${at(0.5).toFixed(2)} ms, p95 ${at(0.95).toFixed(2)} ms`);
} finally {
  await browser.close();
}
