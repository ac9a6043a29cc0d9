# Enter chooses among the hits of the query as typed: text and Enter in one write (a paste)
# print an entry of that query, never of the query before; a quick Enter after the last key
# is never lost; Enter over a query without hits does nothing.
# Over the built-in catalog: the query and Enter in one write choose the query's best hit, not
# the first entry of the empty query before it.
start_palette --
wait_until_done
tmux_ send-keys -t 0 "add" Enter
expect_eq "$(wait_for_exit)" 0 "exit code after 'add' and Enter in one write"
expect_eq "$(sed -n '2s/  .*//p' "$WORK/stdout")" "Add" "the entry chosen after 'add' and Enter"
cleanup
TUI_INPUT="seq 1 1000000" start_palette --
wait_for_screen '^200 hits of 1000000 lines · done' || fail "the list did not load"
run=0
for query in 99999 123456 77777 31415; do
  run=$((run + 1))
  [ $run = 1 ] || { TUI_INPUT="seq 1 1000000" start_palette -- && wait_until_done; }
  tmux_ send-keys -t 0 "$query" Enter
  expect_eq "$(wait_for_exit)" 0 "exit code after '$query' and Enter in one write"
  grep -q "$query" "$WORK/stdout" || fail "'$query' and Enter printed '$(cat "$WORK/stdout")'"
  cleanup
done
# Typed key by key, Enter right after the last.
TUI_INPUT="seq 1 1000000" start_palette --
wait_until_done
type_text 54321
keys Enter
expect_eq "$(wait_for_exit)" 0 "exit code after a quick Enter"
expect_eq "$(cat "$WORK/stdout")" "54321" "the quick Enter's line"
cleanup
# No hits: Enter does nothing, and the keys after it still count.
TUI_INPUT="seq 1 1000" start_palette --
wait_until_done
tmux_ send-keys -t 0 "zzq" Enter BSpace BSpace BSpace 7
wait_for_line 0 '^> 7 *$' || fail "the keys after Enter were lost: $(line 0)"
wait_for_screen '^[0-9]+ hits of 1000 lines · done' || fail "the query '7' did not settle"
[ -f "$WORK/exit" ] && fail "Enter over a query without hits ended the palette"
keys Escape
expect_eq "$(wait_for_exit)" 130 "exit code after Esc"
