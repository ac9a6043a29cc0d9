# A title's control characters and invisible format characters are shown as escapes: a
# right-to-left override cannot make "Evil<U+202E>gnp.exe" read as "Evilexe.png", nor a C1
# control drive the terminal.
printf 'control | Evil\xe2\x80\xaegnp.exe | Controls/X | X\ncontrol | Evil\xc2\x9b2J | Controls/X | X\n' \
  >"$WORK/evil.catalog"
start_palette -- --catalog "$WORK/evil.catalog" evil
wait_until_done
screen | grep -qF 'Evil\u202Egnp.exe' || fail "the override is not shown as an escape"
screen | grep -qF 'Evil\x9B2J' || fail "the C1 control is not shown as an escape"
keys Escape
expect_eq "$(wait_for_exit)" 130 "exit code"
