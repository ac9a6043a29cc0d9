palette-search --catalog "$FIXTURES/small.catalog" --kind function --duplicates --format json add
