# A usage error names the unknown option (and the closest known one), or the option that lacks
# its value, and tells where a term that starts with '-' goes.
for args in "--bogus add" "add -q 3" "add --maxx 3" "add --max --format json" "add --format" \
  "add more" "-- -x -y"; do
  # shellcheck disable=SC2086  # the words are meant to split
  palette-search $args 2>&1
  echo "palette-search $args: exit $?"
done
