palette-search --catalog "$FIXTURES/small.catalog" --max 2 add
