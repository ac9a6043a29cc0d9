#!/usr/bin/env bash
# Runs one command-line case and compares what palette-search did with what the case expects.
#
# A case is cases/NAME.sh (cases/async/NAME.sh when its search is asynchronous), a shell script
# that runs palette-search (found on PATH; $FIXTURES names tests/cli/fixtures; its history in
# $XDG_STATE_HOME, a folder of the case's own that starts empty). Beside it:
#   NAME.sh.exit                          the expected exit code (0 when absent)
#   NAME.sh.stdout.exact | .stdout.glob   standard output, byte for byte or as a bash pattern
#   NAME.sh.stderr.exact | .stderr.glob   standard error, likewise
# An absent output expectation means the output must be empty. Whenever the exit code is 2 or
# more (an error), standard error must be one line: "palette-search: <one sentence>."; with 1 (no
# hits) it is empty or such a line.
#
# Usage: run_case.sh CASE_SCRIPT TOOL_DIR FIXTURES_DIR
set -u
case_script=$1
tool_dir=$2
fixtures=$3

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mkdir "$out/cwd"
(
  cd "$out/cwd" || exit 99
  # The history of choices lives in the case's own folder, never in the user's home.
  export PATH="$tool_dir:$PATH" FIXTURES="$fixtures" LC_ALL=C.UTF-8 XDG_STATE_HOME="$out/state"
  exec bash "$case_script"
) >"$out/stdout" 2>"$out/stderr" </dev/null
actual_exit=$?

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

expected_exit=0
[ -f "$case_script.exit" ] && expected_exit=$(tr -d '[:space:]' <"$case_script.exit")
[ "$actual_exit" = "$expected_exit" ] || fail "exit code $actual_exit, expected $expected_exit"

# check_stream NAME: compares $out/NAME with the case's expectation for it.
check_stream() {
  local name=$1 actual="$out/$1"
  if [ -f "$case_script.$name.exact" ]; then
    if ! cmp -s "$actual" "$case_script.$name.exact"; then
      fail "$name differs from $name.exact:"
      diff -u "$case_script.$name.exact" "$actual" | head -n 60
    fi
  elif [ -f "$case_script.$name.glob" ]; then
    local text pattern
    text=$(cat "$actual")
    pattern=$(cat "$case_script.$name.glob")
    # shellcheck disable=SC2053  # the pattern is meant to match as a pattern
    if [[ $text != $pattern ]]; then
      fail "$name does not match $name.glob; it was:"
      head -n 60 "$actual"
    fi
  elif [ -s "$actual" ]; then
    fail "$name should be empty; it was:"
    head -n 60 "$actual"
  fi
}
check_stream stdout
check_stream stderr

if [ "$actual_exit" -ge 2 ] || { [ "$actual_exit" = 1 ] && [ -s "$out/stderr" ]; }; then
  lines=$(wc -l <"$out/stderr")
  message=$(cat "$out/stderr")
  if [ "$lines" != 1 ] || [[ $message != "palette-search: "*. ]] || [[ $message == *". "* ]]; then
    fail "standard error is not one sentence \"palette-search: ....\": $message"
  fi
fi

[ "$failed" = 0 ] && echo "PASS: $(basename "$case_script")"
exit "$failed"
