# A host that takes its time setting the query (on the thread that asks the library for the
# search): keys typed meanwhile show at once, the queries typed over collapse into the last one,
# and only its hits appear once the host lets the query through.
gate="$WORK/gate"
start_palette "PALETTE_SEARCH_LIB_DIR=$SLOW_RUNTIME_DIR" "TYPS_SLOW_RUNTIME_GATE=$gate" \
  TYPS_SLOW_RUNTIME_SLOW_QUERY=1 -- --batch 1
wait_for_screen 'searching' || fail "the first search is not running"
type_text "a"
wait_for_line 0 '^> a$' || fail "the query line did not follow the key while the host sets a query"
type_text "b"
wait_for_line 0 '^> ab$' || fail "the query line did not follow the second key"
keys Down Up
screen | grep -q 'searching' || fail "the held search is not shown as running"
touch "$gate"
wait_until_done_showing_only '\[a?\] (alpha|beta|gamma)'
expect_eq "$(screen | grep -Ec '\[ab\] (alpha|beta|gamma)')" 3 "hits of the last query"
screen | grep -Eq '\[a?\] ' && fail "a superseded search's hit is shown"
keys Enter
expect_eq "$(wait_for_exit)" 0 "exit code"
grep -q '^\[ab\] alpha ' "$WORK/stdout" || fail "the chosen entry: $(cat "$WORK/stdout")"
