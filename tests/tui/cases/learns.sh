# The palette learns: the entry chosen for a query comes first the next time that query is
# typed, kept in $XDG_STATE_HOME/palette-search/history (mode 0600); --no-history ignores it, and
# a history file that holds none is reported once and replaced by the next choice; a choice
# made while Enter waited for the hits is recorded under the query typed.
TUI_KEEP_HISTORY=1
history="$XDG_STATE_HOME/palette-search/history"
start_palette -- add
wait_until_done
first=$(line 1)
keys Down Down
wait_for_line 3 '^> Read Delimited Spreadsheet' || fail "Down Down selected: $(line 3)"
keys Enter
expect_eq "$(wait_for_exit)" 0 "exit code after Enter"
cleanup
[ -f "$history" ] || fail "no history file at $history"
expect_eq "$(stat -c %a "$history")" 600 "the history file's mode"

start_palette -- add
wait_until_done
wait_for_line 1 '^> Read Delimited Spreadsheet' || fail "the choice did not come first: $(line 1)"
keys Escape
wait_for_exit >/dev/null
cleanup
# The batch mode ranks with it too, and records nothing.
before=$(cat "$history")
expect_eq "$("$TOOL" --max 1 --format json add | sed -n 's/.*"title": "\([^"]*\)".*/\1/p')" \
  "Read Delimited Spreadsheet" "the batch mode's first hit"
expect_eq "$(cat "$history")" "$before" "the history after a batch search"

start_palette -- --no-history add
wait_until_done
expect_eq "$(line 1)" "$first" "the first hit with --no-history"
keys Enter
wait_for_exit >/dev/null
cleanup
expect_eq "$(cat "$history")" "$before" "the history after a choice with --no-history"

printf 'not a history\n' >"$history"
start_palette -- add
wait_until_done
expect_eq "$(line 1)" "$first" "the first hit with an unusable history"
keys Enter
expect_eq "$(wait_for_exit)" 0 "exit code with an unusable history"
cleanup
expect_eq "$(cat "$WORK/stderr")" "palette-search: the history $history: not a palette-search history file; ranking without it, and the next choice replaces it." "the report"
head -n 1 "$history" | grep -q '^palette-search history 1$' || fail "the file was not replaced"

# The query and Enter in one write: Enter waits for that query's hits, and the choice is recorded
# under that query, not under the empty line the palette started with.
rm -f "$history"
start_palette --
wait_until_done
tmux_ send-keys -t 0 "add" Enter
expect_eq "$(wait_for_exit)" 0 "exit code after 'add' and Enter in one write"
cleanup
expect_eq "$(sed -n 2p "$history" | cut -f 4)" "add" "the query the choice was recorded under"
