#!/usr/bin/env bash
# Compiles the engine without its own settings and expects exactly the fault
# the Windows syntax check is there to catch: each function that
# ztk_engine.def exports is reported as declared imported and then defined,
# and nothing else fails (Qt's own headers stay quiet).
#   engine_import_check.sh DEF_FILE COMPILER ARGS... SOURCE
set -uo pipefail
def_file="$1"
shift
export LC_ALL=C # plain quotes in the compiler's messages
output=$("$@" 2>&1)
status=$?
fail() {
  printf '%s\n' "$output" >&2
  echo "FAILED: $*" >&2
  exit 1
}
((status != 0)) || fail "the engine compiled although its functions are declared imported"

exported=$(sed -n '/^EXPORTS/,$p' "$def_file" | sed -nE 's/^[[:space:]]+([A-Za-z_][A-Za-z0-9_]*).*/\1/p' | sort)
[[ -n $exported ]] || fail "no exports in $def_file"
reported=$(grep 'redeclared without dllimport attribute' <<<"$output" |
  sed -nE "s/.*error: '[^(']*[^A-Za-z0-9_(']([A-Za-z_][A-Za-z0-9_]*)\(.*/\1/p" | sort)
if [[ $reported != "$exported" ]]; then
  diff <(echo "$exported") <(echo "$reported") >&2
  fail "the functions reported (right) are not those of $def_file (left)"
fi
others=$(grep 'error:' <<<"$output" | grep -v 'redeclared without dllimport attribute')
[[ -z $others ]] || fail "other errors than the imports"
echo "engine_import_check: all $(wc -l <<<"$exported") exported functions reported"
