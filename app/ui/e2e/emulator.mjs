// What the emulator tests share: a BIOS dump, the stand-in emulator program
// and starting it by hand as a user would start the emulator, and waiting for
// a process to end.

import { spawn } from "node:child_process";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { buildDir } from "./harness.mjs";

const MINUTE = 60000;

/** A 512 KiB dump whose version text ends in the region letter. */
export function biosDump(letter) {
  const bytes = Buffer.alloc(524288, 0xaa);
  const text = `System ROM Version 4.1 12/16/97 ${letter}`;
  bytes.write(text, 0x1000, "latin1");
  bytes[0x1000 + text.length] = 0;
  return bytes;
}

/** The stand-in emulator program of the build folder. */
export function fakeReduxProgram() {
  return path.join(buildDir(), "app/editor/redux/testing/tw_fake_redux");
}

/**
 * Starts the stand-in emulator program by hand in `profile` on `port`, with
 * `iso` as its disc and `bios`, as a user would start the emulator; `files`
 * (name → text) are written to the profile first. Answers the child, its
 * output so far, and `waitForOutput(pattern)`, which resolves once its output
 * matches (a minute at most).
 */
export async function startStandIn({ profile, iso, bios, port, files = {} }) {
  await mkdir(profile, { recursive: true });
  for (const [name, text] of Object.entries(files)) await writeFile(path.join(profile, name), text);
  const script = path.join(profile, "tarnwick-redux.lua");
  await writeFile(script, "-- the script\n");
  const child = spawn(
    fakeReduxProgram(),
    ["-portable", profile, "-iso", iso, "-bios", bios, "-memcard1", "a", "-memcard2", "b",
     "-logfile", path.join(profile, "redux.log"), "-dofile", script, "-webserver", "-webserver-port", String(port)],
    { cwd: profile, stdio: ["ignore", "pipe", "inherit"] },
  );
  let text = "";
  const waiters = new Set();
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (chunk) => {
    text += chunk;
    for (const waiter of waiters) waiter();
  });
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  const waitForOutput = (pattern) =>
    new Promise((resolve, reject) => {
      const check = () => {
        const found = text.match(pattern);
        if (!found) return;
        waiters.delete(check);
        clearTimeout(timer);
        resolve(found);
      };
      const timer = setTimeout(() => {
        waiters.delete(check);
        reject(new Error(`the stand-in emulator never wrote ${pattern}; it wrote:\n${text}`));
      }, MINUTE);
      waiters.add(check);
      exited.then(({ code, signal }) => {
        if (!waiters.has(check)) return;
        waiters.delete(check);
        clearTimeout(timer);
        reject(new Error(`the stand-in emulator ended (${code ?? signal}) without writing ${pattern}:\n${text}`));
      });
      check();
    });
  // It says so once it listens.
  await waitForOutput(/^fake redux serve on port \d+$/m);
  return { child, output: () => text, waitForOutput };
}

/** Resolves once no process has the id `pid`; fails after a minute. */
export function waitForProcessGone(pid) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const look = () => {
      try {
        process.kill(pid, 0);
      } catch (error) {
        if (error.code === "ESRCH") return resolve();
        return reject(error);
      }
      if (Date.now() - started > MINUTE) return reject(new Error(`process ${pid} still runs after a minute`));
      setTimeout(look, 50);
    };
    look();
  });
}
