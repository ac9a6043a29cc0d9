palette-search --catalog "$FIXTURES/small.catalog" --async --format xml zebra
