# An asynchronous search prints the same hits as the synchronous one, whatever the batch size,
# also when the limit falls on a batch boundary.
catalog="$FIXTURES/small.catalog"
for format in text json; do
  for max in 0 4; do
    sync=$(palette-search --catalog "$catalog" --max "$max" --format "$format" add) || exit
    for batch in 1 2 3 1000; do
      async=$(palette-search --catalog "$catalog" --max "$max" --format "$format" \
        --async --batch "$batch" add) || exit
      if [ "$sync" != "$async" ]; then
        echo "--format $format --max $max --batch $batch differs from the synchronous search:"
        diff <(echo "$sync") <(echo "$async")
        exit 1
      fi
    done
    echo "--format $format --max $max: $(echo "$sync" | wc -l) lines, the same in every batch size"
  done
done
