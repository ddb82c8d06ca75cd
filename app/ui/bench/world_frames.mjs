// The World page's frames in headless Chromium on `tarnwick --headless` with
// the `world` image (all 524 chunks): display-frame intervals while the
// overworld map is panned and zoomed with every layer on, and while the
// interiors grid is scrolled and resized, as the 95th percentile against a
// 1/60 s frame (goal at most 1.25 each); and how many display frames pass from
// the `world_contents` reply to the map's first draw (goal at most 6) and from
// the `world_overview` reply to the draw that holds its picture (goal at most
// 30); and a flight over the overworld in 3D against a bare WebGL2 draw of
// the same triangles in the same page, as the ratio of their median frame
// times (goal at most 1.5). A benchmark, not a test: run it from app/ui with TW_BUILD_DIR naming
// the build folder, e.g. `TW_BUILD_DIR=../../build/default node bench/world_frames.mjs`.
// With TW_BENCH_SMOKE=1 it runs a few rounds only (`make test`).

import path from "node:path";
import { makeTestDiscs, openFromWelcome, resizeTo, scratch, startBrowser, startEditor, waitRoute } from "../e2e/harness.mjs";
import { FRAME, framesDuring, judgeGoal, p95, smoke } from "./frames.mjs";

const work = await scratch();
let editor;
let browser;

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
    for (let round = 0; round < smoke(3, 1); round++) {
      await page.mouse.move(cx, cy);
      await page.mouse.down();
      for (let i = 1; i <= smoke(60, 10); i++) await page.mouse.move(cx + 4 * i * (round % 2 ? -1 : 1), cy + 2 * i);
      await page.mouse.up();
      await page.keyboard.down("Control");
      for (let i = 0; i < smoke(20, 4); i++) await page.mouse.wheel(0, round % 2 ? 40 : -40);
      await page.keyboard.up("Control");
    }
  });

  await page.getByRole("button", { name: "Overworld", exact: true }).click();
  await page.getByRole("menuitemradio", { name: "Interiors · 200 chunks" }).click();
  await page.locator(".world-tile img").first().waitFor();
  const grid = await page.locator(".world-interiors-scroll").boundingBox();
  const interiors = await framesDuring(page, async () => {
    await page.mouse.move(grid.x + grid.width / 2, grid.y + grid.height / 2);
    for (let round = 0; round < smoke(4, 2); round++) {
      for (let i = 0; i < smoke(30, 5); i++) await page.mouse.wheel(0, round % 2 ? -120 : 120);
      await page.setViewportSize({ width: round % 2 ? 1280 : 1024, height: 860 });
    }
  });

  // The overworld in 3D: camera moves back and forth over the whole world, every frame drawn.
  await page.setViewportSize({ width: 1280, height: 860 });
  await page.getByRole("button", { name: "Interiors", exact: true }).click();
  await page.getByRole("menuitemradio", { name: "Overworld · 324 chunks" }).click();
  await page.getByRole("radio", { name: "3D" }).click();
  await page.getByText(/ chunks drawn/).waitFor({ timeout: 120000 });
  // The time of every draw of the view while it moves: the moves draw every frame.
  await page.evaluate(() => {
    window.__draws3d = [];
    new MutationObserver(() => window.__draws3d.push(performance.now())).observe(document.querySelector(".world-3d-canvas"), {
      attributes: true,
      attributeFilter: ["data-drawn"],
    });
  });
  for (let i = 0; i < smoke(8, 2); i++) {
    await page.getByRole("button", { name: i % 2 ? "Frame chunk" : "Frame all" }).click();
    await page.waitForTimeout(800);
  }
  const draws3d = await page.evaluate(() => window.__draws3d.slice());
  // Gaps between moves (the next click) are not frames of the flight.
  const flight = draws3d.slice(1).map((t, i) => t - draws3d[i]).filter((d) => d < 400);
  const size = await page.locator(".world-3d-canvas").evaluate((c) => [c.width, c.height]);
  // The same triangles drawn bare: one buffer, one 32-bit index buffer, a turning camera.
  const bare = await page.evaluate(
    ([w, h, bareFrames]) =>
      new Promise((resolve, reject) => {
        const q = new URLSearchParams(location.search);
        const ws = new WebSocket(`ws://${location.host}/ipc?token=${q.get("token")}&label=main`);
        ws.binaryType = "arraybuffer";
        ws.onopen = () => ws.send(JSON.stringify({ type: "call", id: 1, cmd: "render3d_overworld", args: {} }));
        ws.onmessage = (e) => {
          if (typeof e.data === "string") return reject(new Error(e.data));
          ws.close();
          const buf = e.data.slice(5);
          const d = new DataView(buf);
          const count = d.getUint16(6, true), V = d.getUint32(8, true), I = d.getUint32(12, true);
          const pos = new Float32Array(3 * V);
          const idx = [];
          const vAt = 32 + 48 * count, iAt = vAt + 8 * V;
          for (let r = 0; r < count; r++) {
            const at = 32 + 48 * r;
            const ox = d.getInt32(at + 4, true), oz = d.getInt32(at + 8, true);
            const first = d.getUint32(at + 12, true), n = d.getUint32(at + 16, true), fi = d.getUint32(at + 20, true);
            const quads = d.getUint32(at + 24, true), tris = d.getUint32(at + 28, true);
            for (let v = first; v < first + n; v++) {
              pos[3 * v] = ox + d.getInt16(vAt + 8 * v, true);
              pos[3 * v + 1] = d.getInt16(vAt + 8 * v + 2, true);
              pos[3 * v + 2] = oz + d.getInt16(vAt + 8 * v + 4, true);
            }
            const ix = (k) => first + d.getUint16(iAt + 2 * (fi + k), true);
            for (let q = 0; q < quads; q++) idx.push(ix(4 * q), ix(4 * q + 1), ix(4 * q + 2), ix(4 * q + 1), ix(4 * q + 3), ix(4 * q + 2));
            for (let t = 0; t < tris; t++) idx.push(ix(4 * quads + 3 * t), ix(4 * quads + 3 * t + 1), ix(4 * quads + 3 * t + 2));
          }
          void I;
          const c = document.createElement("canvas");
          c.width = w;
          c.height = h;
          c.style.cssText = `position:fixed;left:0;top:0;width:${w}px;height:${h}px;z-index:99`;
          document.body.append(c);
          const gl = c.getContext("webgl2", { antialias: false });
          const sh = (type, src) => {
            const s = gl.createShader(type);
            gl.shaderSource(s, src);
            gl.compileShader(s);
            return s;
          };
          const prog = gl.createProgram();
          gl.attachShader(prog, sh(gl.VERTEX_SHADER, "#version 300 es\nin vec3 p;uniform mat4 m;void main(){gl_Position=m*vec4(p,1.0);}"));
          gl.attachShader(prog, sh(gl.FRAGMENT_SHADER, "#version 300 es\nprecision highp float;out vec4 o;void main(){o=vec4(0.5,0.6,0.7,1.0);}"));
          gl.linkProgram(prog);
          gl.useProgram(prog);
          const vb = gl.createBuffer();
          gl.bindBuffer(gl.ARRAY_BUFFER, vb);
          gl.bufferData(gl.ARRAY_BUFFER, pos, gl.STATIC_DRAW);
          gl.enableVertexAttribArray(0);
          gl.vertexAttribPointer(0, 3, gl.FLOAT, false, 0, 0);
          const ib = gl.createBuffer();
          gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, ib);
          gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, new Uint32Array(idx), gl.STATIC_DRAW);
          gl.enable(gl.DEPTH_TEST);
          const at = gl.getUniformLocation(prog, "m");
          const intervals = [];
          let last = performance.now();
          let frame = 0;
          const draw = (now) => {
            intervals.push(now - last);
            last = now;
            // Looking down at the world's middle from a turning place.
            const a = frame * 0.02, dist = 90000;
            const eye = [35840 + dist * Math.sin(a) * 0.6, -dist * 0.8, -34816 + dist * Math.cos(a) * 0.6];
            const f = [35840 - eye[0], -eye[1], -34816 - eye[2]];
            const fl = Math.hypot(...f);
            const fw = f.map((x) => x / fl);
            const rt = [fw[2], 0, -fw[0]].map((x) => x / Math.hypot(fw[2], fw[0]));
            const up = [rt[1] * fw[2] - rt[2] * fw[1], rt[2] * fw[0] - rt[0] * fw[2], rt[0] * fw[1] - rt[1] * fw[0]];
            const s = 2 * (256 * h) / 224 / h, near = 100, far = 400000;
            const dot = (u, v) => u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
            const A = (far + near) / (far - near), B = (-2 * far * near) / (far - near);
            const m = new Float32Array([
              (s * h) / w * rt[0], s * up[0], A * fw[0], fw[0],
              (s * h) / w * rt[1], s * up[1], A * fw[1], fw[1],
              (s * h) / w * rt[2], s * up[2], A * fw[2], fw[2],
              (-(s * h) / w) * dot(rt, eye), -s * dot(up, eye), -A * dot(fw, eye) + B, -dot(fw, eye),
            ]);
            gl.viewport(0, 0, w, h);
            gl.clearColor(0.07, 0.07, 0.07, 1);
            gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
            gl.uniformMatrix4fv(at, false, m);
            gl.drawElements(gl.TRIANGLES, idx.length, gl.UNSIGNED_INT, 0);
            frame += 1;
            if (frame < bareFrames) requestAnimationFrame(draw);
            else {
              c.remove();
              resolve(intervals.slice(1));
            }
          };
          requestAnimationFrame(draw);
        };
      }),
    [...size, smoke(200, 20)],
  );
  const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1] ?? NaN;
  const ratio = median(flight) / median(bare);
  for (const [what, list] of [["map", map], ["interiors grid", interiors], ["overworld flight", flight], ["bare draw", bare]]) {
    if (list.length === 0) throw new Error(`no frame was measured for the ${what}`);
  }

  console.log(`map p95 ${(p95(map) / FRAME).toFixed(2)} frames (goal <= 1.25; ${map.length} frames)`);
  console.log(`interiors p95 ${(p95(interiors) / FRAME).toFixed(2)} frames (goal <= 1.25; ${interiors.length} frames)`);
  console.log(`first paint ${firstPaint} frames (goal <= 6)`);
  console.log(`picture paint ${picturePaint} frames (goal <= 30)`);
  console.log(`overworld 3D ratio ${ratio.toFixed(2)} (goal <= 1.5; flight median ${median(flight).toFixed(1)} ms over ${flight.length} frames, bare ${median(bare).toFixed(1)} ms)`);
  judgeGoal(p95(map) / FRAME <= 1.25, "map p95 within 1.25 frames");
  judgeGoal(p95(interiors) / FRAME <= 1.25, "interiors p95 within 1.25 frames");
  judgeGoal(firstPaint <= 6, "first paint within 6 frames");
  judgeGoal(picturePaint <= 30, "picture paint within 30 frames");
  judgeGoal(ratio <= 1.5, "overworld 3D within 1.5 x the bare draw");
} finally {
  await browser?.close();
  await editor?.stop();
  await work.dispose();
}
