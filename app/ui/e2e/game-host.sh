#!/bin/sh
# The emulator program as the browser tests' editors start it (harness.mjs
# names this file in TW_EMU_HOST): it runs only while the test that started
# the game holds one of the machine's game slots (playsGame), so no more games
# play at once than the machine can draw, whatever started them.
if [ ! -e "${TW_E2E_GAME_PASS:-}" ]; then
  echo "[e2e] a test started a game without holding a game slot: call playsGame() or holdGameSlot() (e2e/harness.mjs)" >&2
  exit 3
fi
exec "$TW_E2E_EMU_HOST" "$@"
