# An asynchronous search without hits prints the empty hit-list document, as a synchronous one does.
palette-search --catalog "$FIXTURES/small.catalog" --async --format xml zebra
