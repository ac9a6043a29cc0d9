# A terminal that cannot place the cursor (TERM=dumb) is refused with the message an unknown
# terminal type gets: the palette would draw only its status line there. (An unknown type is not
# run here: ncurses keeps the screen it failed to set up, which the leak checker reports.)
for type in dumb; do
  rm -f "$WORK/exit"
  tmux_ new-session -d -x 80 -y 20 \
    "env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=$type $(printf '%q' "$TOOL") -i add >$WORK/stdout 2>$WORK/stderr; echo \$? >$WORK/exit.tmp; mv $WORK/exit.tmp $WORK/exit; sleep 600"
  expect_eq "$(wait_for_exit)" 2 "exit code with TERM=$type"
  expect_eq "$(cat "$WORK/stderr")" "palette-search: cannot drive the terminal of type '$type'; set TERM to the terminal's type (for example xterm-256color)." "message with TERM=$type"
  expect_eq "$(cat "$WORK/stdout")" "" "output with TERM=$type"
  tmux_ kill-server 2>/dev/null || true
done
