// The cutscene commands from a page's own socket against the usa-scenes
// image (npc/3: the dialogue pack, whose actor 2 starts a scene at (3, 4) in
// chunk 5; the executable holds the preview's tables). The playback
// document is walked by Python's struct module; without a disc each command
// answers NO_DISC. A scene is added to the usa-scenes image's npc/4, which
// serves chunk 2, played and deleted again, by the commands and on the page. The Scenes page walked from the side bar at 1024 and 1280
// px: the list, the scene played to its end, its frames drawn from above
// (pixels read from the canvas), and back.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { callInPage, openFromWelcome, resizeTo, scratch, screenshot, screenshotDir, useEditorSession, waitForHeld, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const walkWidths = (page, name) => walkAtWidths(page, `scenes-${name}`, [".scenes-body", ".scene-detail"]);
const noDisc = { code: "NO_DISC", message: "No disc is open." };
// A sound effect's line once its bank is looked up: the cue it plays, or why there is no sound.
const SOUND_LINE = /^Frame \d+: (sfx 0x[0-9A-F]{4} plays cue \d+ of \S+|no sound for sfx 0x[0-9A-F]{4}: .+)$/;
// The walk with the camera's view scrolled into sight at each width.
async function walkCamera(page, camera, name) {
  for (const width of [1024, 1280]) {
    await resizeTo(page, width, 860);
    await camera.evaluate((c) => c.scrollIntoView({ block: "end" }));
    await walkAtWidths(page, `scenes-${name}`, [".scenes-body", ".scene-detail"], [width]);
  }
}

// Prints the counts, the report's frames and ending, and checks every frame's size.
const playbackReader = `
import json, struct, sys
b = open(sys.argv[1], 'rb').read()
magic, version, n = struct.unpack_from('<4sII', b, 0)
report = json.loads(b[12:12 + n].decode('utf-8'))
at = 12 + n + (-n % 4)
frames, actors, head, rec = struct.unpack_from('<IIII', b, at)
assert len(b) == at + 16 + frames * (head + actors * rec), 'frames do not fill the document'
print(json.dumps([magic.decode(), version, frames, actors, head, rec, report['frames'], report['ending']['kind'], report['speakers']]))
`;

// The reader's line for a playback document, walked by Python in a scratch folder.
async function walkWithPython(bytes) {
  const folder = await scratch();
  try {
    const file = join(folder.root, "scene.twsc");
    writeFileSync(file, Buffer.from(bytes));
    const reader = join(folder.root, "read_playback.py");
    writeFileSync(reader, playbackReader);
    return JSON.parse(execFileSync("/usr/bin/python3", [reader, file], { encoding: "utf8" }));
  } finally {
    await folder.dispose();
  }
}

// The playback document's frames as the view needs them: the Knight's place,
// every seen actor, and whether the text window shows (with its style and speaker).
function playbackFrames(bytes) {
  const b = Buffer.from(bytes);
  const n = b.readUInt32LE(8);
  const report = JSON.parse(b.subarray(12, 12 + n).toString("utf8"));
  const at = 12 + n + ((4 - (n % 4)) % 4);
  const [count, actors, head, rec] = [0, 4, 8, 12].map((o) => b.readUInt32LE(at + o));
  const frames = [];
  for (let f = 0; f < count; f++) {
    const h = at + 16 + f * (head + actors * rec);
    const list = [];
    for (let a = 0; a < actors; a++) {
      const r = h + head + a * rec;
      list.push({ x: b.readInt16LE(r), y: b.readInt16LE(r + 2), z: b.readInt16LE(r + 4), facing: b.readUInt16LE(r + 6), pose: b[r + 8], target: b[r + 9], blend: b[r + 10], seen: (b[r + 11] & 1) !== 0 });
    }
    const f32 = (o) => b.readFloatLE(h + o);
    frames.push({
      camera: { r: [0, 1, 2, 3, 4, 5, 6, 7, 8].map((k) => f32(4 * k)), t: [36, 40, 44].map(f32), h: f32(60) },
      shake: [b.readInt16LE(h + 64), b.readInt16LE(h + 66)],
      fade: b[h + 68],
      window: (b[h + 69] & 1) !== 0,
      bubble: (b[h + 69] & 2) !== 0,
      cursor: (b[h + 69] & 4) !== 0,
      rect: [70, 72, 74, 76].map((o) => b.readInt16LE(h + o)),
      style: b[h + 78],
      page: b.readInt16LE(h + 80),
      glyphs: b.readUInt16LE(h + 82),
      bubbleAt: [b.readInt16LE(h + 84), b.readInt16LE(h + 86)],
      cursorAt: [b.readInt16LE(h + 88), b.readInt16LE(h + 90)],
      speaker: b.readInt16LE(h + 92),
      menu: b.readInt16LE(h + 94),
      menuCursor: b[h + 96],
      pillar: (b[h + 69] & 0x10) !== 0 ? [98, 100, 102, 104, 106].map((o) => b.readInt16LE(h + o)).concat(b.readUInt16LE(h + 110)) : null,
      actors: list,
    });
  }
  return { report, frames };
}

// Where a top-down view of 320 x 240 with 16 px margins, one scale for both
// axes over the ground every seen actor covers (at least 256 units), puts a point.
function expectedPlace(frames, x, z) {
  const seen = frames.flatMap((f) => f.actors.filter((a) => a.seen));
  const xs = seen.map((a) => a.x), zs = seen.map((a) => a.z);
  const [x0, x1, z0, z1] = [Math.min(...xs), Math.max(...xs), Math.min(...zs), Math.max(...zs)];
  const scale = Math.min(288 / Math.max(256, x1 - x0), 208 / Math.max(256, z1 - z0));
  return [Math.round(160 + (x - (x0 + x1) / 2) * scale), Math.round(120 - (z - (z0 + z1) / 2) * scale)];
}

const canvasPixel = (canvas, x, y) => canvas.evaluate((c, [x, y]) => Array.from(c.getContext("2d").getImageData(x, y, 1, 1).data), [x, y]);

describe("cutscene commands", () => {
  test("without a disc every command answers NO_DISC", async () => {
    await withPage(session, "scenes-no-disc", [], async (page) => {
      await page.goto(`${session.editor.address}#/welcome`);
      for (const [cmd, args] of [
        ["scene_catalog", {}],
        ["scene_project_list", { pack: 3 }],
        ["scene_play", { req: { pack: 3, slot: 2, flags: [] } }],
        ["scene_create", { req: { chunk: 5, x: 0, z: 0, tree: [] } }],
        ["scene_delete", { pack: 3, slot: 3 }],
      ]) {
        assert.deepEqual(await callInPage(page, cmd, args), { ok: false, error: noDisc }, cmd);
      }
    });
  });

  test("the catalogue lists npc/3's scene and scene_play answers its playback document", async () => {
    await withPage(session, "scenes-disc", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-scenes"]);
      await page.waitForFunction(() => location.hash === "#/p/overview", null, { timeout: 60000 });

      const catalogue = await callInPage(page, "scene_catalog");
      assert.ok(catalogue.ok, JSON.stringify(catalogue.error));
      const three = catalogue.value.find((p) => p.pack === 3);
      assert.deepEqual(
        three.scenes.map((s) => [s.kind, s.slot, s.chunk, s.x, s.z]),
        [["trigger", 2, 5, 3, 4]],
      );

      // No pack serves chunk 5 (npc/3 plays there but no door leads in), and
      // npc/3's own scene is the disc's, not one the project added.
      assert.deepEqual(await callInPage(page, "scene_create", { req: { chunk: 5, x: 3, z: 4, tree: [] } }), {
        ok: false,
        error: { code: "SCENE_NO_PACK", message: "Chunk 5 has no NPC pack yet. Link it to the game with a door first." },
      });
      assert.deepEqual(await callInPage(page, "scene_delete", { pack: 3, slot: 2 }), {
        ok: false,
        error: { code: "SCENE_NOT_ADDED", message: "Actor 2 isn't a scene the project added." },
      });

      const unknown = await callInPage(page, "scene_play", { req: { pack: 3, slot: 1, flags: [] } });
      assert.deepEqual(unknown, {
        ok: false,
        error: { code: "SCENE_UNKNOWN", message: "Actor 1 of npc/3 has no scene or conversation" },
      });

      const played = await callInPage(page, "scene_play", { req: { pack: 3, slot: 2, flags: [65] } });
      assert.ok(played.ok && played.bytes, JSON.stringify(played.error));
      const [magic, version, frames, actors, head, rec, reportFrames, ending, speakers] = await walkWithPython(played.bytes);
      assert.deepEqual([magic, version, head, rec], ["TWSC", 1, 114, 12]);
      assert.ok(frames > 1);
      assert.equal(reportFrames, frames);
      assert.equal(actors, 3);
      assert.equal(ending, "end");
      assert.deepEqual(speakers, ["Hello there"]);
    });
  });

  test("a scene added to the pack serving a chunk is listed and deleted again", async () => {
    await withPage(session, "scenes-create", [], async (page) => {
      // usa-chars: npc/4 serves chunk 2, flat floor at -100 but for cells 90 and 91.
      await openFromWelcome(session, page, session.discs["usa-chars"]);
      await waitRoute(page, "/p/overview");
      const made = await callInPage(page, "scene_create", { req: { chunk: 2, x: 64, z: 96, tree: [], cue: 0 } });
      assert.ok(made.ok, JSON.stringify(made.error));
      assert.equal(made.value.pack, 4);
      const listed = await callInPage(page, "scene_project_list", { pack: 4 });
      assert.ok(listed.ok, JSON.stringify(listed.error));
      assert.deepEqual(listed.value.map((s) => [s.slot, s.chunk, s.x, s.z, s.cue]), [[made.value.slot, 2, 64, 96, 0]]);
      const gone = await callInPage(page, "scene_delete", { pack: 4, slot: made.value.slot });
      assert.ok(gone.ok, JSON.stringify(gone.error));
      assert.deepEqual((await callInPage(page, "scene_project_list", { pack: 4 })).value, []);
    });
  });

  test("a scene added to npc/4 plays from the project's pack and, deleted, is gone", async () => {
    await withPage(session, "scenes-create-play", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-scenes"]);
      await waitRoute(page, "/p/overview");
      // The program asks yes or no, fades the screen to black, waits 5 frames and ends.
      const tree = [
        { kind: "if", op: 0x0a, arg: null, then: [], els: [], at: null, elseAt: null },
        { kind: "op", op: 0x29, args: [], at: null },
        { kind: "op", op: 0x27, args: [{ kind: "num", value: 5 }], at: null },
      ];
      const made = await callInPage(page, "scene_create", { req: { chunk: 2, x: 64, z: 96, tree, cue: 0 } });
      assert.ok(made.ok, JSON.stringify(made.error));
      assert.equal(made.value.pack, 4);
      assert.equal(made.value.project.changedFiles, 1);
      const slot = made.value.slot;
      const catalogue = await callInPage(page, "scene_catalog");
      const four = catalogue.value.find((p) => p.pack === 4);
      assert.deepEqual(
        four?.scenes.filter((s) => s.slot === slot).map((s) => [s.kind, s.chunk, s.x, s.z, s.added, s.removed]),
        [["trigger", 2, 64, 96, true, false]],
      );

      const played = await callInPage(page, "scene_play", { req: { pack: 4, slot, flags: [] } });
      assert.ok(played.ok && played.bytes, JSON.stringify(played.error));
      const [magic, version, frames, , head, rec, reportFrames, ending] = await walkWithPython(played.bytes);
      assert.deepEqual([magic, version, head, rec], ["TWSC", 1, 114, 12]);
      assert.equal(reportFrames, frames);
      assert.equal(ending, "end");
      assert.ok(frames >= 31 + 5, `${frames} frames`);
      const { report, frames: all } = playbackFrames(played.bytes);
      assert.equal(report.chunk, 2);
      assert.equal(report.slot, slot);
      assert.equal(report.removed, false);
      const names = new Set(report.events.map((e) => e.name));
      for (const name of ["IF_YES", "FADE_1", "WAIT", "END"]) assert.ok(names.has(name), `${name} in ${[...names]}`);
      assert.deepEqual(report.menus, [["Yes", "No"]]);

      // On the Scenes page the camera's view darkens with the fade, black once it is whole.
      await page.goto(`${session.editor.address}#/p/scenes?pack=4&slot=${slot}`);
      await page.getByRole("region", { name: "Scene" }).getByRole("button", { name: "Play" }).click();
      const shown = page.getByRole("region", { name: "Playback" });
      await shown.getByText("The scene reached its end", { exact: false }).waitFor({ timeout: MINUTE });
      const camera = shown.getByLabel("Frame as the camera sees it");
      const at = async (n) => {
        await shown.locator("#scene-frame").fill(String(n));
        await page.waitForFunction((n) => document.querySelector('canvas[aria-label="Frame as the camera sees it"]')?.dataset.frame === String(n), n, { timeout: MINUTE });
      };
      const clear = all.findIndex((f) => f.fade === 0);
      const black = all.findIndex((f) => (f.fade & 0xdf) === 31);
      const half = all.findIndex((f) => f.fade === 16);
      assert.ok(clear >= 0 && black > half && half > clear, JSON.stringify(all.map((f) => f.fade)));
      await at(clear);
      assert.deepEqual(await canvasPixel(camera, 2, 2), [0x14, 0x1a, 0x24, 255], "the unfaded background");
      await at(half);
      const [r, g, b] = await canvasPixel(camera, 2, 2);
      assert.ok(r < 0x14 && g < 0x1a && b < 0x24 && b > 0, `half faded: ${[r, g, b]}`);
      await at(black);
      assert.deepEqual(await canvasPixel(camera, 160, 120), [0, 0, 0, 255], "the whole fade");

      // While the question shows: the answers' panel above where the box goes,
      // flush with its right edge, and the white pointer at the highlighted answer.
      const asking = all.findIndex((f) => f.menu === 0 && f.fade === 0);
      assert.ok(asking >= 0, "a frame with the menu");
      await at(asking);
      await page.waitForFunction(() => document.querySelector('canvas[aria-label="Frame as the camera sees it"]')?.dataset.menu === "2", null, { timeout: MINUTE });
      const { style, menuCursor } = all[asking];
      const w = 8 * 3 + 28, h = 12 * 2 + 12;
      const boxTop = style === 3 ? 16 : style === 5 ? 90 : 164;
      const [mx, my] = [44 + 232 - w, boxTop - 6 - h >= 4 ? boxTop - 6 - h : boxTop + 62];
      assert.deepEqual(await canvasPixel(camera, mx, my), [216, 220, 240, 255], "the panel's border");
      const row = Math.min(menuCursor, 1);
      assert.deepEqual(await canvasPixel(camera, mx + 20 - 12 + 2, my + 6 + 12 * row + 2 + 4), [255, 255, 255, 255], "the pointer");
      await walkCamera(page, camera, "asking");
      await walkCamera(page, camera, "faded");

      // The question takes the game's first answer until another is typed; a
      // change of the answers plays the scene again by itself.
      const form = page.getByRole("region", { name: "Scene" });
      await shown.getByText("Yes / No → answered Yes").waitFor({ timeout: MINUTE });
      await form.getByLabel("Answers").fill("0");
      await form.getByText("Type answers as numbers from 1, like 1 2.").waitFor();
      assert.equal(await form.getByRole("button", { name: "Play" }).isDisabled(), true);
      await form.getByLabel("Answers").fill("2");
      await shown.getByText("Yes / No → answered No").waitFor({ timeout: MINUTE });
      await form.getByLabel("Add the flags it needs").uncheck();
      assert.equal(await form.getByLabel("Never add").isDisabled(), true);
      await form.getByLabel("Add the flags it needs").check();
      await form.getByText("Name texts").click();
      await walkWidths(page, "answered");

      const gone = await callInPage(page, "scene_delete", { pack: 4, slot });
      assert.ok(gone.ok, JSON.stringify(gone.error));
      assert.equal(gone.value.project.changedFiles, 0);
      assert.deepEqual((await callInPage(page, "scene_project_list", { pack: 4 })).value, []);
      assert.deepEqual(await callInPage(page, "scene_play", { req: { pack: 4, slot, flags: [] } }), {
        ok: false,
        error: { code: "SCENE_UNKNOWN", message: `Actor ${slot} of npc/4 has no scene or conversation` },
      });
    });
  });

  test("a light pillar stands in the camera's view where the camera puts it", async () => {
    await withPage(session, "scenes-pillar", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-scenes"]);
      await waitRoute(page, "/p/overview");
      // Task 3 raises the light pillar.
      const tree = [{ kind: "op", op: 0x23, args: [{ kind: "num", value: 3 }], at: null }];
      const made = await callInPage(page, "scene_create", { req: { chunk: 2, x: 64, z: 96, tree, cue: 0 } });
      assert.ok(made.ok, JSON.stringify(made.error));
      const played = await callInPage(page, "scene_play", { req: { pack: 4, slot: made.value.slot, flags: [] } });
      assert.ok(played.ok, JSON.stringify(played.error));
      const { frames: all } = playbackFrames(played.bytes);
      const project = (cam, x, y, z) => {
        const row = (i) => cam.r[3 * i] * x + cam.r[3 * i + 1] * y + cam.r[3 * i + 2] * z + cam.t[i];
        const depth = row(2);
        return depth > 0 && cam.h < 2 * depth ? [160 + (row(0) * cam.h) / depth, 112 + (row(1) * cam.h) / depth] : null;
      };
      // A frame whose pillar's lower end is on the screen, well clear of every actor's stick and name.
      const spot = (f) => {
        if (!f.pillar || f.fade !== 0) return null;
        const [x, z, ground, bottom] = f.pillar;
        const low = project(f.camera, x, ground + bottom, z);
        if (!low || low[0] < 20 || low[0] > 300 || low[1] < 60 || low[1] > 150) return null;
        const clear = f.actors.every((a) => {
          const p = a.seen ? project(f.camera, a.x, a.y, a.z) : null;
          return !p || Math.abs(p[0] - low[0]) > 40;
        });
        return clear ? [Math.round(low[0] + f.shake[0]), Math.round(low[1] + f.shake[1]) - 3] : null;
      };
      const n = all.findIndex((f) => spot(f) !== null);
      assert.ok(n >= 0, "a frame showing the pillar clear of the actors");
      const [px, py] = spot(all[n]);
      await page.goto(`${session.editor.address}#/p/scenes?pack=4&slot=${made.value.slot}`);
      await page.getByRole("region", { name: "Scene" }).getByRole("button", { name: "Play" }).click();
      const shown = page.getByRole("region", { name: "Playback" });
      await shown.locator("#scene-frame").waitFor({ timeout: MINUTE });
      await shown.locator("#scene-frame").fill(String(n));
      await page.waitForFunction((n) => document.querySelector('canvas[aria-label="Frame as the camera sees it"]')?.dataset.frame === String(n), n, { timeout: MINUTE });
      const camera = shown.getByLabel("Frame as the camera sees it");
      // The pale yellow light (#fff3b0) laid over the dark ground as strongly as its dimming says.
      const alpha = Math.min(0.8, 0.3 + all[n].pillar[5] / 512);
      const [r, g, b] = await canvasPixel(camera, px, py);
      assert.ok(r >= 0xff * alpha && g >= 0xf3 * alpha && b >= 0xb0 * alpha && r > b + 10, `the pillar at (${px}, ${py}): ${[r, g, b]} at ${alpha}`);
      await walkCamera(page, camera, "pillar");
    });
  });

  test("the Scenes page from the side bar: the list, a scene played to its end, and back", async () => {
    await withPage(session, "scenes-page", ["scene_catalog"], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-scenes"]);
      await waitRoute(page, "/p/overview");
      const nav = page.getByRole("navigation", { name: "Workspace" });
      await nav.getByRole("link", { name: "Scenes", exact: true }).click();
      await waitRoute(page, "/p/scenes");
      // While the catalogue is read the list says so.
      await waitForHeld(page, "scene_catalog");
      await page.getByText("Reading the scenes of every event pack…").waitFor({ timeout: MINUTE });
      await page.evaluate(() => window.__tw.release());
      const list = page.getByRole("region", { name: "Scene list" });
      const row = list.getByRole("button", { name: /Hello there/ });
      await row.waitFor({ timeout: MINUTE });
      assert.match(await list.getByRole("status").textContent(), /^1 scene in 1 pack\.$/);
      // Add is off until a chunk is typed and says why; a chunk no pack
      // serves is refused in a sentence.
      const addCard = page.getByRole("region", { name: "Add a scene" });
      const add = addCard.getByRole("button", { name: "Add scene" });
      assert.equal(await add.isDisabled(), true);
      assert.ok(await addCard.getByText("Type the chunk's number.").isVisible());
      await addCard.getByLabel("Chunk").fill("5");
      await addCard.getByLabel("x", { exact: true }).fill("3");
      await addCard.getByLabel("z", { exact: true }).fill("4");
      await add.click();
      await addCard.getByText("Chunk 5 has no NPC pack yet. Link it to the game with a door first.").waitFor({ timeout: MINUTE });
      await walkWidths(page, "add-refused");
      await walkWidths(page, "list");

      await row.click();
      await page.waitForFunction(() => location.hash.includes("pack=3") && location.hash.includes("slot=2"));
      const scene = page.getByRole("region", { name: "Scene" });
      const play = scene.getByRole("button", { name: "Play" });
      // Flags that don't read turn Play off and say why.
      await scene.getByLabel("Flags set before it").fill("0xZZ");
      assert.equal(await play.isDisabled(), true);
      assert.ok(await scene.getByText("Type flags as hexadecimal numbers, like 0x041.").isVisible());
      await scene.getByLabel("Flags set before it").fill("0x041");
      await play.click();
      const report = page.getByRole("region", { name: "Playback" });
      await report.getByText("The scene reached its end", { exact: false }).waitFor({ timeout: MINUTE });
      assert.ok(await report.getByText("Yes").first().isVisible(), "the scene's line");
      // Once the banks are looked up, the cue says what it plays.
      await report.getByRole("list", { name: "Cue list" }).getByText(SOUND_LINE).first().waitFor({ timeout: MINUTE });
      const frames = report.getByLabel(/^Frame 0 of \d+$/);
      await frames.fill("20");
      await report.getByText(/^Frame 20 of \d+$/).waitFor({ timeout: MINUTE });
      assert.equal(await report.locator(".scene-actors tbody tr").count(), 3);
      await walkWidths(page, "played");

      // Played in time from the first frame: the frames run on to the last
      // by themselves and the sound cue shows once it has passed.
      const cueLine = report.getByLabel("Sound cue");
      const frameSlider = report.locator("#scene-frame");
      await frameSlider.fill("0");
      await report.getByText(/^Frame 0 of \d+$/).waitFor({ timeout: MINUTE });
      assert.equal(await cueLine.textContent(), "No sound cue yet.");
      await report.getByRole("button", { name: "Play frames" }).click();
      await report.getByRole("button", { name: "Play again" }).waitFor({ timeout: MINUTE });
      const lastFrame = Number(await frameSlider.getAttribute("max"));
      assert.ok(lastFrame > 3, `${lastFrame}`);
      assert.equal(await frameSlider.inputValue(), String(lastFrame));
      await page.waitForFunction((n) => document.querySelector('canvas[aria-label="Frame as the camera sees it"]')?.dataset.frame === String(n), lastFrame, { timeout: MINUTE });
      assert.match((await cueLine.textContent()).replace(/^Last cue: /, ""), SOUND_LINE);
      await frameSlider.fill("20");
      await report.getByText(/^Frame 20 of \d+$/).waitFor({ timeout: MINUTE });

      // The frame drawn from above: the Knight's mark where the ground maps
      // it, and the game's text box while a line shows.
      const played = await callInPage(page, "scene_play", { req: { pack: 3, slot: 2, flags: [0x41], baby: true, infer: true } });
      assert.ok(played.ok, JSON.stringify(played.error));
      const { report: doc, frames: all } = playbackFrames(played.bytes);
      const view = report.getByLabel("Frame seen from above");
      const slider = report.locator("#scene-frame");
      const quiet = all.findIndex((f) => !f.window && f.actors[0].seen);
      assert.ok(quiet >= 0, "a frame without a line");
      await slider.fill(String(quiet));
      await page.waitForFunction((n) => document.querySelector(".scene-view canvas")?.dataset.frame === String(n), quiet, { timeout: MINUTE });
      const [kx, ky] = expectedPlace(all, all[quiet].actors[0].x, all[quiet].actors[0].z);
      assert.deepEqual(await canvasPixel(view, kx, ky), [0x4f, 0x8f, 0xf7, 255], `the Knight's mark at (${kx}, ${ky})`);
      const drawnKnight = JSON.parse(await view.getAttribute("data-marks")).find((m) => m.actor === 0);
      assert.deepEqual([drawnKnight.px, drawnKnight.py], [kx, ky]);

      // Through the game's camera: the nearest actor without a model (the Baby's
      // doesn't read, actor 2 has none) is a stick standing on its feet where the
      // frame's camera puts them (the projection worked out here again).
      const camera = report.getByLabel("Frame as the camera sees it");
      const camReady = (n, box) =>
        page.waitForFunction(
          ([n, box]) => {
            const c = document.querySelector('canvas[aria-label="Frame as the camera sees it"]');
            return c?.dataset.frame === String(n) && (box === null || c.dataset.box === box);
          },
          [n, box],
          { timeout: MINUTE },
        );
      await camReady(quiet, "none");
      await page.waitForFunction(() => document.querySelector('canvas[aria-label="Frame as the camera sees it"]')?.dataset.looks === "read", null, { timeout: MINUTE });
      const project = (cam, x, y, z) => {
        const row = (i) => cam.r[3 * i] * x + cam.r[3 * i + 1] * y + cam.r[3 * i + 2] * z + cam.t[i];
        const depth = row(2);
        return depth > 0 && cam.h < 2 * depth ? [160 + (row(0) * cam.h) / depth, 112 + (row(1) * cam.h) / depth, depth] : null;
      };
      const q = all[quiet];
      assert.equal(q.fade, 0);
      const nearest = q.actors
        .map((a, i) => ({ i, feet: a.seen ? project(q.camera, a.x, a.y, a.z) : null, head: project(q.camera, a.x, a.y - 96, a.z) }))
        .filter((a) => a.feet && a.head && a.i !== 0)
        .sort((a, b) => a.feet[2] - b.feet[2])[0];
      assert.ok(nearest, "an actor in front of the camera");
      const mid = [Math.round((nearest.feet[0] + nearest.head[0]) / 2 + q.shake[0]), Math.round((nearest.feet[1] + nearest.head[1]) / 2 + q.shake[1])];
      const colours = [[0x4f, 0x8f, 0xf7, 255], [0xf0, 0xa0, 0x30, 255], [0x3f, 0xbf, 0x6f, 255]];
      assert.deepEqual(await canvasPixel(camera, mid[0], mid[1]), colours[Math.min(nearest.i, 2)], `actor ${nearest.i}'s stick at (${mid})`);
      assert.equal(
        await report.locator(".scene-stick-note").textContent(),
        "Drawn as sticks: Baby, whose model couldn't be read (Actor 1 of npc/3: the sys/6 model is not a TMD); Hello there, which has no model.",
      );


      // The frame table's poses are the document's: the pose, or the two it blends between and how far.
      const poseWords = (a) => (a.pose === a.target ? String(a.pose) : `${a.pose} → ${a.target} (${Math.round((a.blend * 100) / 256)}%)`);
      const rows = report.locator(".scene-actors tbody tr");
      for (let i = 0; i < q.actors.length; i++) assert.equal(await rows.nth(i).locator("td").nth(5).textContent(), poseWords(q.actors[i]), `actor ${i}'s pose`);

      // The ground grid lies on chunk 5's walk heights (read here from
      // world_layers), which rise away from the scene: a piece of the grid
      // where the ground is well above the Knight is drawn where the camera
      // puts it on that ground, away from where it would lie at his height.
      await page.waitForFunction(() => document.querySelector('canvas[aria-label="Frame as the camera sees it"]')?.dataset.ground === "heights", null, { timeout: MINUTE });
      const layers = await callInPage(page, "world_layers", { id: doc.chunk });
      assert.ok(layers.ok && layers.bytes.length === 49152, JSON.stringify(layers.error));
      const lb = Buffer.from(layers.bytes);
      const groundAt = (x, z) => {
        const [gx, gz] = [(x + 2048) & 0xffff, (z + 2048) & 0xffff];
        if (gx > 4095 || gz > 4095) return null;
        const h = lb.readInt16LE(2 * ((gz >> 5) * 128 + (gx >> 5)));
        return h === -1 ? null : h;
      };
      const knight = q.actors[0];
      const onScreen = (p) => p && p[0] >= 6 && p[0] <= 314 && p[1] >= 6 && p[1] <= 234;
      const clearOfActors = (p) =>
        q.actors.every((a) => {
          const f = a.seen ? project(q.camera, a.x, a.y, a.z) : null;
          const h = a.seen ? project(q.camera, a.x, a.y - 96, a.z) : null;
          return !f || !h || Math.min(Math.hypot(p[0] - f[0], p[1] - f[1]), Math.hypot(p[0] - h[0], p[1] - h[1])) > 40;
        });
      // Lines run every 128 units about the Knight; a point on a line, on
      // risen ground, whose flat twin lands at least 6 px away.
      const [gridX, gridZ] = [Math.round(knight.x / 128) * 128, Math.round(knight.z / 128) * 128];
      let probe = null;
      for (let k = -8; k <= 8 && !probe; k++)
        for (let s = -31; s < 32 && !probe; s++) {
          for (const [x, z] of [[gridX + 128 * k, gridZ + 32 * s + 16], [gridX + 32 * s + 16, gridZ + 128 * k]]) {
            const y = groundAt(x, z);
            const y0 = groundAt(x, z - 16), y1 = groundAt(x, z + 16);
            if (y === null || y > knight.y - 40 || y0 === null || y1 === null) continue;
            const [sx, sz] = x === gridX + 128 * k ? [0, 16] : [16, 0];
            const a = project(q.camera, x - sx, groundAt(x - sx, z - sz), z - sz);
            const b = project(q.camera, x + sx, groundAt(x + sx, z + sz), z + sz);
            const flat = project(q.camera, x, knight.y, z);
            if (!a || !b || !flat || !onScreen(a) || !onScreen(b)) continue;
            const m = [(a[0] + b[0]) / 2 + q.shake[0], (a[1] + b[1]) / 2 + q.shake[1]];
            if (!clearOfActors(m) || Math.hypot(flat[0] + q.shake[0] - m[0], flat[1] + q.shake[1] - m[1]) < 6) continue;
            probe = { m, flat: [flat[0] + q.shake[0], flat[1] + q.shake[1]], at: [x, y, z] };
            break;
          }
        }
      assert.ok(probe, "a piece of the grid on risen ground in the camera's view");
      // A one-pixel line blends into the pixels it crosses: the brightest of the 3 × 3 around the point.
      const brightest = async ([x, y]) => {
        let best = 0;
        for (let dx = -1; dx <= 1; dx++) for (let dy = -1; dy <= 1; dy++) best = Math.max(best, (await canvasPixel(camera, Math.round(x) + dx, Math.round(y) + dy))[1]);
        return best;
      };
      // The grid is (0x3a, 0x4a, 0x66) over the background (0x14, 0x1a, 0x24): green 74 over 26.
      assert.ok((await brightest(probe.m)) >= 50, `the grid at ${JSON.stringify(probe)}`);
      assert.ok(Number(await camera.getAttribute("data-pieces")) > 0);

      // A frame with the box fully open, the plate (when there is a speaker) at
      // rest, no menu and no fade.
      const spoken = all.findIndex((f) => f.window && f.rect[2] === 232 && f.rect[3] === 52 && f.menu < 0 && f.fade === 0 && f.glyphs > 0 && (f.speaker < 0 || (f.bubbleAt[0] === 51 && f.bubbleAt[1] === 155)));
      assert.ok(spoken >= 0, "a frame with a line");
      const shownLine = all[spoken];
      const { style, speaker } = shownLine;
      await slider.fill(String(spoken));
      const plate = speaker >= 0;
      await camReady(spoken, plate ? "plate" : "frame");
      await page.waitForFunction(() => document.querySelector('canvas[aria-label="Frame as the camera sees it"]')?.dataset.glyphs !== "0", null, { timeout: MINUTE });
      // Opaque pixels of the box picture are on the canvas unchanged, at the
      // style's place (style 3 at the top, 5 in the middle, others at the
      // bottom), and the speaker's plate over it where the plate is drawn;
      // the typed letters and the cursor are left out here.
      const pictureOf = async (cmd, args) => {
        const got = await callInPage(page, cmd, args);
        assert.ok(got.ok, JSON.stringify(got.error));
        const b = Buffer.from(got.bytes);
        return { w: b.readUInt32LE(0), h: b.readUInt32LE(4), at: (x, y) => Array.from(b.subarray(8 + (y * b.readUInt32LE(0) + x) * 4, 12 + (y * b.readUInt32LE(0) + x) * 4)) };
      };
      const box = await pictureOf("scene_ui_image", { style, speaker: null });
      assert.deepEqual([box.w, box.h], [232, 56]);
      const namePlate = plate ? await pictureOf("scene_ui_image", { style, speaker: doc.speakers[speaker] }) : null;
      if (namePlate) assert.deepEqual([namePlate.w, namePlate.h], [320, 240]);
      const letters = doc.pages[shownLine.page].slice(0, shownLine.glyphs);
      const covered = (x, y) =>
        letters.some(([gx, gy]) => x >= gx && x < gx + 8 && y >= gy && y < gy + 12) ||
        (shownLine.cursor && x >= shownLine.cursorAt[0] - 1 && x <= shownLine.cursorAt[0] + 9 && y >= shownLine.cursorAt[1] - 1 && y <= shownLine.cursorAt[1] + 7);
      const top = style === 3 ? 16 : style === 5 ? 90 : 164;
      let [fromBox, fromPlate] = [0, 0];
      for (let y = 1; y < 56; y += 5)
        for (let x = 1; x < 232; x += 11) {
          const [sx, sy] = [44 + x, top + y];
          if (covered(sx, sy)) continue;
          // Half-covered pixels blend the two pictures; only whole ones are compared.
          const alpha = namePlate ? namePlate.at(sx, sy)[3] : 0;
          const over = alpha === 255 ? namePlate.at(sx, sy) : null;
          const under = box.at(x, y);
          if ((alpha > 0 && alpha < 255) || (!over && under[3] !== 255)) continue;
          assert.deepEqual(await canvasPixel(camera, sx, sy), over ?? under, `screen pixel (${sx}, ${sy})`);
          if (over) fromPlate++;
          else fromBox++;
        }
      assert.ok(fromBox > 0, "the box frame is drawn");
      if (plate) assert.ok(fromPlate > 0, "the name plate is drawn");
      if (plate) assert.equal(doc.speakers[speaker], "Hello there");

      // The typed letters are the system font's cells at the places the document gives.
      const sheet = await pictureOf("text_glyphs", {});
      const [gx, gy, code] = letters.find(([, , c]) => c >= 33 && c <= 126);
      const [cx, cy] = [((code - 33) % 24) * 8, Math.floor((code - 33) / 24) * 12];
      let inked = 0;
      for (let y = 0; y < 12; y++)
        for (let x = 0; x < 8; x++) {
          const ink = sheet.at(cx + x, cy + y);
          if (ink[3] !== 255) continue;
          assert.deepEqual(await canvasPixel(camera, gx + x, gy + y), ink, `letter ${String.fromCharCode(code)} pixel (${gx + x}, ${gy + y})`);
          inked++;
        }
      assert.ok(inked > 0, "the letter has ink");

      // While the box waits for a press, its cursor is drawn in white.
      const waiting = all.findIndex((f) => f.cursor && f.menu < 0 && f.fade === 0);
      assert.ok(waiting >= 0, "a frame waiting for a press");
      await slider.fill(String(waiting));
      await camReady(waiting, null);
      const [ux, uy] = all[waiting].cursorAt;
      assert.deepEqual(await canvasPixel(camera, ux + 4, uy + 1), [255, 255, 255, 255], "the cursor");
      // The Knight is drawn with his model (sys/6's box, 48 × 80 × 32, its
      // faces in colours of their own), not as a stick, posed as each frame
      // records: his standing animation blends to pose 1 (the box's top 40
      // units towards +x) and to pose 2 (40 towards -x) in turn, a quarter a
      // frame. Its pixels fill the posed box's outline where the camera puts
      // it, none lie outside it, and the stick's blue is nowhere; the camera
      // moves over the first frames and the pose after, and the model's pixels
      // move with both. Played without the Baby, whose stick would stand in
      // front of him; checked at both widths.
      await scene.getByLabel("Baby follows").uncheck();
      await play.click();
      await page.waitForFunction(() => document.querySelector('canvas[aria-label="Frame as the camera sees it"]')?.dataset.sticks === "2", null, { timeout: MINUTE });
      const solo = await callInPage(page, "scene_play", { req: { pack: 3, slot: 2, flags: [0x41], baby: false, infer: true } });
      assert.ok(solo.ok, JSON.stringify(solo.error));
      const { frames: alone } = playbackFrames(solo.bytes);
      const faceColours = [[240, 64, 200], [200, 48, 160], [232, 96, 40], [250, 230, 60], [120, 40, 100]];
      // Colours are cut to 5 bits and dithered by up to 4 either way.
      const isFace = (p) => faceColours.some((c) => c.every((v, k) => Math.abs(v - p[k]) <= 12));
      // How far the top leans in x: each pose's share floored as the console's fixed point does.
      const lean = (a) => {
        const share = (pose, w) => Math.floor(((pose === 1 ? 40 : pose === 2 ? -40 : 0) * w * 16) / 4096);
        return a.pose === a.target ? share(a.pose, 256) : share(a.pose, 256 - a.blend) + share(a.target, a.blend);
      };
      // The posed box's corners on the screen, and their convex outline.
      const boxOutline = (f) => {
        const k = f.actors[0];
        const t = ((k.facing & 0xfff) / 4096) * 2 * Math.PI;
        const dx = lean(k);
        const pts = [];
        for (const [x, z] of [[-24, -16], [24, -16], [-24, 16], [24, 16]])
          for (const [y, sx] of [[0, 0], [-80, dx]]) pts.push(project(f.camera, k.x + Math.cos(t) * (x + sx) + Math.sin(t) * z, k.y + y, k.z - Math.sin(t) * (x + sx) + Math.cos(t) * z));
        assert.ok(pts.every(Boolean), "the Knight's box in front of the camera");
        const flat = pts.map((p) => [p[0] + f.shake[0], p[1] + f.shake[1]]).sort((p, q) => p[0] - q[0] || p[1] - q[1]);
        const cross = (o, p, q) => (p[0] - o[0]) * (q[1] - o[1]) - (p[1] - o[1]) * (q[0] - o[0]);
        const half = (list) => {
          const h = [];
          for (const p of list) {
            while (h.length >= 2 && cross(h[h.length - 2], h[h.length - 1], p) <= 0) h.pop();
            h.push(p);
          }
          return h.slice(0, -1);
        };
        return [...half(flat), ...half([...flat].reverse())];
      };
      // Within `margin` pixels of the outline (wound counter-clockwise in screen terms: every cross product positive inside).
      const within = (hull, [x, y], margin) =>
        hull.every((p, i) => {
          const q = hull[(i + 1) % hull.length];
          return ((q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])) / Math.hypot(q[0] - p[0], q[1] - p[1]) >= -margin;
        });
      const hullArea = (hull) => hull.reduce((sum, p, i) => sum + (p[0] * hull[(i + 1) % hull.length][1] - hull[(i + 1) % hull.length][0] * p[1]) / 2, 0);
      const screenPixels = () => camera.evaluate((c) => Array.from(c.getContext("2d").getImageData(0, 0, c.width, c.height).data));
      const faceSpots = (rgba) => {
        const out = [];
        for (let i = 0; i < rgba.length; i += 4) if (isFace(rgba.slice(i, i + 4))) out.push([(i / 4) % 320, Math.floor(i / 4 / 320)]);
        return out;
      };
      const stickBlue = (rgba) => {
        for (let i = 0; i < rgba.length; i += 4) if (rgba[i] === 0x4f && rgba[i + 1] === 0x8f && rgba[i + 2] === 0xf7) return true;
        return false;
      };
      const modelFrame = async (n) => {
        await slider.fill(String(n));
        await page.waitForFunction(
          (n) => {
            const c = document.querySelector('canvas[aria-label="Frame as the camera sees it"]');
            return c?.dataset.frame === String(n) && c.dataset.models === "0";
          },
          n,
          { timeout: MINUTE },
        );
        const rgba = await screenPixels();
        await camera.screenshot({ path: join(screenshotDir(), `scenes-model-camera-${n}.png`) });
        const hull = boxOutline(alone[n]);
        const spots = faceSpots(rgba);
        const outside = spots.filter((p) => !within(hull, p, 2));
        assert.deepEqual(outside.slice(0, 5), [], `frame ${n}: ${outside.length} of ${spots.length} model pixels outside ${JSON.stringify(hull.map((p) => p.map(Math.round)))}`);
        // Actor 2's stick stands behind him: most of the outline shows the model.
        assert.ok(spots.length >= 0.6 * Math.abs(hullArea(hull)), `frame ${n}: ${spots.length} model pixels in an outline of ${Math.round(Math.abs(hullArea(hull)))}`);
        assert.equal(stickBlue(rgba), false, `frame ${n}: the Knight's stick is not drawn`);
        return spots;
      };
      // The frame where the camera stands farthest from where it started, and from there on,
      // with the camera still, a frame holding each pose and one half way between them.
      const away = (f) => Math.hypot(...f.camera.t.map((v, k) => v - alone[0].camera.t[k]));
      const cameraMoves = alone.reduce((best, f, n) => (f.actors[0].seen && away(f) > away(alone[best]) ? n : best), 0);
      assert.ok(cameraMoves > 0 && alone[0].actors[0].seen, "the camera moves while the Knight is seen");
      const still = (n) => n >= cameraMoves && alone[n].camera.t.every((v, k) => v === alone[cameraMoves].camera.t[k]) && alone[n].actors[0].seen;
      const holding = (pose) => alone.findIndex((f, n) => still(n) && f.actors[0].pose === pose && f.actors[0].target === pose);
      const halfway = alone.findIndex((f, n) => still(n) && f.actors[0].pose !== f.actors[0].target && f.actors[0].blend === 128);
      const [one, two] = [holding(1), holding(2)];
      assert.ok(one > 0 && two > 0 && halfway > 0, `frames holding pose 1 (${one}) and pose 2 (${two}), and one half way (${halfway})`);
      const key = ([x, y]) => `${x},${y}`;
      const movedFrom = (from, to) => to.filter((p) => !from.some((q) => key(q) === key(p))).length;
      for (const width of [1024, 1280]) {
        await resizeTo(page, width, 860);
        const first = await modelFrame(0);
        await camera.scrollIntoViewIfNeeded();
        await screenshot(page, `scenes-model-frame-0-${width}`);
        const later = await modelFrame(cameraMoves);
        assert.ok(movedFrom(first, later) > 0, `frame ${cameraMoves}: the model's pixels are those of frame 0`);
        const leftLean = await modelFrame(one);
        await screenshot(page, `scenes-model-pose-1-${width}`);
        await modelFrame(halfway);
        const rightLean = await modelFrame(two);
        await screenshot(page, `scenes-model-pose-2-${width}`);
        // Leaning one way, the model covers pixels the other lean's outline leaves out.
        assert.ok(leftLean.filter((p) => !within(boxOutline(alone[two]), p, 0)).length > 10, "pose 1 against pose 2's outline");
        assert.ok(rightLean.filter((p) => !within(boxOutline(alone[one]), p, 0)).length > 10, "pose 2 against pose 1's outline");
      }
      await view.scrollIntoViewIfNeeded();
      await walkWidths(page, "frame-view");
      await walkCamera(page, camera, "frame-camera");
      // The frame's actors with their place, facing and pose, under the views.
      await walkCamera(page, page.locator("table.scene-actors"), "frame-actors");

      await scene.getByRole("button", { name: "Close" }).click();
      await page.waitForFunction(() => location.hash === "#/p/scenes");
      await page.keyboard.press("Alt+ArrowLeft");
      await page.waitForFunction(() => location.hash.includes("slot=2"));
      await page.keyboard.press("Alt+ArrowLeft");
      await page.waitForFunction(() => location.hash === "#/p/scenes");
      await page.keyboard.press("Alt+ArrowLeft");
      await waitRoute(page, "/p/overview");
    });
  });

  test("the Scenes page adds, plays, moves and deletes a scene of the project", async () => {
    await withPage(session, "scenes-edit-page", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-scenes"]);
      await waitRoute(page, "/p/overview");
      const nav = page.getByRole("navigation", { name: "Workspace" });
      await nav.getByRole("link", { name: "Scenes", exact: true }).click();
      await waitRoute(page, "/p/scenes");
      const addCard = page.getByRole("region", { name: "Add a scene" });
      await addCard.waitFor({ timeout: MINUTE });
      await addCard.getByLabel("Chunk").fill("2");
      await addCard.getByLabel("x", { exact: true }).fill("64");
      await addCard.getByLabel("z", { exact: true }).fill("96");
      await addCard.getByRole("button", { name: "Add scene" }).click();
      await page.waitForFunction(() => location.hash.includes("pack=4") && location.hash.includes("slot="), null, { timeout: MINUTE });
      const change = page.getByRole("region", { name: "Change the scene" });
      await change.waitFor({ timeout: MINUTE });
      // The fields hold the spot and cue of the pack's own record of the scene.
      await page.waitForFunction(() => window.__tw.settled("scene_project_list").some((s) => s.ok), null, { timeout: MINUTE });
      assert.ok(await page.evaluate(() => window.__tw.calls("scene_project_list").every((a) => a.pack === 4)));
      assert.deepEqual(
        [await change.getByLabel("x", { exact: true }).inputValue(), await change.getByLabel("z", { exact: true }).inputValue(), await change.getByLabel("Cue flag").inputValue()],
        ["64", "96", ""],
      );
      assert.equal(await change.getByRole("button", { name: "Move and re-cue" }).isDisabled(), false);
      await resizeTo(page, 800, 600);
      await screenshot(page, "scenes-added-800");
      await walkWidths(page, "added");

      // The added scene plays from the project's pack: its empty program ends at once.
      await page.getByRole("region", { name: "Scene" }).getByRole("button", { name: "Play" }).click();
      const played = page.getByRole("region", { name: "Playback" });
      await played.getByText("The scene reached its end", { exact: false }).waitFor({ timeout: MINUTE });
      await walkWidths(page, "added-played");

      await change.getByLabel("x", { exact: true }).fill("-64");
      await change.getByRole("button", { name: "Move and re-cue" }).click();
      await change.getByText("Moved the scene.").waitFor({ timeout: MINUTE });
      await page.getByText("spot (-64, 96)").first().waitFor({ timeout: MINUTE });
      assert.equal(await change.getByLabel("x", { exact: true }).inputValue(), "-64");
      await walkWidths(page, "moved");

      await change.getByRole("button", { name: "Delete scene" }).click();
      await page.waitForFunction(() => location.hash === "#/p/scenes", null, { timeout: MINUTE });
      // Only the disc's own scene of npc/3 is left.
      await page.getByRole("region", { name: "Scene list" }).getByRole("status").filter({ hasText: /^1 scene in 1 pack\.$/ }).waitFor({ timeout: MINUTE });
      assert.equal(await page.getByRole("region", { name: "Scene list" }).getByText("npc/4", { exact: false }).count(), 0);
      await walkWidths(page, "deleted");
    });
  });

  test("played in time, the scene's sound effects start from their banks on their frames", async () => {
    await withPage(session, "scenes-sound", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-scenes"]);
      await waitRoute(page, "/p/overview");
      // Waits, then sys/8's cue 1 (sound slot 4), waits again, then sys/0's
      // cue 5 (slot 0), a cue sys/8 lacks and one of the NPC slot, which npc/4 doesn't load.
      const op = (code, ...args) => ({ kind: "op", op: code, args: args.map((value) => ({ kind: "num", value })), at: null });
      const tree = [op(0x27, 12), op(0x12, 0x0401), op(0x27, 12), op(0x12, 0x0005), op(0x12, 0x0407), op(0x12, 0x0301), op(0x27, 6)];
      const made = await callInPage(page, "scene_create", { req: { chunk: 2, x: 64, z: 96, tree, cue: 0 } });
      assert.ok(made.ok, JSON.stringify(made.error));
      const played = await callInPage(page, "scene_play", { req: { pack: 4, slot: made.value.slot, flags: [] } });
      assert.ok(played.ok, JSON.stringify(played.error));
      const { report: doc } = playbackFrames(played.bytes);
      assert.deepEqual(doc.cues.map((c) => [c.kind, c.id]), [["sfx", 0x401], ["sfx", 0x005], ["sfx", 0x407], ["sfx", 0x301]]);
      const [first, second] = doc.cues.map((c) => c.frame);
      assert.ok(first > 0 && second > first, JSON.stringify(doc.cues));
      const lines = [
        `Frame ${first}: sfx 0x0401 plays cue 1 of sys/8`,
        `Frame ${second}: sfx 0x0005 plays cue 5 of sys/0`,
        `Frame ${doc.cues[2].frame}: no sound for sfx 0x0407: sys/8 has no cue 7`,
        `Frame ${doc.cues[3].frame}: no sound for sfx 0x0301: npc/4 loads no NPC sound bank`,
      ];

      // Every voice the page's cue playback starts, counted where the audio graph starts it.
      await page.evaluate(() => {
        window.__voiceStarts = 0;
        const start = AudioBufferSourceNode.prototype.start;
        AudioBufferSourceNode.prototype.start = function (...args) {
          window.__voiceStarts += 1;
          return start.apply(this, args);
        };
      });
      await page.goto(`${session.editor.address}#/p/scenes?pack=4&slot=${made.value.slot}`);
      await page.getByRole("region", { name: "Scene" }).getByRole("button", { name: "Play" }).click();
      const report = page.getByRole("region", { name: "Playback" });
      await report.getByText("The scene reached its end", { exact: false }).waitFor({ timeout: MINUTE });
      const list = report.getByRole("list", { name: "Cue list" });
      await list.getByText(lines[0], { exact: true }).waitFor({ timeout: MINUTE });
      assert.deepEqual(await list.getByRole("listitem").allTextContents(), lines);

      const cueLine = report.getByLabel("Sound cue");
      const mute = report.getByRole("switch", { name: "Mute" });
      // The switch turns on and off again; the run below plays with sound.
      for (const on of [true, false]) {
        await report.getByText("Mute", { exact: true }).click();
        assert.equal(await mute.isChecked(), on);
      }
      await report.getByRole("button", { name: "Play frames" }).click();
      await report.getByRole("button", { name: "Play again" }).waitFor({ timeout: MINUTE });
      // Each cue was acted on once, when the frame shown first reached it: the frame before was short of it.
      const acted = JSON.parse(await cueLine.getAttribute("data-acted"));
      assert.deepEqual(
        acted.map(([frame, , , line, outcome]) => [frame, line, outcome]),
        doc.cues.map((c, i) => [c.frame, lines[i], i < 2 ? "started" : "nothing"]),
      );
      for (const [frame, before, shown] of acted) assert.ok(before < frame && frame <= shown, JSON.stringify(acted));
      assert.ok((await page.evaluate(() => window.__voiceStarts)) >= 2, "a voice for each cue that plays");
      assert.equal(await cueLine.textContent(), `Last cue: ${lines[3]}`);
      await report.getByText("Sound", { exact: true }).scrollIntoViewIfNeeded();
      await walkWidths(page, "sound");
      await report.locator(".scene-run").scrollIntoViewIfNeeded();
      await walkWidths(page, "sound-run");
    });
  });
});
