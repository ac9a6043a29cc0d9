# '-' reads the catalog or the query XML from standard input; a closed standard input is an
# error, and both cannot read it.
printf 'function | Add | Functions/Numeric | Numeric\n' |
  palette-search --catalog - --format json add
echo "catalog from a pipe: exit $?"
palette-search --catalog - add <"$FIXTURES/bad_kind.catalog" 2>&1
echo "bad catalog on standard input: exit $?"
palette-search --catalog "$FIXTURES/small.catalog" --query-xml - --format json <"$FIXTURES/add.query.xml"
echo "query from standard input: exit $?"
palette-search --query-xml - <&- 2>&1
echo "closed standard input: exit $?"
palette-search --catalog - --query-xml - </dev/null 2>&1
echo "both: exit $?"
