# An asynchronous XML search prints one hit-list document however many batches arrive.
palette-search --catalog "$FIXTURES/small.catalog" --max 0 --batch 3 --format xml add
