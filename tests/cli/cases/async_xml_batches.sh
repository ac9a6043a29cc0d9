palette-search --catalog "$FIXTURES/small.catalog" --max 0 --batch 3 --format xml add
