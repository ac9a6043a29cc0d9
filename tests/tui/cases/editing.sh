# The query line's editing keys, each one settling into a new search.
start_palette --
type_text "array"
wait_for_line 0 '^> array$' || fail "typing"
keys Left Left BSpace
wait_for_line 0 '^> aray$' || fail "Left, Backspace: '$(line 0)'"
keys Home DC
wait_for_line 0 '^> ray$' || fail "Home, Delete: '$(line 0)'"
type_text "ar"
wait_for_line 0 '^> array$' || fail "typing at the start: '$(line 0)'"
keys End
type_text " size"
wait_for_line 0 '^> array size$' || fail "End: '$(line 0)'"
keys C-w
wait_for_line 0 '^> array ?$' || fail "Ctrl-W: '$(line 0)'"
keys BSpace Left Left
type_text "X"
wait_for_line 0 '^> arrXay$' || fail "typing in the middle: '$(line 0)'"
keys BSpace
wait_for_line 0 '^> array$' || fail "Backspace in the middle: '$(line 0)'"
wait_until_done
wait_for_line 1 '^> Array  ' || fail "best hit for 'array': '$(line 1)'"
keys Left C-u
wait_for_line 0 '^> ray$' || fail "Ctrl-U kills what is before the cursor: '$(line 0)'"
keys End C-u
wait_for_line 0 '^> ?$' || fail "Ctrl-U at the end: '$(line 0)'"
keys Escape
expect_eq "$(wait_for_exit)" 130 "exit code"
