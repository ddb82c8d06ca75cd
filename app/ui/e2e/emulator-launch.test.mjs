// The emulator commands end to end through the page client on `tarnwick
// --headless`, with the stand-in emulator program as PCSX-Redux: the set-up
// report before and after the program and the BIOS are chosen; a build of
// the project launched, shown and stopped; a stand-in started by hand and
// connected to, files pushed into its disc with the game re-entering its
// chunk, a warp to a spot on the ground, the event flags and the screen.
// Then another editor launches the emulator on its base and is ended with
// SIGTERM: the emulator is asked to quit through its handler script and ends.

import assert from "node:assert/strict";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";
import { callInPage, freePort, openFromWelcome, startEditor, useEditorSession, waitRoute, withPage } from "./harness.mjs";
import { biosDump, fakeReduxProgram, startStandIn, waitForProcessGone } from "./emulator.mjs";

const session = useEditorSession();

async function call(page, cmd, args = {}) {
  const r = await callInPage(page, cmd, args);
  assert.ok(r.ok, `${cmd} answered ${JSON.stringify(r.error)}`);
  return r.value;
}

async function refusal(page, cmd, args) {
  const r = await callInPage(page, cmd, args);
  assert.equal(r.ok, false, `${cmd} answered ${JSON.stringify(r.value)}`);
  return r.error;
}

/** The bytes of a screenshot reply as text. */
async function screenText(page) {
  const r = await callInPage(page, "emu_screenshot");
  assert.ok(r.ok && r.bytes, `emu_screenshot answered ${JSON.stringify(r.error)}`);
  return Buffer.from(r.bytes).toString("latin1");
}

/** Opens `cue` from /welcome into a project. */
async function openProject(page, editor, cue, name) {
  await openFromWelcome({ editor }, page, cue);
  await waitRoute(page, "/p/overview");
  if ((await call(page, "project_current")) === null) await call(page, "project_create", { name });
}

/** A USA BIOS dump in `folder`; answers its path. */
async function writeBios(folder) {
  await mkdir(folder, { recursive: true });
  const bios = path.join(folder, "usa.bin");
  await writeFile(bios, biosDump("A"));
  return bios;
}

/** Chooses the stand-in program and `bios` as Settings → Emulator does; answers the last report. */
async function chooseEmulator(page, bios) {
  await call(page, "emu_set_path", { which: "redux", path: fakeReduxProgram() });
  return call(page, "emu_set_path", { which: "bios", path: bios });
}

const launchArgs = (image, bootState = false) => ({ image, bootState, headless: true });

describe("the emulator commands through the page client", () => {
  test("set-up, a build launched and stopped, and a stand-in started by hand driven", async () => {
    const files = path.join(session.work.root, "emu-launch");
    const bios = await writeBios(files);
    await withPage(session, "emulator-launch", [], async (page) => {
      await page.goto(`${session.editor.address}#/welcome`);

      // Nothing chosen: the report says so, and a launch is refused before anything starts.
      const empty = await call(page, "emu_setup");
      const profile = path.join(session.editor.home, ".local/share/com.tarnwick.editor/emu/profile");
      assert.equal(empty.profile, profile);
      assert.deepEqual([empty.redux.path, empty.redux.ok, empty.bios.path, empty.bios.ok, empty.ready], [null, false, null, false, false]);
      assert.equal(empty.redux.detail, "Not chosen · PCSX-Redux (the pcsx-redux program, or PCSX-Redux.app)");
      assert.match(empty.bios.detail, /^Not chosen · a 512 KB BIOS dump from an American PlayStation/);
      assert.match(empty.missing, /^Choose .* so Tarnwick can launch Redux\. Both are in Settings → Emulator too\.$/);
      assert.deepEqual([empty.launched, empty.exited], [null, null]);
      assert.deepEqual(await refusal(page, "emu_launch", launchArgs({ kind: "build", number: 1 })), {
        code: "EMU_SETUP_MISSING",
        message: empty.missing,
      });

      const ready = await chooseEmulator(page, bios);
      assert.deepEqual(ready.redux, { path: fakeReduxProgram(), ok: true, detail: fakeReduxProgram() });
      assert.deepEqual(ready.bios, { path: bios, ok: true, detail: "usa.bin · System ROM Version 4.1 12/16/97 A · USA" });
      assert.deepEqual([ready.ready, ready.missing], [true, null]);
      assert.deepEqual(await call(page, "emu_setup"), ready);

      // A build of the project: sys/2 changed, built into an image.
      await openProject(page, session.editor, session.discs["usa-chars"], "Emulator test");
      const staged = await callInPage(page, "project_stage_file", {}, { headers: { "x-id": "sys/2" }, bytes: [...new Uint8Array(100).fill(7)] });
      assert.ok(staged.ok, `staging failed: ${JSON.stringify(staged.error)}`);
      const build = await call(page, "build_run", {
        request: { name: "emu", image: true, bps: false, postgap: true, excluded: [] },
        onEvent: { __channel: 1 },
      });
      assert.equal(build.status, "built", JSON.stringify(build.error));
      const buildCue = build.result.cue;

      // Launched on the build: attached, running the build's image, then stopped.
      const launched = await call(page, "emu_launch", launchArgs({ kind: "build", number: build.number }));
      const port = launched.launched.port;
      assert.deepEqual(launched.launched, { pid: launched.launched.pid, port, image: buildCue, headless: true });
      assert.deepEqual(launched.status, { port, running: true, lua: true, chunk: 39, launched: true });
      assert.deepEqual([launched.state, launched.stateError], [null, null]);
      assert.deepEqual(await call(page, "emu_status"), launched.status);
      assert.deepEqual((await call(page, "emu_setup")).launched, launched.launched);
      const args = (await readFile(path.join(profile, "redux.log"), "utf8")).split("\n");
      assert.equal(args[args.indexOf("-iso") + 1], buildCue);
      assert.equal(args[args.indexOf("-bios") + 1], bios);
      assert.equal(args[args.indexOf("-webserver-port") + 1], String(port));
      assert.ok(args.includes("-no-ui"), "a headless launch has no window");
      assert.equal(await screenText(page), `still picture of ${buildCue}`);
      assert.equal(await call(page, "emu_stop"), null);
      await waitForProcessGone(launched.launched.pid);
      assert.match(await readFile(path.join(profile, "redux-output.log"), "utf8"), /^asked to quit$/m);
      assert.equal(await call(page, "emu_status"), null);
      assert.equal((await call(page, "emu_setup")).launched, null);

      // A stand-in started by hand with some event flags set, connected to by its port.
      const handPort = await freePort();
      const iso = session.discs["usa-chars"];
      const setFlags = [3, 40, 0x0f9, 511];
      const standIn = await startStandIn({
        profile: path.join(files, "by-hand"),
        iso,
        bios,
        port: handPort,
        files: { "fake-flags": setFlags.join(" ") },
      });
      try {
        assert.deepEqual(await call(page, "emu_connect", { port: handPort }), {
          port: handPort, running: true, lua: true, chunk: 39, launched: false,
        });

        // Pushed in order, in pieces of 64 sectors at most, the project's 100
        // bytes of sys/2 filling its whole extent; the game walks into chunk 39
        // again with chunk 2 to read from the disc anew.
        const pushed = await call(page, "emu_push", { ids: ["npc/4", "sys/2", "chunk/2"], reload: true });
        assert.deepEqual(pushed.pushed.map((p) => [p.id, p.staged]), [["npc/4", false], ["sys/2", true], ["chunk/2", false]]);
        assert.deepEqual([pushed.skipped, pushed.reloaded], [[], 39]);
        const patches = pushed.pushed.flatMap(({ lba, sectors }) =>
          Array.from({ length: Math.ceil(sectors / 64) }, (_, i) =>
            `POST /api/v1/cd/patch?sector=${lba + 64 * i}&mode=M2_FORM1 ${Math.min(64, sectors - 64 * i) * 2048} bytes`));
        const sent = [...patches, "POST /api/v1/lua/tw_warp?slots=0x801CE800&chunk=39&reload=2 0 bytes"].join("\n");
        await standIn.waitForOutput(new RegExp(`^${sent.replace(/[?.*+^$()[\]{}|\\]/g, "\\$&")}$`, "m"));

        // A warp to chunk 2 at a floor point puts the Knight there; at a blocked cell, on the nearest floor.
        const warped = await call(page, "emu_warp", { chunk: 2, at: [0, 0] });
        assert.deepEqual(warped, { chunk: 2, arrived: true, at: { x: 0, h: -100, z: 0, moved: false } });
        await standIn.waitForOutput(/^POST \/api\/v1\/lua\/tw_warp\?slots=0x801CE800&chunk=2&reload= 0 bytes$/m);
        await standIn.waitForOutput(/^POST \/api\/v1\/lua\/tw_place\?slots=0x801CE800&knight=0x80146600&x=0&h=-100&z=0 0 bytes$/m);
        const moved = await call(page, "emu_warp", { chunk: 2, at: [848, 848] });
        assert.equal(moved.chunk, 2);
        assert.equal(moved.at.moved, true);
        assert.notDeepEqual([moved.at.x, moved.at.z], [848, 848]);
        const { x, h, z } = moved.at;
        await standIn.waitForOutput(new RegExp(`^POST /api/v1/lua/tw_place\\?slots=0x801CE800&knight=0x80146600&x=${x}&h=${h}&z=${z} 0 bytes$`, "m"));
        assert.deepEqual((await call(page, "emu_status")).chunk, 2);

        // Standing on chunk 2, a push of it reloads it.
        const again = await call(page, "emu_push", { ids: ["chunk/2"], reload: true });
        assert.equal(again.reloaded, 2);
        await standIn.waitForOutput(/^POST \/api\/v1\/lua\/tw_warp\?slots=0x801CE800&chunk=2&reload=2 0 bytes$/m);

        // The event flags the game holds, and the chapter they imply.
        const flags = await call(page, "emu_flags");
        assert.deepEqual({ ...flags, count: 0 }, { flags: setFlags, read: 512, count: 0, chunk: 2, chapter: 1 });
        assert.ok(flags.count >= 512 && flags.count <= 672, `count ${flags.count}`);

        // The screen byte for byte.
        assert.equal(await screenText(page), `still picture of ${iso}`);

        // A stop with nothing launched leaves the user's emulator running and attached.
        assert.equal(await call(page, "emu_stop"), null);
        assert.equal((await call(page, "emu_status")).port, handPort);
        assert.equal(standIn.child.exitCode, null);
        assert.doesNotMatch(standIn.output(), /asked to quit/);
        assert.equal(await call(page, "emu_disconnect"), null);
        assert.equal(await call(page, "emu_status"), null);
      } finally {
        standIn.child.kill("SIGKILL");
      }
    });
  });

  test("SIGTERM of the editor quits the emulator it launched on its base", async () => {
    const root = path.join(session.work.root, "second-editor");
    const bios = await writeBios(path.join(root, "emu"));
    const editor = await startEditor(root);
    let pid = null;
    try {
      await withPage(session, "emulator-launch-base", [], async (page) => {
        await page.goto(`${editor.address}#/welcome`);
        await chooseEmulator(page, bios);
        await openProject(page, editor, session.discs["usa-music"], "Base test");
        assert.deepEqual(await refusal(page, "emu_launch", launchArgs({ kind: "base" })), {
          code: "BASE_NONE",
          message: "This project isn't built on a base.",
        });
        await call(page, "project_mount_base", { path: session.discs["music-base"], onEvent: { __channel: 1 } });
        const disc = await call(page, "disc_summary");

        // Launched on the base's image, with its boot state asked for: the base ships none.
        const launched = await call(page, "emu_launch", launchArgs({ kind: "base" }, true));
        pid = launched.launched.pid;
        const cue = launched.launched.image;
        assert.equal(path.dirname(cue), path.dirname(disc.path));
        assert.notEqual(path.dirname(cue), path.dirname(session.discs["usa-music"]), "the retail disc was launched");
        process.kill(pid, 0);
        assert.deepEqual(launched.status, { port: launched.launched.port, running: true, lua: true, chunk: 39, launched: true });
        assert.equal(launched.state, null);
        assert.deepEqual(launched.stateError, { code: "BASE_NO_SAVESTATE", message: "brimvale-blank@1.1 doesn't ship a boot save state." });
        assert.equal(await screenText(page), `still picture of ${cue}`);
      });
      const ended = await editor.stop();
      assert.deepEqual(ended, { code: 0, signal: null }, editor.stderr());
    } finally {
      await editor.stop();
    }
    await waitForProcessGone(pid);
    const output = await readFile(path.join(editor.home, ".local/share/com.tarnwick.editor/emu/profile/redux-output.log"), "utf8");
    assert.match(output, /^POST \/api\/v1\/lua\/tw_quit 0 bytes\nasked to quit$/m);
  });
});
