#!/usr/bin/env bash
# The Wine session's prefix creation under its limit, with the fake Wine
# programs beside this script: a hang is cut off, the Wine server killed, the
# half-made prefix removed and one more attempt made; and a caller that kills
# the session script is not held up by what the script started.
#   wine_session_check.sh SESSION STATE
# SESSION is wine-session configured with the fakes, STATE its state folder.
set -uo pipefail
session="$1"
state="$2"
prefix="$state/prefix"
export ZTK_WINEBOOT_LIMIT=2
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

fresh() {
  kill_hanging
  rm -rf "$state"
  mkdir -p "$state/fake"
  export FAKE_WINE_DIR="$state/fake"
  : >"$FAKE_WINE_DIR/calls"
}

kill_hanging() {
  if [[ -s ${FAKE_WINE_DIR:-/nonexistent}/hanging ]]; then
    xargs kill -9 <"$FAKE_WINE_DIR/hanging" 2>/dev/null || true
    : >"$FAKE_WINE_DIR/hanging"
  fi
}
# Ended early (the test run interrupted), this ends the session script it
# started on its own too, which would otherwise try again.
script=
trap '[[ -n $script ]] && kill -KILL "$script" 2>/dev/null; kill_hanging' EXIT

calls() {
  grep -c -- "$1" "$FAKE_WINE_DIR/calls"
}

nothing_left_running() {
  local pid
  for pid in $(cat "$FAKE_WINE_DIR/hanging" 2>/dev/null); do
    if kill -0 "$pid" 2>/dev/null; then return 1; fi
  done
  return 0
}

# name, wineboot, wineserver -w, expected exit code, expected wineboot runs
while read -r name boot wait expected runs; do
  fresh
  out="$state/out"
  FAKE_WINEBOOT=$boot FAKE_WINESERVER_WAIT=$wait "$session" prepare </dev/null >"$out" 2>&1
  code=$?
  [[ $code == "$expected" ]] || fail "$name: prepare exited $code, not $expected"
  [[ $(calls "wine wineboot") == "$runs" ]] || fail "$name: wineboot ran $(calls "wine wineboot") times"
  if [[ $expected == 0 ]]; then
    [[ -f $prefix/.ztk-ready ]] || fail "$name: no prefix made"
  else
    [[ ! -e $prefix ]] || fail "$name: a half-made prefix was left"
    grep -q "could not be created" "$out" || fail "$name: no reason given"
  fi
  if [[ $runs == 2 ]]; then
    [[ $(calls "wineserver -k") -ge 1 ]] || fail "$name: the Wine server was not killed"
    grep -q "trying once more" "$out" || fail "$name: no second attempt announced"
  fi
  nothing_left_running || fail "$name: a process of the attempt still runs"
done <<'ROWS'
works-at-once ok no 0 1
wineboot-hangs-once hang-once no 0 2
wineboot-always-hangs hang no 1 2
server-never-settles ok hang 1 2
ROWS

# A test runner that gives up kills the script; the output it reads must then
# end at once, whatever the script had started.
fresh
fifo="$state/output"
mkfifo "$fifo"
(
  cat "$fifo" >/dev/null
  touch "$state/closed"
) &
reader=$!
ZTK_WINEBOOT_LIMIT=60 FAKE_WINESERVER_WAIT=hang setsid "$session" prepare >"$fifo" 2>&1 &
script=$!
for _ in $(seq 200); do
  grep -q "wineserver -w" "$FAKE_WINE_DIR/calls" && break
  sleep 0.05
done
grep -q "wineserver -w" "$FAKE_WINE_DIR/calls" || fail "killed script: never reached the wait"
{
  kill -9 "$script"
  wait "$script"
} 2>/dev/null
script=
for _ in $(seq 100); do
  [[ -e $state/closed ]] && break
  sleep 0.1
done
[[ -e $state/closed ]] || fail "killed script: its output was kept open"
kill_hanging
kill "$reader" 2>/dev/null
wait "$reader" 2>/dev/null

if ((failures)); then exit 1; fi
echo "wine-session limits: all cases passed"
