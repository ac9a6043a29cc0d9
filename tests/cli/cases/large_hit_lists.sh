# Hit lists larger than the 64 MiB of XML that the search client reads at once (some 280,000 hits
# here) are printed whole: a synchronous --max 0 over a large catalog is delivered in batches
# rather than built whole and refused, and a --batch too large for one hit list is delivered in
# batches the client can read.
awk 'BEGIN { for (i = 1; i <= 280000; i++)
  printf "function | Add Item %d | Functions/Generated For A Test | Generated\n", i }' >big.catalog
palette-search --catalog big.catalog --max 0 --format json add | grep -c '"title"'
palette-search --catalog big.catalog --max 0 --batch 300000 --format json add | grep -c '"title"'
palette-search --catalog big.catalog --max 2049 --format xml add | grep -c '<hit '
