# Drives palette-search -i inside a private tmux server and reads its screen, for the cases in
# cases/. Every wait polls the screen until a condition holds or a generous timeout passes; no
# case sleeps for a fixed time.
#
# Set by run_tui_case.sh: TOOL (the palette-search binary), FIXTURES, WORK (a private folder).
# shellcheck shell=bash
set -u

TUI_SOCKET="tui-$$-$RANDOM"
TUI_TIMEOUT=${TUI_TIMEOUT:-20}

tmux_() { tmux -L "$TUI_SOCKET" -f /dev/null "$@"; }

fail() {
  echo "FAIL: $*"
  echo "--- screen:"
  screen || true
  exit 1
}

# Ends the tmux server, which hangs up on the palette; a palette that a failed case left waiting
# on a held host gets a second signal, which ends it at once, and at last SIGKILL.
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  local pid
  pid=$(cat "$WORK/pid" 2>/dev/null) || return 0
  rm -f "$WORK/pid"
  local tries
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    kill -0 "$pid" 2>/dev/null || return 0
    [ "$tries" = 2 ] && kill -TERM "$pid" 2>/dev/null
    [ "$tries" = 10 ] && kill -KILL "$pid" 2>/dev/null
    sleep 0.2
  done
}
trap cleanup EXIT

# start_palette [env NAME=VALUE...] -- [palette-search arguments...]: starts the palette in an
# 80x20 window; its standard output goes to $WORK/stdout, its exit code to $WORK/exit. Its
# history of choices ($XDG_STATE_HOME, in $WORK) starts empty, unless TUI_KEEP_HISTORY=1 keeps
# the choices of the case's earlier starts. With TUI_INPUT set, that shell command's output is
# piped into it (a list of lines); TUI_BEFORE runs in the window first (what the screen shows
# above the palette).
start_palette() {
  local envs=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    envs+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
  rm -f "$WORK/stdout" "$WORK/stderr" "$WORK/exit" "$WORK/pid"
  [ "${TUI_KEEP_HISTORY:-0}" = 1 ] || rm -rf "$XDG_STATE_HOME"
  local args="" arg
  for arg in "$@"; do args+=" $(printf '%q' "$arg")"; done
  local q_work
  q_work=$(printf '%q' "$WORK")
  # The inner shell leaves its pid (the tool's, after exec) in $WORK/pid for signal cases.
  local input="" before=""
  [ -n "${TUI_INPUT:-}" ] && input="$TUI_INPUT | "
  [ -n "${TUI_BEFORE:-}" ] && before="$TUI_BEFORE; "
  tmux_ new-session -d -x "${TUI_COLUMNS:-80}" -y "${TUI_ROWS:-20}" \
    "$before${input}env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=tmux-256color XDG_STATE_HOME=$(printf '%q' "$XDG_STATE_HOME") ${envs[*]+${envs[*]}} sh -c 'echo \$\$ >$q_work/pid; exec \"\$@\"' sh $(printf '%q' "$TOOL") -i$args >$q_work/stdout 2>$q_work/stderr; echo \$? >$q_work/exit.tmp; mv $q_work/exit.tmp $q_work/exit; sleep 600"
  # The palette is up once its status line is.
  wait_for_screen '· (done|searching|reading)' || fail "the palette did not start"
}

screen() { tmux_ capture-pane -p -t 0; }
screen_escapes() { tmux_ capture-pane -p -e -t 0; }
line() { screen | sed -n "$(($1 + 1))p"; }

# keys KEY...: tmux key names (Enter, Escape, Down, C-u, BSpace...) sent one at a time.
keys() {
  local key
  for key in "$@"; do tmux_ send-keys -t 0 "$key"; done
}
# type_text TEXT: the text typed one character at a time.
type_text() {
  local text=$1 i
  for ((i = 0; i < ${#text}; i++)); do tmux_ send-keys -t 0 -l -- "${text:i:1}"; done
}

# wait_for_screen REGEX: until some line of the screen matches the extended regular expression.
wait_for_screen() {
  local deadline=$((SECONDS + TUI_TIMEOUT))
  while [ $SECONDS -lt $deadline ]; do
    screen | grep -Eq -- "$1" && return 0
    if [ -f "$WORK/exit" ]; then
      screen | grep -Eq -- "$1" && return 0
      return 1
    fi
    sleep 0.05
  done
  return 1
}

# wait_for_line N REGEX: until line N (0: the query line) matches.
wait_for_line() {
  local deadline=$((SECONDS + TUI_TIMEOUT))
  while [ $SECONDS -lt $deadline ]; do
    line "$1" | grep -Eq -- "$2" && return 0
    sleep 0.05
  done
  return 1
}

# wait_for_exit: until the palette has exited; prints its exit code.
wait_for_exit() {
  local deadline=$((SECONDS + TUI_TIMEOUT))
  while [ $SECONDS -lt $deadline ]; do
    if [ -f "$WORK/exit" ]; then
      cat "$WORK/exit"
      return 0
    fi
    sleep 0.05
  done
  fail "the palette did not exit"
}

# The settled screen of a search: the status line says it is done.
wait_until_done() { wait_for_screen '· done' || fail "the search did not settle"; }

# wait_until_done_showing_only REGEX: waits for the search to settle, failing as soon as the
# screen shows a line that matches REGEX (the hits of a superseded search) on the way.
wait_until_done_showing_only() {
  local superseded="$1" deadline=$((SECONDS + TUI_TIMEOUT))
  while ! screen | grep -q '· done'; do
    screen | grep -Eq "$superseded" && fail "a superseded search's hit is shown"
    [ $SECONDS -lt $deadline ] || fail "the search did not settle"
    sleep 0.02
  done
}

expect_eq() {
  [ "$1" = "$2" ] || fail "$3: got '$1', expected '$2'"
}
