# Over a catalog of 400,000 entries, Enter sent right after the last key (its own write) is
# never lost: it waits for the hits of the query typed.
awk 'BEGIN { for (i = 1; i <= 400000; i++)
  printf "function | Knob Item %d | Functions/Generated | Generated\n", i }' >"$WORK/big.catalog"
start_palette -- --catalog "$WORK/big.catalog"
wait_until_done
type_text 'item 4'
keys Enter
expect_eq "$(wait_for_exit)" 0 "exit code after a quick Enter"
grep -q 'Item 4' "$WORK/stdout" || fail "the quick Enter printed $(cat "$WORK/stdout")"
