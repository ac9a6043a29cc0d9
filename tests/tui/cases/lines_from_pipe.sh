# A list of lines piped in is what the palette searches: one entry a line, repeats each their
# own, empty lines skipped, CRLF taken as a line break, malformed UTF-8 shown as U+FFFD and the
# chosen line printed back byte for byte as it came.
printf 'alpha\r\nbeta\n\nalpha\ngam\377ma\n' >"$WORK/list"
TUI_INPUT="cat $(printf '%q' "$WORK/list")" start_palette --
wait_for_screen '^4 hits of 4 lines · done' || fail "the palette does not show the 4 lines"
line 1 | grep -q '^> alpha *$' || fail "the first line is not the first entry"
wait_for_screen '^  gam.ma *$' || fail "the malformed line is not shown with a replacement"
type_text alph
wait_for_screen '^2 hits of 4 lines · done' || fail "the repeated line is not two entries"
keys Enter
expect_eq "$(wait_for_exit)" 0 "exit code after Enter"
expect_eq "$(od -An -c "$WORK/stdout" | tr -s ' ')" " a l p h a \n" "the chosen line"
cleanup

# The malformed line comes back as its bytes, not as the replacement character.
TUI_INPUT="cat $(printf '%q' "$WORK/list")" start_palette -- gam
wait_for_screen '^1 hit of 4 lines · done' || fail "the malformed line does not match 'gam'"
keys Enter
expect_eq "$(wait_for_exit)" 0 "exit code after Enter"
printf 'gam\377ma\n' >"$WORK/expected"
cmp -s "$WORK/stdout" "$WORK/expected" || fail "printed $(od -An -c "$WORK/stdout")"
cleanup

# NUL-separated lines, as find -print0 writes them; --lines reads a list whatever stdin is.
printf 'one two\0three\0' >"$WORK/list0"
TUI_INPUT="cat $(printf '%q' "$WORK/list0")" start_palette -- --read0 thr
wait_for_screen '^1 hit of 2 lines · done' || fail "--read0 does not split at NUL"
keys Enter
expect_eq "$(wait_for_exit)" 0 "exit code after Enter"
expect_eq "$(cat "$WORK/stdout")" "three" "the chosen line of --read0"
