// The opening-flyover page over a prologue that is in the project: the page's
// socket answers the pack commands itself with a sample pack (the test disc
// doesn't hold the retail files a real pack patches; its world has ground to
// fly over), so the walk covers the edits, the check, a circling leg fixed by
// sharp turns, the add and delete limits, the keyboard and saving, and the
// flight over the 3D overworld: its lines and markers read back from the drawn
// pixels, a marker dragged, the camera's actions and the view's menu.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";
import { offBackgroundRows, openFromWelcome, resizeTo, screenshot, screenshotDir, useEditorSession, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

// The view's drawing colours, as the page draws them.
const COLOURS = { path: [0x3b, 0x82, 0xf6], circling: [0xe5, 0x48, 0x4d], start: [0x30, 0xa4, 0x6c] };

/**
 * Photographs the 3D view and counts, for each colour, the pixels within 8
 * of it on every channel, with their centre (view pixels). Read by PIL, not
 * by the browser that drew them.
 */
async function viewColours(page, name) {
  fs.mkdirSync(screenshotDir(), { recursive: true });
  const file = path.join(screenshotDir(), `${name}.png`);
  await page.locator(".flyover-3d .world-3d-stage").screenshot({ path: file });
  const script = [
    "import sys, json",
    "from PIL import Image",
    "im = Image.open(sys.argv[1]).convert('RGB')",
    "w, h = im.size",
    "want = json.loads(sys.argv[2])",
    "out = {k: [0, 0, 0] for k in want}",
    "for i, p in enumerate(im.getdata()):",
    "    for k, c in want.items():",
    "        if all(abs(p[j] - c[j]) <= 8 for j in range(3)):",
    "            o = out[k]; o[0] += 1; o[1] += i % w; o[2] += i // w",
    "print(json.dumps({k: {'count': o[0], 'x': o[1] / o[0] if o[0] else None, 'y': o[2] / o[0] if o[0] else None} for k, o in out.items()}))",
  ].join("\n");
  return JSON.parse(execFileSync("/usr/bin/python3", ["-c", script, file, JSON.stringify(COLOURS)], { encoding: "utf8" }));
}

/** Waits until the view's canvas has been drawn at its size on screen. */
async function drawnAtSize(page) {
  await page.waitForFunction(
    () => {
      const c = document.querySelector(".flyover-3d .world-3d-canvas");
      const dpr = window.devicePixelRatio || 1;
      return c && c.width === Math.max(1, Math.round(c.clientWidth * dpr)) && c.height === Math.max(1, Math.round(c.clientHeight * dpr)) && Number(c.dataset.drawn ?? "0") >= 1;
    },
    null,
    { timeout: MINUTE },
  );
}

/** Waits until the view's camera satisfies `test` (given the camera). */
async function cameraWhere(page, test) {
  await page.waitForFunction(
    (source) => {
      const text = document.querySelector(".flyover-3d .world-3d-canvas")?.dataset.camera;
      return text ? new Function("c", `return ${source}`)(JSON.parse(text)) : false;
    },
    test,
    { timeout: MINUTE },
  );
}

/** Answers packs_list, pack_fetch and pack_flyover_set in the page with one applied sample pack. */
async function sampleFlyoverPack(page) {
  await page.addInitScript(() => {
    const wp = (more) => ({ mode: 0, page: 0, chunk: 1, x: 0, h: -600, z: 0, pitch: 0, yaw: 1024, roll: 0, ...more });
    const state = {
      saves: [],
      saved: {
        waypoints: [wp({ x: -1500 }), wp({ x: 0, page: 1 }), wp({ x: 200, z: 400 })],
        pages: [["the knight wakes", "far to the east"]],
      },
      edited: false,
    };
    window.__flyover = state;
    const row = () => ({
      id: "jp-prologue",
      title: "Knight & Baby's prologue",
      summary: "",
      release: "usa",
      files: ["ovr/1", "ovr/25"],
      state: { kind: "applied", edited: state.edited },
      downloaded: true,
      downloadBytes: 4080,
      flyover: { flyover: state.saved, room: { waypoints: 4, textBytes: 64, lines: 2 } },
      playAs: null,
    });
    const answers = {
      packs_list: () => [row()],
      pack_fetch: () => null,
      pack_flyover_set: (args) => {
        state.saves.push(args.flyover);
        state.saved = args.flyover;
        state.edited = true;
        return { project: null, notice: null };
      },
    };
    const send = WebSocket.prototype.send;
    WebSocket.prototype.send = function (data) {
      window.__socket = this;
      if (typeof data === "string") {
        let call = null;
        try {
          call = JSON.parse(data);
        } catch {
          // Not a call.
        }
        if (call && call.type === "call" && answers[call.cmd]) {
          const value = answers[call.cmd](call.args ?? {});
          // Answered after `send` returns, as the editor's answer would be.
          queueMicrotask(() => this.dispatchEvent(new MessageEvent("message", { data: JSON.stringify({ type: "resolve", id: call.id, value }) })));
          return;
        }
      }
      return send.call(this, data);
    };
  });
}

describe("opening flyover page", () => {
  test("edits, checks and saves the flight", async () => {
    await withPage(session, "flyover", [], async (page) => {
      await sampleFlyoverPack(page);
      await openFromWelcome(session, page, session.discs.world);
      await waitRoute(page, "/p/overview");

      // From the Overview's panel, then from the side bar.
      const opening = page.getByRole("region", { name: "Opening" });
      await opening.getByText(/^In English, after the stork movie · about \d+ s$/).waitFor({ timeout: MINUTE });
      for (const width of [1024, 1280]) {
        await resizeTo(page, width, 900);
        await opening.scrollIntoViewIfNeeded();
        // The card is wide enough for its two buttons side by side.
        const takeOut = await opening.getByRole("button", { name: "Take out" }).boundingBox();
        const edit = await opening.getByRole("button", { name: "Edit flyover" }).boundingBox();
        assert.equal(Math.round(takeOut.y), Math.round(edit.y), `one row of buttons at ${width} px`);
        await screenshot(page, `flyover-opening-${width}`);
      }
      await opening.getByRole("button", { name: "Edit flyover" }).click({ timeout: MINUTE });
      await waitRoute(page, "/p/scenes/flyover");
      await page.getByRole("link", { name: "Overview" }).click();
      await waitRoute(page, "/p/overview");
      await page.getByRole("navigation").getByRole("link", { name: "Opening flyover" }).click();
      await waitRoute(page, "/p/scenes/flyover");

      const flight = page.getByRole("region", { name: "Flight" });
      await flight.getByText("3 of 4").waitFor({ timeout: MINUTE });
      const save = page.getByRole("button", { name: "Save", exact: true });
      assert.equal(await save.isDisabled(), true, "nothing to save yet");
      await flight.getByText("The camera circles waypoint 2: the game would never finish the flight.").waitFor();

      // The flight over the 3D overworld, on SwiftShader's WebGL 2.
      const gl = await page.evaluate(() => {
        const c = document.createElement("canvas").getContext("webgl2");
        const info = c?.getExtension("WEBGL_debug_renderer_info");
        return info ? c.getParameter(info.UNMASKED_RENDERER_WEBGL) : String(c?.getParameter(c.RENDERER));
      });
      assert.match(gl, /SwiftShader/, `these pixel checks need SwiftShader's WebGL 2; the browser has ${gl}`);
      const view = page.locator(".flyover-3d .world-3d-canvas");
      // The line under the view tells this page's pointer, not the World page's warp.
      assert.match(await page.locator(".flyover-3d .world-3d-hint").textContent(), /Right-click to add a waypoint$/);
      // Framed on the flight at once: the eye 2500 from the middle of the waypoints.
      await cameraWhere(page, "c.distance === 2500");
      for (const width of [1024, 1280]) {
        await resizeTo(page, width, 900);
        await page.waitForFunction(() => Number(document.querySelector(".flyover-3d .world-3d-canvas")?.dataset.drawn ?? "0") >= 1, null, { timeout: MINUTE });
        await page.locator(".flyover-3d").scrollIntoViewIfNeeded();
        const seen = await viewColours(page, `flyover-3d-${width}`);
        assert.ok(seen.path.count > 40, `the predicted flight at ${width} px: ${JSON.stringify(seen)}`);
        assert.ok(seen.circling.count > 40, `the circling leg at ${width} px: ${JSON.stringify(seen)}`);
        assert.ok(seen.start.count > 40, `the start marker at ${width} px: ${JSON.stringify(seen)}`);
        await screenshot(page, `flyover-path-${width}`);
      }

      // Looking through waypoint 1 and taking the view back leaves it as it was.
      const rows = page.getByRole("listbox", { name: "Waypoint list" }).getByRole("option");
      await rows.nth(1).click();
      await page.getByRole("button", { name: "Look through" }).click();
      await cameraWhere(page, "c.distance === 150");
      // Waypoint 1 is 600 up looking level: the ground fills the lower half, the upper half is open.
      for (const width of [1024, 1280]) {
        await resizeTo(page, width, 900);
        await page.locator(".flyover-3d").scrollIntoViewIfNeeded();
        await drawnAtSize(page);
        const rows = await offBackgroundRows(page.locator(".flyover-3d .world-3d-canvas"), `flyover-look-through-${width}`, [17, 17, 19], { width: 280, height: 72 });
        const half = rows.length >> 1;
        const mean = (a) => a.reduce((x, y) => x + y, 0) / a.length;
        // Shares of background pixels above and below the horizon's few rows.
        const shares = { upper: 1 - mean(rows.slice(0, half - 4)), lower: 1 - mean(rows.slice(half + 4)) };
        assert.ok(shares.lower < 0.25, `ground under the horizon at ${width} px: ${JSON.stringify(shares)}`);
        assert.ok(shares.upper > 0.6, `open above the horizon at ${width} px: ${JSON.stringify(shares)}`);
      }
      await screenshot(page, "flyover-look-through");
      await page.getByRole("button", { name: "Use 3D view" }).click();
      assert.equal(await page.getByText("Unsaved").count(), 0, "the camera gave back another waypoint");
      await page.getByRole("button", { name: "Frame flight" }).click();
      await cameraWhere(page, "c.distance === 2500 && c.yaw === 0");

      // Dragging the start marker moves waypoint 0 across its level.
      const before = await viewColours(page, "flyover-before-drag");
      const stage = await page.locator(".flyover-3d .world-3d-stage").boundingBox();
      const from = { x: stage.x + before.start.x, y: stage.y + before.start.y };
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      for (let step = 1; step <= 4; step++) await page.mouse.move(from.x + 20 * step, from.y + 10 * step);
      await page.mouse.up();
      await page.getByText("Unsaved").waitFor();
      assert.equal(await rows.nth(0).getAttribute("aria-selected"), "true", "the dragged waypoint is selected");
      assert.notEqual(await page.getByLabel("X", { exact: true }).inputValue(), "-1500");
      const after = await viewColours(page, "flyover-after-drag");
      assert.ok(Math.hypot(after.start.x - before.start.x - 80, after.start.y - before.start.y - 40) < 12, `the marker follows the pointer: ${JSON.stringify([before.start, after.start])}`);
      // The unsaved flight outlives a reload of the page.
      const draggedX = await page.getByLabel("X", { exact: true }).inputValue();
      await page.reload();
      await waitRoute(page, "/p/scenes/flyover");
      await page.getByText("Unsaved").waitFor({ timeout: MINUTE });
      assert.equal(await page.getByLabel("X", { exact: true }).inputValue(), draggedX);
      await page.getByRole("button", { name: "Discard" }).click();
      await page.waitForFunction(() => !document.body.innerText.includes("Unsaved"));

      // The view's menu adds a waypoint at the clicked point.
      await view.click({ button: "right", position: { x: 40, y: 60 } });
      await page.getByRole("menuitem", { name: "Add a waypoint here, after 0" }).click();
      await flight.getByText("4 of 4").waitFor();
      assert.equal(await rows.nth(1).getAttribute("aria-selected"), "true");
      await page.getByRole("button", { name: "Discard" }).click();
      await flight.getByText("3 of 4").waitFor();

      // The circling leg becomes a sharp-turn leg.
      await rows.nth(2).click();
      await page.getByText(/can't line up with this waypoint/).waitFor();
      for (const width of [1024, 1280]) {
        await resizeTo(page, width, 900);
        await screenshot(page, `flyover-circling-${width}`);
      }
      await page.getByLabel("Flies").selectOption({ label: "Fly, sharp turns" });
      await page.getByText("Unsaved").waitFor();
      assert.equal(await flight.getByText(/circles waypoint/).count(), 0);
      for (const width of [1024, 1280]) {
        await resizeTo(page, width, 900);
        await page.locator(".flyover-3d").scrollIntoViewIfNeeded();
        const seen = await viewColours(page, `flyover-3d-sharp-${width}`);
        assert.equal(seen.circling.count, 0, `no circling leg left at ${width} px`);
        assert.ok(seen.path.count > 40, `the predicted flight at ${width} px`);
      }
      assert.equal(await save.isEnabled(), true);

      // Add up to the room, then delete down to two.
      const add = page.getByRole("button", { name: "Add", exact: true });
      await add.click();
      await flight.getByText("4 of 4").waitFor();
      assert.equal(await add.isDisabled(), true);
      assert.equal(await add.getAttribute("title"), "The flyover has room for 4 waypoints.");
      const del = page.getByRole("button", { name: "Delete", exact: true });
      await del.click();
      await del.click();
      await flight.getByText("2 of 4").waitFor();
      assert.equal(await del.isDisabled(), true);
      await page.getByRole("button", { name: "Discard" }).click();
      await flight.getByText("3 of 4").waitFor();

      // The keyboard moves the selection.
      await rows.nth(2).click();
      await page.getByRole("listbox", { name: "Waypoint list" }).press("ArrowUp");
      assert.equal(await rows.nth(1).getAttribute("aria-selected"), "true");

      // A character the caption font lacks blocks saving.
      await page.getByRole("tab", { name: "Pages" }).click();
      const line = page.getByLabel("Page 1, line 1");
      await line.fill("the knight wakes~");
      await flight.getByText('Page 1, line 1: the caption font has no "~".').waitFor();
      assert.equal(await save.isDisabled(), true);
      await line.fill("the knight wakes up");
      for (const width of [1024, 1280]) {
        await resizeTo(page, width, 900);
        await screenshot(page, `flyover-pages-${width}`);
      }

      // Ctrl+S saves; the list's new flight is then the saved one.
      await line.press("Control+s");
      await page.getByText("ovr/25 staged; build the disc to fly it.").waitFor({ timeout: MINUTE });
      await page.waitForFunction(() => !document.body.innerText.includes("Unsaved"), null, { timeout: MINUTE });
      const saves = await page.evaluate(() => window.__flyover.saves);
      assert.equal(saves.length, 1);
      assert.deepEqual(saves[0].pages, [["the knight wakes up", "far to the east"]]);

      // Another window saves a shorter flight: its notice, even without a project summary, brings the
      // new flight in while nothing here is unsaved.
      await page.evaluate(() => {
        const s = window.__flyover;
        s.saved = { ...s.saved, waypoints: s.saved.waypoints.slice(0, 2) };
        const payload = { client: "other", ids: ["ovr/25"], project: null, tool: "" };
        window.__socket.dispatchEvent(new MessageEvent("message", { data: JSON.stringify({ type: "event", event: "tw://project-changed", payload }) }));
      });
      await flight.getByText("2 of 4").waitFor({ timeout: MINUTE });
      assert.equal(await page.getByText("Unsaved").count(), 0);
    });
  });
});
