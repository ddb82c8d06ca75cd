#!/bin/sh
# x_server.sh <command...>: runs the command on an X server of its own (Xvfb,
# one 1920 x 1080 screen of 24 bits) and ends the server after it; the status
# is the command's. The server picks a free display number itself and says
# it once it takes connections (-displayfd), so two started at once never
# share one, and nothing is waited for by the clock. Only clients that hold
# its cookie (in an authority file of the run's own, XAUTHORITY) may connect.
# A server that can't start is said on standard error with its own output,
# status 1.
dir=$(mktemp -d) || exit 1
xpid=
trap 'status=$?; [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid"; rm -rf "$dir"; exit $status' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
mkfifo "$dir/display" || exit 1
# The server takes every cookie of its authority file, whatever display the
# record names; clients look theirs up by the display's number.
: >"$dir/auth" && cookie=$(mcookie) && xauth -q -f "$dir/auth" add :0 . "$cookie" || exit 1
# -noreset: the server would otherwise start over each time its last client
# leaves, and a client connecting meanwhile is refused.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset -auth "$dir/auth" 3>"$dir/display" </dev/null \
  >"$dir/log" 2>&1 &
xpid=$!
# The read ends with the number, or empty once the server ends without one.
read -r display <"$dir/display"
if [ -z "$display" ]; then
  echo "x_server: the X server did not start:" >&2
  cat "$dir/log" >&2
  exit 1
fi
xauth -q -f "$dir/auth" add ":$display" . "$cookie" || exit 1
DISPLAY=":$display" XAUTHORITY="$dir/auth" "$@"
