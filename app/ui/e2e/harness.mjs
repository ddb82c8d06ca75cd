// Shared set-up of the end-to-end tests: synthetic discs, a headless editor
// with private user folders, and Debian's Chromium driven by playwright-core.

import assert from "node:assert/strict";
import { spawn, execFile } from "node:child_process";
import { copyFile, link, mkdir, mkdtemp, readdir, readFile, rm, writeFile } from "node:fs/promises";
import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { availableParallelism, tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { after, afterEach, before, beforeEach } from "node:test";
import { promisify } from "node:util";
import { chromium } from "playwright-core";
import { TEXT_OVERRUN } from "./layout-faults.mjs";

const run = promisify(execFile);

export const CHROMIUM = process.env.TW_CHROMIUM || "/usr/bin/chromium";

// No downloads, no background traffic: the browser only talks to the editor.
const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  // WebGL 2 on SwiftShader, asked for by name: the implicit fallback is going away.
  "--use-angle=swiftshader",
  "--enable-unsafe-swiftshader",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

const ADDRESS = /^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32}&label=main$/;

/** The build folder holding `tarnwick` and `tw_make_test_discs` (TW_BUILD_DIR). */
export function buildDir() {
  const dir = process.env.TW_BUILD_DIR;
  if (!dir) throw new Error("TW_BUILD_DIR must name the build folder");
  return path.resolve(dir);
}

export function screenshotDir() {
  return path.join(buildDir(), "e2e-screenshots");
}

function program(relative) {
  const file = path.join(buildDir(), relative);
  if (!existsSync(file)) throw new Error(`${file} is missing: build it first`);
  return file;
}

/**
 * A port on 127.0.0.1 that nothing listens on at the time of asking. It is
 * picked below the kernel's range of automatic ports (32768 up), so no
 * socket bound to port 0 and no outgoing connection of another test file
 * running alongside takes it before the program it is meant for listens.
 */
export async function freePort() {
  for (;;) {
    const port = 20000 + Math.floor(Math.random() * 12000);
    if (await listensFree(port)) return port;
  }
}

function listensFree(port) {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", (error) => (error.code === "EADDRINUSE" ? resolve(false) : reject(error)));
    server.listen(port, "127.0.0.1", () => server.close(() => resolve(true)));
  });
}

/** A scratch folder removed by `dispose`. */
export async function scratch() {
  const root = await mkdtemp(path.join(tmpdir(), "tw-e2e-"));
  return { root, dispose: () => rm(root, { recursive: true, force: true }) };
}

/**
 * Writes the synthetic images into `folder`; answers their cue sheets (and
 * the other files) by name (usa, usa-mismatch, europe, ...). When
 * TW_E2E_DISCS names a folder where tools/e2e.sh wrote them once for the
 * whole run (with the program's listing in `discs.tsv`), its files are
 * linked into `folder` instead: the editor never writes to a disc it reads,
 * files a test writes land in its own folder, and tools/e2e.sh fails the run
 * if a shared file changed.
 */
export async function makeTestDiscs(folder) {
  const shared = process.env.TW_E2E_DISCS;
  let listing;
  if (shared) {
    await linkTree(shared, folder);
    listing = await readFile(path.join(shared, "discs.tsv"), "utf8");
  } else {
    listing = (await run(program("app/test-tools/tw_make_test_discs"), [folder])).stdout;
  }
  const discs = {};
  for (const line of listing.split("\n")) {
    const [name, file] = line.split("\t");
    if (name && file) discs[name] = shared ? path.join(folder, path.relative(shared, file)) : file;
  }
  return discs;
}

/** Links every file under `from` into the same place under `to` (copies across file systems). */
async function linkTree(from, to) {
  await mkdir(to, { recursive: true });
  for (const entry of await readdir(from, { withFileTypes: true })) {
    const [source, target] = [path.join(from, entry.name), path.join(to, entry.name)];
    if (entry.isDirectory()) {
      await linkTree(source, target);
    } else if (entry.name !== "discs.tsv") {
      await link(source, target).catch((error) => {
        if (error.code !== "EXDEV") throw error;
        return copyFile(source, target);
      });
    }
  }
}

/**
 * Registers the hooks of a test file that drives one editor: before its tests,
 * a scratch folder, the synthetic discs, the editor and Chromium; after them,
 * all closed again, and a failure if the editor had to be killed. The answered
 * object's `work`, `discs`, `editor` and `browser` are set once `before` ran.
 * `environment(root)` may answer variables the editor gets on top of its own.
 */
export function useEditorSession({ environment = async () => ({}) } = {}) {
  const session = { work: undefined, discs: undefined, editor: undefined, browser: undefined };
  before(async () => {
    session.work = await scratch();
    session.discs = await makeTestDiscs(path.join(session.work.root, "discs"));
    session.editor = await startEditor(session.work.root, { env: await environment(session.work.root) });
    session.browser = await startBrowser(session.work.root);
  });
  after(async () => {
    await session.browser?.close();
    const ended = await session.editor?.stop();
    await session.work?.dispose();
    if (ended) assert.equal(ended.signal === "SIGKILL", false, "tarnwick had to be killed");
  });
  return session;
}

/**
 * A test file's scratch folder, images and browser, with editors it starts
 * (and may kill) on one home: `start(options)` starts one (startEditor's
 * options), `kill(editor)` ends it
 * with SIGKILL; every editor still running is stopped at the end.
 */
export function useKillableEditors() {
  const ctx = { work: undefined, discs: undefined, browser: undefined, editors: [] };
  before(async () => {
    ctx.work = await scratch();
    ctx.discs = await makeTestDiscs(path.join(ctx.work.root, "discs"));
    ctx.browser = await startBrowser(ctx.work.root);
  });
  after(async () => {
    await ctx.browser?.close();
    for (const editor of ctx.editors) await editor.stop();
    await ctx.work?.dispose();
  });
  ctx.start = async (options = {}) => {
    const editor = await startEditor(ctx.work.root, options);
    ctx.editors.push(editor);
    return editor;
  };
  ctx.kill = async (editor) => {
    process.kill(editor.pid, "SIGKILL");
    const ended = await editor.exited;
    assert.equal(ended.signal, "SIGKILL");
  };
  return ctx;
}

/**
 * Starts `tarnwick --headless` with HOME and the XDG folders inside `root`, so
 * settings and recent projects never touch the user's own; `env` adds to its
 * environment. Answers the page address it prints and a `stop` that ends it.
 */
export async function startEditor(root, { timeoutMs = 60000, env: extraEnv = {} } = {}) {
  const home = path.join(root, "home");
  const env = { ...process.env, ...extraEnv, HOME: home };
  for (const [name, sub] of [
    ["XDG_CONFIG_HOME", ".config"],
    ["XDG_DATA_HOME", ".local/share"],
    ["XDG_CACHE_HOME", ".cache"],
    ["XDG_STATE_HOME", ".local/state"],
  ]) {
    env[name] = path.join(home, sub);
    await mkdir(env[name], { recursive: true });
  }
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  // In a test, the editor starts its games through game-host.sh, which runs
  // the emulator program only while this file holds a game slot.
  if (env.TW_E2E_GAME_PASS && !extraEnv.TW_EMU_HOST) {
    env.TW_E2E_EMU_HOST = program("emu-host/program/tw-emu-host");
    env.TW_EMU_HOST = GAME_HOST;
  }

  const child = spawn(program("app/editor/tarnwick"), ["--headless"], { env, stdio: ["ignore", "pipe", "pipe"] });
  const stderr = [];
  child.stderr.on("data", (chunk) => stderr.push(chunk));
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));

  const address = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    const fail = (why) => {
      lines.close();
      reject(new Error(`${why}\n${Buffer.concat(stderr).toString()}`));
    };
    const timer = setTimeout(() => fail(`tarnwick printed no page address within ${timeoutMs} ms`), timeoutMs);
    lines.on("line", (line) => {
      if (!ADDRESS.test(line.trim())) return;
      clearTimeout(timer);
      lines.close();
      resolve(line.trim());
    });
    exited.then(({ code, signal }) => {
      clearTimeout(timer);
      fail(`tarnwick ended before printing its address (code ${code}, signal ${signal})`);
    });
  });

  const stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return exited;
    child.kill("SIGTERM");
    const late = setTimeout(() => child.kill("SIGKILL"), 60000);
    const result = await exited;
    clearTimeout(late);
    return result;
  };
  const editor = { address, home, pid: child.pid, exited, stop, stderr: () => Buffer.concat(stderr).toString() };
  liveEditors.add(editor);
  exited.then(() => liveEditors.delete(editor));
  return editor;
}

/**
 * Writes the published-bases tree for the synthetic USA image `usaBin` into
 * `folder`: answers the catalogue's path and the base package's folder.
 */
export async function makeTestBases(usaBin, folder) {
  const { stdout } = await run(program("app/test-tools/tw_make_test_bases"), [usaBin, folder]);
  const made = {};
  for (const line of stdout.split("\n")) {
    const [name, file] = line.split("\t");
    if (name && file) made[name] = file;
  }
  return made;
}

/**
 * Serves `folder` over HTTPS on 127.0.0.1 with a fresh self-signed certificate
 * written to `certFile`; `bytesPerSecond` slows every answer down. Answers the
 * base address and a `stop` that ends the server.
 */
export async function startFakeHttps(folder, certFile, { bytesPerSecond = 0, timeoutMs = 60000 } = {}) {
  const args = ["--root", folder, "--cert-out", certFile];
  if (bytesPerSecond > 0) args.push("--bytes-per-second", String(bytesPerSecond));
  // Its stdin stays open: the server also ends when that pipe closes, so it never outlives the tests.
  const child = spawn(program("app/test-tools/https/tw_fake_https"), args, { stdio: ["pipe", "pipe", "pipe"] });
  const stderr = [];
  child.stderr.on("data", (chunk) => stderr.push(chunk));
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  const url = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    const fail = (why) => {
      lines.close();
      reject(new Error(`${why}\n${Buffer.concat(stderr).toString()}`));
    };
    const timer = setTimeout(() => fail(`tw_fake_https printed no address within ${timeoutMs} ms`), timeoutMs);
    lines.once("line", (line) => {
      clearTimeout(timer);
      lines.close();
      resolve(line.trim());
    });
    exited.then(({ code, signal }) => {
      clearTimeout(timer);
      fail(`tw_fake_https ended before printing its address (code ${code}, signal ${signal})`);
    });
  });
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
    return exited;
  };
  return { url, stop };
}

/** Chromium with a fresh profile in `root`; no browser is ever downloaded. */
export async function startBrowser(root) {
  const profile = path.join(root, "chromium-profile");
  await mkdir(profile, { recursive: true });
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1280, height: 1000 },
    timeout: 60000,
  });
  // Every wait is for an event; a minute is far above any normal time, so
  // only a hang reaches it, however busy the machine is.
  context.setDefaultTimeout(60000);
  // An uncaught error on a page fails the test that was running (a page that
  // threw is often blank, and a blank page must not pass).
  const watch = (page) => page.on("pageerror", (error) => pageErrors.push(`${page.url().replace(/\?token=[^#]*/, "")}: ${error.stack ?? error.message}`));
  context.pages().forEach(watch);
  context.on("page", watch);
  liveBrowsers.add(context);
  context.on("close", () => liveBrowsers.delete(context));
  return context;
}

const pageErrors = [];

/** Fails with every uncaught page error since the last check, and forgets them. */
export function assertNoPageErrors() {
  const seen = pageErrors.splice(0);
  assert.deepEqual(seen, [], `uncaught errors on the page:\n${seen.join("\n")}`);
}

// Every test of a file that imports the harness ends the same way, passed or
// failed: a failed test's open pages photographed (failureShot), the game it
// started stopped and its game slot given back, and the page-error check.
afterEach(async (t) => {
  if (!t.passed) {
    const pages = [...liveBrowsers].flatMap((context) => context.pages()).filter((page) => page.url() !== "about:blank");
    const name = `${path.basename(process.argv[1] ?? "test", ".test.mjs")}-${t.name}`.replace(/[^A-Za-z0-9_-]+/g, "-").slice(0, 120);
    for (const [i, page] of pages.entries()) await failureShot(page, `${name}-failed${pages.length > 1 ? `-${i + 1}` : ""}`);
  }
  if (slotHolder) {
    await stopGames();
    giveBackGameSlot();
  }
  const refused = [];
  for (const editor of liveEditors) {
    const text = editor.stderr();
    if (text.indexOf(SLOTLESS_GAME, editor.stderrRead ?? 0) >= 0) refused.push(editor.address.replace(/\?.*/, ""));
    editor.stderrRead = text.length;
  }
  if (refused.length > 0) t.diagnostic(`${SLOTLESS_GAME} (${refused.join(", ")})`);
  assert.deepEqual(refused, [], `${SLOTLESS_GAME}: call playsGame() or holdGameSlot() (e2e/harness.mjs)`);
  assertNoPageErrors();
});

/** What game-host.sh says when it refuses a game. */
const SLOTLESS_GAME = "[e2e] a test started a game without holding a game slot";

/** The editors and browsers this test file started and has not ended. */
const liveEditors = new Set();
const liveBrowsers = new Set();

// ---- Games: no more at once than the machine can draw ----
//
// A game is the emulator program playing and the page drawing its pictures,
// 60 a second. Side by side with the other test files, more games than a
// slot per four cores starved the pages of their frames for more than a
// minute. Each test that starts a game first takes one of the machine's game
// slots (playsGame), and gives it back when it ends, the game stopped. A slot
// is an flock on a file in a folder named after the cores this process may
// run on, so it is shared by every test file (and every run) on those cores,
// however they were started. The editors of a test run their games through
// game-host.sh, which refuses to start one while the test holds no slot: a
// test that starts a game without asking for a slot fails, whatever started it.

/** How many games run at once: one per four cores, one at least (TW_E2E_GAMES overrides). */
export const GAME_SLOTS = Number(process.env.TW_E2E_GAMES) > 0 ? Math.floor(Number(process.env.TW_E2E_GAMES)) : Math.max(1, Math.floor(availableParallelism() / 4));

const GAME_HOST = path.join(path.dirname(new URL(import.meta.url).pathname), "game-host.sh");

function coresOfThisProcess() {
  try {
    const list = /^Cpus_allowed_list:\s*(\S+)/m.exec(readFileSync("/proc/self/status", "utf8"))?.[1];
    if (list) return list.replace(/[^0-9-]+/g, "_");
  } catch {}
  return "all";
}

const SLOT_FOLDER = path.join(tmpdir(), `tw-e2e-games-${coresOfThisProcess()}`);

// The file the game host looks for: it exists while this test file holds a
// slot. Named in the environment, it reaches the editors this file starts and
// the programs it runs that start their own (the page benchmarks).
if (!process.env.TW_E2E_GAME_PASS && /\.test\.mjs$/.test(process.argv[1] ?? "")) {
  process.env.TW_E2E_GAME_PASS = path.join(tmpdir(), `tw-e2e-game-pass-${process.pid}`);
  process.on("exit", () => rmSync(process.env.TW_E2E_GAME_PASS, { force: true }));
}
const ownsPass = () => process.env.TW_E2E_GAME_PASS === path.join(tmpdir(), `tw-e2e-game-pass-${process.pid}`);

/** The process holding this file's game slot: `flock` turned into `cat`, holding the lock until its input closes. */
let slotHolder = null;

/**
 * Every test of the suite (or file) this is called in holds a game slot while
 * it runs: it waits, before its body starts, until fewer than GAME_SLOTS
 * games run on this machine's cores. Call it in each file or describe block
 * whose tests start a game (the Play page's Start, inproc_start, a walk, a
 * story page run in the game, an agent's play_start, ...).
 */
export function playsGame() {
  beforeEach(holdGameSlot);
}

/**
 * Waits until this test holds a game slot; called first in a test that starts
 * a game in a file whose other tests don't (playsGame for whole files). The
 * slot is given back when the test ends, its games stopped.
 */
export async function holdGameSlot() {
  if (slotHolder) return;
  assert.ok(ownsPass(), "only a test file takes a game slot");
  await mkdir(SLOT_FOLDER, { recursive: true });
  // One waiter per slot; the first to hold its lock keeps it, the rest are ended.
  const waiters = [];
  const holder = await new Promise((resolve, reject) => {
    for (let k = 0; k < GAME_SLOTS; k++) {
      const waiter = spawn("flock", ["--no-fork", path.join(SLOT_FOLDER, `slot-${k}`), "sh", "-c", "echo held; exec cat"], {
        stdio: ["pipe", "pipe", "inherit"],
      });
      waiters.push(waiter);
      waiter.stdout.once("data", () => resolve(waiter));
      waiter.once("error", reject);
      waiter.once("exit", (code, signal) => reject(new Error(`flock ended (${code ?? signal}) before it held game slot ${k}`)));
    }
  });
  for (const waiter of waiters) {
    if (waiter === holder) continue;
    waiter.kill("SIGKILL");
    waiter.stdin.end();
  }
  holder.removeAllListeners("exit");
  // The slot never keeps the process alive: it ends with the process at the latest.
  holder.unref();
  holder.stdin.unref();
  holder.stdout.unref();
  writeFileSync(process.env.TW_E2E_GAME_PASS, `${process.pid}\n`);
  slotHolder = holder;
}

function giveBackGameSlot() {
  rmSync(process.env.TW_E2E_GAME_PASS, { force: true });
  slotHolder.stdin.end();
  slotHolder = null;
}

/**
 * Photographs a page as a failure's record, however busy the machine: a
 * page starved of frames (a game drawing beside it on a loaded machine) can
 * keep Playwright's screenshot, which waits for the page's fonts and a new
 * frame, past any limit, and the failure then left no picture. So each way
 * has a limit of its own: Playwright's screenshot (15 s), the DevTools
 * protocol's (30 s), and, while this test holds a game slot, the same again
 * once its games are stopped, which frees the machine for the page (the
 * picture is then named `-after-stop`). Where none gives a picture, a note
 * of why is written in its place.
 */
export async function failureShot(page, name) {
  await mkdir(screenshotDir(), { recursive: true });
  const file = (suffix) => path.join(screenshotDir(), `${name}${suffix}.png`);
  const tries = async (suffix) => {
    try {
      await page.screenshot({ path: file(suffix), fullPage: true, timeout: 15000 });
      return file(suffix);
    } catch {}
    let cdp;
    try {
      const shot = await within(30000, async () => {
        cdp = await page.context().newCDPSession(page);
        return cdp.send("Page.captureScreenshot", { format: "png" });
      });
      await writeFile(file(suffix), Buffer.from(shot.data, "base64"));
      return file(suffix);
    } catch (error) {
      return error;
    } finally {
      cdp?.detach().catch(() => {});
    }
  };
  let shot = await tries("");
  if (typeof shot !== "string" && slotHolder) {
    await stopGames();
    shot = await tries("-after-stop");
  }
  if (typeof shot === "string") return shot;
  await writeFile(path.join(screenshotDir(), `${name}.txt`), `No picture of ${page.url().replace(/\?token=[^#]*/, "")}: ${shot.message}\n`);
  return null;
}

/** What `body` resolves to, or a failure once `ms` have passed. */
function within(ms, body) {
  let timer;
  const late = new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`no answer within ${ms / 1000} s`)), ms)));
  return Promise.race([body(), late]).finally(() => clearTimeout(timer));
}

/** Stops the game of every editor this test file runs. */
async function stopGames() {
  for (const editor of liveEditors) await pageCall(editor.address, "inproc_stop").catch(() => {});
}

/**
 * Keeps every text the page's Notices region has shown, from the page's
 * first load on: a notice shown for a few seconds while a loaded machine
 * was still getting to the check is seen all the same (`noticeShown`).
 */
export async function recordNotices(page) {
  await page.addInitScript(() => {
    const seen = [];
    window.__twNoticesSeen = seen;
    const look = () => {
      const region = document.querySelector('[role="region"][aria-label="Notices"]');
      const text = region?.textContent ?? "";
      if (text && seen[seen.length - 1] !== text) seen.push(text);
    };
    const start = () => new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });
    if (document.body) start();
    else document.addEventListener("DOMContentLoaded", start);
  });
}

/** Waits, a minute at most, until a notice holding `text` has been shown (recordNotices first). */
export async function noticeShown(page, text) {
  await page.waitForFunction((t) => window.__twNoticesSeen.some((seen) => seen.includes(t)), text, { timeout: 60000 });
}

/** Waits until the notices showing have risen in full, for a picture of them. */
export async function noticesRisen(page) {
  await page.locator('[role="region"][aria-label="Notices"]').evaluate((el) => Promise.all(el.getAnimations({ subtree: true }).map((a) => a.finished)));
}

/**
 * Watches the page's command calls, and holds those of the given commands
 * until `releaseCalls` runs. The opening page creates the project 450 ms after
 * a matching open finishes and leaves; holding `project_create` keeps the
 * finished open in view.
 */
export async function watchCalls(page, held = []) {
  await page.addInitScript((names) => {
    const send = WebSocket.prototype.send;
    const hold = new Set(names);
    const queue = [];
    const sent = new Map();
    const settled = [];
    const heldNames = [];
    const asked = [];
    const calls = [];
    const events = [];
    const sockets = new Set();
    WebSocket.prototype.send = function (data) {
      if (!this.__twWatched) {
        this.__twWatched = true;
        sockets.add(this);
        this.addEventListener("message", (event) => {
          if (typeof event.data !== "string") return;
          const reply = JSON.parse(event.data);
          if (reply.type === "event") events.push(reply.event);
          if ((reply.type === "resolve" || reply.type === "reject") && sent.has(reply.id)) {
            settled.push({ cmd: sent.get(reply.id), ok: reply.type === "resolve", error: reply.error ?? null });
          }
        });
      }
      if (typeof data === "string") {
        let call = null;
        try {
          call = JSON.parse(data);
        } catch {
          // Not JSON: not a call.
        }
        if (call && call.type === "call") {
          sent.set(call.id, call.cmd);
          asked.push(call.cmd);
          calls.push({ cmd: call.cmd, args: call.args ?? {} });
          if (hold.has(call.cmd)) {
            heldNames.push(call.cmd);
            queue.push([this, data]);
            return;
          }
        }
      }
      return send.call(this, data);
    };
    window.__tw = {
      held: () => [...heldNames],
      /** How many calls of `cmd` the page has sent, binary replies included. */
      asked: (cmd) => asked.filter((c) => c === cmd).length,
      settled: (cmd) => settled.filter((s) => s.cmd === cmd),
      /** How many back-end events named `name` the page has received since its first call. */
      events: (name) => events.filter((e) => e === name).length,
      /** The arguments of every call of `cmd` the page has sent, in order. */
      calls: (cmd) => calls.filter((c) => c.cmd === cmd).map((c) => c.args),
      release: () => {
        hold.clear();
        for (const [socket, data] of queue.splice(0)) send.call(socket, data);
      },
      /** Holds the calls of `cmd` from now on, until `unhold` or `release`. */
      hold: (cmd) => void hold.add(cmd),
      /** Stops holding `cmd`: its calls held on a socket that is gone are forgotten, the rest are sent. */
      unhold: (cmd) => {
        hold.delete(cmd);
        const left = [];
        for (const [socket, data] of queue.splice(0)) {
          if (JSON.parse(data).cmd !== cmd) left.push([socket, data]);
          else if (socket.readyState === WebSocket.OPEN) send.call(socket, data);
        }
        queue.push(...left);
      },
      /** Delivers a back-end event to the page on its open sockets, as the editor sends one; answers on how many. */
      hear: (event, payload) => {
        let n = 0;
        for (const socket of sockets) {
          if (socket.readyState !== WebSocket.OPEN) continue;
          socket.dispatchEvent(new MessageEvent("message", { data: JSON.stringify({ type: "event", event, payload }) }));
          n++;
        }
        return n;
      },
      /** Closes the page's open sockets, as the editor does when it drops a connection; answers how many. */
      drop: () => {
        let n = 0;
        for (const socket of sockets) {
          if (socket.readyState !== WebSocket.OPEN) continue;
          socket.close();
          n++;
        }
        return n;
      },
    };
  }, held);
}

/** Picks the World editor's Height brush in its Set mode with a value and a radius. */
export async function setHeightBrush(page, value, radius) {
  await page.locator(".we-canvas").focus();
  await page.keyboard.press("h");
  const bar = page.getByRole("group", { name: "Height brush" });
  await bar.getByRole("radio", { name: "Set" }).click();
  await bar.getByRole("spinbutton", { name: "Value" }).fill(String(value));
  await bar.getByRole("spinbutton", { name: "Radius" }).fill(String(radius));
}

/**
 * The page point of a World editor map pixel (x, y) in the map's own 660 by 680
 * pixels (`box` the canvas's bounding box): the map is drawn scaled to fit its room.
 */
export function onMap(box, x, y) {
  const k = box.width / 660;
  return [box.x + x * k, box.y + y * k];
}

/** The chunk's World editor, reached from the World map's chunk inspector, with its map drawn. */
export async function editChunk(page, chunk) {
  await page.goto(`${page.url().split("#")[0]}#/p/world?chunk=${chunk}`);
  await page.reload();
  await page.getByRole("complementary", { name: "Chunk inspector" }).getByRole("heading", { name: `chunk ${chunk}` }).waitFor({ timeout: 60000 });
  await page.getByRole("button", { name: "Edit chunk" }).click();
  await waitRoute(page, "/p/world/edit");
  await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: 60000 });
}

/** Sets the viewport and waits until the page has been laid out and drawn at that size. */
export async function resizeTo(page, width, height) {
  await page.setViewportSize({ width, height });
  await page.waitForFunction(([w, h]) => window.innerWidth === w && window.innerHeight === h, [width, height]);
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

/** Waits until the page has sent (and held) a call of `cmd`. */
export async function waitForHeld(page, cmd) {
  await page.waitForFunction((name) => window.__tw.held().includes(name), cmd);
}

/** Waits, a minute at most, until more than `seen` calls of `cmd` were answered with success. */
export async function waitForSuccesses(page, cmd, seen) {
  await page.waitForFunction(([name, n]) => window.__tw.settled(name).filter((s) => s.ok).length > n, [cmd, seen], { timeout: 60000 });
}

/** Waits until a call of `cmd` was answered; gives the first answer {ok, error}. */
export async function waitForAnswer(page, cmd) {
  const handle = await page.waitForFunction((name) => window.__tw.settled(name)[0] ?? null, cmd);
  return handle.jsonValue();
}

export async function screenshot(page, name) {
  await mkdir(screenshotDir(), { recursive: true });
  const file = path.join(screenshotDir(), `${name}.png`);
  await page.screenshot({ path: file, fullPage: true });
  return file;
}

/**
 * Photographs an element (a 3D view's canvas) and answers, for each pixel
 * row, the share of its pixels more than 8 off `background` on some channel.
 * The element's outer 4 pixels are left out, and so is a box of
 * `skip.width` by `skip.height` pixels at its top right (a view's
 * statistics). Read by PIL, not by the browser that drew them.
 */
export async function offBackgroundRows(locator, name, background, skip = { width: 0, height: 0 }) {
  await mkdir(screenshotDir(), { recursive: true });
  const file = path.join(screenshotDir(), `${name}.png`);
  await locator.screenshot({ path: file });
  const script = [
    "import sys, json",
    "from PIL import Image",
    "bg, skip = json.loads(sys.argv[2]), json.loads(sys.argv[3])",
    "im = Image.open(sys.argv[1]).convert('RGB')",
    "im = im.crop((4, 4, im.size[0] - 4, im.size[1] - 4))",
    "w, h = im.size",
    "px = im.load()",
    "def share(y):",
    "    xs = range(max(1, w - skip['width'])) if y < skip['height'] else range(w)",
    "    return sum(1 for x in xs if any(abs(px[x, y][j] - bg[j]) > 8 for j in range(3))) / len(xs)",
    "print(json.dumps([share(y) for y in range(h)]))",
  ].join("\n");
  const { stdout } = await run("/usr/bin/python3", ["-c", script, file, JSON.stringify(background), JSON.stringify(skip)]);
  return JSON.parse(stdout);
}

/**
 * Compares an element's photograph (saved as `name`) with a stored picture in
 * app/ui/testdata: both are scaled to 160 by 112 and greyed, and the mean
 * difference per pixel (0 to 255) is answered. Read by PIL. A missing
 * reference is written from this run and answered as -1.
 */
export async function differenceFrom(locator, name, reference) {
  await mkdir(screenshotDir(), { recursive: true });
  const file = path.join(screenshotDir(), `${name}.png`);
  await locator.screenshot({ path: file });
  const script = [
    "import sys, os, shutil",
    "from PIL import Image, ImageChops, ImageStat",
    "shot, ref = sys.argv[1], sys.argv[2]",
    "if not os.path.exists(ref):",
    "    shutil.copyfile(shot, ref); print(-1); sys.exit(0)",
    "a = Image.open(shot).convert('L').resize((160, 112))",
    "b = Image.open(ref).convert('L').resize((160, 112))",
    "print(ImageStat.Stat(ImageChops.difference(a, b)).mean[0])",
  ].join("\n");
  const ref = path.join(path.dirname(new URL(import.meta.url).pathname), "..", "testdata", reference);
  const { stdout } = await run("/usr/bin/python3", ["-c", script, file, ref]);
  return Number(stdout.trim());
}

/** A fresh page watching `held` calls; the state it ends in is saved as a screenshot named after the test, and so is a failure. */
export async function withPage(session, name, held, body) {
  const page = await session.browser.newPage();
  await watchCalls(page, held);
  try {
    await body(page);
    await screenshot(page, name);
    assertNoPageErrors();
  } catch (error) {
    await failureShot(page, `${name}-failed`).catch(() => {});
    throw error;
  } finally {
    await page.close();
  }
}

/** /welcome: the picker has no window headless, so the page asks for a typed path. */
export async function openFromWelcome(session, page, cue) {
  await page.goto(`${session.editor.address}#/welcome`);
  await page.getByRole("heading", { name: "No disc open" }).waitFor();
  await page.getByRole("button", { name: /^Open disc image/ }).click();
  await page.getByLabel("Type the path of a disc image").fill(cue);
  await page.getByRole("button", { name: "Open", exact: true }).click();
}

/** Calls a command from the page over its own socket; resolves {ok, value|error}, or {ok, bytes} for a binary reply. */
export function callInPage(page, cmd, args = {}, raw = null) {
  return page.evaluate(
    ([cmd, args, raw]) =>
      new Promise((resolve) => {
        const q = new URLSearchParams(location.search);
        const ws = new WebSocket(`ws://${location.host}/ipc?token=${q.get("token")}&label=main`);
        ws.binaryType = "arraybuffer";
        ws.onopen = () => {
          if (raw) {
            const head = new TextEncoder().encode(JSON.stringify({ type: "call", id: 1, cmd, headers: raw.headers }));
            const msg = new Uint8Array(5 + head.length + raw.bytes.length);
            msg[0] = 1;
            new DataView(msg.buffer).setUint32(1, head.length, true);
            msg.set(head, 5);
            msg.set(raw.bytes, 5 + head.length);
            ws.send(msg);
          } else ws.send(JSON.stringify({ type: "call", id: 1, cmd, args }));
        };
        ws.onmessage = (e) => {
          if (typeof e.data !== "string") {
            // A binary reply: kind 2, the call id (u32 LE), then the bytes.
            const frame = new Uint8Array(e.data);
            if (frame[0] !== 2 || new DataView(e.data).getUint32(1, true) !== 1) return;
            ws.close();
            resolve({ ok: true, bytes: Array.from(frame.subarray(5)) });
            return;
          }
          const m = JSON.parse(e.data);
          if (m.id !== 1) return;
          ws.close();
          resolve(m.type === "resolve" ? { ok: true, value: m.value } : { ok: false, error: m.error });
        };
      }),
    [cmd, args, raw],
  );
}

/**
 * Asks `inproc_status` every 50 ms until `done(status)` holds and answers
 * that status; fails after `limitMs` (a minute unless given).
 */
export async function untilStatus(page, done, what, limitMs = 60000) {
  const until = Date.now() + limitMs;
  for (;;) {
    const s = await callOk(page, "inproc_status");
    if (done(s)) return s;
    assert.ok(Date.now() < until, `${what} within ${limitMs / 1000} s; the status: ${JSON.stringify(s)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** Calls a command like callInPage and resolves its value; a refusal fails the test with the command's error. */
export async function callOk(page, cmd, args) {
  const answer = await callInPage(page, cmd, args);
  assert.ok(answer.ok, `${cmd} failed: ${JSON.stringify(answer.error)}`);
  return answer.value;
}

/**
 * A folder holding an `xdg-open` that fails the way it does with no desktop
 * session ("no method available", status 3): put first on PATH, the editor
 * meets a machine where no file manager can be started, wherever it runs.
 */
export async function noFileManager(root) {
  const bin = path.join(root, "no-file-manager");
  await mkdir(bin, { recursive: true });
  const opener = path.join(bin, "xdg-open");
  await writeFile(opener, '#!/bin/sh\necho "xdg-open: no method available for opening \'$1\'" >&2\nexit 3\n', { mode: 0o755 });
  return bin;
}

/** Waits until the route (the hash without its query) is `want`. */
export async function waitRoute(page, want) {
  await page.waitForFunction((w) => location.hash.replace(/^#/, "").split("?")[0] === w, want, { timeout: 60000 });
}

/**
 * From the World editor to the side bar's `away` page (at `route`) and back
 * with the browser's Back; waits until the editor has drawn its map again
 * and its Undo offers the step `label`.
 */
export async function awayAndBack(page, away, route, label) {
  await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: away, exact: true }).click();
  await waitRoute(page, route);
  await page.locator("main").first().waitFor({ timeout: 60000 });
  await page.goBack();
  await waitRoute(page, "/p/world/edit");
  await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: 60000 });
  await undoOffers(page, label);
}

/** Waits (a minute at most) until the World editor's Undo is on and its tip names the step it takes back. */
export function undoOffers(page, label) {
  return page.waitForFunction(
    (want) => {
      const b = [...document.querySelectorAll("button")].find((e) => e.textContent?.startsWith("Undo"));
      return b !== undefined && !b.disabled && b.title.endsWith(`: ${want}`);
    },
    label,
    { timeout: 60000 },
  );
}

/** Checks that the element is whole inside a window of this size, once its animations are over. */
export async function inWindow(page, locator, width, height) {
  await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished.catch(() => null))));
  const box = await locator.boundingBox();
  assert.ok(box && box.x >= 0 && box.y >= 0 && box.x + box.width <= width && box.y + box.height <= height, `out of the window at ${width}×${height}: ${JSON.stringify(box)}`);
}

/** The three window sizes a page is looked at in: small laptop, old monitor, common laptop. */
export const SCREENS = [
  [800, 600],
  [1024, 768],
  [1280, 800],
];

/**
 * In the page: how the text of `el` is cut, or null when a person sees all
 * of it: it fits its own box (no ellipsis, nothing spilling, by a fraction
 * of a pixel either: `overrun` is layout-faults' `textOverrun`) and lies
 * inside every box above it that clips (a title giving the full text on
 * hover doesn't count).
 */
function cutInPage(el, overrun) {
  const r = el.getBoundingClientRect();
  const own = overrun(el);
  if (own) return `${own.text} px of text in ${own.room}`;
  if (el.scrollWidth - el.clientWidth > 1) return `${el.scrollWidth} px of content in ${el.clientWidth}`;
  for (let e = el; e && e !== document.documentElement; e = e.parentElement) {
    const s = getComputedStyle(e);
    if (e !== el && s.overflowX === "visible" && s.overflowY === "visible") continue;
    const b = e.getBoundingClientRect();
    if (e !== el && (r.left < b.left - 1 || r.right > b.right + 1 || r.top < b.top - 1 || r.bottom > b.bottom + 1)) return `cut by ${e.tagName.toLowerCase()}.${[...e.classList].join(".")}`;
    if (s.textOverflow === "ellipsis" && e !== el && overrun(e)) return `ellipsised by ${e.tagName.toLowerCase()}.${[...e.classList].join(".")}`;
  }
  if (r.left < 0 || r.top < 0 || r.right > window.innerWidth || r.bottom > window.innerHeight) return "outside the window";
  return null;
}
const CUT_IN_PAGE = [cutInPage.toString(), TEXT_OVERRUN];

/** How the text of the element `locator` is cut, or null when a person sees all of it (`cutInPage`). */
export function textCut(locator) {
  return locator.evaluate((el, [cut, overrun]) => {
    const made = (source) => new Function(`return (${source})`)();
    return made(cut)(el, made(overrun));
  }, CUT_IN_PAGE);
}

/**
 * The elements `locator` finds whose text is wider than their own box, by a
 * fraction of a pixel too (layout-faults' `textOverrun`), each [its text,
 * how]; wherever they are scrolled to.
 */
export function textsTooWide(locator) {
  return locator.evaluateAll((all, source) => {
    const overrun = new Function(`return (${source})`)();
    return all.flatMap((el) => {
      const o = overrun(el);
      return o ? [[el.textContent.trim(), `${o.text} px of text in ${o.room}`]] : [];
    });
  }, TEXT_OVERRUN);
}

/**
 * Photographs the page at each width (or [width, height], 860 high by
 * default) as `{name}-{width}`, and fails when the page, the workspace or one
 * of the `panels` (selectors) scrolls sideways.
 */
export async function walkAtWidths(page, name, panels, widths = [1024, 1280]) {
  for (const size of widths) {
    const [width, height] = Array.isArray(size) ? size : [size, 860];
    await resizeTo(page, width, height);
    const sideways = await page.evaluate(
      (selectors) =>
        [document.documentElement, document.querySelector(".workspace-main"), ...document.querySelectorAll(selectors.join(", ") || ":not(*)")]
          .filter(Boolean)
          .filter((el) => el.scrollWidth - el.clientWidth > 1)
          .map((el) => el.className || el.tagName),
      panels,
    );
    assert.deepEqual(sideways, [], `${name} scrolls sideways at ${width} px`);
    await screenshot(page, `${name}-${width}`);
  }
}

/**
 * Drags a column's edge (`grip`, in the header cell `header`) `dx` pixels to
 * the right with the mouse; gives the header's width before and after, and
 * whether the page was marked resizing during the drag and after the release.
 */
export async function dragColumnEdge(page, header, grip, dx) {
  const before = (await header.boundingBox()).width;
  await header.hover();
  const box = await grip.boundingBox();
  const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx, y, { steps: 5 });
  const during = await page.evaluate(() => document.body.classList.contains("is-resizing"));
  await page.mouse.up();
  const after = (await header.boundingBox()).width;
  const left = await page.evaluate(() => document.body.classList.contains("is-resizing"));
  return { before, after, during, left };
}

/** Calls an editor command over the page's own socket; resolves {ok, value|error}. */
export function pageCall(address, cmd, args = {}) {
  const page = new URL(address);
  // The page server takes only its own origin; Node's WebSocket accepts headers besides the standard's.
  const socket = new WebSocket(
    `ws://${page.host}/ipc?token=${page.searchParams.get("token")}&label=${page.searchParams.get("label") ?? "main"}`,
    { headers: { Origin: page.origin } },
  );
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      socket.close();
      reject(new Error(`${cmd}: no answer within a minute`));
    }, 60000);
    socket.onerror = () => {
      clearTimeout(timer);
      reject(new Error(`${cmd}: the page socket failed`));
    };
    socket.onopen = () => socket.send(JSON.stringify({ type: "call", id: 1, cmd, args }));
    socket.onmessage = (event) => {
      if (typeof event.data !== "string") return;
      const m = JSON.parse(event.data);
      if (m.id !== 1) return;
      clearTimeout(timer);
      socket.close();
      resolve(m.type === "resolve" ? { ok: true, value: m.value } : { ok: false, error: m.error });
    };
  });
}
