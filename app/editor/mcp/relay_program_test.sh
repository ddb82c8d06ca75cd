#!/usr/bin/env bash
# Runs the real program as an MCP client starts it, `tarnwick --mcp --port N`,
# with no editor listening on N: each request gets the relay's "no editor"
# error line on standard output, a notification gets nothing, and the relay
# ends with status 0 at the end of its input or at input that is not UTF-8. Also checks the arguments the
# relay mode takes.
#
#   relay_program_test.sh <tarnwick> <output folder>
set -u

tarnwick=$1
out=$2
mkdir -p "$out"

fail() {
  echo "FAIL: $*"
  for f in "$out"/*.txt; do [ -s "$f" ] && { echo "--- $f"; cat "$f"; }; done
  exit 1
}

# A port nothing listens on.
port=""
for p in 1 9 47 1023 40999 51234; do
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
    port=$p
    break
  fi
done
[ -n "$port" ] || fail "no closed port found on 127.0.0.1"

printf '%s\n' '{"jsonrpc":"2.0","id":7,"method":"ping"}' '{"jsonrpc":"2.0","method":"notifications/initialized"}' |
  timeout 60 "$tarnwick" --mcp --port "$port" >"$out/stdout.txt" 2>"$out/stderr.txt"
status=$?
[ "$status" -eq 0 ] || fail "tarnwick --mcp ended with status $status"

message="Can't reach Tarnwick on 127.0.0.1:$port (Connection refused). Open Tarnwick and turn on Settings → AI agents → Allow agents to connect."
expected="{\"error\":{\"code\":-32000,\"message\":\"$message\"},\"id\":7,\"jsonrpc\":\"2.0\"}"
[ "$(cat "$out/stdout.txt")" = "$expected" ] || fail "standard output is not the one error line: $expected"
[ "$(cat "$out/stderr.txt")" = "tarnwick --mcp: $message" ] || fail "standard error is not the one diagnostic line"

# Input that is not UTF-8 ends the relay, still with status 0: a line before
# it is answered, nothing after it is read.
printf '%s\n\xff\n%s\n' '{"jsonrpc":"2.0","id":8,"method":"ping"}' '{"jsonrpc":"2.0","id":9,"method":"ping"}' |
  timeout 60 "$tarnwick" --mcp --port "$port" >"$out/stdout.txt" 2>"$out/stderr.txt"
status=$?
[ "$status" -eq 0 ] || fail "tarnwick --mcp ended with status $status on input that is not UTF-8"
grep -q '"id":8,' "$out/stdout.txt" || fail "the line before the bad input got no answer"
if grep -q '"id":9,' "$out/stdout.txt"; then fail "the relay read on after the bad input"; fi

# In relay mode every argument belongs to the relay: a "--port" with no
# value, or one joined by "=", falls back to 7811 instead of ending the
# program as an unknown option.
for extra in "--port" "--port=$port" "--port abc"; do
  # shellcheck disable=SC2086
  printf '' | timeout 60 "$tarnwick" --mcp $extra >"$out/relay_args.txt" 2>&1
  status=$?
  [ "$status" -eq 0 ] || fail "tarnwick --mcp $extra ended with status $status, not 0"
  [ ! -s "$out/relay_args.txt" ] || fail "tarnwick --mcp $extra wrote output on empty input"
done

# --port belongs to the relay mode; --help names both modes.
"$tarnwick" --port "$port" >"$out/port_alone.txt" 2>&1
status=$?
[ "$status" -eq 2 ] || fail "tarnwick --port without --mcp ended with status $status, not 2"
grep -q "unknown option '--port'" "$out/port_alone.txt" || fail "tarnwick --port without --mcp is not refused"
"$tarnwick" --help >"$out/help.txt" 2>&1 || fail "tarnwick --help failed"
grep -q -- "tarnwick --mcp \[--port N\]" "$out/help.txt" || fail "--help does not show the --mcp mode"
grep -q -- "^  --mcp " "$out/help.txt" || fail "--help does not describe --mcp"

rm -f "$out"/*.txt
echo "PASS"
