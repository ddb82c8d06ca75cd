// Pixel tests of the 3D pages' renderer in headless Chromium on SwiftShader
// (WebGL 2 in software, the same picture on every machine). The renderer
// module is bundled on its own; no editor is needed. The comparison with the
// back end's top-down rasteriser runs the build's tw_make_render_fixture
// (TW_BUILD_DIR, which tools/e2e.sh sets).

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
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

  it("poses with A = B once at full weight", async () => {
    // A small square right of the centre; pose 3 moves its corners 4 x 16 units
    // left, so with A = B = 3 (weights ignored) it covers the centre.
    const shot = await page.evaluate(() => {
      const quad = { corners: window.square(0, 20).map(([x, y, z]) => [x + 100, y, z]), colour: [0, 200, 0] };
      window.draw([quad], { dither: false });
      const mesh = window.meshOf([quad]);
      const poses = {
        vertices: 4,
        poses: [1, 2, 3].map((n) => ({ first: 0, count: 4, deltas: new Int16Array(Array(4).fill([-n * 16, 0, 0]).flat()), maxDelta: n * 16 })),
      };
      window.r.setMesh(mesh);
      window.r.setVertices(window.TW3D.applyPoses(mesh.verts, 4, poses, 3, 128, 3, 1, true));
      window.r.render();
      const pic = window.r.readPicture();
      return { width: pic.width, rgba: Array.from(pic.rgba) };
    });
    // 100 - 48 = 52 units right: x 199 + 52 x 512 / 1000 = 225; half width 10 px.
    assert.deepEqual(at(shot, 225, 112), [0, 206, 0]);
    assert.deepEqual(at(shot, 250, 112), [0, 0, 0]); // where the rest shape stands
  });

  it("draws instances at their places, each turned about y", async () => {
    // Three small squares facing the camera: red 100 units left, blue 100 right,
    // and a green one at the centre turned half round, so its back faces the eye.
    const shot = await page.evaluate(() => {
      const small = window.square(0, 20);
      const of = (colour) => window.meshOf([{ corners: small, colour }]);
      window.r.setOptions({ ...window.TW3D.defaultOptions(), dither: false });
      window.r.setInstances([
        { mesh: of([200, 0, 0]), position: [-100, 0, 0], rotY: 0 },
        { mesh: of([0, 0, 200]), position: [100, 0, 0], rotY: 0 },
        { mesh: of([0, 200, 0]), position: [0, 0, 0], rotY: Math.PI },
      ]);
      window.r.render();
      const pic = window.r.readPicture();
      window.r.setInstances([]);
      return { width: pic.width, rgba: Array.from(pic.rgba) };
    });
    // 100 units at distance 1000 and focal 512 are 51 px from the centre column 199.
    assert.deepEqual(at(shot, 148, 112), [206, 0, 0]);
    assert.deepEqual(at(shot, 250, 112), [0, 0, 206]);
    assert.deepEqual(at(shot, 199, 112), [0, 0, 0]);
  });

  it("smooths textures at full resolution over the texels that are not transparent", async () => {
    // One textured quad 600 units wide over a 2 x 1 atlas, u running 0 to 2 across it:
    // 38 px left of the centre u is 0.75, a quarter of the way to the second texel.
    const draw = (second, mode) =>
      page.evaluate(
        ([second, mode]) => {
          const b = new Uint8Array(64 + 8 * 4 + 16 + 64 + 8);
          const d = new DataView(b.buffer);
          b.set([0x54, 0x57, 0x33, 0x44]);
          d.setUint16(4, 1, true);
          [4, 0, 1, 1, 0, 2, 1].forEach((v, i) => d.setUint32(8 + 4 * i, v, true));
          window.square(0, 300).forEach((c, k) => c.forEach((v, a) => d.setInt16(64 + 8 * k + 2 * a, v, true)));
          [0, 0, 0, 0, 0, 0, 1, 0].forEach((v, k) => d.setUint16(96 + 2 * k, v, true)); // tile: x 0..1, y 0
          d.setUint16(96 + 8, 2, true);
          d.setUint16(96 + 10, 1, true);
          const p = 112;
          b.set([4, window.TW3D.TEXTURED, 0, 0], p);
          d.setUint16(p + 14, 0, true);
          [[0, 0], [2, 0], [0, 1], [2, 1]].forEach(([u, v], k) => {
            d.setUint16(p + 16 + 2 * k, k, true);
            d.setUint16(p + 24 + 2 * k, 0xffff, true);
            b.set([128, 128, 128, 0], p + 32 + 4 * k);
            d.setUint16(p + 48 + 4 * k, u, true);
            d.setUint16(p + 50 + 4 * k, v, true);
          });
          b.set([255, 0, 0, 255, ...second], p + 64);
          window.r.setOptions({ ...window.TW3D.defaultOptions(), dither: false, mode });
          window.r.setMesh(window.TW3D.decodeMesh(b));
          window.r.render();
          const pic = window.r.readPicture();
          return { width: pic.width, rgba: Array.from(pic.rgba) };
        },
        [second, mode],
      );
    const near = (got, want) => got.every((c, i) => Math.abs(c - want[i]) <= 8);
    const full = await draw([0, 0, 255, 255], "full");
    assert.ok(near(at(full, 161, 112), [191, 0, 64]), `${at(full, 161, 112)}`);
    const clear = await draw([0, 0, 255, 0], "full");
    assert.ok(near(at(clear, 161, 112), [255, 0, 0]), `${at(clear, 161, 112)}`);
    const console = await draw([0, 0, 255, 255], "psx");
    assert.deepEqual(at(console, 161, 112), [255, 0, 0]);
  });

  it("draws a textured chunk from straight above as the top-down rasteriser does", async () => {
    const build = process.env.TW_BUILD_DIR;
    assert.ok(build, "TW_BUILD_DIR names the build folder that holds tw_make_render_fixture");
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tw-render-"));
    try {
      execFileSync(path.join(build, "app", "test-tools", "tw_make_render_fixture"), [dir]);
      const mesh = fs.readFileSync(path.join(dir, "mesh.tw3d"));
      const top = fs.readFileSync(path.join(dir, "top.rgba"));
      // 5000 units straight above the chunk's centre: focal 512 gives the
      // fixture's scale, the rows running north to south as the picture's do.
      const shot = await page.evaluate((bytes) => {
        const r = window.r;
        r.setOptions({ ...window.TW3D.defaultOptions(), dither: false });
        r.camera = { target: [0, 0, 0], yaw: 0, pitch: Math.PI / 2, distance: 5000 };
        r.setMesh(window.TW3D.decodeMesh(new Uint8Array(bytes)));
        r.render();
        const pic = r.readPicture();
        r.camera = window.TW3D.startOrbit();
        return { width: pic.width, height: pic.height, rgba: Array.from(pic.rgba) };
      }, Array.from(mesh));
      assert.equal(shot.width, 398);
      assert.equal(shot.height, 224);
      assert.equal(top.length, shot.rgba.length);
      // A pixel differs when a channel is more than one 5-bit step apart.
      // Polygon edges and texel borders that fall on a pixel's edge may land
      // a pixel apart (at most one line per border, 5% of this picture);
      // allowing that shift, next to nothing may differ.
      const W = shot.width, H = shot.height;
      const same = (x, y, tx, ty) =>
        tx >= 0 && ty >= 0 && tx < W && ty < H &&
        [0, 1, 2].every((c) => Math.abs(top[(ty * W + tx) * 4 + c] - shot.rgba[(y * W + x) * 4 + c]) <= 8);
      let drawn = 0, differing = 0, unmatched = 0;
      for (let y = 0; y < H; y++) {
        for (let x = 0; x < W; x++) {
          const i = (y * W + x) * 4;
          if (top[i] || top[i + 1] || top[i + 2]) drawn++;
          if (same(x, y, x, y)) continue;
          differing++;
          const near = [-1, 0, 1].some((dy) => [-1, 0, 1].some((dx) => same(x, y, x + dx, y + dy)));
          if (!near) unmatched++;
        }
      }
      const pixels = W * H;
      assert.ok(drawn > pixels / 3, `the rasteriser drew ${drawn} of ${pixels} pixels`);
      assert.ok(differing < pixels * 0.05, `${differing} of ${pixels} pixels differ (5% allowed)`);
      assert.ok(unmatched < pixels * 0.005, `${unmatched} of ${pixels} pixels differ from all their neighbours' (0.5% allowed)`);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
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
