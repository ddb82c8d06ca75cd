#!/usr/bin/env bash
# Runs every test (`make test`): the unit tests, the pages' tests, the browser
# tests, the MCP clients and the fuzz targets.
# The fuzz targets need a second build of the tree, with sanitizers. It runs
# beside the other tests at the lowest priority, so it takes only the
# processor time they leave while they wait on pages, programs and sockets;
# the fuzz targets run once it is done and every other test has passed.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

make --no-print-directory build
cmake --preset fuzz >/dev/null
log=build/fuzz/build.log
# A job of its own process group (so a failing step ends the whole build
# with it) in this session: a new session would be scheduled as a group of
# its own, beside the tests rather than behind them.
set -m
nice -n 19 cmake --build --preset fuzz -j "$jobs" --target fuzz_all >"$log" 2>&1 &
fuzz_build=$!
set +m
trap 'kill -- "-$fuzz_build" 2>/dev/null || true' EXIT

make --no-print-directory test-unit test-ui test-e2e test-mcp

if ! wait "$fuzz_build"; then
  tail -n 100 "$log" >&2
  echo "the fuzz build failed; its whole output is in $log" >&2
  exit 1
fi
trap - EXIT
ctest --preset fuzz -j "$jobs" -L fuzz
