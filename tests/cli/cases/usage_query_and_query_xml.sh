palette-search --query-xml "$FIXTURES/add.query.xml" add
