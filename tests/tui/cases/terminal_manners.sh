# NO_COLOR draws the highlight without colour; a terminating signal restores the terminal (the
# pane leaves the alternate screen) and exits 128 + the signal; without a terminal, exit 2.
start_palette -- add
wait_until_done
screen_escapes | grep -q $'\e\\[3[0-7]m' || fail "no colour without NO_COLOR"
keys Escape
wait_for_exit >/dev/null
cleanup

start_palette NO_COLOR=1 -- add
wait_until_done
screen_escapes | grep -q $'\e\\[3[0-7]m' && fail "colour despite NO_COLOR"
screen_escapes | sed -n 2p | grep -Eq $'\e\\[([0-9]*;)*1(;[0-9]*)*m' || fail "no highlight with NO_COLOR"
expect_eq "$(tmux_ display-message -p -t 0 '#{alternate_on}')" 1 "alternate screen in use"
kill -TERM "$(cat "$WORK/pid")"
expect_eq "$(wait_for_exit)" 143 "exit code after SIGTERM"
expect_eq "$(tmux_ display-message -p -t 0 '#{alternate_on}')" 0 "alternate screen after SIGTERM"
cleanup

setsid -w "$TOOL" -i add </dev/null >"$WORK/stdout" 2>"$WORK/stderr"
expect_eq "$?" 2 "exit code without a terminal"
grep -q '^palette-search: the interactive palette needs a terminal' "$WORK/stderr" ||
  fail "message without a terminal: $(cat "$WORK/stderr")"
