# A search whose every match is in a hidden category finds none (exit 1) and says why.
palette-search --catalog "$FIXTURES/small.catalog" trace
