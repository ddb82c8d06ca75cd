#!/usr/bin/env bash
# Runs the end-to-end page tests: Debian's Chromium, driven by playwright-core,
# against `tarnwick --headless` from a build folder.
#   tools/e2e.sh [build-dir]     (default build/default)
# Screenshots land in <build-dir>/e2e-screenshots/.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/default}" && pwd)"

for f in app/editor/tarnwick emu-host/program/tw-emu-host app/test-tools/tw_make_test_discs app/test-tools/tw_make_test_bases app/test-tools/https/tw_fake_https app/test-tools/tw_make_render_fixture app/editor/redux/testing/tw_fake_redux; do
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
cd "$root/app/ui"
# Playwright needs Node 20 or later (Debian 12 has 18): the tests run on the
# Node 22 pinned with the agent server's Node tests.
node22="$root/app/editor/mcp/node-tests/node_modules/.bin/node"
TW_BUILD_DIR="$build" TW_CHROMIUM="$chromium" "$node22" --test --test-concurrency=1 e2e/*.test.mjs
