# CJK, emoji and combining marks: typed into the query line and shown in the list, where the
# location column starts at the same screen column on every row.
start_palette -- --catalog "$FIXTURES/wide.catalog" --max 0
wait_until_done
expect_eq "$(screen | grep -c 'Functions/')" 4 "rows of the catalog"
# The screen column where "Functions/" starts, in display cells.
columns=$(screen | grep 'Functions/' | sed 's/Functions\/.*//' | while IFS= read -r prefix; do
  printf '%s' "$prefix" | wc -L
done | sort -u)
expect_eq "$columns" "$(screen | grep 'Functions/Plain' | sed 's/Functions\/.*//' | wc -L)" \
  "the location column's start on every row"
type_text "加算"
wait_for_line 0 '^> 加算$' || fail "the CJK query is not on the query line: '$(line 0)'"
wait_until_done
wait_for_line 1 '^> 加算 ' || fail "best hit for 加算: '$(line 1)'"
keys BSpace
wait_for_line 0 '^> 加$' || fail "Backspace removes one wide character: '$(line 0)'"
keys Enter
expect_eq "$(wait_for_exit)" 0 "exit code"
grep -q '^加算 ' "$WORK/stdout" || fail "the chosen entry: $(cat "$WORK/stdout")"
