#!/usr/bin/env bash
# Opens the editor's window on a virtual X server, finds it, takes a
# screenshot, opens Settings and goes back from it by Esc and by Alt+Left,
# closes it the way a window manager does (the page answering the close
# request) and checks that the program ends cleanly; then does the same with a termination signal; then
# undocks the Play page into its own window and docks it again, by its Dock
# button and by closing it; and runs the window layer's own test on the same
# server.
#
#   window_smoke_test.sh <tarnwick> <tw_x_close_window> <window test> <output folder>
#
# Exits 77 (skipped) only when no X server can be started.
set -u

tarnwick=$1
closer=$2
window_test=$3
out=$4
mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.log
# The Undock step's settings (the agents' server on) are its own.
rm -f "$out/data/com.tarnwick.editor/settings.json"

xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for f in "$out"/*.log; do [ -s "$f" ] && { echo "--- $f"; tail -n 30 "$f"; }; done
  exit 1
}

if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb is not installed, so no X server can be started"
  exit 77
fi
for tool in xdotool import identify compare; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/deps.sh installs it)"
done

# -displayfd picks a free display number and writes it once the server is up.
# -noreset: the server would otherwise start over each time its last client
# leaves, and a client connecting meanwhile is refused.
display_file="$out/display"
: >"$display_file"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$display_file" >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
# Each wait below is for an event, with a minute as the limit: far above any
# normal time, so only a hang reaches it, however busy the machine is.
for _ in $(seq 600); do
  [ -s "$display_file" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$display_file" ]; then
  echo "SKIP: Xvfb could not start:"
  cat "$out/xvfb.log"
  exit 77
fi
export DISPLAY=":$(tr -d '[:space:]' <"$display_file")"
unset WAYLAND_DISPLAY
# Keep toolkit caches and settings out of the user's home (and off a
# session bus that a bare X server does not have).
export XDG_CACHE_HOME="$out/cache" XDG_DATA_HOME="$out/data" XDG_CONFIG_HOME="$out/config"
export GSETTINGS_BACKEND=memory
# Under the address sanitizer: the toolkit and its font and script engines
# keep caches until the process ends, which the leak check would report.
# The transport's own leaks are checked by its unit tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# Starts tarnwick and sets `window` to its window id.
start_editor() {
  local log=$1
  "$tarnwick" >"$out/$log" 2>&1 &
  app_pid=$!
  window=""
  for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --name '^Tarnwick$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && return 0
    kill -0 "$app_pid" 2>/dev/null || fail "tarnwick ended before its window appeared"
    sleep 0.1
  done
  fail "no window titled Tarnwick within a minute"
}

# Waits up to a minute for tarnwick to end and checks its status.
expect_clean_exit() {
  for _ in $(seq 600); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "tarnwick still runs a minute after $1"
  wait "$app_pid"
  local status=$?
  app_pid=""
  [ "$status" -eq 0 ] || fail "tarnwick ended with status $status after $1"
}

start_editor window.log
geometry=$(xdotool getwindowgeometry "$window")
echo "$geometry" | grep -q "Geometry: 1440x900" || fail "window geometry is not 1440x900: $geometry"

# The page is drawn once the web view has loaded it: until then the window
# is one flat colour.
shot="$out/window.png"
drawn=""
for _ in $(seq 240); do
  import -window root "$shot" 2>/dev/null
  colours=$(identify -format '%k' "$shot" 2>/dev/null || echo 0)
  if [ "${colours:-0}" -gt 8 ]; then
    drawn=yes
    break
  fi
  sleep 0.25
done
[ -n "$drawn" ] || fail "the window shows no page (screenshot $shot)"
echo "screenshot: $shot"

# Pixels that differ between two screenshots.
differ() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }

# Waits until the window shows the same picture twice in a row; leaves it in $1.
settle() {
  local last="$out/settle-last.png"
  import -window root "$last" 2>/dev/null
  for _ in $(seq 240); do
    sleep 0.25
    import -window root "$1" 2>/dev/null
    [ "$(differ "$1" "$last")" = "0" ] && return 0
    cp "$1" "$last"
  done
  fail "the window never stopped changing ($1)"
}

# Back from Settings: the title bar's Settings button opens it (Ctrl+, too);
# Esc, Alt+Left and its Back button each return to the page it was opened from.
eval "$(xdotool getwindowgeometry --shell "$window")"
# Clicks, then takes the pointer off the window so no hover shows in the pictures.
click_at() { xdotool mousemove --sync "$1" "$2" click 1 mousemove --sync 0 0; }
# A page is "the same" when under 1% of the screen differs (a focus ring,
# a card's shadow, text drawn again); another page differs in far more.
same_page() { [ "$(differ "$1" "$2")" -lt 20000 ]; }
# Waits up to $3 quarter seconds for the window to show the same page as
# the picture $2 (when $1 is "same") or another one; leaves it in $4.
wait_page() {
  for _ in $(seq "$3"); do
    import -window root "$4" 2>/dev/null
    if same_page "$2" "$4"; then [ "$1" = same ] && return 0; else [ "$1" = other ] && return 0; fi
    sleep 0.25
  done
  return 1
}
open_settings() {
  # The title bar's buttons from the right: Close, Maximise, Minimise, Settings, 46 px each.
  # On a loaded machine the web view may not take the first click yet: click
  # again every 5 seconds, for a minute in all.
  for _ in $(seq 12); do
    click_at $((X + WIDTH - 46 * 3 - 23)) $((Y + 18))
    if wait_page other "$out/start.png" 20 "$out/settings.png"; then
      settle "$out/settings.png"
      return 0
    fi
  done
  fail "the Settings button did not open Settings"
}
expect_back() {
  wait_page same "$out/start.png" 240 "$out/back.png" ||
    fail "$1 did not lead back from Settings (see $out/back.png; $(differ "$out/start.png" "$out/back.png") pixels differ)"
  settle "$out/back.png"
}
# The first page may still be replacing the splash: wait until the picture
# stays the same for a moment before taking it as the page to come back to.
settle "$out/start.png"
sleep 1
settle "$out/start.png"
open_settings
# The page's Back button sits at the right end of its header.
click_at $((X + WIDTH - 90)) $((Y + 102))
expect_back "the Back button"
for key in Escape alt+Left; do
  open_settings
  xdotool windowfocus "$window" 2>/dev/null
  xdotool key --clearmodifiers "$key"
  expect_back "$key"
done
echo "back from Settings works"

# The window manager's close reaches the page, which answers it: the shell
# says so in its log when a page leaves a close request unanswered.
answered_close() {
  ! grep -q "did not answer its close request" "$out/$1" || fail "a page left the close request unanswered ($1)"
}

"$closer" "$window" || fail "could not send the close request"
expect_clean_exit "its window was closed"
answered_close window.log

start_editor signal.log
kill -TERM "$app_pid"
expect_clean_exit "SIGTERM"

# Undock: the Play page opens the Play window beside the main one; its Dock
# closes it, and so does the window manager; the editor goes on.
# The agents' show_in_app brings the Play page up (it needs no project).
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$out/data/com.tarnwick.editor"
printf '{"agents":{"enabled":true,"port":%s,"allowEdits":false},"updates":{"autoCheck":false}}\n' "$port" \
  >"$out/data/com.tarnwick.editor/settings.json"
start_editor undock.log
settle "$out/home.png"
sleep 1
settle "$out/home.png"
show_play() {
  python3 - "$port" <<'PY'
import json, sys, time, urllib.request
url = f"http://127.0.0.1:{sys.argv[1]}/mcp"
def post(body, session=None):
    headers = {"Content-Type": "application/json", "Accept": "application/json, text/event-stream"}
    if session:
        headers["Mcp-Session-Id"] = session
    req = urllib.request.Request(url, json.dumps(body).encode(), headers)
    with urllib.request.urlopen(req, timeout=60) as r:
        return r.headers.get("Mcp-Session-Id"), r.read()
until = time.time() + 60
while True:
    try:
        session, _ = post({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {
            "protocolVersion": "2025-03-26", "capabilities": {}, "clientInfo": {"name": "smoke", "version": "1"}}})
        break
    except OSError:
        if time.time() > until:
            sys.exit("the agents' server never answered")
        time.sleep(0.2)
post({"jsonrpc": "2.0", "method": "notifications/initialized"}, session)
_, answer = post({"jsonrpc": "2.0", "id": 2, "method": "tools/call",
                  "params": {"name": "show_in_app", "arguments": {"screen": "play"}}}, session)
if b'/p/play' not in answer or b'"isError":false' not in answer:
    sys.exit("show_in_app didn't show the Play page: " + answer.decode(errors="replace"))
PY
}
show_play || fail "the agents' show_in_app didn't answer"
wait_page other "$out/home.png" 240 "$out/play.png" || fail "show_in_app didn't bring the Play page up"
settle "$out/play.png"
eval "$(xdotool getwindowgeometry --shell "$window")"
# Finds the Play window; sets play_window.
find_play_window() {
  play_window=$(xdotool search --onlyvisible --name '^Play.*Tarnwick$' 2>/dev/null | head -n 1)
  [ -n "$play_window" ]
}
# The click took when the screen no longer shows the Play page as it was:
# the page says the game plays in its own window (and its Undock button reads
# Dock), or the new window stands over it. A button drawn enabled after the
# page's first look at the desktop window changes far fewer pixels.
undock_took() {
  import -window root "$out/undock-check.png" 2>/dev/null
  [ "$(differ "$out/play.png" "$out/undock-check.png")" -gt 5000 ]
}
undock() {
  # "Undock" ends the Play page's header, 32 px from the window's right edge.
  # A page too busy to take the click is clicked again every 5 seconds; once
  # it took, the same spot is Dock, so the window is only waited for, a minute.
  for _ in $(seq 12); do
    click_at $((X + WIDTH - 32 - 30)) $((Y + 102))
    for _ in $(seq 20); do
      find_play_window && return 0
      sleep 0.25
    done
    if undock_took; then
      for _ in $(seq 240); do
        find_play_window && return 0
        sleep 0.25
      done
      break
    fi
  done
  fail "Undock opened no window titled Play · Tarnwick (see $out/play.png and $out/undock-check.png)"
}
# Waits up to a minute for the Play window to go.
expect_play_gone() {
  for _ in $(seq 600); do
    xdotool search --onlyvisible --name '^Play.*Tarnwick$' >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "the Play window is still open a minute after $1"
}
undock
geometry=$(xdotool getwindowgeometry "$play_window")
echo "$geometry" | grep -q "Geometry: 1120x780" || fail "the Play window's geometry is not 1120x780: $geometry"
settle "$out/play-window.png"
echo "play window: $out/play-window.png"
# Its header's Dock sits at the right end, 12 px in.
eval "$(xdotool getwindowgeometry --shell "$play_window" | sed 's/^/PLAY_/')"
docked=""
for _ in $(seq 12); do
  click_at $((PLAY_X + PLAY_WIDTH - 12 - 30)) $((PLAY_Y + 46))
  for _ in $(seq 20); do
    if ! xdotool search --onlyvisible --name '^Play.*Tarnwick$' >/dev/null 2>&1; then
      docked=yes
      break 2
    fi
    sleep 0.25
  done
done
[ -n "$docked" ] || fail "Dock didn't close the Play window"
kill -0 "$app_pid" 2>/dev/null || fail "tarnwick ended when the Play window docked"
undock
"$closer" "$play_window" || fail "could not send the Play window its close request"
expect_play_gone "its close request"
kill -0 "$app_pid" 2>/dev/null || fail "tarnwick ended with the Play window"
echo "undock and dock work"
"$closer" "$window" || fail "could not send the close request"
expect_clean_exit "its window was closed after the Play window"
answered_close undock.log
rm -f "$out/data/com.tarnwick.editor/settings.json"

# Window operations from other threads, and a window closed under an open dialog.
"$window_test" --gtest_filter='Window.*' >"$out/window-layer.log" 2>&1 || fail "the window layer's test failed"

echo "window smoke test passed"
