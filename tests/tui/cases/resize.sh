# A resized window is redrawn to its new size: the status line moves to the new last row and
# the list holds as many hits as fit.
start_palette -- a
wait_until_done
tmux_ resize-window -t 0 -x 50 -y 8
wait_for_line 7 'hits .*· done' || fail "the status line is not on row 8 of 8"
expect_eq "$(screen | grep -c '^[> ] ')" 7 "rows with a hit or the query (1 + 6)"
[ "$(screen | wc -L)" -le 50 ] ||
  fail "a line is wider than 50 columns"
tmux_ resize-window -t 0 -x 100 -y 30
wait_for_line 29 'hits .*· done' || fail "the status line is not on row 30 of 30"
keys Escape
expect_eq "$(wait_for_exit)" 130 "exit code"
