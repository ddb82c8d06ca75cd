// Pixel tests of the 3D pages' renderer in headless Chromium on SwiftShader
// (WebGL 2 in software, the same picture on every machine). The renderer
// module is bundled on its own; no editor is needed.

import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";
import { chromium } from "playwright-core";

const CHROMIUM = process.env.TW_CHROMIUM || "/usr/bin/chromium";
const here = path.dirname(fileURLToPath(import.meta.url));

let browser;
let page;

before(async () => {
  const bundle = await build({
    entryPoints: [path.join(here, "..", "src", "render3d", "index.ts")],
    bundle: true,
    format: "iife",
    globalName: "TW3D",
    write: false,
  });
  browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: ["--headless", "--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--no-first-run"],
  });
  page = await browser.newPage({ viewport: { width: 400, height: 224 } });
  await page.setContent(`<canvas id="c" width="398" height="224" style="width:398px;height:224px"></canvas>`);
  await page.addScriptTag({ content: bundle.outputFiles[0].text });
  // A mesh reply written from its layout: quads of one colour each.
  await page.evaluate(() => {
    window.meshOf = (quads) => {
      const P = quads.length;
      const V = 4 * P;
      const size = 64 + 8 * V + 64 * P + 64;
      const b = new Uint8Array(size);
      const d = new DataView(b.buffer);
      b.set([0x54, 0x57, 0x33, 0x44]);
      d.setUint16(4, 1, true);
      [V, 0, P, 0, 0, 16, 1].forEach((v, i) => d.setUint32(8 + 4 * i, v, true));
      quads.forEach((q, i) => {
        q.corners.forEach((c, k) => c.forEach((v, a) => d.setInt16(64 + 8 * (4 * i + k) + 2 * a, v, true)));
        const p = 64 + 8 * V + 64 * i;
        b.set([4, q.flags ?? 0, q.abr ?? 0, 0], p);
        for (let k = 0; k < 4; k++) {
          d.setUint16(p + 16 + 2 * k, 4 * i + k, true);
          d.setUint16(p + 24 + 2 * k, 0xffff, true);
          b.set([...q.colour, 0], p + 32 + 4 * k);
        }
        d.setUint16(p + 14, 0xffff, true);
      });
      return window.TW3D.decodeMesh(b);
    };
    // A square across the view at depth z from the start camera (eye at z -1000).
    window.square = (z, half = 3000) => [
      [-half, -half, z],
      [half, -half, z],
      [-half, half, z],
      [half, half, z],
    ];
    window.r = new window.TW3D.Renderer(document.getElementById("c"));
    window.draw = (quads, options) => {
      window.r.setOptions({ ...window.TW3D.defaultOptions(), ...options });
      window.r.setMesh(window.meshOf(quads));
      const picked = window.r.render();
      const pic = window.r.readPicture();
      return { picked, width: pic.width, rgba: Array.from(pic.rgba) };
    };
  });
});

after(async () => {
  await browser?.close();
});

const at = (shot, x, y) => shot.rgba.slice((y * shot.width + x) * 4, (y * shot.width + x) * 4 + 3);

describe("the page renderer on SwiftShader", () => {
  it("draws WebGL 2 in console mode at 224 lines", async () => {
    const shot = await page.evaluate(() => window.draw([{ corners: window.square(0), colour: [100, 100, 100] }], { dither: false }));
    assert.equal(shot.width, 398);
    assert.deepEqual(at(shot, 0, 0), [99, 99, 99]); // 100 cut to 5 bits is 99
  });

  it("dithers by the 4 x 4 table before the 5-bit cut", async () => {
    const shot = await page.evaluate(() => window.draw([{ corners: window.square(0), colour: [100, 100, 100] }], {}));
    const expect = (o) => {
      const q = Math.floor(Math.min(255, Math.max(0, 100 + o)) / 8);
      return 8 * q + Math.floor(q / 4);
    };
    const table = [-4, 0, -3, 1, 2, -2, 3, -1, -3, 1, -4, 0, 3, -1, 2, -2];
    for (let y = 0; y < 4; y++) {
      for (let x = 0; x < 4; x++) assert.equal(at(shot, x, y)[0], expect(table[y * 4 + x]), `pixel ${x}, ${y}`);
    }
  });

  it("blends untextured semi-transparent polygons by their rate only", async () => {
    for (const [abr, want] of [
      [0, 81],
      [1, 162],
      [2, 30],
      [3, 112],
    ]) {
      const shot = await page.evaluate(
        ([abr]) =>
          window.draw([{ corners: window.square(0), colour: [64, 64, 64], flags: window.TW3D.SEMI, abr }], {
            dither: false,
            background: [96, 96, 96],
          }),
        [abr],
      );
      const got = at(shot, 5, 5)[0];
      assert.ok(Math.abs(got - want) <= 1, `rate ${abr}: ${got}, not ${want}`);
    }
  });

  it("leaves out polygons nearer than half the focal length and back faces", async () => {
    const near = await page.evaluate(() =>
      window.draw([{ corners: window.square(-800, 300), colour: [200, 200, 200] }], { dither: false }),
    );
    assert.deepEqual(at(near, 199, 112), [0, 0, 0]);
    const back = await page.evaluate(() => {
      const s = window.square(0);
      return window.draw([{ corners: [s[1], s[0], s[3], s[2]], colour: [200, 200, 200] }], { dither: false });
    });
    assert.deepEqual(at(back, 0, 0), [0, 0, 0]);
  });

  it("draws the nearer of two polygons and picks it", async () => {
    const shot = await page.evaluate(() => {
      window.r.setCursor([199, 112]);
      const out = window.draw(
        [
          { corners: window.square(0), colour: [200, 0, 0] },
          { corners: window.square(-200, 100), colour: [0, 200, 0] },
        ],
        { dither: false, picking: true },
      );
      window.r.setCursor(null);
      return out;
    });
    assert.equal(shot.picked, 1);
    assert.deepEqual(at(shot, 0, 0), [206, 0, 0]);
  });
});
