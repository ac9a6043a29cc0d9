# A hit list larger than the search client reads at once (64 MiB: some 280,000 hits here) is
# refused with what to do about it; the same search with --async is printed in batches, whole.
awk 'BEGIN { for (i = 1; i <= 280000; i++)
  printf "function | Add Item %d | Functions/Generated For A Test | Generated\n", i }' >big.catalog
palette-search --catalog big.catalog --max 0 add >/dev/null
echo "exit $?" >&2
palette-search --catalog big.catalog --max 0 --async --batch 1000 --format json add | grep -c '"title"'
