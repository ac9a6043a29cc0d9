palette-search --catalog "$FIXTURES/small.catalog" --query-xml "$FIXTURES/add.query.xml"
