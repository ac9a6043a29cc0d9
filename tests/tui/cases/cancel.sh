# Esc and Ctrl-C leave with 130 and print nothing; Enter with no hits does nothing.
for key in Escape C-c; do
  start_palette -- add
  wait_until_done
  keys "$key"
  expect_eq "$(wait_for_exit)" 130 "exit code after $key"
  expect_eq "$(cat "$WORK/stdout")" "" "output after $key"
  cleanup
done

start_palette -- qqqzzzxxx
wait_for_screen '^0 hits .*· done' || fail "no hits expected"
wait_for_line 1 'No hits\.' || fail "the empty list says nothing"
keys Enter
type_text "q"
wait_for_line 0 '^> qqqzzzxxxq$' || fail "the palette did not go on after Enter with no hits"
keys Escape
expect_eq "$(wait_for_exit)" 130 "exit code"
expect_eq "$(cat "$WORK/stdout")" "" "output"
