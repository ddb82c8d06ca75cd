// The Play commands through the page client on `tarnwick --headless`, with
// the Play commands' fake game as the boot executable (the usa-fake image):
// Boot to village from the title and then a start from its snapshot; warps
// with and without a spot; a slot saved and loaded back; a file staged and
// then synced into the running game; a flag set and read; a story page
// played, then played again from its run point.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callInPage, callOk, openFromWelcome, untilStatus, useEditorSession, waitRoute, withPage, playsGame } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

// Its tests play the game: each holds one of the machine's game slots.
playsGame();

describe("the Play commands through the page client", () => {
  test("boot to village, warp, slots, stage and sync, flags, a story page", async (t) => {
    if (!session.discs["usa-fake"]) {
      t.skip("the fake game was not compiled");
      return;
    }
    await withPage(session, "play-commands", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-fake"]);
      await waitRoute(page, "/p/overview");

      // From the title, Boot to village plays the opening and keeps the snapshot.
      const started = await callOk(page, "inproc_start", { stateLoad: false });
      assert.equal(started.chunk, null);
      assert.equal(started.stateSaved, false);
      await callOk(page, "inproc_boot_village");
      // The boot run is the one slow wait: thousands of frames at the host's speed.
      await untilStatus(page, (s) => !s.booting && s.stateSaved && s.chunk === 78, "the boot run reached the village", 3 * MINUTE);
      await callOk(page, "inproc_stop");
      const again = await callOk(page, "inproc_start", { stateLoad: true });
      assert.equal(again.stateSaved, true);
      await untilStatus(page, (s) => s.chunk === 78, "a start from the snapshot stands in the village");

      // Warps: to the chunk's arrival point, and onto a spot of the chunk it stands on.
      const warped = await callOk(page, "inproc_warp", { chunk: 79 });
      assert.deepEqual([warped.chunk, warped.arrived], [79, true]);
      const placed = await callOk(page, "inproc_warp", { chunk: 79, at: [40, -30] });
      assert.equal(placed.chunk, 79);
      assert.deepEqual([placed.at.x, placed.at.z], [40, -30]);
      const range = await callInPage(page, "inproc_warp", { chunk: 524 });
      assert.equal(range.ok, false);
      assert.equal(range.error.code, "CHUNK_RANGE");

      // Slot 2 saved on chunk 79, the game moved on, slot 2 loaded back.
      const slots = await callOk(page, "inproc_state_save", { slot: 2 });
      assert.equal(slots.length, 8);
      assert.equal(slots[1].chunk, 79);
      assert.equal(slots[1].compatible, true);
      await callOk(page, "inproc_warp", { chunk: 78 });
      await callOk(page, "inproc_state_load", { slot: 2 });
      await untilStatus(page, (s) => s.chunk === 79, "the loaded slot stands on chunk 79");
      const refused = await callInPage(page, "inproc_state_save", { slot: 9 });
      assert.deepEqual([refused.ok, refused.error?.message], [false, "Slots are 1–8."]);

      // A file staged while the game runs goes in with Sync; nothing more the second time.
      const staged = await callInPage(page, "project_stage_file", {}, { headers: { "x-id": "sys/2" }, bytes: [...new Uint8Array(100).fill(7)] });
      assert.equal(staged.ok, true, JSON.stringify(staged.error));
      const synced = await callOk(page, "inproc_sync", { reload: false });
      assert.deepEqual(synced.changed, ["sys/2"]);
      assert.ok(synced.sectors >= 1);
      const nothing = await callOk(page, "inproc_sync", { reload: false });
      assert.deepEqual([nothing.changed, nothing.sectors], [[], 0]);

      // A flag set and read back.
      assert.equal(await callOk(page, "inproc_flag_set", { flag: 0x86, on: true }), null);
      const flags = await callOk(page, "inproc_flags");
      assert.ok(flags.flags.includes(0x86));
      assert.equal(flags.read, 512);

      // A story page: the Knight runs it (no character holds its program),
      // then again from the moment before it.
      const first = await callOk(page, "inproc_run_page", { req: { pack: 7, slot: 2, chunk: 78 } });
      assert.deepEqual([first.started, first.how, first.restored], [true, "knight", false]);
      const second = await callOk(page, "inproc_run_page", { req: { pack: 7, slot: 2, chunk: 78 } });
      assert.deepEqual([second.started, second.restored], [true, true]);
      const noSpot = await callInPage(page, "inproc_run_page", { req: { pack: 7, slot: null, chunk: 78, spot: null } });
      assert.deepEqual([noSpot.ok, noSpot.error?.code], [false, "PAGE_NO_SPOT"]);

      await callOk(page, "inproc_stop");
    });
  });
});
