# fzf's and readline's list keys: Ctrl-J and Ctrl-N move down, Ctrl-K and Ctrl-P up (Ctrl-J
# does not choose); Ctrl-G leaves as Esc does.
start_palette -- add
wait_until_done
keys C-j
wait_for_line 2 '^> ' || fail "Ctrl-J did not move down over a catalog"
[ -f "$WORK/exit" ] && fail "Ctrl-J ended the palette"
cleanup
TUI_INPUT="seq 1 9" start_palette --
wait_for_screen '^9 hits of 9 lines · done' || fail "the list did not load"
selected() { screen | sed -n 's/^> \([0-9]*\) *$/\1/p'; }
expected=1
for key in C-j C-j C-n C-k C-p C-n; do
  case $key in
    C-j | C-n) expected=$((expected + 1)) ;;
    C-k | C-p) expected=$((expected - 1)) ;;
  esac
  keys "$key"
  deadline=$((SECONDS + TUI_TIMEOUT))
  until [ "$(selected)" = "$expected" ]; do
    [ -f "$WORK/exit" ] && fail "$key ended the palette"
    [ $SECONDS -lt $deadline ] || fail "after $key: '$(selected)' selected, expected $expected"
    sleep 0.05
  done
done
keys Enter
expect_eq "$(wait_for_exit)" 0 "exit code after Enter"
expect_eq "$(cat "$WORK/stdout")" "$expected" "the chosen line"
cleanup
TUI_INPUT="seq 1 9" start_palette --
keys C-g
expect_eq "$(wait_for_exit)" 130 "exit code after Ctrl-G"
