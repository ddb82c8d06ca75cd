// The door and new-area commands through the page client on `tarnwick
// --headless` against the usa-chars image (npc/4 serves chunk 2, floor but
// for a blocked square at cells 90-91): a new area of flat ground, a door
// link between it and chunk 2 in one write, refusals in a sentence that stage
// nothing, the link taken out again with its door back, and npc/4's retail
// door sent elsewhere and put back; the World editor's Door tool on a new
// area no pack serves says so naming the area once, at 800, 1024 and 1280
// px; on a chunk of the game no pack serves (usa-scenes' chunk 5) it takes no
// end of a door, while a first end on chunk 2 waits, and the command refuses
// such a chunk at either end. Without a disc every command answers NO_DISC,
// before NO_PROJECT.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callInPage, callOk as call, onMap, openFromWelcome, resizeTo, screenshot, SCREENS, useEditorSession, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const noDisc = { code: "NO_DISC", message: "No disc is open." };

const stagedIds = async (page) => (await call(page, "project_manifest", {})).map((row) => row.id).sort();

const commands = [
  ["edits_door_link", { from: { chunk: 1328, x: 0, z: 0, facing: 0 }, to: { chunk: 2, x: -500, z: -500, facing: 4 } }],
  ["edits_door_retarget", { pack: 4, writes: [] }],
  ["edits_door_remove", { pack: 4, index: 0, partner: true }],
  ["edits_new_area", {}],
];

describe("door and new-area commands", () => {
  test("without a disc every command answers NO_DISC", async () => {
    await withPage(session, "doors-no-disc", [], async (page) => {
      await page.goto(`${session.editor.address}#/welcome`);
      for (const [cmd, args] of commands) {
        assert.deepEqual(await callInPage(page, cmd, args), { ok: false, error: noDisc }, cmd);
      }
    });
  });

  test("a new area linked to chunk 2, refusals, and the link taken out with its door back", async () => {
    await withPage(session, "doors", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-chars"]);
      await waitRoute(page, "/p/overview");
      if ((await call(page, "project_current", {})) === null) {
        await call(page, "project_create", { name: "Doors test" });
      }

      const area = await call(page, "edits_new_area", { from: null });
      assert.equal(area.chunk, 1328);
      assert.ok(area.project);
      const rev = area.project.manifestRev;

      const linked = await call(page, "edits_door_link", commands[0][1]);
      assert.deepEqual(linked.packs, [4], "the new area borrows chunk 2's pack");
      assert.deepEqual(linked.areasNamed, []);
      assert.equal(linked.project.manifestRev, rev + 1);
      assert.deepEqual(await stagedIds(page), ["chunk/1328", "npc/4"]);

      // Refusals answer one sentence and stage nothing.
      const refusals = [
        ["edits_door_link", { from: { chunk: 2, x: 100, z: 1960, facing: 0 }, to: { chunk: 1328, x: 0, z: 0, facing: 0 } },
          "DOOR_ARRIVAL_OUTSIDE", "Arriving at chunk 2 lands at (100, 2056), outside the chunk. Turn the arrival facing inwards."],
        ["edits_door_remove", { pack: 4, index: 2, partner: false }, "DOOR_UNKNOWN", "npc/4 has no added record 2."],
        ["edits_door_retarget", { pack: 4, writes: [{ at: 0xa4, dest: { to: 2, tx: 0, tz: 0, facing: 0 } }] },
          "DOOR_NOT_A_DOOR", "npc/4 has no retail door at D+0x00A4."],
        ["edits_new_area", { from: 524 }, "CHUNK_RANGE", "chunk/524 is out of range (0–523, new areas 1328–2499)"],
      ];
      for (const [cmd, args, code, message] of refusals) {
        assert.deepEqual(await callInPage(page, cmd, args), { ok: false, error: { code, message } }, cmd);
      }
      assert.deepEqual(await stagedIds(page), ["chunk/1328", "npc/4"]);

      // The door in the new area comes out with the door back into it: npc/4 is the disc's again.
      const removed = await call(page, "edits_door_remove", { pack: 4, index: 0, partner: true });
      assert.deepEqual(removed.packs, [4]);
      assert.deepEqual(await stagedIds(page), ["chunk/1328"]);

      // The retail door of npc/4 (in chunk 1, into chunk 2) sent elsewhere in chunk 2, then put back.
      // Writes name the disc's places, so the door is read as the disc has it.
      const pack = await call(page, "events_pack", { index: 4, retail: true });
      const door = pack.triggers.flatMap((g) => g.rungs.flatMap((r) => r.records)).find((r) => r.kind === "door");
      const moved = await call(page, "edits_door_retarget", {
        pack: 4,
        writes: [{ at: door.at, dest: { to: 2, tx: 100, tz: 100, facing: 2 } }],
      });
      assert.deepEqual(moved.retargeted, [
        { at: door.at, dest: { to: 2, tx: 100, tz: 100, facing: 2, pack: 4 }, retail: { to: 2, tx: 0, tz: 0, facing: 0, pack: 0 } },
      ]);
      assert.deepEqual(await stagedIds(page), ["chunk/1328", "npc/4"]);
      const blocked = await callInPage(page, "edits_door_retarget", {
        pack: 4,
        writes: [{ at: door.at, dest: { to: 2, tx: 848, tz: 848, facing: 0 } }],
      });
      assert.equal(blocked.ok, false);
      assert.equal(blocked.error.code, "DOOR_ARRIVAL_BLOCKED");
      assert.match(blocked.error.message, /^Arriving at chunk 2: .* Pick another spot\.$/);
      const back = await call(page, "edits_door_retarget", { pack: 4, writes: [{ at: door.at, dest: null }], flags: [5, 5] });
      assert.deepEqual(back.retargeted, []);
      assert.deepEqual(await stagedIds(page), ["chunk/1328"]);
    });
  });

  test("the Door tool on a new area no pack serves: both doors in it, the area named once", async () => {
    await withPage(session, "doors-no-pack", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-chars"]);
      await waitRoute(page, "/p/overview");
      await call(page, "project_create", { name: "Doors without a pack" });
      const area = await call(page, "edits_new_area", { from: null });
      const said = `Chunk ${area.chunk} has no NPC pack yet. Link it to a chunk of the game first.`;
      assert.deepEqual(
        await callInPage(page, "edits_door_link", { from: { chunk: area.chunk, x: -500, z: 0, facing: 2 }, to: { chunk: area.chunk, x: 500, z: 0, facing: 6 } }),
        { ok: false, error: { code: "DOOR_NO_PACK", message: said } },
      );
      const before = await stagedIds(page);

      await page.goto(`${session.editor.address}#/p/world/edit?chunk=${area.chunk}`);
      await page.reload();
      const canvas = page.locator(".we-canvas");
      await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });
      // The map's geometry: the whole chunk, 4096 units over 640 pixels from (10, 30).
      const centre = (c) => 32 * c - 2048 + 16;
      const click = async (c, r) => {
        await canvas.evaluate((el) => el.scrollIntoView({ block: "start" }));
        const box = await canvas.boundingBox();
        await page.mouse.click(...onMap(box, 10 + (centre(c) + 2048) / 6.4, 30 + (2048 - centre(r)) / 6.4));
      };
      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        await canvas.focus();
        await page.keyboard.press("d");
        await click(40, 64);
        await page.getByText(`Door at chunk ${area.chunk}, cell 40, 64`).last().waitFor({ timeout: MINUTE });
        await click(80, 64);
        const notice = page.getByText(said, { exact: true }).last();
        await notice.waitFor({ timeout: MINUTE });
        // The notice has come in whole.
        await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished.catch(() => null))));
        const box = await notice.boundingBox();
        assert.ok(box.y >= 0 && box.y + box.height <= height && box.x + box.width <= width, `the refusal is out of the window at ${width}×${height}`);
        assert.equal(await page.getByText(/Neither chunk/).count(), 0);
        await screenshot(page, `doors-no-pack-${width}`);
        await page.keyboard.press("Escape");
      }
      assert.deepEqual(await stagedIds(page), before, "a refused link stages nothing");
    });
  });

  test("the Door tool on a chunk of the game no pack serves takes no end, at either end of a link", async () => {
    await withPage(session, "doors-packless", [], async (page) => {
      // usa-scenes: npc/4 serves chunk 2; chunk 5 has floor but no pack.
      await openFromWelcome(session, page, session.discs["usa-scenes"]);
      await waitRoute(page, "/p/overview");
      await call(page, "project_create", { name: "Doors on a chunk without a pack" });
      // The refusal names where a door can go instead: chunk 7 (npc/3's door leads there) and chunk 2 (npc/4's), the nearest served.
      const packless = (c) => `Chunk ${c} has no NPC pack of its own (the game keeps the pack of the chunk the Knight came from), so a door there would be missing on some visits; put it on a chunk that has a pack, such as chunk 2 or 7.`;
      // The command refuses such a chunk at either end.
      for (const [from, to] of [[5, 2], [2, 5], [5, 5]]) {
        assert.deepEqual(
          await callInPage(page, "edits_door_link", { from: { chunk: from, x: -848, z: 944, facing: 4 }, to: { chunk: to, x: from === to ? -500 : 16, z: from === to ? 944 : 112, facing: 4 } }),
          { ok: false, error: { code: "DOOR_NO_PACK", message: packless(5) } },
          `${from} → ${to}`,
        );
      }
      const before = await stagedIds(page);
      const openChunk = async (c) => {
        await page.goto(`${session.editor.address}#/p/world/edit?chunk=${c}`);
        await page.locator(".we-canvas").waitFor({ timeout: MINUTE });
        await page.waitForFunction((want) => document.querySelector(".world-trail-chunk")?.textContent?.includes(String(want)) && Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, c, { timeout: MINUTE });
      };
      const centre = (c) => 32 * c - 2048 + 16;
      const click = async (c, r) => {
        const canvas = page.locator(".we-canvas");
        await canvas.evaluate((el) => el.scrollIntoView({ block: "start" }));
        const box = await canvas.boundingBox();
        await page.mouse.click(...onMap(box, 10 + (centre(c) + 2048) / 6.4, 30 + (2048 - centre(r)) / 6.4));
      };
      const refusedHere = async (width, height, name) => {
        const notice = page.getByText(packless(5), { exact: true }).last();
        await notice.waitFor({ timeout: MINUTE });
        await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished.catch(() => null))));
        const box = await notice.boundingBox();
        assert.ok(box.y >= 0 && box.y + box.height <= height && box.x + box.width <= width, `the refusal is out of the window at ${width}×${height}`);
        await screenshot(page, name);
      };
      await openChunk(5);
      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        await page.locator(".we-canvas").focus();
        await page.keyboard.press("d");
        await click(37, 93);
        await page.getByText("No door on this chunk").last().waitFor({ timeout: MINUTE });
        await refusedHere(width, height, `doors-packless-${width}`);
        // No first end waits: the bar says why the chunk takes none, and a second click is refused alike.
        assert.equal(await page.getByText(/First door: chunk 5/).count(), 0, `${width} px`);
        assert.equal(await page.getByText(/Door at chunk 5/).count(), 0, `${width} px`);
      }
      // A first end on chunk 2 waits through a refused click on chunk 5 and is still there on chunk 2.
      await openChunk(2);
      await page.locator(".we-canvas").focus();
      await page.keyboard.press("d");
      await click(64, 66);
      await page.getByText("Door at chunk 2, cell 64, 66").last().waitFor({ timeout: MINUTE });
      await openChunk(5);
      await click(37, 93);
      await page.getByText("No door on this chunk").last().waitFor({ timeout: MINUTE });
      await openChunk(2);
      await page.getByText(/First door: chunk 2 · cell 64, 66/).first().waitFor({ timeout: MINUTE });
      assert.deepEqual(await stagedIds(page), before, "nothing was linked");
    });
  });
});
