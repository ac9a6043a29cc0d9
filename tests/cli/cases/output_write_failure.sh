palette-search --catalog "$FIXTURES/small.catalog" add >/dev/full
