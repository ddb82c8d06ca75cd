#!/usr/bin/env bash
# Runs the end-to-end page tests: Debian's Chromium, driven by playwright-core,
# against `tarnwick --headless` from a build folder.
#   tools/e2e.sh [build-dir]     (default build/default)
# Screenshots land in <build-dir>/e2e-screenshots/.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/default}" && pwd)"

for f in app/editor/tarnwick emu-host/program/tw-emu-host app/test-tools/tw_make_test_discs app/test-tools/tw_make_test_bases app/test-tools/https/tw_fake_https app/test-tools/tw_make_render_fixture app/test-tools/tw_door_reach_table app/editor/redux/testing/tw_fake_redux; do
  if [ ! -x "$build/$f" ]; then
    echo "$build/$f is missing: build the tree first" >&2
    exit 1
  fi
done
chromium="${TW_CHROMIUM:-/usr/bin/chromium}"
if [ ! -x "$chromium" ]; then
  echo "$chromium is missing: run tools/deps.sh" >&2
  exit 1
fi

bash "$root/tools/ui-build.sh" install
# The agents test calls the editor with the MCP SDK of the agent server's Node tests.
bash "$root/tools/mcp-node-tests.sh" install
rm -rf "$build/e2e-screenshots"

# The synthetic discs are written once for the run; each test file links them
# into its own scratch folder (harness.mjs, makeTestDiscs). A run that changed
# one of them fails: the editor must never write to a disc it reads.
discs="$(mktemp -d "${TMPDIR:-/tmp}/tw-e2e-discs-XXXXXX")"
trap 'rm -rf "$discs"' EXIT
"$build/app/test-tools/tw_make_test_discs" "$discs" >"$discs/discs.tsv"
fingerprint() { find "$discs" -type f ! -name discs.tsv -printf '%P %s %T@\n' | sort; }
before="$(fingerprint)"

# Each test file drives its own editor, Chromium, profile, ports and scratch
# folder, so files run side by side: half as many as there are cores, four at
# least, since a file spends much of its time waiting for the page (on two
# cores four took 7.2 minutes, two 8.9, one 16). TW_E2E_JOBS overrides.
jobs="${TW_E2E_JOBS:-}"
if [ -z "$jobs" ]; then
  jobs=$(($(nproc) / 2))
  [ "$jobs" -ge 4 ] || jobs=4
fi
cd "$root/app/ui"
# Playwright needs Node 20 or later (Debian 12 has 18): the tests run on the
# Node 22 pinned with the agent server's Node tests.
node22="$root/app/editor/mcp/node-tests/node_modules/.bin/node"
status=0
# The longest files start first (their size stands for their length), so
# the last minutes don't run one long file alone.
mapfile -t all < <(ls -S e2e/*.test.mjs)
# No more games play at once than the machine can draw: a test that starts
# one holds one of the machine's game slots while it runs (one per four
# cores, e2e/harness.mjs: playsGame, holdGameSlot; TW_E2E_GAMES overrides),
# and a game started without one is refused. The files whose every test
# plays (playsGame at file level) run in their own lane, as many at once as
# there are slots, so none of them waits for a slot in place of a file that
# could run; the others run beside them.
slots="${TW_E2E_GAMES:-$(($(nproc) / 4))}"
[ "$slots" -ge 1 ] || slots=1
files=()
games=()
for f in "${all[@]}"; do
  if grep -q '^playsGame();' "$f"; then games+=("$f"); else files+=("$f"); fi
done
export TW_BUILD_DIR="$build" TW_CHROMIUM="$chromium" TW_E2E_DISCS="$discs" TW_E2E_GAMES="$slots"
# (node --test given no file would run every test file it finds.)
others=
if [ "${#files[@]}" -gt 0 ]; then
  "$node22" --test --test-concurrency="$jobs" "${files[@]}" &
  others=$!
fi
if [ "${#games[@]}" -gt 0 ]; then
  "$node22" --test --test-concurrency="$slots" "${games[@]}" || status=$?
fi
if [ -n "$others" ]; then
  wait "$others" || status=$?
fi
changed="$(diff <(echo "$before") <(fingerprint) | grep '^[<>]' || true)"
if [ -n "$changed" ]; then
  echo "the tests changed the shared synthetic discs in $discs:" >&2
  echo "$changed" >&2
  status=1
fi
exit "$status"
