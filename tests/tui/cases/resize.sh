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
# Down to sizes that hold nothing (a wide character cannot fit in one column) and back: the
# screen is repainted whole, with no cell left over from before.
type_text "加"
for size in "10 2" "3 1" "1 1" "2 5"; do
  tmux_ resize-window -t 0 -x "${size% *}" -y "${size#* }"
  type_text "x"
done
tmux_ resize-window -t 0 -x 60 -y 5
wait_for_line 0 '^> a加xxxx$' || fail "the query line after the small sizes: '$(line 0)'"
wait_for_line 4 '^0 hits .*· done' || fail "the status line after the small sizes: '$(line 4)'"
keys Escape
expect_eq "$(wait_for_exit)" 130 "exit code"
