# The host's options as flags: --keywords matches keywords too, --whole-words leaves out
# prefixes, --all-categories shows what the catalog hides.
catalog="$FIXTURES/small.catalog"
for args in "dial" "--keywords dial" "addit" "--whole-words addit" "trace" "--all-categories trace"; do
  echo "== $args"
  # shellcheck disable=SC2086  # the words are meant to split
  palette-search --catalog "$catalog" --format json $args 2>/dev/null
  echo "exit $?"
done
