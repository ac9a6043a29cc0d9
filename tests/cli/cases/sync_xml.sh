palette-search --catalog "$FIXTURES/small.catalog" --format xml add
