palette-search --catalog "$FIXTURES/small.catalog" zebra
