# An asynchronous search prints the same output as the synchronous one in every format,
# whatever the batch size, also when the limit falls on a batch boundary; with one batch, byte
# for byte.
catalog="$FIXTURES/small.catalog"
for format in text json xml; do
  for max in 0 4; do
    sync=$(palette-search --catalog "$catalog" --max "$max" --format "$format" add) || exit
    for batch in 1 2 3 1000; do
      async=$(palette-search --catalog "$catalog" --max "$max" --format "$format" \
        --async --batch "$batch" add) || exit
      expected=$sync
      if [ "$format" = text ] && [ "$batch" != 1000 ]; then
        # Batches are printed as they arrive and rows already written keep their column
        # widths, so several batches may pad differently: compare the cells, not the padding.
        expected=$(tr -s ' ' <<<"$sync")
        async=$(tr -s ' ' <<<"$async")
      fi
      if [ "$expected" != "$async" ]; then
        echo "--format $format --max $max --batch $batch differs from the synchronous search:"
        diff <(echo "$expected") <(echo "$async")
        exit 1
      fi
    done
    echo "--format $format --max $max: $(echo "$sync" | wc -l) lines, the same in every batch size"
  done
done
