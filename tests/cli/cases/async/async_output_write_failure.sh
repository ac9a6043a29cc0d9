# A write that fails on the library's worker thread is reported with that write's reason, for
# each format, whether standard output is closed or full.
for format in text json xml; do
  palette-search --catalog "$FIXTURES/small.catalog" --async --batch 1 --format "$format" add >&-
  echo "closed, $format: exit $?"
  palette-search --catalog "$FIXTURES/small.catalog" --async --batch 1 --format "$format" add \
    >/dev/full
  echo "full, $format: exit $?"
done 2>&1
