# --lines with -i on a terminal's standard input is refused at once: the palette reads its keys
# from that terminal, so it could not read lines from it too.
rm -f "$WORK/exit"
tmux_ new-session -d -x 80 -y 20 "env LANG=C.UTF-8 TERM=tmux-256color $(printf '%q' "$TOOL") -i --lines >$WORK/stdout 2>$WORK/stderr; echo \$? >$WORK/exit.tmp; mv $WORK/exit.tmp $WORK/exit; sleep 600"
expect_eq "$(wait_for_exit)" 2 "exit code of -i --lines on a terminal"
grep -q "^palette-search: --lines with -i reads the lines from standard input, which is the terminal" \
  "$WORK/stderr" || fail "the message: $(cat "$WORK/stderr")"
