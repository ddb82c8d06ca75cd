// The protocol's conformance suite against a headless editor's agent server.
// The scenarios that need the suite's own tools, resources, prompts or
// completions are listed in conformance-baseline.yml; the suite fails on any
// other failure and on a listed scenario that passes.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import path from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";
import { scratch, startAgentEditor } from "./editor.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const SUITE = path.join(here, "node_modules", "@modelcontextprotocol", "conformance", "dist", "index.js");
const BASELINE = path.join(here, "conformance-baseline.yml");

let work;
let server;

before(async () => {
  work = await scratch();
  server = await startAgentEditor(work.root);
});

after(async () => {
  const ended = await server?.editor.stop();
  await work?.dispose();
  if (ended) assert.notEqual(ended.signal, "SIGKILL", "tarnwick had to be killed");
});

test("the conformance suite passes all but the listed scenarios", async () => {
  const out = path.join(work.root, "conformance");
  const args = [SUITE, "server", "--url", server.url.href, "--expected-failures", BASELINE, "-o", out];
  const { code, output } = await new Promise((resolve) => {
    execFile(process.execPath, args, { timeout: 120000, maxBuffer: 16 << 20 }, (error, stdout, stderr) =>
      resolve({ code: error ? (error.code ?? error.signal) : 0, output: stdout + stderr }),
    );
  });
  const summary = output.slice(output.indexOf("=== SUMMARY ==="));
  assert.equal(code, 0, summary);
  for (const name of [
    "server-initialize",
    "ping",
    "logging-set-level",
    "tools-list",
    "resources-list",
    "prompts-list",
    "server-sse-multiple-streams",
    "dns-rebinding-protection",
  ]) {
    assert.match(summary, new RegExp(`✓ ${name}: [1-9]\\d* passed, 0 failed`), name);
  }
});
