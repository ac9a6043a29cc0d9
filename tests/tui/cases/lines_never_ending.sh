# A producer that never ends is read up to the list's limit, which the status line names; the
# palette stays usable. (The run-time's own limit is 10,000,000 lines; --line-limit lowers it.)
TUI_INPUT="yes" start_palette -- --line-limit 5000
wait_for_screen '^200 hits of 5000 lines · done, stopped at the limit of 5000 lines' ||
  fail "the limit is not shown"
keys Escape
expect_eq "$(wait_for_exit)" 130 "exit code after Esc"
