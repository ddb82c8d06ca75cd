// The World editor's game camera with PCSX-Redux (the stand-in program)
// attached: no capture before a push; "Push" sends the chunk and its NPC pack,
// the game re-enters the chunk and the camera shows the emulator's picture
// ("after push"); an edit made since dims it and is counted, in the box and
// in the Game camera view; the layout at 800, 1024 and 1280 px.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { deflateSync } from "node:zlib";
import { describe, test } from "node:test";
import { callInPage, freePort, openFromWelcome, screenshot, useEditorSession, waitRoute, walkAtWidths, withPage } from "./harness.mjs";
import { biosDump, startStandIn } from "./emulator.mjs";

const session = useEditorSession();
const MINUTE = 60000;

/** A PNG of `width` by `height` pixels in one colour, as the emulator's screen. */
function flatPng(width, height, [r, g, b]) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const part = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), 8 + data.length);
    return out;
  };
  const head = Buffer.alloc(13);
  head.writeUInt32BE(width, 0);
  head.writeUInt32BE(height, 4);
  head[8] = 8; // bits per sample
  head[9] = 2; // RGB
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: width }, () => [r, g, b]).flat())]);
  const pixels = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), part("IHDR", head), part("IDAT", deflateSync(pixels)), part("IEND", Buffer.alloc(0))]);
}

const drawn = (page) => page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });

/** Actor 02 chosen with the Move tool, nudged one cell east by the keyboard; waits for its save. */
async function nudge(page) {
  await page.getByRole("navigation", { name: "Actors" }).getByRole("button", { name: /^02 / }).click();
  await page.keyboard.press("m");
  await page.locator(".we-canvas").focus();
  await page.keyboard.press("ArrowRight");
  await page.getByRole("status").filter({ hasText: /^Saving…/ }).waitFor({ timeout: MINUTE });
  await page.getByRole("status").filter({ hasText: /^Autosaved/ }).waitFor({ timeout: MINUTE });
}

/** Unfolds the camera box where the map folded it to its chip. */
async function showBox(page) {
  const chip = page.locator(".we-camera-chip[aria-expanded=false]");
  if ((await chip.count()) > 0) await chip.click();
  await page.getByRole("figure", { name: "Game camera" }).waitFor({ timeout: MINUTE });
}

describe("the World editor's game camera with PCSX-Redux", () => {
  test("a push of the chunk brings its capture; later edits dim it and are counted", async () => {
    const root = path.join(session.work.root, "camera-emu");
    fs.mkdirSync(root, { recursive: true });
    const bios = path.join(root, "usa.bin");
    fs.writeFileSync(bios, biosDump("A"));
    const port = await freePort();
    // The game stands on chunk 2.
    const standIn = await startStandIn({
      profile: path.join(root, "profile"),
      iso: session.discs["usa-edit"],
      bios,
      port,
      files: { "fake-field": "2 65535,65535,2,65535 1,1,1,1 0 0 1\n", "fake-still": flatPng(320, 240, [0x2e, 0x8b, 0x57]) },
    });
    try {
      await withPage(session, "world-edit-camera", [], async (page) => {
        await openFromWelcome(session, page, session.discs["usa-edit"]);
        await waitRoute(page, "/p/overview");
        await page.goto(`${session.editor.address}#/p/world/edit?chunk=2`);
        await page.reload();
        await drawn(page);
        const box = page.getByRole("figure", { name: "Game camera" });
        // With nothing to show yet the box stands folded beside the map: opened, it tells why.
        await page.locator(".we-camera-chip").waitFor({ timeout: MINUTE });
        await showBox(page);

        // Nothing attached: no capture, and the push says what it needs.
        await box.getByText("No capture of chunk 2", { exact: true }).waitFor({ timeout: MINUTE });
        assert.equal(await box.locator("figcaption span").textContent(), "Game camera · updates on push");
        const push = box.getByRole("button", { name: "Push" });
        assert.equal(await push.isDisabled(), true);
        assert.equal(await push.getAttribute("title"), "Connect to PCSX-Redux from the emulator chip in the title bar to push this chunk");

        // Attached (the page reads the link when it opens).
        const attached = await callInPage(page, "emu_connect", { port });
        assert.ok(attached.ok, JSON.stringify(attached.error));
        await page.reload();
        await drawn(page);
        await page.locator(".we-camera-chip").waitFor({ timeout: MINUTE });
        await showBox(page);
        await page.waitForFunction(() => [...document.querySelectorAll(".we-camera-push")].some((b) => !b.disabled), null, { timeout: MINUTE });
        await walkAtWidths(page, "world-edit-camera-none", [".we-inspector"], [[800, 600], 1024, 1280]);

        await nudge(page);
        await showBox(page);
        await push.click();
        await page.getByText("Pushed 2 files to PCSX-Redux", { exact: true }).first().waitFor({ timeout: MINUTE });
        const capture = box.locator("img.we-camera-capture");
        await capture.waitFor({ timeout: MINUTE });
        await page.waitForFunction(() => document.querySelector("img.we-camera-capture")?.naturalWidth === 320, null, { timeout: MINUTE });
        assert.equal(await box.locator("figcaption span").textContent(), "Game camera · after push");
        assert.equal(await capture.evaluate((img) => getComputedStyle(img).opacity), "1");
        await standIn.waitForOutput(/POST \/api\/v1\/cd\/patch\?/);
        await walkAtWidths(page, "world-edit-camera-pushed", [".we-inspector"], [[800, 600], 1024, 1280]);

        // An edit the emulator hasn't got: dimmed and counted.
        await nudge(page);
        await showBox(page);
        await box.locator("figcaption span").filter({ hasText: "Game camera · 1 edit not in emulator" }).waitFor({ timeout: MINUTE });
        assert.equal(await capture.evaluate((img) => getComputedStyle(img).opacity), "0.45");
        await walkAtWidths(page, "world-edit-camera-dimmed", [".we-inspector"], [[800, 600], 1024, 1280]);

        // The Game camera view shows it large with the same count.
        await page.getByRole("radiogroup", { name: "View" }).getByRole("radio", { name: "Game camera" }).click();
        const line = page.locator(".we-camera-view .world-camera-line");
        await line.filter({ hasText: "Captured from PCSX-Redux after the last push · 1 edit not in emulator" }).waitFor({ timeout: MINUTE });
        assert.equal(await page.locator(".we-camera-view img.we-camera-capture").evaluate((img) => getComputedStyle(img).opacity), "0.45");
        await walkAtWidths(page, "world-edit-camera-view", [], [[800, 600], 1024, 1280]);

        // Pushed again from the view: everything is in the emulator.
        await page.locator(".we-camera-view").getByRole("button", { name: "Push chunk 2 again" }).click();
        await line.filter({ hasText: /^Captured from PCSX-Redux after the last push(?! ·)/ }).waitFor({ timeout: MINUTE });
        assert.equal(await page.locator(".we-camera-view img.we-camera-capture").evaluate((img) => getComputedStyle(img).opacity), "1");
        await screenshot(page, "world-edit-camera-view-pushed");
      });
    } finally {
      standIn.child.kill();
    }
  });
});
