// In-editor play through the page client on `tarnwick --headless`, with the
// real emulator program and the Play tests' game disc (usa-play): the game
// starts, its pictures arrive with rising sequence numbers, the held pad
// moves the block, the status reads the running game, the screenshot is a
// PNG, a killed emulator program is named and a new start plays, and Stop
// ends it and writes the memory card. Then an editor killed with SIGKILL
// leaves no emulator program behind.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFile, stat, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { makeTestDiscs, openFromWelcome, scratch, screenshot, startBrowser, startEditor, waitRoute, playsGame } from "./harness.mjs";
import { GAME, GAME_LOOK_SOURCE } from "./play-game.mjs";

const MINUTE = 60000;
const FRAME_CHANNEL = 77;
const RIGHT = 0x20;


/**
 * Installs `window.__play` in the page: one socket to the editor with `call`,
 * and the pictures of channel FRAME_CHANNEL, each acknowledged once the view
 * is known and kept as a summary {seq, width, height, block: [x, y] | null,
 * counter} (the block found by its yellow, the counter read from its cells).
 */
async function installClient(page) {
  await page.evaluate(
    ([channel, lookSource]) =>
      new Promise((resolve, reject) => {
        const q = new URLSearchParams(location.search);
        const ws = new WebSocket(`ws://${location.host}/ipc?token=${q.get("token")}&label=main`);
        ws.binaryType = "arraybuffer";
        const pending = new Map();
        let next = 1;
        const play = { frames: [], view: null, ws, running: [] };
        const look = new Function("px", "width", "height", lookSource);
        const summary = (buffer) => {
          const head = new DataView(buffer);
          const width = head.getUint16(0, true);
          const height = head.getUint16(2, true);
          return { seq: head.getUint32(12, true), ...look(new Uint8Array(buffer, 32), width, height) };
        };
        play.call = (cmd, args = {}) =>
          new Promise((done) => {
            const id = next++;
            pending.set(id, done);
            ws.send(JSON.stringify({ type: "call", id, cmd, args }));
          });
        ws.onmessage = (e) => {
          if (typeof e.data !== "string") {
            const bytes = new DataView(e.data);
            if (bytes.getUint8(0) === 2) {
              // A binary reply: kind 2, the call id, the bytes.
              const done = pending.get(bytes.getUint32(1, true));
              pending.delete(bytes.getUint32(1, true));
              done?.({ ok: true, value: Array.from(new Uint8Array(e.data, 5)) });
              return;
            }
            if (bytes.getUint8(0) !== 3 || bytes.getUint32(1, true) !== channel) return;
            const frame = summary(e.data.slice(5));
            play.frames.push(frame);
            if (play.frames.length > 240) play.frames.shift();
            if (play.view !== null) play.call("inproc_ack", { view: play.view, seq: frame.seq });
            return;
          }
          const m = JSON.parse(e.data);
          if (m.type === "event" && m.event === "inproc://running") play.running.push(m.payload);
          const done = pending.get(m.id);
          if (!done || (m.type !== "resolve" && m.type !== "reject")) return;
          pending.delete(m.id);
          done(m.type === "resolve" ? { ok: true, value: m.value } : { ok: false, error: m.error });
        };
        ws.onopen = () => {
          window.__play = play;
          resolve();
        };
        ws.onerror = () => reject(new Error("the socket to the editor did not open"));
      }),
    [FRAME_CHANNEL, GAME_LOOK_SOURCE],
  );
}

async function call(page, cmd, args = {}) {
  const r = await page.evaluate(([cmd, args]) => window.__play.call(cmd, args), [cmd, args]);
  assert.ok(r.ok, `${cmd} answered ${JSON.stringify(r.error)}`);
  return r.value;
}

/** Waits until the latest picture passes `test` (a function source over `f`); answers it. */
async function waitFrame(page, test, arg = null) {
  const handle = await page.waitForFunction(
    ([source, arg]) => {
      const f = window.__play.frames.at(-1);
      return f && new Function("f", "arg", `return (${source});`)(f, arg) ? f : null;
    },
    [test, arg],
    { timeout: MINUTE, polling: 50 },
  );
  return handle.jsonValue();
}

/** Waits for the editor's next "inproc://running" event saying false, a minute at most. */
async function waitStoppedEvent(page, seen) {
  await page.waitForFunction((n) => window.__play.running.slice(n).includes(false), seen, { timeout: MINUTE });
}

/**
 * Waits for process `pid` to end, a minute at most: the kernel says so
 * through a pidfd (Python's `os.pidfd_open`), so no polling.
 */
function waitGone(pid) {
  const script =
    "import os, select, sys\n" +
    "try:\n  fd = os.pidfd_open(int(sys.argv[1]))\nexcept ProcessLookupError:\n  sys.exit(0)\n" +
    "select.select([fd], [], [], 60)";
  return new Promise((resolve, reject) =>
    execFile("/usr/bin/python3", ["-c", script, String(pid)], { timeout: MINUTE + 5000 }, (error) =>
      error ? reject(error) : resolve(),
    ),
  );
}

/** Is process `pid` still there (not a zombie)? */
async function alive(pid) {
  try {
    const stat = await readFile(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
  } catch {
    return false;
  }
}

async function startGame(page, discs, editor) {
  await page.goto(editor.address);
  await openFromWelcome({ editor }, page, discs["usa-play"]);
  await waitRoute(page, "/p/overview");
  await installClient(page);
  const status = await call(page, "inproc_start", { stateLoad: true });
  assert.equal(status.running, true);
  return status;
}

// Its tests play the game: each holds one of the machine's game slots.
playsGame();

describe("in-editor play on the game disc", () => {
  let work;
  let discs;
  before(async () => {
    work = await scratch();
    discs = await makeTestDiscs(path.join(work.root, "discs"));
    assert.ok(discs["usa-play"], "tw_make_test_discs wrote no usa-play image: the mipsel cross compiler is missing");
  });
  after(async () => work?.dispose());

  test("start, pictures, the pad moves the block, status, screenshot, a killed host, stop", async () => {
    const editor = await startEditor(path.join(work.root, "one"));
    const browser = await startBrowser(path.join(work.root, "one"));
    const page = await browser.newPage();
    try {
      await startGame(page, discs, editor);
      const view = await call(page, "inproc_view_open", { onFrame: { __channel: FRAME_CHANNEL }, every: 1 });
      await page.evaluate((id) => {
        window.__play.view = id;
      }, view);

      // Pictures of the game's size, opaque, the counter running, the block where it starts.
      const first = await waitFrame(page, "f.block !== null && f.counter > 0");
      assert.equal(first.width, GAME.width);
      assert.equal(first.height, GAME.height);
      assert.equal(first.alpha, 255);
      assert.deepEqual(first.block, [GAME.startX, GAME.startY]);
      const later = await waitFrame(page, "f.seq >= arg + 30", first.seq);
      assert.ok(later.counter > first.counter, `the frame counter went from ${first.counter} to ${later.counter}`);
      const seqs = await page.evaluate(() => window.__play.frames.map((f) => f.seq));
      for (let i = 1; i < seqs.length; i++) assert.ok(seqs[i] > seqs[i - 1], `sequence numbers rise: ${seqs.join(",")}`);

      // Right held: the block moves right and stays on its row; released, it stops.
      await call(page, "inproc_pad", { buttons: RIGHT });
      const moved = await waitFrame(page, "f.block && f.block[0] >= arg + 20", GAME.startX);
      assert.equal(moved.block[1], GAME.startY);
      // Frames the game drew before the release may still be on their way, so
      // the check waits for the block to come to rest: thirty pictures in a
      // row showing it in one place. A block that kept moving never does.
      const released = await page.evaluate(() => window.__play.frames.at(-1)?.seq ?? 0);
      await call(page, "inproc_pad", { buttons: 0 });
      const rest = await page.waitForFunction(
        (from) => {
          const after = window.__play.frames.filter((f) => f.seq > from && f.block);
          const last = after.slice(-30);
          if (last.length < 30) return null;
          const [x, y] = last[0].block;
          return last.every((f) => f.block[0] === x && f.block[1] === y) ? last[0].block : null;
        },
        released,
        { timeout: MINUTE, polling: 50 },
      );
      const settled = await rest.jsonValue();
      assert.equal(settled[1], GAME.startY, "the block stays on its row");
      assert.ok(settled[0] >= moved.block[0], `the block stopped at ${settled[0]}, not behind ${moved.block[0]}`);

      const status = await call(page, "inproc_status");
      assert.equal(status.running, true);
      assert.equal(status.paused, false);
      assert.equal(status.error, null);
      assert.equal(status.views, 1);
      assert.equal(status.stats.width, GAME.width);
      assert.equal(status.stats.height, GAME.height);
      assert.ok(status.stats.frames > 0);
      assert.match(status.stats.host, /^tw-emu-host/);
      assert.ok(await alive(status.stats.hostPid), "the emulator program runs");
      await screenshot(page, "play-session-running");

      // The screenshot: a 640 x 480 PNG.
      const png = Buffer.from(await call(page, "inproc_screenshot"));
      assert.equal(png.subarray(0, 8).toString("hex"), "89504e470d0a1a0a", "a PNG signature");
      assert.equal(png.subarray(12, 16).toString("latin1"), "IHDR");
      assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [640, 480]);

      // A killed emulator program is named in one sentence; a new start plays.
      const events = await page.evaluate(() => window.__play.running.length);
      process.kill(status.stats.hostPid, "SIGKILL");
      await waitStoppedEvent(page, events);
      const gone = await call(page, "inproc_status");
      assert.equal(gone.running, false);
      assert.match(gone.stopped, /^The emulator program stopped \(.+\)\.$/);
      // A memory card in the play folder, for the next start to boot with.
      assert.ok(status.cardFile, "the running game's status names its memory card");
      const card = Buffer.alloc(128 * 1024);
      for (let i = 0; i < card.length; i++) card[i] = (i * 7) & 0xff;
      await writeFile(status.cardFile, card);
      const seeded = await stat(status.cardFile);
      const again = await call(page, "inproc_start", { stateLoad: true });
      assert.equal(again.running, true);
      assert.notEqual(again.stats.hostPid, status.stats.hostPid);
      const newest = await page.evaluate(() => window.__play.frames.at(-1)?.seq ?? 0);
      await waitFrame(page, "f.seq > arg + 10 && f.counter > 0", newest);

      // Stop ends the program and keeps its memory card.
      await call(page, "inproc_stop");
      const after = await call(page, "inproc_status");
      assert.equal(after.running, false);
      await waitGone(again.stats.hostPid);
      assert.equal(await alive(again.stats.hostPid), false, "Stop ends the emulator program");
      const written = await stat(status.cardFile);
      assert.notEqual(written.ino, seeded.ino, "Stop writes the memory card anew");
      assert.deepEqual(await readFile(status.cardFile), card, "the card the game had");
    } finally {
      await page.close();
      await browser.close();
      const ended = await editor.stop();
      assert.notEqual(ended.signal, "SIGKILL", "tarnwick had to be killed");
    }
  });

  test("an editor killed with SIGKILL leaves no emulator program", async () => {
    const editor = await startEditor(path.join(work.root, "two"));
    const browser = await startBrowser(path.join(work.root, "two"));
    try {
      const page = await browser.newPage();
      const status = await startGame(page, discs, editor);
      const host = status.stats.hostPid;
      assert.ok(await alive(host), "the emulator program runs");
      const killed = Date.now();
      process.kill(editor.pid, "SIGKILL");
      await editor.exited;
      // Waits for the program to end, for a minute at most; the time it took is printed, not judged.
      await waitGone(host);
      const took = Date.now() - killed;
      assert.equal(await alive(host), false, `tw-emu-host ${host} is still running a minute after its editor was killed`);
      console.log(`tw-emu-host ended ${took} ms after its editor was killed`);
    } finally {
      await browser.close();
    }
  });
});
