// The page token handed to `tarnwick --headless` in TW_PAGE_TOKEN is the
// editor's secret alone: the page address uses it, but neither a program the
// editor starts nor the editor's own /proc/PID/environ shows it.

import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { chmod, mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { pageCall, scratch, startEditor } from "./harness.mjs";


describe("the page token", () => {
  let work;
  let editor;
  const token = randomBytes(16).toString("hex");

  before(async () => {
    work = await scratch();
    // The folder opener the editor starts is a script that writes down the
    // environment it was given.
    const bin = path.join(work.root, "bin");
    await mkdir(bin, { recursive: true });
    const opener = path.join(bin, "xdg-open");
    await writeFile(opener, '#!/bin/sh\ntr "\\000" "\\n" < /proc/$$/environ > "$TW_TEST_OPENER_ENV"\n');
    await chmod(opener, 0o755);
    editor = await startEditor(work.root, {
      env: {
        TW_PAGE_TOKEN: token,
        TW_TEST_OPENER_ENV: path.join(work.root, "opener-env.txt"),
        PATH: `${bin}:${process.env.PATH}`,
      },
    });
  });
  after(async () => {
    const ended = await editor?.stop();
    await work?.dispose();
    if (ended) assert.equal(ended.signal === "SIGKILL", false, "tarnwick had to be killed");
  });

  test("serves the page on it, and leaves it in no environment anyone can read", async () => {
    assert.equal(new URL(editor.address).searchParams.get("token"), token);

    const own = await readFile(`/proc/${editor.pid}/environ`, "latin1");
    assert.ok(own.includes("TW_TEST_OPENER_ENV="), "the editor's environment was read");
    assert.equal(own.includes(token), false, "the editor's /proc/PID/environ shows the token");

    const shown = await pageCall(editor.address, "files_reveal", { path: work.root });
    assert.ok(shown.ok, JSON.stringify(shown.error));
    const child = await readFile(path.join(work.root, "opener-env.txt"), "latin1");
    assert.ok(child.includes("TW_TEST_OPENER_ENV="), "the opener's environment was written");
    assert.equal(child.includes(token), false, "a program the editor started inherited the token");
    assert.equal(child.includes("TW_PAGE_TOKEN"), false, "a program the editor started has TW_PAGE_TOKEN");
  });
});
