#!/usr/bin/env bash
# Runs the agent server's client-side tests on Node 22 (the version pinned in
# the lock file): the MCP SDK's transports and the protocol's conformance
# suite, against `tarnwick --headless` from a build folder.
#   tools/mcp-node-tests.sh [build-dir]   (default build/default)
#   tools/mcp-node-tests.sh install       install the Node modules only
# Node modules are installed from the committed lock only when they are missing
# or the lock changed since the last install.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
tests="$root/app/editor/mcp/node-tests"

install() {
  cd "$tests"
  local stamp=node_modules/.tw-lock-sha256 want
  want="$(sha256sum package-lock.json | cut -d' ' -f1)"
  if [ ! -x node_modules/.bin/node ] || [ "$(cat "$stamp" 2>/dev/null || true)" != "$want" ]; then
    npm ci --no-audit --no-fund --loglevel=error
    echo "$want" >"$stamp"
  fi
}

if [ "${1:-}" = install ]; then
  install
  exit 0
fi

build="$(cd "${1:-$root/build/default}" && pwd)"
if [ ! -x "$build/app/editor/tarnwick" ]; then
  echo "$build/app/editor/tarnwick is missing: build the tree first" >&2
  exit 1
fi

# The editor is started by the page tests' harness, which needs their modules.
bash "$root/tools/ui-build.sh" install
install
cd "$tests"
node22="$tests/node_modules/.bin/node"
"$node22" -e 'if (+process.versions.node.split(".")[0] !== 22) { console.error(`Node ${process.version} is not 22`); process.exit(1); }'
TW_BUILD_DIR="$build" "$node22" --test --test-concurrency=1 ./*.test.mjs
