# With a run-time whose entries come only when the gate file exists, a search stays running:
# keys typed meanwhile show at once, and once the gate opens only the last query's hits appear,
# never those of the searches it superseded (one hit per batch, so a superseded search's worker
# does deliver the entry it was fetching).
gate="$WORK/gate"
start_palette "PALETTE_SEARCH_LIB_DIR=$SLOW_RUNTIME_DIR" "TYPS_SLOW_RUNTIME_GATE=$gate" -- --batch 1
wait_for_screen 'searching' || fail "the first search is not running"
type_text "a"
wait_for_line 0 '^> a$' || fail "the query line did not follow the key during a search"
type_text "b"
wait_for_line 0 '^> ab$' || fail "the query line did not follow the second key"
screen | grep -q 'searching' || fail "the held search is not shown as running"
touch "$gate"
wait_until_done_showing_only '\[a?\] (alpha|beta|gamma)'
expect_eq "$(screen | grep -Ec '\[ab\] (alpha|beta|gamma)')" 3 "hits of the last query"
screen | grep -q '^3 hits of 3 entries · done' || fail "status line: $(screen | tail -n 1)"
screen | grep -Eq '\[a?\] ' && fail "a superseded search's hit is shown"
wait_for_line 1 '^> \[ab\] alpha' || fail "the best hit is not first"
keys Escape
expect_eq "$(wait_for_exit)" 130 "exit code"
