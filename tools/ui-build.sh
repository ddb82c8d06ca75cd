#!/usr/bin/env bash
# Builds and tests the pages in app/ui.
#   tools/ui-build.sh          install if needed, build, test
#   tools/ui-build.sh build    install if needed, build (app/ui/dist)
#   tools/ui-build.sh test     install if needed, run the Vitest tests
#   tools/ui-build.sh install  install if needed
# Node modules are installed from the committed lock only when they are missing
# or the lock changed since the last install.
set -euo pipefail

what="${1:-all}"
case "$what" in
  all | build | test | install) ;;
  *)
    echo "usage: $0 [all|build|test|install]" >&2
    exit 2
    ;;
esac

cd "$(dirname "$0")/../app/ui"

stamp=node_modules/.tw-lock-sha256
want="$(sha256sum package-lock.json | cut -d' ' -f1)"
if [ ! -d node_modules ] || [ "$(cat "$stamp" 2>/dev/null || true)" != "$want" ]; then
  npm ci --no-audit --no-fund --loglevel=error
  echo "$want" >"$stamp"
fi

if [ "$what" = all ] || [ "$what" = build ]; then
  npm run --silent build
fi
if [ "$what" = all ] || [ "$what" = test ]; then
  npm test --silent
fi
