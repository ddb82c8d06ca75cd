#!/usr/bin/env bash
# Runs the end-to-end page tests: Debian's Chromium, driven by playwright-core,
# against `tarnwick --headless` from a build folder.
#   tools/e2e.sh [build-dir]     (default build/default)
# Screenshots land in <build-dir>/e2e-screenshots/.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/default}" && pwd)"

for f in app/editor/tarnwick app/test-tools/tw_make_test_discs app/test-tools/tw_make_test_bases app/test-tools/https/tw_fake_https; do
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
rm -rf "$build/e2e-screenshots"
cd "$root/app/ui"
TW_BUILD_DIR="$build" TW_CHROMIUM="$chromium" node --test --test-concurrency=1 e2e/
