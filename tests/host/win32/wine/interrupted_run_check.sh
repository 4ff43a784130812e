#!/usr/bin/env bash
# scripts/test-win32 interrupted (SIGTERM, Ctrl+C) while its Wine session
# starts or its tests run leaves nothing of that session running: no Xvfb,
# no Wine server, no Wine program or service, no CTest or test. Run after a full scripts/test-win32 of the same build
# (the prefix is then ready and the build up to date), never beside one.
#   interrupted_run_check.sh TEST_WIN32 BUILD_DIR
# Only processes of that build are looked at: those that carry its Wine
# prefix in their environment (everything the session starts, Xvfb included)
# or work inside its build tree (CTest and the tests). Other builds' Wine
# sessions on this machine are left alone.
set -uo pipefail
script="$1"
export BUILD_DIR="$2"
tree="$BUILD_DIR/win32"
state="$tree/wine"
prefix="$state/prefix"
log_dir="$(mktemp -d)"
cd / # away from the build tree, where only its own processes work
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# The processes of this build, one "pid command" line each: those of its
# Wine session (Xvfb, the Wine server, Windows programs), and the others that
# work in its build tree (CTest, the tests' scripts).
session_processes() {
  session_pids | describe
}
tree_processes() {
  find /proc/[0-9]*/cwd -maxdepth 0 -printf '%l\t%p\n' 2>/dev/null |
    awk -F'\t' -v tree="$tree" '$1 == tree || index($1, tree "/") == 1 { print $2 }' |
    cut -d/ -f3 | sort -u | comm -23 - <(session_pids) | describe
}
session_pids() {
  grep -lzxF "WINEPREFIX=$prefix" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 | sort -u
}
describe() {
  local pid command
  while read -r pid; do
    [[ $pid == "$$" ]] && continue
    command=$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline") || continue
    [[ -n $command ]] && echo "$pid ${command:0:150}" # none: a zombie
  done
}
build_processes() {
  {
    session_processes
    tree_processes
  } | sort -un
}

# Ends what a failed case left behind (only this build's processes).
clean_up() {
  "$tree/wine-session" stop >/dev/null 2>&1 || true
  local pid
  for pid in $(build_processes | cut -d' ' -f1); do kill -KILL "$pid" 2>/dev/null; done
}

# Whether process `pid` runs (a zombie no longer does).
alive() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  [[ ${stat##*) } != Z* ]]
}

wait_for_line() {
  local pattern=$1 log=$2 pid=$3
  for _ in $(seq 3000); do
    grep -qE "$pattern" "$log" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# name, signal, whom (script: its process alone; group: its whole process
# group, as Ctrl+C in a terminal), when (start: as CTest starts the Wine
# session; tests: once the Windows tests run), expected exit code
while read -r name signal whom when expected; do
  log="$log_dir/$name.log"
  failures_before=$failures
  # As from a terminal: its own process group, SIGINT not ignored.
  setsid env --default-signal=INT,QUIT "$script" >"$log" 2>&1 </dev/null &
  run=$!
  moment='Start +[0-9]+: win32\.'
  [[ $when == start ]] && moment='Start +[0-9]+: wine\.start'
  if ! wait_for_line "$moment" "$log" "$run"; then
    tail -n 30 "$log" >&2
    fail "$name: the run never got to its moment"
    kill -KILL -- "-$run" 2>/dev/null
    wait "$run" 2>/dev/null
    clean_up
    continue
  fi
  xvfb=$(cat "$state/xvfb.pid" 2>/dev/null)
  if [[ $when == tests ]]; then
    # The session is up, so the check below has something to find.
    running=$(session_processes)
    grep -q "Xvfb" <<<"$running" || fail "$name: no Xvfb of the build found running"
    grep -q "wineserver" <<<"$running" || fail "$name: no Wine server of the build found running"
  fi

  if [[ $whom == group ]]; then kill "-$signal" -- "-$run"; else kill "-$signal" "$run"; fi
  # The script stops at once, not when the tests are done.
  code=
  for _ in $(seq 600); do
    if ! kill -0 "$run" 2>/dev/null; then
      wait "$run"
      code=$?
      break
    fi
    sleep 0.1
  done
  if [[ -z $code ]]; then
    fail "$name: the script still runs 60 s after SIG$signal"
    kill -KILL -- "-$run" 2>/dev/null
    wait "$run" 2>/dev/null
  elif [[ $code != "$expected" ]]; then
    fail "$name: the script exited with $code, not $expected"
  fi
  # CTest and the tests were ended before the script ended. (Without that,
  # they go on for seconds, and CTest's clean-up would hide the fault.)
  left=
  for _ in $(seq 20); do
    left=$(tree_processes)
    [[ -z $left ]] && break
    sleep 0.1
  done
  [[ -z $left ]] || fail "$name: still working in the build tree after the script ended:"$'\n'"$left"
  # Xvfb and what Wine runs end on their own once told to; a moment for that.
  for _ in $(seq 100); do
    left=$(session_processes)
    if [[ -n $xvfb ]] && alive "$xvfb"; then left+=$'\n'"$xvfb Xvfb"; fi
    [[ -z $left ]] && break
    sleep 0.1
  done
  [[ -z $left ]] || fail "$name: the Wine session still runs after the script ended:"$'\n'"$left"
  [[ ! -e $state/display ]] || fail "$name: the session's display is still recorded"
  if ((failures > failures_before)); then
    tail -n 30 "$log" >&2
    clean_up
  fi
done <<'ROWS'
sigterm-to-script TERM script tests 143
ctrl-c INT group tests 130
sigterm-while-the-session-starts TERM group start 143
ROWS

rm -rf "$log_dir"
if ((failures)); then exit 1; fi
echo "interrupted scripts/test-win32: nothing of the Wine session left running"
