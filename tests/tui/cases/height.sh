# --height draws the palette in that many rows below what the screen shows, on the main screen,
# and clears them at exit, leaving what was above; N% takes a share of the terminal's rows.
TUI_BEFORE="clear; echo above-the-palette" TUI_INPUT="seq 1 50" start_palette -- --height 6
wait_for_screen '^50 hits of 50 lines · done' || fail "the palette did not draw"
line 0 | grep -q '^above-the-palette' || fail "the screen above was cleared: $(line 0)"
line 1 | grep -q '^> *$' || fail "the query line is not below the cursor's line: $(line 1)"
line 6 | grep -q '^50 hits' || fail "the status line is not on the palette's last row: $(line 6)"
[ -z "$(line 7 | tr -d ' ')" ] || fail "the palette drew below its rows: $(line 7)"
keys C-n Enter
expect_eq "$(wait_for_exit)" 0 "exit code after Enter"
expect_eq "$(cat "$WORK/stdout")" "2" "the chosen line"
deadline=$((SECONDS + TUI_TIMEOUT))
while screen | grep -q 'hits of'; do
  [ $SECONDS -lt $deadline ] || fail "the palette's rows were not cleared"
  sleep 0.05
done
line 0 | grep -q '^above-the-palette' || fail "what was above is gone after exit"
cleanup

# A share of a 20-row window; a cursor near the bottom scrolls the screen up to make room.
TUI_BEFORE="seq 1 30" TUI_INPUT="seq 1 50" start_palette -- --height 50%
wait_for_screen '^50 hits of 50 lines · done' || fail "the palette did not draw"
line 19 | grep -q '^50 hits' || fail "the status line is not on the last row: $(line 19)"
line 10 | grep -q '^> *$' || fail "10 rows are not the palette's: $(line 10)"
line 9 | grep -q '^30$' || fail "the screen did not scroll up to make room: $(line 9)"
keys Escape
expect_eq "$(wait_for_exit)" 130 "exit code after Esc"
