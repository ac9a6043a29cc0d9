# Typed key by key, each query (one with a typo) settles with its best hit on the first row,
# selected, and the matched characters highlighted; the batch mode's first hit is the expected one.
start_palette --
for query in add "array size" sine knbo clus; do
  keys C-u
  wait_for_line 0 '^> ?$' || fail "Ctrl-U left the query line as '$(line 0)'"
  type_text "$query"
  wait_for_line 0 "^> $query\$" || fail "the query line shows '$(line 0)', not '> $query'"
  wait_until_done
  screen | grep -Eq '^[0-9]+ hits? of [0-9]+ entries · done' || fail "status line: $(line 19)"
  best=$("$TOOL" --max 1 --format json "$query" | sed -n 's/.*"title": "\([^"]*\)".*/\1/p')
  [ -n "$best" ] || fail "the batch mode found nothing for '$query'"
  wait_for_line 1 "^> $best  " || fail "best hit for '$query': '$(line 1)', expected '$best'"
done
# The first characters of "Clus..." that "clus" matched are drawn bold, the rest plain.
screen_escapes | sed -n 2p | grep -Eq $'\e\\[([0-9]*;)*1(;[0-9]*)*m' || fail "no highlighted characters in '$(line 1)'"
keys Escape
expect_eq "$(wait_for_exit)" 130 "exit code after Esc"
