// The world commands from a page's own socket, against the usa-world image:
// the index, both sheets (the interiors at tile 256, 52 MB across the
// transport), a chunk from above, every chunk view, the pack views under a
// story state, and a staged npc/ pack that changes the triggers while the
// sheets stay. Without a disc each command answers in its own order.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";
import { biosDump, startStandIn } from "./emulator.mjs";
import { GAME, waitGameLook } from "./play-game.mjs";
import { callInPage, callOk, freePort, offBackgroundRows, openFromWelcome, resizeTo, screenshot, screenshotDir, useEditorSession, waitForHeld, waitRoute, walkAtWidths, withPage, holdGameSlot } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const noDisc = { code: "NO_DISC", message: "No disc is open." };
const range = (id) => ({ code: "CHUNK_RANGE", message: `chunk/${id} is out of range (0–523, new areas 1328–2499)` });

/**
 * Calls a command whose reply is binary and keeps only its length, its first
 * eight bytes and a sum of every byte (a picture reply is too large to hand
 * back as a list).
 */
function callForBytes(page, cmd, args = {}) {
  return page.evaluate(
    ([cmd, args]) =>
      new Promise((resolve) => {
        const q = new URLSearchParams(location.search);
        const ws = new WebSocket(`ws://${location.host}/ipc?token=${q.get("token")}&label=main`);
        ws.binaryType = "arraybuffer";
        ws.onopen = () => ws.send(JSON.stringify({ type: "call", id: 1, cmd, args }));
        ws.onmessage = (e) => {
          if (typeof e.data === "string") {
            const m = JSON.parse(e.data);
            if (m.id !== 1) return;
            ws.close();
            resolve({ ok: false, error: m.error ?? m.value });
            return;
          }
          const frame = new Uint8Array(e.data);
          if (frame[0] !== 2 || new DataView(e.data).getUint32(1, true) !== 1) return;
          ws.close();
          const bytes = frame.subarray(5);
          const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
          let sum = 0;
          for (let i = 0; i < bytes.length; i++) sum = (sum + bytes[i]) % 1000000007;
          const head = bytes.length >= 8 ? [view.getUint32(0, true), view.getUint32(4, true)] : [];
          resolve({ ok: true, length: bytes.length, head, sum });
        };
      }),
    [cmd, args],
  );
}

async function picture(page, cmd, args) {
  const r = await callForBytes(page, cmd, args);
  assert.ok(r.ok, `${cmd}: ${JSON.stringify(r.error)}`);
  const [w, h] = r.head;
  assert.equal(r.length, 8 + w * h * 4, `${cmd} holds its pixels`);
  return r;
}

/** Waits, a minute at most, until the inspector's "Warp emulator here" is enabled. */
async function warpEnabled(page) {
  await page.waitForFunction(() => {
    const b = [...document.querySelectorAll(".world-inspector button")].find((e) => e.textContent === "Warp emulator here");
    return b && !b.disabled;
  }, null, { timeout: MINUTE });
}

describe("world commands", () => {
  test("without a disc each command answers in its own order", async () => {
    await withPage(session, "world-no-disc", [], async (page) => {
      await page.goto(`${session.editor.address}#/welcome`);
      for (const [cmd, args, want] of [
        ["world_index", {}, noDisc],
        ["world_overview", { k: 32 }, noDisc],
        ["world_interiors", { tile: 256 }, noDisc],
        ["world_topdown", { id: 524 }, noDisc],
        ["world_chunk", { id: 524 }, noDisc],
        ["world_mesh", { id: 524 }, noDisc],
        ["world_layers", { id: 524 }, noDisc],
        ["world_chunk_tim", { id: 524 }, noDisc],
        ["world_stand_spot", { chunk: 524, x: 0, z: 0 }, noDisc],
        ["world_baked_heights", { id: 524 }, noDisc],
        ["world_triggers", { id: 524 }, range(524)],
        ["world_triggers", { id: 1 }, noDisc],
        ["world_roster", { id: 524 }, noDisc],
        ["world_contents", { flags: null }, noDisc],
        ["world_pack_budgets", {}, noDisc],
      ]) {
        assert.deepEqual(await callInPage(page, cmd, args), { ok: false, error: want }, `${cmd} ${JSON.stringify(args)}`);
      }
    });
  });

  test("the index, both sheets, every view and the pack views of the open disc", async () => {
    await withPage(session, "world-disc", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-world"]);
      await page.waitForFunction(() => location.hash === "#/p/overview", null, { timeout: MINUTE });

      const index = await callInPage(page, "world_index");
      assert.ok(index.ok, JSON.stringify(index.error));
      const ids = new Set(index.value.chunks.map((c) => c.id));
      for (const id of [0, 1, 36, 323, 326]) assert.ok(ids.has(id), `chunk ${id} is in the index`);
      assert.equal(index.value.packs.length, 50);
      assert.equal(index.value.packs[4].doors, 2);

      const overview = await picture(page, "world_overview", { k: 32 });
      const interiors = await picture(page, "world_interiors", { tile: 256 });
      assert.deepEqual(interiors.head, [5120, 2560]);
      assert.deepEqual((await picture(page, "world_topdown", { id: 1, size: 256 })).head, [256, 256]);
      assert.deepEqual(await callInPage(page, "world_topdown", { id: 524 }), { ok: false, error: range(524) });

      const chunk = await callInPage(page, "world_chunk", { id: 36 });
      assert.ok(chunk.ok, JSON.stringify(chunk.error));
      assert.deepEqual([chunk.value.interior, chunk.value.grid], [false, [0, 2]]);
      assert.ok((await callInPage(page, "world_mesh", { id: 1 })).ok);
      assert.equal((await callForBytes(page, "world_layers", { id: 1 })).length, 49152);
      const tim = await callForBytes(page, "world_chunk_tim", { id: 1 });
      assert.ok(tim.ok ? tim.length === 8 + tim.head[0] * tim.head[1] * 4 : tim.error.code === "NOT_A_TIM", "a page or NOT_A_TIM");
      const spot = await callInPage(page, "world_stand_spot", { chunk: 1, x: 0, z: 0 });
      assert.ok(spot.ok, JSON.stringify(spot.error));
      assert.equal((await callForBytes(page, "world_baked_heights", { id: 1 })).length, 65536);
      assert.deepEqual(await callInPage(page, "world_chunk", { id: 524 }), { ok: false, error: range(524) });

      // Flag 600 fires for the doors (plain) but not for the groups (bounded).
      const plain = await callInPage(page, "world_triggers", { id: 1, flags: [600] });
      assert.ok(plain.ok, JSON.stringify(plain.error));
      assert.equal(plain.value.pack, 4);
      assert.equal(plain.value.groups[0].active, 1);
      const contents = await callInPage(page, "world_contents", { flags: [600] });
      assert.equal(contents.value.length, 524);
      assert.deepEqual(contents.value[1], { pack: 4, doors: 1, marks: [[1, -30, 40, 2], [2, 5, 6, 77]] });
      assert.deepEqual(contents.value[36], { pack: 4, doors: 0, marks: [] });
      const start = await callInPage(page, "world_triggers", { id: 326 });
      assert.deepEqual(start.value.entries, [[508, 76]]);
      const roster = await callInPage(page, "world_roster", { id: 1 });
      assert.equal(roster.value.actors.length, 3);
      const budgets = await callInPage(page, "world_pack_budgets");
      assert.deepEqual(budgets.value.map((b) => b.pack), [4]);

      // A staged pack without the chunk's groups: the triggers change, the sheets stay.
      const project = await callInPage(page, "project_create", { name: "World test" });
      assert.ok(project.ok, JSON.stringify(project.error));
      const empty = new Uint8Array(2048);
      const staged = await callInPage(page, "project_stage_file", {}, { headers: { "x-id": "npc/4" }, bytes: [...empty] });
      assert.ok(staged.ok, JSON.stringify(staged.error));
      const after = await callInPage(page, "world_triggers", { id: 1, flags: [600] });
      assert.deepEqual(after, { ok: false, error: { code: "NPC_BAD", message: "npc/4 did not parse" } });
      const lines = await callInPage(page, "world_contents", { flags: [600] });
      assert.deepEqual(lines.value[1], { pack: 4, doors: 0, marks: [] });
      assert.equal((await picture(page, "world_overview", { k: 32 })).sum, overview.sum);
      assert.equal((await picture(page, "world_interiors", { tile: 256 })).sum, interiors.sum);
    });
  });
});

/** The RGB of pixels of a PNG, read by PIL (not by the browser that drew it). */
function pngPixels(file, points) {
  const script = "import sys, json\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\nprint(json.dumps([list(im.getpixel((x, y))) for x, y in json.loads(sys.argv[2])]))";
  return JSON.parse(execFileSync("/usr/bin/python3", ["-c", script, file, JSON.stringify(points)], { encoding: "utf8" }));
}

/** Photographs an element and reads pixels of it (element coordinates). */
async function elementPixels(locator, name, points) {
  fs.mkdirSync(screenshotDir(), { recursive: true });
  const file = path.join(screenshotDir(), `${name}.png`);
  await locator.screenshot({ path: file });
  return pngPixels(file, points);
}

/**
 * The quad of the world image's chunk `id` whose colour in the "Draw groups"
 * look is `rgb` (within 2 in each channel), or null. The image's chunks are an
 * 8 × 8 grid of flat quads in four quadrant groups (group 0 at the least x and
 * z, 1 beside it in x, 2 and 3 the next row); the look paints a quad in its
 * group's hue, 64 + 191 × a sector of frac(group × 0.618034) × 6, scaled by
 * 0.45 + 0.55 × the quad's own luminance × 1.4 (at most 1).
 */
function drawGroupAt(id, rgb) {
  for (let r = 0; r < 8; r++) {
    for (let c = 0; c < 8; c++) {
      const group = (r >= 4 ? 2 : 0) + (c >= 4 ? 1 : 0);
      const shade = 60 + ((id * 13 + group * 50 + (r + c) * 6) % 150);
      const own = [shade, Math.floor(shade / 2) + 40, 200 - Math.floor(shade / 2)];
      const lum = Math.min(1, (1.4 * (0.299 * own[0] + 0.587 * own[1] + 0.114 * own[2])) / 255);
      const h = ((group * 0.618034) % 1) * 6;
      const f = h - Math.floor(h);
      const sector = [[1, f, 0], [1 - f, 1, 0], [0, 1, f], [0, 1 - f, 1], [f, 0, 1], [1, 0, 1 - f]][Math.floor(h) % 6];
      const want = sector.map((v) => (64 + 191 * v) * (0.45 + 0.55 * lum));
      if (want.every((v, i) => Math.abs(v - rgb[i]) <= 2)) return { group, r, c };
    }
  }
  return null;
}

const hexRgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));

/** Calls the page asked for so far, by command. */
async function callsOf(page, cmd) {
  return page.evaluate((name) => window.__tw.asked(name), cmd);
}

/** Waits until the map has been drawn at least `after` + 1 times; answers the count. */
async function mapDrawn(page, after = 0) {
  const handle = await page.waitForFunction((n) => {
    const c = document.querySelector(".world-map-canvas");
    const drawn = Number(c?.dataset.drawn ?? "0");
    return drawn > n ? drawn : null;
  }, after);
  return handle.jsonValue();
}

describe("the World page", () => {
  test("map, layers, story, interiors, inspector, export and the chunk in 3D, from the side bar and back", async () => {
    await withPage(session, "world-page", [], async (page) => {
      await openFromWelcome(session, page, session.discs["world"]);
      await waitRoute(page, "/p/overview");
      await page.getByRole("navigation").getByRole("link", { name: "World map" }).click();
      await waitRoute(page, "/p/world");
      await page.waitForFunction(() => document.querySelector(".world-map-canvas")?.dataset.painted === "1", null, { timeout: MINUTE });
      for (const cmd of ["world_index", "world_overview", "world_interiors", "world_contents"]) assert.equal(await callsOf(page, cmd), 1, cmd);
      await resizeTo(page, 1280, 860);
      const canvas = page.locator(".world-map-canvas");
      await mapDrawn(page);

      // The selected chunk (39: column 3, row 3) at the start view: its border in the primary colour.
      const accent = hexRgb(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--accent").trim()));
      const [bx, by] = [-44 + 96, -40 + 224];
      const [border] = await elementPixels(canvas, "world-map-border", [[bx, by + 32]]);
      assert.deepEqual(border, accent, "the selected chunk's left border");
      assert.equal(await page.getByRole("complementary", { name: "Chunk inspector" }).getByRole("heading", { level: 2 }).textContent(), "chunk 39");

      // Terrain off: the plain dark view where the picture was.
      let drawn = await mapDrawn(page);
      await page.getByRole("checkbox", { name: "Textured terrain" }).click();
      await mapDrawn(page, drawn);
      const mapBox = await canvas.boundingBox();
      const [dark] = await elementPixels(canvas, "world-map-dark", [[Math.floor(mapBox.width / 2), Math.floor(mapBox.height / 2)]]);
      assert.deepEqual(dark, [17, 17, 19]);
      await page.getByRole("checkbox", { name: "Textured terrain" }).click();

      // Keys toggle layers outside text fields.
      await canvas.focus();
      await page.keyboard.press("g");
      assert.equal(await page.getByRole("checkbox", { name: "Chunk grid" }).isChecked(), true);
      await page.keyboard.press("G");
      assert.equal(await page.getByRole("checkbox", { name: "Chunk grid" }).isChecked(), false);

      // A 2-pixel drag is a click: chunk 1's square (32..96, 96..160) is selected.
      const box = await canvas.boundingBox();
      const at = (u, v) => [box.x - 44 + u, box.y - 40 + v];
      const [x1, y1] = at(64, 128);
      await page.mouse.move(x1, y1);
      await page.mouse.down();
      await page.mouse.move(x1 + 2, y1);
      await page.mouse.up();
      await page.getByRole("complementary", { name: "Chunk inspector" }).getByRole("heading", { name: "chunk 1" }).waitFor();
      await page.getByRole("tooltip").filter({ hasText: "chunk 1 · grid (1,1)" }).filter({ hasText: "npc/4 · 3 actors · 0 doors · 1 talk here" }).waitFor();
      await page.getByText("Overworld · grid (1, 1)").waitFor();

      // A real drag pans and selects nothing; the wheel pans, and zooms with Ctrl.
      const before = Number(await canvas.getAttribute("data-ox"));
      await page.mouse.move(x1, y1);
      await page.mouse.down();
      await page.mouse.move(x1 + 40, y1 + 10, { steps: 4 });
      await page.mouse.up();
      assert.equal(Number(await canvas.getAttribute("data-ox")), before + 40);
      await page.getByRole("heading", { name: "chunk 1" }).waitFor();
      await page.mouse.wheel(0, 30);
      await page.waitForFunction(() => Number(document.querySelector(".world-map-canvas").dataset.oy) === -40 + 10 - 30);
      await page.keyboard.down("Control");
      await page.mouse.wheel(0, -100);
      await page.keyboard.up("Control");
      await page.waitForFunction(() => Math.abs(Number(document.querySelector(".world-map-canvas").dataset.zoom) - Math.E) < 1e-6);
      await page.getByRole("button", { name: "Fit" }).click();
      await canvas.focus();
      for (let i = 0; i < 8; i++) await page.keyboard.press("+");
      await page.waitForFunction(() => Number(document.querySelector(".world-map-canvas").dataset.zoom) === 8);
      assert.equal(await page.getByRole("button", { name: "Zoom in" }).isDisabled(), true);
      assert.equal(await page.getByRole("button", { name: "Zoom in" }).getAttribute("title"), "The map is as large as it goes");
      await page.getByRole("button", { name: "Fit" }).click();
      await walkAtWidths(page, "world-map", [".world-view", ".world-inspector"]);

      // The overworld in 3D: framed on chunk 1, whose surface the pick render names at the view's centre.
      await page.getByRole("radio", { name: "3D" }).click();
      assert.equal(await page.getByRole("radio", { name: "Overworld" }).getAttribute("aria-checked"), "true");
      // Framed on one chunk, the chunks out of view are left out.
      const drawnText = page.getByText(/^[1-9]\d* polys · [1-9]\d* chunks drawn$/);
      await drawnText.waitFor();
      const shown = Number((await drawnText.textContent()).match(/(\d+) chunks drawn/)[1]);
      assert.ok(shown > 0 && shown < 324, `${shown} chunks drawn`);
      const world3d = page.locator(".world-3d-canvas");
      await page.waitForFunction(() => Number(document.querySelector(".world-3d-canvas")?.dataset.drawn ?? "0") >= 1);
      const wb = await world3d.boundingBox();
      await page.mouse.move(wb.x + wb.width / 2, wb.y + wb.height / 2);
      await page.getByRole("tooltip").filter({ hasText: "chunk 1 · grid (1,1)" }).waitFor();
      await page.getByRole("tooltip").filter({ hasText: "Selected · double-click to edit" }).waitFor();
      await page.getByText(/full detail/).waitFor();
      await walkAtWidths(page, "world-overworld-3d", [".world-view", ".world-inspector"]);
      await page.getByRole("radio", { name: "Map" }).click();
      await mapDrawn(page);

      // Chapter 1 to 2 asks only for the contents again.
      await page.getByRole("button", { name: /^Story: Chapter 1/ }).click();
      await page.getByRole("menuitemradio", { name: "Chapter 2 · Wider Worlds" }).click();
      await page.waitForFunction(() => window.__tw.asked("world_contents") === 2);
      for (const cmd of ["world_index", "world_overview", "world_interiors"]) assert.equal(await callsOf(page, cmd), 1, cmd);
      // Live without an emulator warns and reads as not connected.
      await page.getByRole("menuitemradio", { name: "Live emulator" }).click();
      await page.getByRole("status").filter({ hasText: "No emulator connected: showing new game placements." }).waitFor();
      await page.getByRole("img", { name: "Showing a new game" }).waitFor();
      await screenshot(page, "world-story-live");
      await page.keyboard.press("Escape");

      // The game camera: no game runs, and no chunk has a stored capture.
      await page.getByRole("radio", { name: "Game camera" }).click();
      await page.getByText("No capture for chunk 1. Start the game on the Play screen to see it live, or warp the emulator here to capture the field camera.").waitFor();
      await walkAtWidths(page, "world-game-camera", [".world-view", ".world-inspector"]);
      await page.getByRole("radio", { name: "Map" }).click();
      await mapDrawn(page);

      // Every disabled control says why.
      const warp = page.getByRole("button", { name: "Warp emulator here" });
      assert.equal(await warp.isDisabled(), true);
      assert.match(await warp.getAttribute("title"), /^Start the game on the Play screen/);

      // Rename, and a blank name forgets it.
      await page.getByRole("button", { name: "+ Add name" }).click();
      await page.getByRole("textbox", { name: "Name for chunk 1" }).fill("  Village gate ");
      await page.keyboard.press("Enter");
      await page.getByRole("heading", { name: "Village gate" }).waitFor();
      await page.getByText("chunk/1 ·").waitFor();

      // Export OBJ to a typed folder, then the replace question.
      const out = path.join(session.work.root, "obj-out");
      fs.mkdirSync(out, { recursive: true });
      await page.getByRole("button", { name: "Export OBJ…" }).click();
      await page.getByLabel("Type the folder to export chunk 1 to").fill(out);
      await page.getByRole("button", { name: "Export", exact: true }).click();
      await page.getByText("Exported chunk/1").waitFor();
      assert.ok(fs.existsSync(path.join(out, "chunk-001", "map.obj")));
      const objBefore = fs.statSync(path.join(out, "chunk-001", "map.obj")).mtimeMs;
      fs.appendFileSync(path.join(out, "chunk-001", "map.obj"), "# edited elsewhere\n");
      await page.getByRole("button", { name: "Export OBJ…" }).click();
      await page.getByLabel("Type the folder to export chunk 1 to").fill(out);
      await page.getByRole("button", { name: "Export", exact: true }).click();
      await page.getByText("chunk-001 is already in that folder. Replace it?").waitFor();
      assert.match(fs.readFileSync(path.join(out, "chunk-001", "map.obj"), "utf8"), /# edited elsewhere\n$/);
      await screenshot(page, "world-export-replace");
      await page.getByRole("button", { name: "Replace", exact: true }).click();
      await page.getByText("chunk-001 is already in that folder. Replace it?").waitFor({ state: "detached" });
      assert.doesNotMatch(fs.readFileSync(path.join(out, "chunk-001", "map.obj"), "utf8"), /# edited elsewhere/);
      assert.ok(objBefore > 0);

      // The interiors grid: filter, tile size kept across a reload.
      await page.getByRole("button", { name: "Overworld", exact: true }).click();
      await page.getByRole("menuitemradio", { name: "Interiors · 200 chunks" }).click();
      await page.getByRole("textbox", { name: "Filter interiors" }).fill("326");
      await page.getByText("1 of 200").waitFor();
      assert.equal(await page.locator(".world-group").count(), 1);
      await page.getByRole("textbox", { name: "Filter interiors" }).fill("no such room");
      await page.getByText("No interior matches “no such room”").waitFor();
      await page.getByRole("textbox", { name: "Filter interiors" }).fill("");
      await page.getByRole("radio", { name: "Large" }).click();
      await page.locator('[data-chunk="326"]').click();
      await page.getByRole("heading", { name: "chunk 326" }).waitFor();
      await page.getByText("Interior · group 324–327 · slot 2").waitFor();
      assert.match(await page.locator('[data-chunk="326"]').getAttribute("title"), /^chunk 326 · slot 2 · \d+ polygons · \d+ heights · double-click to edit$/);
      await walkAtWidths(page, "world-interiors", [".world-view", ".world-inspector", ".world-interiors-scroll"]);
      await page.reload();
      await page.getByRole("button", { name: "Overworld", exact: true }).click();
      await page.getByRole("menuitemradio", { name: "Interiors · 200 chunks" }).click();
      assert.equal(await page.getByRole("radio", { name: "Large" }).getAttribute("aria-checked"), "true");
      await page.locator('[data-chunk="326"]').click();
      await page.getByRole("heading", { name: "chunk 326" }).waitFor();
      // The page asks for one large sheet at a time: the editor never had to drop it for replies piling up.
      assert.doesNotMatch(session.editor.stderr(), /stopped reading its messages/);

      // The chunk in 3D on the pages' renderer, on SwiftShader: the view's colour in the corners, the chunk in the middle.
      await page.getByRole("radio", { name: "3D" }).click();
      const gl = await page.evaluate(() => {
        const c = document.createElement("canvas").getContext("webgl2");
        const ext = c?.getExtension("WEBGL_debug_renderer_info");
        return c ? c.getParameter(ext ? ext.UNMASKED_RENDERER_WEBGL : c.RENDERER) : "no WebGL 2";
      });
      assert.match(gl, /SwiftShader/, `these pixel checks need SwiftShader's WebGL 2; the browser has ${gl}`);
      await page.getByText(/ polys · \d+ groups/).waitFor();
      assert.equal(await page.getByRole("radio", { name: "Overworld" }).getAttribute("title"), "Interiors have no place on the overworld grid");
      await page.getByRole("radio", { name: "Draw groups" }).click();
      await page.waitForFunction(() => Number(document.querySelector(".world-3d-canvas")?.dataset.drawn ?? "0") >= 2);
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      const stage = page.locator(".world-3d-canvas");
      const sb = await stage.boundingBox();
      const w = Math.floor(sb.width), h = Math.floor(sb.height);
      const [cx, cy, dx, dy] = [Math.floor(w / 2), Math.floor(h / 2), Math.floor(w / 7), Math.floor(h / 10)];
      const round = [[cx, cy - dy], [cx + dx, cy], [cx, cy + dy], [cx - dx, cy]];
      const px = await elementPixels(stage, "world-3d-groups", [[12, 12], [w - 12, 60], [12, h - 12], [w - 12, h - 12], [cx, cy], ...round]);
      for (const corner of px.slice(0, 4)) assert.deepEqual(corner, [17, 17, 19]);
      // The view is framed on the chunk's middle, where its four quadrant groups meet: the centre shows
      // one of the four middle quads in its group's colour, and the points round it the four groups.
      const centre = drawGroupAt(326, px[4]);
      assert.ok(centre && [3, 4].includes(centre.r) && [3, 4].includes(centre.c), `the view's centre ${px[4]} is none of the middle quads' group colours`);
      const groups = px.slice(5).map((p) => drawGroupAt(326, p)?.group);
      assert.deepEqual([...groups].sort(), [0, 1, 2, 3], `the points round the centre ${JSON.stringify(px.slice(5))} show groups ${groups}`);
      await walkAtWidths(page, "world-3d", [".world-view", ".world-inspector"]);

      // A pack staged elsewhere while the page is away shows on return: the index is read again.
      await page.getByRole("navigation").getByRole("link", { name: "Overview" }).click();
      await waitRoute(page, "/p/overview");
      const staged = await callInPage(page, "project_stage_file", {}, { headers: { "x-id": "npc/4" }, bytes: [...new Uint8Array(2048)] });
      assert.ok(staged.ok, JSON.stringify(staged.error));
      await page.getByRole("navigation").getByRole("link", { name: "World map" }).click();
      await waitRoute(page, "/p/world");
      await page.waitForFunction(() => window.__tw.asked("world_index") >= 2);
      // The page opens on the selected chunk's map: chunk 326 is an interior.
      await page.getByRole("button", { name: "Interiors", exact: true }).click();
      await page.getByRole("menuitemradio", { name: "Overworld · 324 chunks" }).click();
      await page.waitForFunction(() => document.querySelector(".world-map-canvas")?.dataset.painted === "1", null, { timeout: MINUTE });
      const back = await canvas.boundingBox();
      await page.mouse.move(back.x - 44 + 64, back.y - 40 + 128);
      await page.getByRole("tooltip").filter({ hasText: "chunk 1 · grid (1,1)" }).filter({ hasText: "no doors here" }).waitFor();
      await screenshot(page, "world-map-staged-pack");

      // Back leaves the page the way it came.
      await page.goBack();
      await waitRoute(page, "/p/overview");
      await page.goBack();
      await waitRoute(page, "/p/world");
      await page.goBack();
      await waitRoute(page, "/p/overview");
    });
  });

  test("a connection dropped while the page loads: what was lost is asked again, and Edit chunk says why it waits", async () => {
    await withPage(session, "world-dropped", ["world_index", "world_interiors"], async (page) => {
      await openFromWelcome(session, page, session.discs["world"]);
      await waitRoute(page, "/p/overview");
      await page.evaluate(() => {
        location.hash = "#/p/world?chunk=326";
      });
      await waitForHeld(page, "world_index");
      const edit = page.getByRole("button", { name: "Edit chunk" });
      assert.equal(await edit.isDisabled(), true);
      assert.equal(await edit.getAttribute("title"), "Reading the world…");
      await page.getByRole("status").filter({ hasText: "Reading the world from the disc…" }).waitFor();
      // The inspector doesn't yet say the chunk has no mesh.
      await page.getByRole("complementary", { name: "Chunk inspector" }).getByText("Reading the world…").waitFor();
      await walkAtWidths(page, "world-reading", [".world-view", ".world-inspector"]);

      // The socket drops with the index call on it: the page connects again and asks for the index again.
      assert.equal(await page.evaluate(() => window.__tw.drop()), 1);
      await page.evaluate(() => window.__tw.unhold("world_index"));
      await page.waitForFunction(() => window.__tw.settled("world_index").some((s) => s.ok), null, { timeout: MINUTE });
      await page.waitForFunction(() => !document.querySelector(".world-header .btn-primary")?.disabled, null, { timeout: MINUTE });
      assert.equal(await edit.getAttribute("title"), null);

      // The interiors sheet is lost the same way: its tiles wait, then are drawn once it is asked again.
      await waitForHeld(page, "world_interiors");
      const tile = page.locator('[data-chunk="326"]');
      await tile.getByText("Rendering…").waitFor();
      assert.equal(await page.evaluate(() => window.__tw.drop()), 1);
      await page.evaluate(() => window.__tw.unhold("world_interiors"));
      await tile.locator("img.world-tile-picture").waitFor({ timeout: MINUTE });
      assert.ok((await page.evaluate(() => window.__tw.asked("world_interiors"))) >= 2);
      await tile.click();
      await page.getByRole("heading", { name: "chunk 326" }).waitFor();
      assert.equal(await edit.isDisabled(), false);
      await walkAtWidths(page, "world-dropped-back", [".world-view", ".world-inspector", ".world-interiors-scroll"]);
    });
  });

  test("an agent's edit reads the world again, and Edit chunk opens the chunk all the while", async () => {
    await withPage(session, "world-read-again", [], async (page) => {
      await openFromWelcome(session, page, session.discs["world"]);
      await waitRoute(page, "/p/overview");
      if (!(await callOk(page, "project_current", {}))) await callOk(page, "project_create", { name: "World read again" });
      await page.evaluate(() => {
        location.hash = "#/p/world?chunk=326";
      });
      await page.getByRole("complementary", { name: "Chunk inspector" }).getByRole("heading", { name: "chunk 326" }).waitFor({ timeout: MINUTE });
      const edit = page.getByRole("button", { name: "Edit chunk" });
      await page.waitForFunction(() => document.querySelector(".world-header .btn-primary")?.disabled === false, null, { timeout: MINUTE });
      // An agent stages an edit: the page hears of the project's new revision and reads the world
      // again, held here while Edit chunk is clicked.
      await page.evaluate(() => window.__tw.hold("world_index"));
      await callOk(page, "edits_chunk_layers", { chunk: 1, heights: [{ cell: 0, value: 48 }], zones: [] });
      const project = await callOk(page, "project_current", {});
      assert.equal(await page.evaluate((p) => window.__tw.hear("tw://project-changed", { client: "agent", ids: ["chunk/1"], project: p, tool: "edit_chunk_layers" }), project), 1);
      await waitForHeld(page, "world_index");
      assert.equal(await edit.isDisabled(), false, "Edit chunk waits while the world of the same disc is read again");
      await edit.click();
      await waitRoute(page, "/p/world/edit");
      assert.match(page.url(), /[?&]chunk=326\b/);
      await page.evaluate(() => window.__tw.unhold("world_index"));
    });
  });

  test("two quick right-clicks in the chunk view open only the second one's warp menu", async () => {
    await withPage(session, "world-warp-menu", ["world_stand_spot"], async (page) => {
      await openFromWelcome(session, page, session.discs["world"]);
      await waitRoute(page, "/p/overview");
      await page.evaluate(() => {
        location.hash = "#/p/world?chunk=326";
      });
      await page.getByRole("radio", { name: "3D" }).click();
      await page.getByText("64 polys · 4 groups").waitFor();
      await page.waitForFunction(() => Number(document.querySelector(".world-3d-canvas")?.dataset.drawn ?? "0") >= 1);
      const stage = page.locator(".world-3d-canvas");
      const b = await stage.boundingBox();
      const first = [b.width / 2 - 30, b.height / 2], second = [b.width / 2 + 30, b.height / 2 + 10];
      await page.mouse.click(b.x + first[0], b.y + first[1], { button: "right" });
      await page.mouse.click(b.x + second[0], b.y + second[1], { button: "right" });
      await page.waitForFunction(() => window.__tw.held().filter((c) => c === "world_stand_spot").length === 2);
      await page.evaluate(() => window.__tw.release());
      await page.waitForFunction(() => window.__tw.settled("world_stand_spot").length === 2);
      const menu = page.getByRole("menu", { name: /^chunk 326 · / });
      await menu.waitFor();
      assert.equal(await page.locator(".world-warp-menu").count(), 1);
      const place = await menu.evaluate((el) => [Number(el.dataset.x), Number(el.dataset.y)]);
      // The second click's place (the pointer lands on whole or part pixels).
      assert.ok(Math.abs(place[0] - second[0]) <= 1 && Math.abs(place[1] - second[1]) <= 1, `menu at ${place}, second click at ${second}`);
      const item = menu.getByRole("menuitem", { name: /Warp emulator here/ });
      assert.equal(await item.isDisabled(), true);
      assert.match(await item.getAttribute("title"), /^Start the game on the Play screen/);
      // Either game would do, so the hint names neither.
      assert.equal(await item.locator(".muted").textContent(), "no game running");
      await screenshot(page, "world-warp-menu-open");
      await page.keyboard.press("Escape");
      await menu.waitFor({ state: "detached" });
    });
  });

  test("the chunk view's overlays, their tips and double-click focus", async () => {
    await withPage(session, "world-chunk-overlays", [], async (page) => {
      await openFromWelcome(session, page, session.discs["world"]);
      await waitRoute(page, "/p/overview");
      await page.evaluate(() => {
        location.hash = "#/p/world?chunk=326";
      });
      await page.getByRole("radio", { name: "3D" }).click();
      await page.getByText("64 polys · 4 groups").waitFor();
      const overlays = page.getByRole("group", { name: "Overlays" });
      // An interior's border is off with its reason; every overlay waits for Clean mode in PSX accurate.
      const borders = overlays.getByRole("switch", { name: "Borders" });
      assert.equal(await borders.isDisabled(), true);
      assert.equal(await borders.getAttribute("title"), "Interior rooms do not reach the chunk edge");
      assert.equal(await overlays.getByRole("switch", { name: "Tint" }).count(), 0);
      await page.getByRole("radio", { name: "PSX accurate" }).click();
      for (const name of ["Borders", "Ids", "Wireframe"]) {
        assert.equal(await overlays.getByRole("switch", { name }).getAttribute("title"), "Overlays draw in Clean mode", name);
      }
      await page.getByRole("radio", { name: "Clean" }).click();
      await overlays.getByRole("switch", { name: "Wireframe" }).click();
      await overlays.getByRole("radio", { name: "Only" }).click();
      await overlays.getByRole("switch", { name: "Ids" }).click();
      // Only the wireframe: the surfaces are gone, the lines and the tag drawn over the background.
      const stage = page.locator(".world-3d-stage");
      const sb = await stage.boundingBox();
      await page.waitForFunction(() => Number(document.querySelector(".world-3d-canvas")?.dataset.drawn ?? "0") >= 2);
      // Points round the middle: most fall between the lines, on the background.
      const round = [];
      for (const dx of [-12, -6, 0, 6, 12]) for (const dy of [-12, -6, 0, 6, 12]) round.push([Math.floor(sb.width / 2) + dx, Math.floor(sb.height / 2) + dy]);
      const background = (pixels) => pixels.filter((p) => p.join() === "17,17,19").length;
      const only = background(await elementPixels(page.locator(".world-3d-canvas"), "world-chunk-wire-only", round));
      assert.ok(only >= 15, `${only} of 25 points on the background with the wireframe only`);
      await screenshot(page, "world-chunk-overlays");

      // Over the surfaces: the same points are on the chunk.
      await overlays.getByRole("radio", { name: "Over" }).click();
      await page.waitForFunction(() => document.querySelector(".world-overlays [aria-checked='true'][role='radio']")?.textContent === "Over");
      await page.waitForFunction(() => {
        const c = document.querySelector(".world-3d-canvas");
        return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(c))));
      });
      const over = background(await elementPixels(page.locator(".world-3d-canvas"), "world-chunk-wire-over", round));
      assert.equal(over, 0, "every point on the chunk with the wireframe over it");

      // Double-clicks 12 pixels apart round the middle: one lands within 18 pixels of a polygon's centre,
      // and the camera moves to it, to 0.6 of its distance.
      const far = Number(await page.locator(".world-3d-canvas").getAttribute("data-distance"));
      for (const dx of [-24, -12, 0, 12, 24]) for (const dy of [-24, -12, 0, 12, 24]) await page.mouse.dblclick(sb.x + sb.width / 2 + dx, sb.y + sb.height / 2 + dy);
      await page.waitForFunction((d) => Number(document.querySelector(".world-3d-canvas").dataset.distance) <= 0.6 * d + 1, far);
    });
  });

  test("the chunk view starts looking down onto the ground, which fills its lower half", async () => {
    await withPage(session, "world-chunk-from-above", [], async (page) => {
      await openFromWelcome(session, page, session.discs["world"]);
      await waitRoute(page, "/p/overview");
      await page.evaluate(() => {
        location.hash = "#/p/world?chunk=1";
      });
      await page.getByRole("radio", { name: "3D" }).click();
      await page.getByRole("radio", { name: "Chunk", exact: true }).click();
      await page.getByText("64 polys · 4 groups").waitFor();
      for (const width of [1024, 1280]) {
        await resizeTo(page, width, 860);
        await page.waitForFunction(
          () => {
            const c = document.querySelector(".world-3d-canvas");
            const dpr = window.devicePixelRatio || 1;
            return c && Number(c.dataset.drawn ?? "0") >= 1 && c.width === Math.round(c.clientWidth * dpr);
          },
          null,
          { timeout: 60000 },
        );
        const rows = await offBackgroundRows(page.locator(".world-3d-canvas"), `world-chunk-from-above-${width}`, [17, 17, 19]);
        // The rows between the middle and three quarters down cross the ground. Seen from below, the ground would
        // lie above the horizon or be left out as its back, and these rows would be background.
        const band = rows.slice(Math.ceil(rows.length / 2), Math.floor((rows.length * 3) / 4));
        const mean = band.reduce((a, b) => a + b, 0) / band.length;
        assert.ok(mean > 0.4, `ground over ${Math.round(mean * 100)}% of the rows below the middle at ${width} px`);
        assert.ok(Math.min(...band) > 0.2, `every row below the middle crosses the ground at ${width} px`);
      }
    });
  });

  test("the overworld in 3D: overlays, the selected chunk's tag and a right-click's warp menu", async () => {
    await withPage(session, "world-overworld-overlays", [], async (page) => {
      await openFromWelcome(session, page, session.discs["world"]);
      await waitRoute(page, "/p/overview");
      await resizeTo(page, 1280, 860);
      await page.evaluate(() => {
        location.hash = "#/p/world?chunk=1";
      });
      await page.getByRole("radio", { name: "3D" }).click();
      await page.getByText(/^[1-9]\d* polys · [1-9]\d* chunks drawn$/).waitFor();
      await page.getByText(/ on the GPU$/).waitFor();
      const overlays = page.getByRole("group", { name: "Overlays" });
      for (const name of ["Ids", "Tint"]) await overlays.getByRole("switch", { name }).click();
      await page.getByText("Drag to orbit · Shift-drag to pan · Wheel to zoom · Arrow keys to fly · Click to select · Double-click to edit · Right-click to warp").waitFor();
      const c = await page.locator(".world-3d-canvas").boundingBox();
      await page.mouse.click(c.x + c.width / 2, c.y + c.height / 2, { button: "right" });
      const menu = page.getByRole("menu", { name: /^chunk 1 · / });
      await menu.waitFor();
      assert.equal(await menu.getByRole("menuitem", { name: /Warp emulator here/ }).isDisabled(), true);
      await walkAtWidths(page, "world-overworld-overlays", [".world-view", ".world-inspector"]);
      await page.keyboard.press("Escape");
      await menu.waitFor({ state: "detached" });

      // Frame all: the whole overworld in the view, with a little open space above and below it. The
      // camera moves there over a few frames; the check waits for the frame that ends this move (the
      // pitch alone is already 58° after the first width's move).
      for (const width of [1024, 1280]) {
        await resizeTo(page, width, 860);
        const endedBefore = await page.locator(".world-3d-canvas").evaluate((c) => Number(c.dataset.movesEnded ?? 0));
        await page.getByRole("button", { name: "Frame all" }).click();
        await page.waitForFunction(
          (before) => {
            const c = document.querySelector(".world-3d-canvas");
            const camera = c?.dataset.camera ? JSON.parse(c.dataset.camera) : null;
            const dpr = window.devicePixelRatio || 1;
            return (
              camera &&
              Number(c.dataset.movesEnded ?? 0) > before &&
              Math.abs(camera.pitch - (58 * Math.PI) / 180) < 1e-9 &&
              c.width === Math.round(c.clientWidth * dpr)
            );
          },
          endedBefore,
          { timeout: 60000 },
        );
        const rows = await offBackgroundRows(page.locator(".world-3d-canvas"), `world-overworld-frame-all-${width}`, [17, 17, 19], { width: 280, height: 72 });
        // Rows with no ground (under a tenth of the row) above and below the overworld.
        const ground = rows.map((r) => r >= 0.1);
        const m = { height: rows.length, top: ground.indexOf(true), bottom: rows.length - 1 - ground.lastIndexOf(true), fullest: Math.max(...rows) };
        assert.ok(m.top >= 8 && m.bottom >= 8, `nothing cut off at ${width} px: ${JSON.stringify(m)}`);
        assert.ok(m.top + m.bottom < m.height * 0.5, `the overworld fills the view at ${width} px: ${JSON.stringify(m)}`);
        assert.ok(m.fullest > 0.5, `the overworld spans the view at ${width} px: ${JSON.stringify(m)}`);
      }
    });
  });

  test("an attached emulator: live flags, the warp action and the right-click warp, then not connected again", async () => {
    const root = path.join(session.work.root, "world-emu");
    fs.mkdirSync(root, { recursive: true });
    const bios = path.join(root, "usa.bin");
    fs.writeFileSync(bios, biosDump("A"));
    const port = await freePort();
    const standIn = await startStandIn({ profile: path.join(root, "profile"), iso: session.discs["world"], bios, port, files: { "fake-flags": "249 252 254 255 300" } });
    try {
      await withPage(session, "world-emu", [], async (page) => {
        await openFromWelcome(session, page, session.discs["world"]);
        await waitRoute(page, "/p/overview");
        const attached = await callInPage(page, "emu_connect", { port });
        assert.ok(attached.ok, JSON.stringify(attached.error));
        await page.getByRole("navigation").getByRole("link", { name: "World map" }).click();
        await waitRoute(page, "/p/world");
        const inspector = page.getByRole("complementary", { name: "Chunk inspector" });
        const warpButton = inspector.getByRole("button", { name: "Warp emulator here" });
        await warpEnabled(page);

        // Live: the game's flags are read from the emulator and the contents asked with them.
        await page.getByRole("button", { name: /^Story: / }).click();
        await page.getByRole("menuitemradio", { name: "Live emulator" }).click();
        const status = page.getByRole("menu", { name: "Story state" }).getByRole("status");
        await page.waitForFunction(() => /^Chunk 39 · /.test(document.querySelector(".world-pop-status")?.textContent ?? ""), null, { timeout: MINUTE });
        assert.match(await status.textContent(), /^Chunk 39 · Chapter 1 · 5 flags set( · flags 0x200\+ not read)?$/);
        await page.waitForFunction(() => window.__tw.calls("world_contents").some((a) => a.flags?.join(",") === "249,252,254,255,300"), null, { timeout: MINUTE });
        assert.equal(await page.getByRole("img", { name: "Showing the game's flags" }).count(), 1);
        await screenshot(page, "world-emu-live");
        await page.keyboard.press("Escape");

        // The inspector's warp: no point, the Knight keeps his place; the notice says where the game went.
        await warpButton.click();
        await page.getByText("Emulator warped to chunk 39").waitFor({ timeout: MINUTE });
        await standIn.waitForOutput(/^POST \/api\/v1\/lua\/tw_warp\?slots=0x[0-9A-F]+&chunk=39&reload= 0 bytes$/m);

        // The right-click warp in the chunk view: to the stand spot found at the point.
        await page.getByRole("navigation").getByRole("link", { name: "Overview" }).click();
        await waitRoute(page, "/p/overview");
        await page.evaluate(() => {
          location.hash = "#/p/world?chunk=326";
        });
        await page.getByRole("radio", { name: "3D" }).click();
        await page.getByText("64 polys · 4 groups").waitFor({ timeout: MINUTE });
        await page.waitForFunction(() => Number(document.querySelector(".world-3d-canvas")?.dataset.drawn ?? "0") >= 1);
        const stage = await page.locator(".world-3d-canvas").boundingBox();
        await page.mouse.click(stage.x + stage.width / 2, stage.y + stage.height / 2, { button: "right" });
        const menu = page.getByRole("menu", { name: /^chunk 326 · x / });
        await menu.waitFor({ timeout: MINUTE });
        const item = menu.getByRole("menuitem", { name: /Warp emulator here/ });
        assert.equal(await item.isDisabled(), false);
        assert.match(await item.textContent(), /Warp emulator here (h \S+|nearest floor)$/);
        await walkAtWidths(page, "world-emu-menu", [".world-inspector"]);
        await item.click();
        await page.getByText("Emulator warped to chunk 326").waitFor({ timeout: MINUTE });
        await standIn.waitForOutput(/^POST \/api\/v1\/lua\/tw_place\?slots=0x[0-9A-F]+&knight=0x[0-9A-F]+&x=-?\d+&h=-?\d+&z=-?\d+ 0 bytes$/m);
        assert.equal(await page.getByRole("menu", { name: /^chunk 326 · / }).count(), 0, "choosing the item closes the menu");

        // Detached: the warps are disabled with their reason, and a new reading finds no emulator.
        const detached = await callInPage(page, "emu_disconnect");
        assert.ok(detached.ok);
        await page.waitForFunction(() => {
          const b = [...document.querySelectorAll(".world-inspector button")].find((e) => e.textContent === "Warp emulator here");
          return b?.disabled;
        }, null, { timeout: MINUTE });
        assert.match(await warpButton.getAttribute("title"), /^Start the game on the Play screen, or connect to PCSX-Redux/);
        await page.getByRole("button", { name: /^Story: / }).click();
        await page.getByRole("menuitem", { name: "Read flags again" }).click();
        await page.waitForFunction(() => document.querySelector(".world-pop-status")?.textContent === "No emulator connected: showing new game placements.", null, { timeout: MINUTE });
        await screenshot(page, "world-emu-detached");
      });
    } finally {
      standIn.child.kill("SIGKILL");
    }
  });

  test("the game camera shows the game on the Play screen live, and the keys play it there", async () => {
    await holdGameSlot();
    await withPage(session, "world-camera", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-play"]);
      await waitRoute(page, "/p/overview");
      await page.getByRole("navigation").getByRole("link", { name: "Play", exact: true }).click();
      await page.getByRole("toolbar", { name: "Game controls" }).getByRole("button", { name: "Start" }).click();
      await page.getByRole("button", { name: "Pause" }).waitFor({ timeout: MINUTE });
      await page.getByRole("navigation").getByRole("link", { name: "World map" }).click();
      await waitRoute(page, "/p/world");
      await page.getByRole("radio", { name: "Game camera" }).click();
      await page.getByText("Game camera · live from the built-in emulator · click it to play with the keyboard").waitFor();
      // The view's picture (the first) and the inspector's box both show the game; the box is tagged Live.
      const look = (test, arg = null) => waitGameLook(page, ".world-camera-view canvas[data-play-canvas]", test, arg);
      const first = await look("look.block !== null && look.counter > 0");
      assert.equal(first.block[0], GAME.startX);
      await page.locator(".world-camera-box canvas[data-play-canvas]").waitFor();
      assert.equal(await page.getByRole("complementary", { name: "Chunk inspector" }).locator(".live-preview-tag").textContent(), "Live");
      await walkAtWidths(page, "world-camera", [".world-view", ".world-inspector"]);

      // Clicked, the picture takes the keys: ArrowRight moves the block.
      await page.locator(".world-camera-view canvas[data-play-canvas]").click();
      await page.keyboard.down("ArrowRight");
      await look("look.block && look.block[0] >= arg", GAME.startX + 20);
      await page.keyboard.up("ArrowRight");
      const stopped = await callInPage(page, "inproc_stop");
      assert.ok(stopped.ok, JSON.stringify(stopped.error));
      await page.getByRole("heading", { name: "Needs the emulator" }).waitFor({ timeout: MINUTE });
    });
  });

  test("the game on the Play screen: live flags read from it and the inspector's warp asked of it", async () => {
    await holdGameSlot();
    await withPage(session, "world-inproc", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-play"]);
      await waitRoute(page, "/p/overview");
      await page.getByRole("navigation").getByRole("link", { name: "Play", exact: true }).click();
      await page.getByRole("toolbar", { name: "Game controls" }).getByRole("button", { name: "Start" }).click();
      await page.getByRole("button", { name: "Pause" }).waitFor({ timeout: MINUTE });
      const set = await callInPage(page, "inproc_flag_set", { flag: 134, on: true });
      assert.ok(set.ok, JSON.stringify(set.error));
      const direct = await callInPage(page, "inproc_flags");
      assert.ok(direct.ok, JSON.stringify(direct.error));
      const want = direct.value;
      assert.ok(want.flags.includes(134), JSON.stringify(want));

      await page.getByRole("navigation").getByRole("link", { name: "World map" }).click();
      await waitRoute(page, "/p/world");
      // With no outside emulator the warp goes to the game here: enabled, with no tip.
      const inspector = page.getByRole("complementary", { name: "Chunk inspector" });
      const warpButton = inspector.getByRole("button", { name: "Warp emulator here" });
      await warpEnabled(page);
      assert.equal(await warpButton.getAttribute("title"), null);

      // Live: the flags come from the game here, and the contents are asked with them.
      await page.getByRole("button", { name: /^Story: / }).click();
      await page.getByRole("menuitemradio", { name: "Live emulator" }).click();
      const n = want.flags.length;
      const line = [
        want.chunk == null ? "Not on a field map" : `Chunk ${want.chunk}`,
        want.chapter === 0 ? "Prologue" : `Chapter ${want.chapter}`,
        `${n} ${n === 1 ? "flag" : "flags"} set${want.count > want.read ? " · flags 0x200+ not read" : ""}`,
      ].join(" · ");
      await page.waitForFunction((line) => document.querySelector(".world-pop-status")?.textContent === line, line, { timeout: MINUTE });
      // The menu's note names the game it reads, not the outside emulator.
      assert.equal(
        await page.locator(".world-pop-note").textContent(),
        "Live reads the event flags of the game on the Play screen when you pick it and when the game changes chunk.",
      );
      const asked = await page.evaluate(() => window.__tw.calls("inproc_flags").length);
      assert.ok(asked >= 1, "the page read the game's flags with inproc_flags");
      assert.equal(await page.evaluate(() => window.__tw.calls("emu_flags").length), 0);
      await page.waitForFunction((flags) => window.__tw.calls("world_contents").some((a) => a.flags?.join(",") === flags), want.flags.join(","), { timeout: MINUTE });
      assert.equal(await page.getByRole("img", { name: "Showing the game's flags" }).count(), 1);
      await walkAtWidths(page, "world-inproc-live", [".world-inspector"]);
      await page.keyboard.press("Escape");

      // The warp asks the game here; this game stands on no field map, and the notice says so.
      await warpButton.click();
      const notices = page.getByRole("region", { name: "Notices" });
      await notices.getByText("Warp failed").waitFor({ timeout: MINUTE });
      await notices.getByText("The game isn't on a field map.").waitFor({ timeout: MINUTE });
      const warps = await page.evaluate(() => window.__tw.calls("inproc_warp"));
      assert.deepEqual(warps.at(-1), { chunk: 39, at: null });
      assert.equal(await page.evaluate(() => window.__tw.calls("emu_warp").length), 0);
      await screenshot(page, "world-inproc-warp");

      const stopped = await callInPage(page, "inproc_stop");
      assert.ok(stopped.ok, JSON.stringify(stopped.error));
      await page.waitForFunction(() => {
        const b = [...document.querySelectorAll(".world-inspector button")].find((e) => e.textContent === "Warp emulator here");
        return b?.disabled;
      }, null, { timeout: MINUTE });
    });
  });

  test("the map's water colour before its picture, and another disc asks for its world index first", async () => {
    await withPage(session, "world-another-disc", ["world_overview"], async (page) => {
      await openFromWelcome(session, page, session.discs["world"]);
      await waitRoute(page, "/p/overview");
      await page.getByRole("navigation").getByRole("link", { name: "World map" }).click();
      await waitRoute(page, "/p/world");
      await page.waitForFunction(() => window.__tw.held().includes("world_overview"));
      await mapDrawn(page);
      // Terrain on without its picture yet: the water colour; off, the plain dark view.
      const canvas = page.locator(".world-map-canvas");
      const box = await canvas.boundingBox();
      const middle = [Math.floor(box.width / 2), Math.floor(box.height / 2)];
      assert.deepEqual((await elementPixels(canvas, "world-map-water", [middle]))[0], hexRgb("#528fdc"));
      const drawn = await mapDrawn(page);
      await page.getByRole("checkbox", { name: "Textured terrain" }).click();
      await mapDrawn(page, drawn);
      assert.deepEqual((await elementPixels(canvas, "world-map-plain", [middle]))[0], [17, 17, 19]);
      await page.getByRole("checkbox", { name: "Textured terrain" }).click();
      await page.evaluate(() => window.__tw.release());

      // Another disc: the page reads its index before its contents.
      const before = await page.evaluate(() => ({ index: window.__tw.asked("world_index"), contents: window.__tw.asked("world_contents") }));
      await openFromWelcome(session, page, session.discs["usa-world"]);
      await waitRoute(page, "/p/overview");
      await page.getByRole("navigation").getByRole("link", { name: "World map" }).click();
      await waitRoute(page, "/p/world");
      await page.waitForFunction((n) => window.__tw.asked("world_contents") > n, before.contents);
      assert.ok((await callsOf(page, "world_index")) > before.index, "the new disc's index is asked again");
      await mapDrawn(page);
    });
  });
});
