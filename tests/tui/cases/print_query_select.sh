# --print-query prints the query line before the choice; -1 prints the one hit of the first
# query without opening the palette, -0 exits with 1 when it has none; --format title prints a
# catalog entry's title alone.
TUI_INPUT="seq 1 30" start_palette -- --print-query 2
wait_until_done
keys Enter
expect_eq "$(wait_for_exit)" 0 "exit code after Enter"
expect_eq "$(tr '\n' ' ' <"$WORK/stdout")" "2 2 " "the query, then the chosen line"
cleanup

expect_eq "$(seq 1 30 | "$TOOL" -i -1 25)" "25" "-1 with one hit"
expect_eq "$(seq 1 30 | "$TOOL" -i --select-1 --print-query 25 | tr '\n' ' ')" "25 25 " \
  "-1 with --print-query"
seq 1 30 | "$TOOL" -i -0 xyz >"$WORK/out"
expect_eq "$?" 1 "-0 without a hit: exit code"
[ -s "$WORK/out" ] && fail "-0 without a hit printed $(cat "$WORK/out")"
# With more than one hit, -1 opens the palette.
TUI_INPUT="seq 1 30" start_palette -- -1 2
wait_until_done
keys Escape
expect_eq "$(wait_for_exit)" 130 "exit code after Esc"
cleanup

start_palette -- --format title add
wait_until_done
keys Enter
expect_eq "$(wait_for_exit)" 0 "exit code after Enter"
expect_eq "$(cat "$WORK/stdout")" "Add" "--format title"
