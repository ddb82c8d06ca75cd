#!/usr/bin/env bash
# Runs every test, as `make test` does, overlapping the steps that don't
# need each other's cores:
#   1. the packages and Node modules (one at a time: they install);
#   2. the editor's build, while the pages' Vitest tests run beside it; on
#      eight cores or more the programs the browser and agent tests drive
#      are built first, those tests start, and the rest of the build runs
#      niced beside them;
#   3. the unit tests, while the fuzz build (clang) compiles and runs beside
#      them, niced, and the agent server's MCP tests: most unit tests spend
#      their time waiting for a program or a page, so their cores are free;
#   4. on fewer than eight cores the browser tests, after the unit tests,
#      where the two would only share the same cores.
# A step that runs beside another writes to its own log
# (build/test-logs/<step>.log), shown whole when it fails and by its last
# lines when it passes. The run fails when any step failed, naming them.
#   tools/test-all.sh
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="$(nproc)"
# The fuzz runs are bounded by time, not by work: eight at least run side by
# side, so a machine with few cores spends seconds, not minutes, on them.
fuzz_jobs=$((jobs >= 8 ? jobs : 8))
logs="$root/build/test-logs"
failed=()

step() { printf '\n== %s\n' "$*"; }

# side [--niced] <name> <command...>: runs the command in the background
# (niced: at a lower priority), its output in its own log; `finish <name>`
# waits for it and reports.
declare -A side_pid=()
side() {
  local niceness=0
  if [ "$1" = --niced ]; then
    niceness=10
    shift
  fi
  local name="$1"
  shift
  step "$name (beside the next steps; log: build/test-logs/$name.log)"
  nice -n "$niceness" "$@" >"$logs/$name.log" 2>&1 &
  side_pid[$name]=$!
}
finish() {
  local name="$1" status=0
  wait "${side_pid[$name]}" || status=$?
  if [ "$status" -eq 0 ]; then
    step "$name passed; its last lines:"
    tail -n 12 "$logs/$name.log"
  else
    step "$name FAILED (exit $status); its log:"
    cat "$logs/$name.log"
    failed+=("$name")
  fi
}
run() {
  local name="$1"
  shift
  step "$name"
  "$@" || failed+=("$name")
}

step "packages and Node modules"
bash tools/deps.sh || exit 1
bash tools/ui-build.sh install || exit 1
bash tools/mcp-node-tests.sh install || exit 1
rm -rf "$logs"
mkdir -p "$logs"

side --niced pages-vitest bash tools/ui-build.sh test

# The programs the browser and agent tests drive.
driven=(tarnwick tw-emu-host tw-remaster tw_make_test_discs tw_make_test_bases tw_fake_https tw_make_render_fixture tw_door_reach_table tw_fake_redux)
build_failed() {
  # Nothing else can run without the build; the other steps' results still count.
  local name
  for name in "${!side_pid[@]}"; do finish "$name"; done
  echo "the build failed; steps that failed: build ${failed[*]}" >&2
  exit 1
}

step "the editor's build"
{ bash tools/ui-build.sh build && cmake --preset default >/dev/null; } || build_failed
if [ "$jobs" -ge 8 ]; then
  # On eight cores or more the browser and agent tests start as soon as
  # their programs are built, and the rest of the build (the test programs
  # and benchmarks) runs niced beside them: the browser tests spend most of
  # their time waiting for pages, and were the run's last minutes when they
  # started after the whole build.
  cmake --build --preset default -j "$jobs" --target "${driven[@]}" || build_failed
  side browser-tests bash tools/e2e.sh build/default
  side mcp-tests bash tools/mcp-node-tests.sh build/default
  step "the rest of the build (niced, beside the browser tests)"
  nice -n 10 cmake --build --preset default -j "$jobs" || build_failed
else
  cmake --build --preset default -j "$jobs" || build_failed
  side mcp-tests bash tools/mcp-node-tests.sh build/default
fi

side --niced fuzz bash -c "cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j $jobs --target fuzz_all && ctest --preset fuzz -j $fuzz_jobs -L fuzz"

run unit-tests ctest --preset default -j "$jobs"
finish pages-vitest
if [ "$jobs" -ge 8 ]; then
  finish browser-tests
else
  run browser-tests bash tools/e2e.sh build/default
fi
finish mcp-tests
finish fuzz

if [ "${#failed[@]}" -gt 0 ]; then
  echo "steps that failed: ${failed[*]}" >&2
  exit 1
fi
step "every test passed"
