# Up, Down, Ctrl-N, Ctrl-P, PgUp and PgDn move the selection, the list scrolling to keep it in
# view; after each key the selected row is the batch mode's hit at the rank the key led to, and
# Enter prints that hit.
mapfile -t titles < <("$TOOL" --max 200 --format json a |
  sed -n 's/.*"title": "\([^"]*\)".*/\1/p')
[ "${#titles[@]}" -ge 40 ] || fail "the batch mode found only ${#titles[@]} hits for 'a'"
start_palette -- a
wait_until_done
# The selected hit's title: the marked row below the query line.
selected() { screen | sed -n '2,$p' | sed -n 's/^> \(.*\)$/\1/p' | sed 's/  .*//'; }
page=18  # the list's rows in an 80x20 window: all but the query and the status line
index=0
for key in PageDown C-n C-n C-p Up PageUp Down PageDown PageDown Up; do
  case $key in
    PageDown) index=$((index + page)) ;;
    PageUp) index=$((index - page < 0 ? 0 : index - page)) ;;
    C-n | Down) index=$((index + 1)) ;;
    C-p | Up) index=$((index - 1)) ;;
  esac
  keys "$key"
  deadline=$((SECONDS + TUI_TIMEOUT))
  until [ "$(selected)" = "${titles[index]}" ]; do
    [ $SECONDS -lt $deadline ] || fail "after $key: '$(selected)' selected, expected hit $index '${titles[index]}'"
    sleep 0.05
  done
done
keys Enter
expect_eq "$(wait_for_exit)" 0 "exit code"
grep -q "^${titles[index]}  " "$WORK/stdout" || fail "chose: $(sed -n 2p "$WORK/stdout")"
