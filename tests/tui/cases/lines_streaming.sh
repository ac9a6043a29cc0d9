# The palette opens on a producer's first line, before its input ends; it searches what has
# arrived and, as more arrives, the same query again, the count growing, the selection staying
# on its entry; once the input ends the status says done.
mkfifo "$WORK/fifo"
TUI_INPUT="cat $(printf '%q' "$WORK/fifo")" start_palette --
exec 3>"$WORK/fifo"
printf 'apple one\n' >&3
wait_for_screen '^1 hit of 1 line · reading' || fail "the palette did not show the first line"
printf 'banana\napple two\n' >&3
wait_for_screen '^3 hits of 3 lines · reading' || fail "the count did not grow"
type_text apple
wait_for_screen '^2 hits of 3 lines · reading' || fail "the query did not search what arrived"
keys Down
wait_for_line 2 '^> apple two' || fail "Down did not select the second hit"
# A better hit arrives above the selected one, which keeps the selection.
printf 'cherry\napple\n' >&3
wait_for_screen '^3 hits of 5 lines · reading' || fail "the query was not searched again"
line 0 | grep -q '^> apple *$' || fail "the query line changed: $(line 0)"
line 1 | grep -q '^  apple *$' || fail "the better hit is not first: $(line 1)"
wait_for_line 3 '^> apple two' || fail "the selection left its entry"
exec 3>&-
wait_for_screen '^3 hits of 5 lines · done' || fail "the end of the input is not shown"
keys Enter
expect_eq "$(wait_for_exit)" 0 "exit code after Enter"
expect_eq "$(cat "$WORK/stdout")" "apple two" "the chosen line"
