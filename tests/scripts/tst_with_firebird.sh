#!/usr/bin/env bash
# A with-firebird run that dies before its cleanup (SIGKILL, as at a time limit; SIGPIPE, as when
# its output goes into `head`) must not wedge the next run: the next run stops the server the
# dead one left and passes. Needs root (or sudo) and port 3050 free; run outside another
# with-firebird run.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
wf="$here/scripts/with-firebird.sh"
export ZUL_FB_STATE=${ZUL_FB_STATE:-/run/zul-firebird.run}
# Without root Firebird cannot be installed or started here: a loud skip, unless it is required.
if [ "$(id -u)" -ne 0 ] && ! { command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; }; then
  if [ "${ZUL_FIREBIRD_REQUIRED:-0}" = 1 ] || [ "${CI:-false}" = true ]; then
    echo "FAIL: no root to run Firebird"; echo "0 passed, 1 failed"; exit 1
  fi
  echo "with-firebird recovery test: SKIPPED (no root to run Firebird)"; exit 0
fi
export ZUL_FIREBIRD_REQUIRED=1
unset ZUL_FB_DATABASE ZUL_FB_USER ZUL_FB_PASSWORD_FILE
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0
failed=0
ok() { echo "PASS: $1"; passed=$((passed + 1)); }
ko() { echo "FAIL: $1"; failed=$((failed + 1)); }

recorded_pid() { [ -f "$ZUL_FB_STATE" ] && cut -d' ' -f1 "$ZUL_FB_STATE"; }

# A run that only proves its server answers: the database it made is reachable with its password.
probe='isql-fb -q -user "$ZUL_FB_USER" -password "$(cat "$ZUL_FB_PASSWORD_FILE")" "$ZUL_FB_DATABASE" <<<"SELECT COUNT(*) FROM FILIAL;" >/dev/null'

# 1. SIGKILL in the middle of a run.
setsid "$wf" bash -c 'touch "$0"; exec sleep 300' "$tmp/ready" >"$tmp/run1.log" 2>&1 &
runner=$!
# The first run may install Firebird.
for _ in $(seq 1 1800); do [ -e "$tmp/ready" ] && break; kill -0 "$runner" 2>/dev/null || break; sleep 0.1; done
if [ -e "$tmp/ready" ]; then
  left=$(recorded_pid)
  kill -KILL "$runner"
  pkill -KILL -f "sleep 300" -s "$runner" 2>/dev/null || true
  wait "$runner" 2>/dev/null
  if [ -n "$left" ] && kill -0 "$left" 2>/dev/null; then
    if "$wf" bash -c "$probe" >"$tmp/run2.log" 2>&1; then
      ok "a run after a killed one passes"
    else
      ko "a run after a killed one failed:"; cat "$tmp/run2.log"
    fi
    if kill -0 "$left" 2>/dev/null; then ko "the killed run's server $left is still running"; else ok "the killed run's server was stopped"; fi
  else
    ko "the killed run left no recorded server to recover from"; cat "$tmp/run1.log"
  fi
else
  ko "the first run never got ready"; cat "$tmp/run1.log"
  kill -KILL "$runner" 2>/dev/null
fi

# 2. A run whose output goes into a reader that has gone (`head`): its next message raises SIGPIPE,
# and it must still stop its server.
"$wf" bash -c 'sleep 300' 2>&1 | head -n 0
sleep 0.5
pid=$(recorded_pid)
if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
  ko "a run ended by SIGPIPE left its server $pid running"
else
  ok "a run ended by SIGPIPE stopped its server"
fi
if "$wf" bash -c "$probe" >"$tmp/run4.log" 2>&1; then
  ok "a run after a SIGPIPE one passes"
else
  ko "a run after a SIGPIPE one failed"; cat "$tmp/run4.log"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
