# Down then Enter prints the second hit, in each output format, exactly as the batch mode
# prints that entry, and exits 0; the screen is given back.
expected_json=$("$TOOL" --max 2 --format json add | sed -n '3s/^\(  {.*}\)$/[\n\1\n]/p')
for format in text json xml; do
  start_palette -- --format "$format" add
  wait_until_done
  keys Down
  wait_for_line 2 '^> Add Array Elements' || fail "Down did not select the second hit"
  keys Enter
  expect_eq "$(wait_for_exit)" 0 "exit code after Enter ($format)"
  case $format in
    text) grep -q '^Add Array Elements  *Functions/Array  *Array  *0\.698$' "$WORK/stdout" ||
      fail "text output: $(cat "$WORK/stdout")"
      expect_eq "$(wc -l <"$WORK/stdout")" 2 "text lines (header and one row)" ;;
    json) expect_eq "$(cat "$WORK/stdout")" "$expected_json" "json output" ;;
    xml) grep -q 'Add Array Elements' "$WORK/stdout" || fail "xml output: $(cat "$WORK/stdout")"
      expect_eq "$(grep -o '<hit ' "$WORK/stdout" | wc -l)" 1 "hits in the xml output" ;;
  esac
  cleanup
done
