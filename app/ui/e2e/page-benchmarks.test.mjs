// Every page benchmark in bench/ run once in its smoke mode (TW_BENCH_SMOKE=1:
// a few rounds, its checks kept, its figures printed), each as its own
// program as `make bench` runs it, so a benchmark that breaks turns the
// browser tests red under its own name. The figures are printed, not judged:
// speed is judged by `make bench`.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readdirSync } from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { playsGame } from "./harness.mjs";

const ui = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
// frames.mjs holds what the benchmarks share; it measures nothing itself.
const benchmarks = readdirSync(path.join(ui, "bench"))
  .filter((name) => name.endsWith(".mjs") && name !== "frames.mjs")
  .sort();

/** Runs one benchmark to its end; its exit status and everything it printed. */
function runBenchmark(name) {
  // A benchmark is a plain program: without the test runner's context it
  // prints its figures as text rather than to the runner.
  const env = { ...process.env, TW_BENCH_SMOKE: "1" };
  delete env.NODE_TEST_CONTEXT;
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join("bench", name)], {
      cwd: ui,
      env,
      stdio: ["ignore", "pipe", "pipe"],
    });
    let output = "";
    child.stdout.on("data", (b) => (output += b));
    child.stderr.on("data", (b) => (output += b));
    child.on("error", reject);
    child.on("close", (status, signal) => resolve({ status, signal, output }));
  });
}

// Benchmarks that play the game and draw it run here: each holds a game slot.
playsGame();

describe("the page benchmarks in their smoke mode", () => {
  test("there are benchmarks to run", () => {
    assert.ok(benchmarks.includes("world_edit_frames.mjs"), `bench/ holds ${benchmarks.join(", ")}`);
  });
  for (const name of benchmarks) {
    // Each waits a minute at most for any one event; several such waits fit.
    test(`bench/${name} runs to its end`, { timeout: 10 * 60000 }, async () => {
      const { status, signal, output } = await runBenchmark(name);
      const figures = output
        .split("\n")
        .filter((line) => line && !/^(TAP version|1\.\.|#)/.test(line))
        .join("\n");
      assert.equal(status, 0, `bench/${name} failed (${signal ?? `exit ${status}`}):\n${output}`);
      console.log(`bench/${name}:\n${figures}`);
    });
  }
});
