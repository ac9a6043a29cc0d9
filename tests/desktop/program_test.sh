#!/usr/bin/env bash
# The desktop-palette program on Qt's offscreen platform.
# Usage: program_test.sh PROGRAM CASE WORK_DIR
set -u
program="$1"
case_name="$2"
work="$3"
export QT_QPA_PLATFORM=offscreen
# The history of choices in the test's folder, never the user's.
export XDG_STATE_HOME="$work/state"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

case "$case_name" in
  bad_catalog)
    output="$("$program" --catalog no-such.catalog knob 2>&1)"
    code=$?
    [ "$code" -eq 2 ] || fail "exit code $code, expected 2"
    expected="desktop-palette: cannot load the catalog: no-such.catalog:0: cannot open"
    [[ "$output" == *"$expected"* ]] || fail "no '$expected' in: $output"
    ;;
  screenshot)
    shot="$work/program_screenshot.png"
    rm -f "$shot"
    "$program" --screenshot "$shot" knob || fail "exit code $?, expected 0"
    # A PNG file starts with these eight bytes.
    [ "$(head -c 8 "$shot" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] ||
      fail "$shot is not a PNG file"
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
