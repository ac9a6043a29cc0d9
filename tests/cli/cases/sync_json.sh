palette-search --catalog "$FIXTURES/small.catalog" --format json add
