# -m: Tab marks the selected entry and moves down, Shift-Tab marks and moves up, a second Tab
# unmarks; marks stay while the query changes; Enter prints every marked line in the order
# marked. Without -m, Tab marks nothing.
TUI_INPUT="seq 1 9" start_palette -- -m
wait_for_screen '^9 hits of 9 lines · done' || fail "the list did not load"
keys Tab Tab
wait_for_screen '\(2 marked\)' || fail "two Tabs did not mark two entries"
wait_for_line 3 '^> 3' || fail "Tab did not move down"
wait_for_line 1 '^ \* ?1' || fail "the first mark is not shown: $(line 1)"
keys BTab
wait_for_screen '\(3 marked\)' || fail "Shift-Tab did not mark"
wait_for_line 2 '^> ?\*? ?2|^>\*2' || fail "Shift-Tab did not move up: $(line 2)"
keys Tab
wait_for_screen '\(2 marked\)' || fail "a second Tab did not unmark"
type_text 7
wait_for_screen '^1 hit of 9 lines \(2 marked\) · done' || fail "marks did not stay over a query"
keys Tab
wait_for_screen '\(3 marked\)' || fail "Tab did not mark under the new query"
keys Enter
expect_eq "$(wait_for_exit)" 0 "exit code after Enter"
expect_eq "$(tr '\n' ' ' <"$WORK/stdout")" "1 3 7 " "the marked lines, in the order marked"
cleanup
TUI_INPUT="seq 1 9" start_palette --
keys Tab
wait_for_line 1 '^> 1' || fail "Tab without -m moved the selection"
keys Enter
expect_eq "$(wait_for_exit)" 0 "exit code after Enter"
expect_eq "$(cat "$WORK/stdout")" "1" "without -m, Enter prints the selected line"
