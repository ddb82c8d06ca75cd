#!/bin/sh
# x_grab.sh [--until <colour>] <grab.xwd> <command...>: runs the command on
# the X display and grabs the whole screen (xwd) until the colour (default
# the player's placeholder ground, rgb(17,18,23)) covers more than 100000
# pixels, then waits for the command. Tries for a minute, or until the
# command ends; without a match no grab file is left. Its outcome is one line
# on standard error for a test to wait on: "x_grab: grabbed", "x_grab: not
# seen", or "x_grab: the command ended first". Only the command holds the
# standard output, so a reader sees its end when the command ends.
colour='rgb(17,18,23)'
if [ "$1" = "--until" ]; then colour="$2"; shift 2; fi
grab="$1"; shift
exec 3<&0
"$@" <&3 & pid=$!
exec 3<&- >/dev/null
outcome='not seen'
until=$(($(date +%s) + 60))
while [ "$(date +%s)" -lt $until ]; do
  if ! kill -0 $pid 2>/dev/null; then
    outcome='the command ended first'
    break
  fi
  if xwd -root -silent > "$grab.tmp" 2>/dev/null &&
     [ "$(convert "xwd:$grab.tmp" -fill black +opaque "$colour" -fill white -opaque "$colour" \
          -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)" -gt 100000 ] 2>/dev/null; then
    mv "$grab.tmp" "$grab"
    outcome=grabbed
    break
  fi
  sleep 0.1
done
rm -f "$grab.tmp"
echo "x_grab: $outcome" >&2
wait $pid
