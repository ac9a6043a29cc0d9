palette-search --catalog "$FIXTURES/small.catalog" --kind control add
