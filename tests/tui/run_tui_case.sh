#!/usr/bin/env bash
# Runs one interactive case: cases/NAME.sh, sourced with tui_lib.sh's functions at hand.
# Usage: run_tui_case.sh CASE_SCRIPT TOOL FIXTURES_DIR SLOW_RUNTIME_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
export TOOL=$2 FIXTURES=$3 SLOW_RUNTIME_DIR=$4
WORK=$(mktemp -d)
# The palette's and the batch mode's history of choices, never the user's.
export WORK XDG_STATE_HOME="$WORK/state"

trap 'rm -rf "$WORK"' EXIT
if ! command -v tmux >/dev/null; then
  echo "tmux is not installed; scripts/test installs it"
  exit 1
fi
(
  # shellcheck source=tui_lib.sh
  source "$here/tui_lib.sh"
  # shellcheck disable=SC1090
  source "$1"
)
status=$?
[ "$status" -eq 0 ] && echo "PASS"
exit "$status"
