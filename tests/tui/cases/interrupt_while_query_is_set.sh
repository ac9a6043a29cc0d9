# Ctrl-C while the host is still setting the query of the palette's search (AsyncSearch has not
# returned) ends the palette at once: the host is never let through, and nothing is printed.
gate="$WORK/gate"
start_palette "PALETTE_SEARCH_LIB_DIR=$SLOW_RUNTIME_DIR" "TYPS_SLOW_RUNTIME_GATE=$gate" \
  TYPS_SLOW_RUNTIME_SLOW_QUERY=1 -- --batch 1
wait_for_screen 'searching' || fail "the first search is not running"
keys C-c
expect_eq "$(wait_for_exit)" 130 "exit code"
[ -s "$WORK/stdout" ] && fail "printed: $(cat "$WORK/stdout")"
true
